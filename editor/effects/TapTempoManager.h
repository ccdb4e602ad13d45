#pragma once

// Tap tempo of the delay pedal: taps on its Tap Tempo button become a delay time.
//
// The first tap of a series only starts the timing. Every further tap within
// 1999 ms of the previous one adds its interval, and the manager reports the
// average of all intervals of the series (whole milliseconds, truncated) with the
// note value ("Delay-Note" index) that this interval comes closest to at the
// current tempo. A pause longer than 1999 ms starts a new series.
//
// Message thread only. The tempo is read through the source the editor installs
// (the delay stage's integer tempo, written by the audio thread); without one the
// note choice uses 120 BPM.

#include <chrono>
#include <cstdint>
#include <functional>

class TapTempoManager
{
public:
    using Clock = std::chrono::steady_clock;

    /** The tempo in beats per minute; called on every tap (read it atomically). */
    void setTempoSource (std::function<int()> bpm) { tempoSource = std::move (bpm); }

    /** One tap, now. */
    void tap() { tap (Clock::now()); }
    /** One tap at `now` (tests pass their own times). */
    void tap (Clock::time_point now);

    /** The note index (0-12, the "Delay-Note" choices) nearest to an interval at a
        tempo, in the unit f = bpm x seconds (15 = a sixteenth ... 240 = a whole). */
    static int noteIndexFor (float f);

    /** The longest pause, in milliseconds, that keeps a series going. */
    static constexpr std::int64_t maximumGapMs = 1999;

    std::function<void (int intervalMs, int noteIndex)> onTimeUpdate = [] (int, int) {};

private:
    std::function<int()> tempoSource;
    int tapCount = 0;
    std::int64_t intervalSumMs = 0; // 64 bits: a series has no length limit
    bool hasPreviousTap = false;
    Clock::time_point previousTap;
};
