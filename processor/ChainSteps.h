#pragma once

// The reusable steps of the processor's block chain: the crossfaded on/off
// switch around a stage, a noise gate that remembers its settings, and the
// routing of the chain buffer back into the host block.  Audio thread only;
// nothing here allocates once the buffers have reached their largest size.

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <ctime>

namespace kx::chain
{
/** Sizes a scratch buffer for a block without giving back storage: the buffer
    is reallocated only when it has to grow. */
inline void sizeScratch (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept
{
    buffer.setSize (numChannels, numSamples, false, false, true);
}

/** One on/off switch of the chain, faded linearly.

    The state is 0 (stage bypassed) .. 1 (stage fully in).  While it rests at
    its target the stage either runs in place (1) or is not called (0).  While
    it moves, the stage runs on a copy of the block in `copy`, and the block
    becomes dry + (wet - dry) * g with g ramping from the old to the new state.
    The stage hears its whole input throughout: were its input faded as well,
    a stage near unity would pass g * g + (1 - g), 0.75 in the middle of the
    fade.  `step` is the change of state per sample of this block.

    Returns true when this call completed a fade to 0 (the owner then clears
    the stage's tail). */
template <typename StageStep>
bool runCrossfadedStage (juce::dsp::AudioBlock<float> block, juce::AudioBuffer<float>& copy, float& state, bool on,
                         bool snapToTarget, float step, StageStep&& stageStep) noexcept
{
    const float target = on ? 1.0f : 0.0f;
    if (snapToTarget)
        state = target;

    if (state == target)
    {
        if (state == 1.0f)
            stageStep (block);
        return false;
    }

    const auto numChannels = (int) block.getNumChannels();
    const auto n = (int) block.getNumSamples();
    if (numChannels == 0 || n == 0)
        return false;

    const float increment = step * (float) n;
    const float newState = std::clamp (target > state ? state + increment : state - increment, 0.0f, 1.0f);
    const float slope = (newState - state) / (float) n;

    sizeScratch (copy, numChannels, n);
    for (int ch = 0; ch < numChannels; ++ch)
        copy.copyFrom (ch, 0, block.getChannelPointer ((size_t) ch), n);

    stageStep (juce::dsp::AudioBlock<float> (copy.getArrayOfWritePointers(), (size_t) numChannels, (size_t) n));

    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* dry = block.getChannelPointer ((size_t) ch);
        const auto* wet = copy.getReadPointer (ch);
        for (int j = 0; j < n; ++j)
        {
            const float g = state + (float) j * slope;
            dry[j] += (wet[j] - dry[j]) * g;
        }
    }

    state = newState;
    return newState == 0.0f;
}

/** A noise gate that keeps what it was last given, so that the processor and
    its tests can read the applied settings back. */
class RecordedNoiseGate
{
public:
    struct Settings
    {
        float thresholdDb = 0.0f, ratio = 1.0f, attackMs = 1.0f, releaseMs = 100.0f;
    };

    void prepare (const juce::dsp::ProcessSpec& spec)
    {
        gate.reset();
        gate.prepare (spec);
    }
    void reset() { gate.reset(); }

    void setThreshold (float dB) noexcept
    {
        settings.thresholdDb = dB;
        gate.setThreshold (dB);
    }
    void setRatioAttackRelease (float ratio, float attackMs, float releaseMs) noexcept
    {
        settings.ratio = ratio;
        settings.attackMs = attackMs;
        settings.releaseMs = releaseMs;
        gate.setRatio (ratio);
        gate.setAttack (attackMs);
        gate.setRelease (releaseMs);
    }

    float processSample (int channel, float sample) noexcept { return gate.processSample (channel, sample); }
    void process (juce::dsp::AudioBlock<float> block) noexcept
    {
        gate.process (juce::dsp::ProcessContextReplacing<float> (block));
    }

    const Settings& getSettings() const noexcept { return settings; }

private:
    juce::dsp::NoiseGate<float> gate;
    Settings settings;
};

/** Runs the block through the gate with its threshold moving linearly from
    `from` to `to` dB over the block (sample i gets from + i (to - from) / n);
    the gate holds `to` afterwards. */
inline void gateWithThresholdRamp (RecordedNoiseGate& gate, juce::dsp::AudioBlock<float> block, float from, float to) noexcept
{
    const auto n = block.getNumSamples();
    const auto numChannels = block.getNumChannels();
    const float d = n > 0 ? (to - from) / (float) n : 0.0f;
    for (size_t i = 0; i < n; ++i)
    {
        gate.setThreshold (from + (float) i * d);
        for (size_t ch = 0; ch < numChannels; ++ch)
        {
            auto* samples = block.getChannelPointer (ch);
            samples[i] = gate.processSample ((int) ch, samples[i]);
        }
    }
    gate.setThreshold (to);
}

/** Writes the chain buffer into the host block's first `numOutputs` channels
    (at most two): one chain channel goes to both outputs, two chain channels
    on a single output are summed.  A chain buffer marked clear writes silence. */
inline void copyBack (const juce::AudioBuffer<float>& chain, juce::AudioBuffer<float>& host, int numOutputs, int numSamples) noexcept
{
    const auto chainChannels = chain.getNumChannels();
    const auto hostChannels = std::min ({ 2, numOutputs, host.getNumChannels() });
    if (hostChannels < 1 || chainChannels < 1)
        return;

    host.copyFrom (0, 0, chain, 0, 0, numSamples);
    if (hostChannels == 1)
    {
        if (chainChannels > 1)
            host.addFrom (0, 0, chain, 1, 0, numSamples);
        return;
    }
    host.copyFrom (1, 0, chain, chainChannels > 1 ? 1 : 0, 0, numSamples);
}
/** Per-stage CPU accounting for benchmarks: when the processor is given one,
    each stage step adds the calling thread's CPU time it took. */
struct StageTimes
{
    enum Stage
    {
        input, // routing, tuner, input gain and meters
        gate,
        oversampling, // up and down
        saffrel,
        vaz1,
        amp, // amp model, voicing filters, trim
        cabinet,
        speakerDynamics,
        eq,
        alignment,
        widening, // widening and pan
        delay,
        reverb,
        output, // output gain, copy back, meters
        numStages
    };

    static constexpr std::array<const char*, numStages> names { "input", "gate", "oversampling", "saffrel", "vaz1", "amp", "cabinet",
                                                               "speaker dynamics", "eq", "alignment", "widening", "delay", "reverb", "output" };

    std::array<double, numStages> seconds {};

    static double threadSeconds() noexcept
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
    }
};

/** Adds the time until its end to a stage of the accounting, if there is one. */
class ScopedStageTime
{
public:
    ScopedStageTime (StageTimes* timesToUse, StageTimes::Stage stageToTime) noexcept
        : times (timesToUse), stage (stageToTime), start (times != nullptr ? StageTimes::threadSeconds() : 0.0)
    {
    }
    ~ScopedStageTime()
    {
        if (times != nullptr)
            times->seconds[(size_t) stage] += StageTimes::threadSeconds() - start;
    }
    ScopedStageTime (const ScopedStageTime&) = delete;
    ScopedStageTime& operator= (const ScopedStageTime&) = delete;

private:
    StageTimes* times;
    StageTimes::Stage stage;
    double start;
};
} // namespace kx::chain
