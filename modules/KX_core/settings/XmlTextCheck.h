#pragma once

#include <juce_core/juce_core.h>

namespace kx
{
/** Checks XML text from a file before juce::XmlDocument sees it. The parser loops
    forever on a processing instruction inside a malformed tag, recurses once per
    nesting level and expands the entities of a document type without bound, so
    text with a processing instruction after the declaration, a document type or
    entity declaration, or more than maxElements elements is refused.
    Returns why the text is refused, or an empty string when it may be parsed. */
juce::String checkXmlTextBeforeParsing (const juce::String& text, int maxElements);
} // namespace kx
