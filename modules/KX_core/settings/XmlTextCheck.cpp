#include "modules/KX_core/settings/XmlTextCheck.h"

namespace kx
{
juce::String checkXmlTextBeforeParsing (const juce::String& text, int maxElements)
{
    const auto content = text.trimStart();

    if (content.indexOf (1, "<?") >= 0)
        return "processing instructions after the XML declaration are not accepted";

    if (content.contains ("<!DOCTYPE") || content.contains ("<!ENTITY"))
        return "document type declarations are not accepted";

    // '<' cannot appear inside an attribute value, so every "<name" starts an
    // element (or sits in a comment): their count bounds the nesting depth.
    int elements = 0;

    for (auto p = content.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p == '<' && (juce::CharacterFunctions::isLetter (p[1]) || p[1] == '_' || p[1] == ':'))
            if (++elements > maxElements)
                return "more than " + juce::String (maxElements) + " elements";

    return {};
}
} // namespace kx
