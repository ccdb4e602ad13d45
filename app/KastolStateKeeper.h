#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <functional>

namespace juce
{

/** Keeps the standalone properties file up to date while the program runs, so
    that an end that leaves no time to save (kill -9, a power cut, a crash)
    loses at most the last few seconds of the player's work.

    Every checkIntervalMs, on the message thread, `gather` puts the current
    values into the properties (the processor state, the device set-up, the
    window position); a value that did not change leaves them as they were. A
    change is written once the values have stayed the same for one more look,
    or, while they keep changing, at the latest maxDelayMs after the change
    that was unsaved first: a knob turned for a while is written every few
    seconds, not on every movement. That change may have come just after the
    look before the one that saw it, so the time counts from that look, and
    the last look in it comes writeAllowanceMs early, for the writing.
    Writing goes to a file beside the old one that is renamed over it, and the
    folder is then synced, so a kill or a power cut leaves the old file or the
    new one, whole. */
class KastolStateKeeper : private Timer
{
public:
    /** `clock` gives the time in milliseconds (Time::getMillisecondCounter when empty). */
    KastolStateKeeper (PropertiesFile& propertiesToKeep, std::function<void()> gatherValues,
                       std::function<uint32()> clock = {});
    ~KastolStateKeeper() override;

    /** Gathers the values and writes whatever is unsaved at once. False when
        the file could not be written. */
    bool saveNow();

    /** One look at the values (the timer calls it). */
    void check();

    /** How long after the last look the next one comes. */
    int getNextLookDelayMs() const noexcept { return nextLookDelayMs; }

    /** Called on the first failed write, with what the player should know. */
    std::function<void (const String& whatToTell)> onSaveFailed;

    static constexpr int checkIntervalMs = 1000;
    static constexpr int maxDelayMs = 5000;
    static constexpr int writeAllowanceMs = 250;

private:
    void timerCallback() override { check(); }
    bool write();
    void lookAgainAfter (int delayMs);

    PropertiesFile& properties;
    std::function<void()> gather;
    std::function<uint32()> now;
    StringPairArray lastSeen;
    bool unsaved = false, failureTold = false;
    /** When the last look was made, and by when the unsaved values are to be written. */
    uint32 lastLook = 0, writeBy = 0;
    int nextLookDelayMs = checkIntervalMs;

    JUCE_DECLARE_NON_COPYABLE (KastolStateKeeper)
};

} // namespace juce
