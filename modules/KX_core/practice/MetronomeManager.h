#pragma once

#include "modules/KX_core/practice/MetronomeEngine.h"

#include <juce_events/juce_events.h>

#include <functional>

// Message-thread side of the metronome: a 60 Hz timer that turns the engine's
// event flags into callbacks for the popups and the header button, and ends tap
// mode after a pause in the tapping.
class MetronomeManager : public juce::Timer
{
public:
    static constexpr int timerHz = 60;
    static constexpr int tapTimeoutTickCount = 120;   // about 1.9 s at 60 Hz

    MetronomeManager();
    ~MetronomeManager() override;

    std::function<void (int beat)> onMetronomeClick = [] (int) {};
    std::function<void (int beat)> onMetronomeClickAccent = [] (int) {};
    std::function<void (int bpm)> onBpmUpdate = [] (int) {};

    MetronomeEngine* engine = nullptr;  // set by the editor in the standalone application only
    int tapTimeoutTicks = 0;

    // Registers a tap with the engine and restarts the tap time-out.
    void registerTap();

    void timerCallback() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MetronomeManager)
};
