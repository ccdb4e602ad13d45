#pragma once

// The delay pedal's signal model: an analog-style echo from bucket-brigade
// lines inside a feedback loop that saturates (tanh) and band-limits every
// repeat.  Three loop topologies: one loop (mono layout), two independent
// loops (stereo) or two cross-coupled loops (ping-pong: the echoes alternate
// left and right).  A switch between stereo and ping-pong crossfades the two
// loops' routing over 50 ms while the repeats carry on in the same lines, at
// the level they were heard at.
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
    /** True once the loops run ping-pong alone (a switch to it has ended). */
    bool isPingPongActive() const noexcept { return getPingPongAmount() == 1.0f; }
    /** How far the loops' routing is from stereo (0) to ping-pong (1); between
        the two while a switch crossfades them. */
    float getPingPongAmount() const noexcept { return topologySmoother.getCurrentValue(); }
    /** The lines' delay in samples at the last sample processed. */
    float getLineDelaySamples() const noexcept { return bucketBrigade.getDelay(); }

private:
    enum class Kernel
    {
        mono,
        stereo,
        pingPong,
        crossfade // stereo and ping-pong routing mixed by the topology smoother
    };

    void processStereoPart (float* left, float* right, int numSamples) noexcept;
    void processMonoPart (float* samples, int numSamples) noexcept;
    void refreshIfNeeded (bool stereo) noexcept;
    template <Kernel kernel>
    void runLoop (float* left, float* right, int numSamples) noexcept;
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
    Linear topologySmoother; // 0 stereo .. 1 ping-pong

    kxdsp::bbd::BBDDelayLine<bucketStages> bucketBrigade;
    kxdsp::FirstOrderLPF<float> loopLowPass, outputLowPass;
    kxdsp::FirstOrderHPF<float> loopHighPass;
    std::array<std::vector<float>, 2> dryBuffer;
    kxdsp::RampedGain<float> dryGain, wetGain;
};
