#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

/** Oversampling by 2, 4 or 8 in stages of two: the polyphase half-band IIR
    filters of juce::dsp::Oversampling (filterHalfBandPolyphaseIIR, maximum
    quality, no integer-latency delay), designed the same way and computed in
    the same order per sample, so the samples are the same to the bit.

    Each stage's two allpass cascades (direct and delayed path) run with their
    coefficients and states in registers: the cascades' lengths are template
    arguments, chosen once when the stage is built.  Not copyable; prepare
    with initProcessing, then processSamplesUp and processSamplesDown in
    turn, as with juce::dsp::Oversampling. */
class HalfBandOversampler
{
public:
    static constexpr int maxChannels = 2;

    HalfBandOversampler (int numChannels, int factorLog2);

    /** Allocates the stages' buffers for blocks of up to maxSamples (before oversampling). */
    void initProcessing (size_t maxSamples);
    void reset() noexcept;

    /** The oversampled block, held by the last stage until processSamplesDown. */
    juce::dsp::AudioBlock<float> processSamplesUp (const juce::dsp::AudioBlock<const float>& input) noexcept;
    /** Filters the oversampled block back down into output (its length at the base rate). */
    void processSamplesDown (juce::dsp::AudioBlock<float>& output) noexcept;

    int getFactor() const noexcept { return 1 << (int) stages.size(); }

private:
    struct Path
    {
        std::vector<float> coefficients; // direct path, then delayed path
        int direct = 0, delayed = 0;
    };

    using UpKernel = void (*) (const float* coefficients, float* states, const float* input, float* output, size_t n) noexcept;
    using DownKernel = void (*) (const float* coefficients, float* states, float& delay, const float* input, float* output, size_t n) noexcept;

    struct Stage
    {
        Path up, down;
        UpKernel upKernel = nullptr;
        DownKernel downKernel = nullptr;
        juce::AudioBuffer<float> buffer;
        std::array<std::vector<float>, maxChannels> upStates, downStates;
        std::array<float, maxChannels> delay {};
    };

    int numChannels;
    std::vector<Stage> stages;
    bool ready = false;

    JUCE_DECLARE_NON_COPYABLE (HalfBandOversampler)
};
