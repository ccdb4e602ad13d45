#pragma once

#include <juce_core/juce_core.h>

namespace kx
{
/** The framework's logger while a processor exists: it drops every line. The
    processor, its stages and its editor trace what they do through
    juce::Logger::writeToLog; none of that is for the player. What the program
    has to tell the player goes through kx::notice (modules/KX_core/log). */
class Logger final : public juce::Logger
{
public:
    void logMessage (const juce::String&) override {}
};
} // namespace kx
