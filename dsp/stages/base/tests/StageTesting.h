#pragma once

// Helpers shared by the stage tests: the product's real parameter tree, test
// tones, and a level measurement at one frequency.

#include "processor/parameters/MorvaneParameters.h"
#include "tests/support/ParameterTreeProcessor.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <vector>

namespace stagetest
{
constexpr double pi = 3.14159265358979323846;

/** The product's 89 parameters in a tree, with their live values at hand. */
struct MorvaneTree
{
    juce::ScopedJuceInitialiser_GUI juce;
    kxtest::ParameterTreeProcessor processor { MorvaneParameters::createParameterLayout() };
    juce::AudioProcessorValueTreeState& tree = processor.parameters;

    /** Writes a live value as the parameter holds it (plain units; a choice's index). */
    void setLive (const juce::String& id, float value) { tree.getRawParameterValue (id)->store (value); }
    float live (const juce::String& id) { return tree.getRawParameterValue (id)->load(); }
};

inline std::vector<float> sine (double hz, double sampleRate, int numSamples, float amplitude = 0.5f)
{
    std::vector<float> x ((size_t) numSamples);
    for (int i = 0; i < numSamples; ++i)
        x[(size_t) i] = amplitude * (float) std::sin (2.0 * pi * hz * i / sampleRate);
    return x;
}

/** Amplitude of the component at hz in x from sample `start` on (projection
    onto a sine and a cosine over as many whole periods as fit). */
inline double amplitudeAt (const float* x, int numSamples, double hz, double sampleRate, int start = 0)
{
    const double period = sampleRate / hz;
    const int length = (int) std::lround (std::floor ((numSamples - start) / period) * period);
    numSamples = start + length;
    double s = 0.0, c = 0.0;
    for (int i = start; i < numSamples; ++i)
    {
        const double phase = 2.0 * pi * hz * i / sampleRate;
        s += x[i] * std::sin (phase);
        c += x[i] * std::cos (phase);
    }
    return 2.0 * std::sqrt (s * s + c * c) / (numSamples - start);
}

inline double toDb (double gain) { return 20.0 * std::log10 (gain); }

/** A buffer with the same signal in each of numChannels channels. */
inline juce::AudioBuffer<float> bufferOf (const std::vector<float>& x, int numChannels)
{
    juce::AudioBuffer<float> buffer (numChannels, (int) x.size());
    for (int c = 0; c < numChannels; ++c)
        buffer.copyFrom (c, 0, x.data(), (int) x.size());
    return buffer;
}

/** Runs a stage's process over the buffer in blocks. */
template <typename Stage>
void processInBlocks (Stage& stage, juce::AudioBuffer<float>& buffer, int blockSize)
{
    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        const int n = juce::jmin (blockSize, buffer.getNumSamples() - start);
        juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), (size_t) buffer.getNumChannels(), (size_t) start, (size_t) n);
        stage.process (juce::dsp::ProcessContextReplacing<float> (block));
    }
}
} // namespace stagetest
