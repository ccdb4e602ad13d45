#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cmath>
#include <utility>
#include <vector>

/** A biquad of the chain stages: one second-order section per channel over
    one shared coefficient set.  A new design is copied into that set, so the
    running filters keep their state and no allocation happens after the
    first design.

    Each sample is computed as juce::dsp::IIR::Filter computes it (transposed
    direct form II, the state snapped to zero at the end of each block), so a
    chain of them sounds exactly as a chain of juce filters; processCascade
    runs several in one pass over the block, each sample through every
    filter in turn, which lets the processor overlap the filters' recursions
    instead of waiting on each filter's for a whole block. */
class StageFilter
{
public:
    using Coefficients = juce::dsp::IIR::Coefficients<float>;
    using Design = std::array<float, 6>;

    StageFilter() : coefficients (new Coefficients()) {}

    /** Clears every channel's state. */
    void reset() noexcept
    {
        for (auto& s : states)
            s = {};
    }

    /** One filter for each channel it is prepared for, at rest. */
    void prepare (const juce::dsp::ProcessSpec& spec)
    {
        states.assign (spec.numChannels, State {});
        preparedChannels = spec.numChannels;
    }

    /** Copies a design (b0 b1 b2 a0 a1 a2, as juce::dsp::IIR::ArrayCoefficients
        makes it) into the shared coefficient set. */
    void setDesign (const Design& design) noexcept { *coefficients = design; }

    /** Filters the block's channels in place; channels beyond those prepared pass unchanged. */
    void process (juce::dsp::AudioBlock<float> block) noexcept
    {
        StageFilter* self[1] = { this };
        processCascade (self, block);
    }

    /** Runs the filters one after the other on the block's channels, in
        place, as calling process on each in turn would; channels beyond
        those every filter has prepared pass unchanged. */
    template <size_t N>
    static void processCascade (StageFilter* const (&filters)[N], juce::dsp::AudioBlock<float> block) noexcept
    {
        runCascade (filters, block, std::make_index_sequence<N>());
    }

    const Coefficients& getCoefficients() const noexcept { return *coefficients; }

    /** The channels of a block that process filters: those prepared. */
    juce::dsp::AudioBlock<float> processedPart (juce::dsp::AudioBlock<float> block) const noexcept
    {
        return block.getSubsetChannelBlock (0, juce::jmin (block.getNumChannels(), (size_t) preparedChannels));
    }

    /** Sets every sample within +-1e-8 of zero to 0, so that a decaying
        filter tail ends in exact silence instead of lingering near it. */
    static void clearNearZero (juce::dsp::AudioBlock<float> block) noexcept
    {
        constexpr float nearZero = 1.0e-8f;
        for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
        {
            auto* samples = block.getChannelPointer (ch);
            for (size_t i = 0; i < block.getNumSamples(); ++i)
                if (std::abs (samples[i]) <= nearZero)
                    samples[i] = 0.0f;
        }
    }

    /** A design frequency as the stages limit it: at most half the rate, the
        half rate taken in single precision. */
    static float limitToHalfRate (double sampleRate, float frequencyHz) noexcept
    {
        return juce::jmin ((float) (0.5 * sampleRate), frequencyHz);
    }

    /** Stages design nothing below this rate and keep the coefficients they had. */
    static constexpr double lowestDesignRate = 1000.0;

private:
    using State = std::array<float, 2>;

    struct Section
    {
        float b0, b1, b2, a1, a2;
    };

    Section section() const noexcept
    {
        const auto* c = coefficients->getRawCoefficients();
        return { c[0], c[1], c[2], c[3], c[4] };
    }

    // One sample through one filter, in juce::dsp::IIR::Filter's order of operations.
    [[gnu::always_inline]] static inline float step (float input, const Section& c, float& lv1, float& lv2) noexcept
    {
        const auto output = (input * c.b0) + lv1;
        lv1 = (input * c.b1) - (output * c.a1) + lv2;
        lv2 = (input * c.b2) - (output * c.a2);
        return output;
    }

    // Unrolled over the filters, so that each one's state stays in a register.
    template <size_t N, size_t... K>
    static void runCascade (StageFilter* const (&filters)[N], juce::dsp::AudioBlock<float> block, std::index_sequence<K...>) noexcept
    {
        auto channels = block.getNumChannels();
        for (auto* f : filters)
            channels = juce::jmin (channels, (size_t) f->preparedChannels);
        const auto numSamples = block.getNumSamples();
        // Copied, so that writing the samples cannot be taken to change them.
        const Section c[N] = { filters[K]->section()... };

        for (size_t ch = 0; ch < channels; ++ch)
        {
            float lv1[N] = { filters[K]->states[ch][0]... };
            float lv2[N] = { filters[K]->states[ch][1]... };
            auto* samples = block.getChannelPointer (ch);
            for (size_t i = 0; i < numSamples; ++i)
            {
                auto x = samples[i];
                ((x = step (x, c[K], lv1[K], lv2[K])), ...);
                samples[i] = x;
            }
            ((juce::dsp::util::snapToZero (lv1[K]), juce::dsp::util::snapToZero (lv2[K]), filters[K]->states[ch] = State { lv1[K], lv2[K] }), ...);
        }
    }

    Coefficients::Ptr coefficients;
    std::vector<State> states;
    juce::uint32 preparedChannels = 0;
};
