#pragma once

// A session played as the program plays it, for the tests and benchmarks that
// time preset changes: an audio thread asks for a block every device period
// and runs processBlock (with a real-time policy where the system allows it,
// as a device's thread has), while the calling thread acts as the message
// thread: it loads presets and throws the A/B switch at given moments and
// dispatches its message queue in between.  The cabinet builds its impulse
// responses on its own thread meanwhile.  Threads that spin on as many
// processors as asked stand for a loaded machine.
//
// The output keeps the processor's latency: sample i of the output answers
// sample i of the input, as renderPerformance with keepLatency writes it.

#include "processor/MorvaneAudioProcessor.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kxrender
{
/** A processor made as the standalone program makes it, its channels set up
    for a mono input (setUpChannels); `channelsSetUp`, when given, tells
    whether it took that layout. */
std::unique_ptr<MorvaneAudioProcessor> makeStandaloneProcessor (bool* channelsSetUp = nullptr);

/** A 200 Hz tone at -26 dBFS, mono: a guitar that never rests, so that every
    moment of a change is judged. */
juce::AudioBuffer<float> steadyTone (double seconds, double sampleRate);

/** Something the message thread does at a moment of the session. */
struct PacedStep
{
    double seconds = 0.0;           // stream time: the thread acts while the block holding this moment runs
    std::function<void()> action;   // a preset load, an A/B switch ...
    std::string heard;              // the preset heard after it; empty for a step that sets up the next
};

/** When the blocks saw a step, in samples of the stream. */
struct PacedTiming
{
    int changeSample = -1;  // start of the first block that began after the step began
    int loadEndSample = -1; // start of the first block that began after the step ended
    double actionMs = 0.0;  // how long the message thread took over it
};

struct PacedSettings
{
    int block = 256;
    int spinningThreads = 0; // busy loops for the session's length
};

struct PacedRun
{
    juce::AudioBuffer<float> output;
    std::vector<PacedTiming> timings; // one for each step, in order
    bool realtimeAudioThread = false; // the audio thread got a real-time policy
    int lateBlocks = 0;               // blocks that started a period or more after their time
};

/** Plays `input` (mono or stereo) through a prepared processor in real time
    with the steps.  Blocks the calling thread for the input's length. */
PacedRun playPaced (MorvaneAudioProcessor& processor, const juce::AudioBuffer<float>& input, const std::vector<PacedStep>& steps,
                    const PacedSettings& settings);

/** How soon a change is heard again: the time from `from` (a sample of the
    stream) to the end of the first 5 ms window from which on every window up
    to `from` + spanSeconds is within 3 dB of the new preset alone
    (`alone`, aligned with `change`, from its sample `aloneStart` on).  Windows
    where the preset alone is more than 30 dB under its loudest 5 ms of the
    span (a rest of the guitar) are not judged.  Negative when the span holds
    no judged window in its first 100 ms; infinite when the change is not
    back by the span's end. */
double heardAgainMs (const juce::AudioBuffer<float>& change, const juce::AudioBuffer<float>& alone, int aloneStart, int from,
                     double sampleRate, double spanSeconds);

/** Renders `preset` alone (a factory preset, "Default Preset" or "Reset
    Everything") over input[from, to) as a session at this quality and block
    size plays it, in a processor of its own that has played it for a while
    before: the part of the input before `from`, back to `from` - preRoll
    samples (in whole blocks), runs unheard, and the delay and reverb tails
    are cleared at `from`, as a change clears them.  The result is aligned
    with input[from]. */
juce::AudioBuffer<float> renderAlone (MorvaneAudioProcessor& processor, const std::string& preset, const std::string& quality, int block,
                                      const juce::AudioBuffer<float>& input, int from, int to, int preRoll);
} // namespace kxrender
