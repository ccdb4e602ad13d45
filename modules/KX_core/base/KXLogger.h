#pragma once

#include <juce_core/juce_core.h>

namespace kx
{
/** The logger installed while a processor exists: it discards every line,
    so nothing the processor logs reaches the console or a file. */
class Logger final : public juce::Logger
{
public:
    Logger() = default;
    ~Logger() override = default;

    void logMessage (const juce::String&) override {}

private:
    JUCE_DECLARE_NON_COPYABLE (Logger)
};
} // namespace kx
