#pragma once

// The delay pedal's signal model: an analog-style echo from bucket-brigade
// lines inside a feedback loop that saturates (tanh) and band-limits every
// repeat.  Three loop topologies: one loop (mono layout), two independent
// loops (stereo) or two cross-coupled loops (ping-pong: the echoes alternate
// left and right).
// Stereo and ping-pong each have a pair of lines of their own.  A switch
// between them hands the input from one pair to the other over 50 ms; the
// echoes already in the pair left behind ring out there from the level they
// had, crossing sides at every repeat and losing the feedback each time, and
// that pair stops running once they have died away.  So no side hears more
// than either setting would give it: the echoes of what was played before the
// switch as the old setting placed them, the echoes of what follows as the
// new one does.
// The echoes are mixed with the dry signal in place.  Single precision,
// plain C++ on the DSP kit; all calls on one thread.

#include "dsp/kit/FirstOrderFilters.h"
#include "dsp/kit/RampedGain.h"
#include "dsp/kit/bbd/BBDDelayLine.h"
#include "dsp/kit/smoothing/SmoothedBufferValue.h"

#include <array>
#include <vector>

class MaxonDelayDSP
{
public:
    MaxonDelayDSP() = default;
    MaxonDelayDSP (const MaxonDelayDSP&) = delete;
    MaxonDelayDSP& operator= (const MaxonDelayDSP&) = delete;

    static constexpr int bucketStages = 65536;
    /** Cut-off of the lines' anti-aliasing and reconstruction filters, Hz. */
    static constexpr float lineFilterHz = 9000.0f;

    /** Settings as the setters stored them (gains as factors). */
    struct Settings
    {
        float delayTimeMs = 100.0f;
        float loopLowPassHz = 5000.0f;
        float outputLowPassHz = 3000.0f;
        float loopHighPassHz = 100.0f;
        float pingPongWidth = 0.3f;
        float feedback = 0.0f;
        float mix = 0.0f;
        bool pingPongRequested = false;
        float wetTrim = 1.0f, pingPongTrim = 1.0f, pingPongRightTrim = 1.0f;
        float topologyRampSeconds = 0.05f;
        bool monoLayout = false;
        bool inputIsDuplicatedMono = false;
        float mixNormalisation = 1.0f;
    };

    /** Allocates one line (mono layout) or two, for blocks of up to
        maximumBlockSize samples; takes the requested topology at once. */
    void prepareToPlay (double sampleRate, int maximumBlockSize);
    /** Empties the lines and the loop filters; smoothers and gains stand at their targets. */
    void reset() noexcept;

    /** Stereo or ping-pong, in place. */
    void process (float* left, float* right, int numSamples) noexcept;
    /** One loop, in place. */
    void processMono (float* samples, int numSamples) noexcept;

    // The setters only store; the sound follows at the next block, smoothed.
    // Values that are not finite are ignored.
    void setDelayTime (float ms) noexcept;
    void setLoopLowPassCutoff (float hz) noexcept;
    void setOutputLowPassCutoff (float hz) noexcept;
    void setLoopHighPassCutoff (float hz) noexcept;
    void setPingPongWidth (float width) noexcept;
    void setFeedback (float amount) noexcept;
    void setMix (float dryWet) noexcept;
    void setPingPong (bool shouldPingPong) noexcept { settings.pingPongRequested = shouldPingPong; }
    void setMonoLayout (bool mono) noexcept { settings.monoLayout = mono; }
    void setInputIsDuplicatedMono (bool duplicated) noexcept { settings.inputIsDuplicatedMono = duplicated; }
    void setWetTrimDecibels (float db) noexcept;
    void setPingPongTrimDecibels (float db) noexcept;
    void setPingPongRightTrimDecibels (float db) noexcept;
    /** p = (pan + 1) / 2: divides the summed ping-pong input by sqrt(p) + sqrt(1 - p)
        when the input is a duplicated mono signal (level independent of the pan). */
    void setMixNormalisation (float p) noexcept;

    const Settings& getSettings() const noexcept { return settings; }
    /** True once the input goes to the ping-pong lines alone (a switch to it has ended). */
    bool isPingPongActive() const noexcept { return getPingPongAmount() == 1.0f; }
    /** The share of the input that goes to the ping-pong lines, the rest to
        the stereo lines; between 0 and 1 while a switch hands it over. */
    float getPingPongAmount() const noexcept { return topologySmoother.getCurrentValue(); }
    /** Whether a pair of lines runs: it takes input or its echoes still sound. */
    bool isRunning (bool pingPongPair) const noexcept { return pairs[pingPongPair ? 1 : 0].running; }
    /** The lines' delay in samples at the last sample processed. */
    float getLineDelaySamples() const noexcept { return bucketBrigade.getDelay(); }

private:
    /** Echoes below this (in a line, full scale 1: -120 dBFS) count as died away. */
    static constexpr float silentLevel = 1.0e-6f;

    // Lines 0 and 1 are the stereo pair (left, right), 2 and 3 the ping-pong pair.
    static constexpr int stereoPair = 0, pingPongPair = 1;

    struct Pair
    {
        bool running = false;
        int quietSamples = 0; // since its lines last gave more than silentLevel, with no input
    };

    void processStereoPart (float* left, float* right, int numSamples) noexcept;
    void processMonoPart (float* samples, int numSamples) noexcept;
    void refreshIfNeeded (bool stereo) noexcept;
    template <bool runStereo, bool runPingPong>
    void runPairs (float* left, float* right, int numSamples) noexcept;
    void runMonoLoop (float* samples, int numSamples) noexcept;
    template <typename Step>
    void designAndRun (int numSamples, bool withOutputLowPass, Step&& step) noexcept;
    float repeat (int line) noexcept;
    void stopIfDiedAway (int pair, float inputShareAtEnd) noexcept;
    void resetLoopFilters() noexcept;
    void mixWithDry (float* const* channels, int numChannels, int numSamples) noexcept;

    Settings settings;
    float sampleRate = 48000.0f;
    bool needsRefresh = true;
    int maximumBlockSize = 0;

    using Multiplicative = kxdsp::SmoothedBufferValue<float, kxdsp::SmoothingType::multiplicative>;
    using Linear = kxdsp::SmoothedBufferValue<float, kxdsp::SmoothingType::linear>;
    Multiplicative delayTimeSmoother; // milliseconds in, samples out
    Multiplicative loopLowPassSmoother;
    Linear feedbackSmoother, widthSmoother, mixNormalisationSmoother;
    Linear topologySmoother; // share of the input going to the ping-pong pair

    kxdsp::bbd::BBDDelayLine<bucketStages> bucketBrigade;
    std::array<Pair, 2> pairs;
    kxdsp::FirstOrderLPF<float, 4> loopLowPass; // one state per line
    kxdsp::FirstOrderHPF<float, 4> loopHighPass;
    kxdsp::FirstOrderLPF<float> outputLowPass; // one state per side
    std::array<std::vector<float>, 2> dryBuffer;
    kxdsp::RampedGain<float> dryGain, wetGain;
};
