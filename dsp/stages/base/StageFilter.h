#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cmath>

/** A biquad of the chain stages: one juce::dsp::IIR::Filter per channel over
    one shared coefficient set.  A new design is copied into that set, so the
    running filters keep their state and no allocation happens after the
    first design. */
class StageFilter
{
public:
    using Coefficients = juce::dsp::IIR::Coefficients<float>;
    using Design = std::array<float, 6>;

    StageFilter() { filter.state = new Coefficients(); }

    /** Clears every channel's state. */
    void reset() noexcept { filter.reset(); }

    /** One filter for each channel of the spec. */
    void prepare (const juce::dsp::ProcessSpec& spec)
    {
        filter.prepare (spec);
        preparedChannels = spec.numChannels;
    }

    /** Copies a design (b0 b1 b2 a0 a1 a2, as juce::dsp::IIR::ArrayCoefficients
        makes it) into the shared coefficient set. */
    void setDesign (const Design& design) noexcept { *filter.state = design; }

    /** Filters the block's channels in place; channels beyond those prepared pass unchanged. */
    void process (juce::dsp::AudioBlock<float> block) noexcept
    {
        const auto channels = juce::jmin (block.getNumChannels(), (size_t) preparedChannels);
        if (channels == 0)
            return;
        auto part = block.getSubsetChannelBlock (0, channels);
        filter.process (juce::dsp::ProcessContextReplacing<float> (part));
    }

    const Coefficients& getCoefficients() const noexcept { return *filter.state; }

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
    juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, Coefficients> filter;
    juce::uint32 preparedChannels = 0;
};
