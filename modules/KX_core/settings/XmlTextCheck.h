#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace kx
{
/** Checks XML text from a file before juce::XmlDocument sees it. The parser loops
    forever on a processing instruction inside a malformed tag, recurses once per
    nesting level, expands the entities of a document type without bound and
    reads past the end of a reference cut off there, so text with a processing
    instruction after the declaration, a document type or entity declaration, a
    malformed reference (see kx::xml::findBadReference) or more than
    maxElements elements is refused.
    Returns why the text is refused, or an empty string when it may be parsed. */
juce::String checkXmlTextBeforeParsing (const juce::String& text, int maxElements);

/** True when an element of the document follows text inside the same parent
    (blank text is never kept by the parser). JUCE's single-line writer, with
    which PropertiesFile keeps an element value, writes such an element as if
    indented and streams a null line break for it: a crash. Files of ours never
    hold such mixed content. */
bool holdsAnElementAfterText (const juce::XmlElement& element);

/** What readWholeXmlFile found. */
struct XmlFileReading
{
    bool exists = false;                  // something stands at the path
    std::unique_ptr<juce::XmlElement> root; // the document, when it loads as a whole
    juce::String error;                   // why it does not load; empty when it does (or is absent)
};

/** Reads a settings file of ours as a whole, or says why it cannot: a folder or
    anything but a regular file at the path, a file that cannot be read, one
    larger than maxBytes (never read whole), text the parser must not see (see
    checkXmlTextBeforeParsing), text that does not parse, that stops before the
    root element ends, that holds more than the root element, or whose root is
    not named rootTag (when one is given). */
XmlFileReading readWholeXmlFile (const juce::File& file, juce::int64 maxBytes, int maxElements, const juce::String& rootTag = {});

/** The standalone program's properties file ("<PROPERTIES>") as juce::PropertiesFile
    may be given it: read whole with its caps (readWholeXmlFile), and refused as
    well when it holds an element after text (see holdsAnElementAfterText). */
XmlFileReading readPropertiesFile (const juce::File& file);
constexpr int maxPropertiesFileElements = 4096;
constexpr juce::int64 maxPropertiesFileBytes = 4 * 1024 * 1024;
} // namespace kx
