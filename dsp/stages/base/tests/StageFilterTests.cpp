/*
 * Runs the same input through four filter designs in three ways: juce filters, StageFilters one
 * after another, and StageFilters joined by processCascade. The three paths start from identical
 * buffers and see the same block boundaries, and each filter keeps its state from block to block.
 * The outputs are compared after the last block, so an error in carrying state over shows up as
 * well.
 */
#include "dsp/stages/base/StageFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
using Designs = juce::dsp::IIR::ArrayCoefficients<float>;

// Four designs of the kinds the stages use, at 96 kHz.
std::array<StageFilter::Design, 4> designs()
{
    constexpr double rate = 96000.0;
    return { Designs::makeLowShelf (rate, 75.0f, 0.3f, 1.19f), Designs::makePeakFilter (rate, 230.0f, 1.0f, 0.91f),
             Designs::makePeakFilter (rate, 4000.0f, 0.2f, 1.0f), Designs::makeHighShelf (rate, 9000.0f, 0.7f, 0.5f) };
}

// A tone that stops half-way, so the tails decay far enough for the states to snap to zero.
std::vector<float> toneThenSilence (int channel, int numSamples)
{
    std::vector<float> x ((size_t) numSamples, 0.0f);
    // The channels get different tones, so swapped or shared channel state cannot pass unnoticed.
    // The second term steps through whole numbers from -6 to 6, scaled by 0.01: i = 1 gives 7919 %
    // 13 - 6 = -4, which adds -0.04.
    for (int i = 0; i < numSamples / 2; ++i)
        x[(size_t) i] = 0.5f * (float) std::sin (0.013 * (channel + 1) * i) + 0.01f * (float) ((i * 7919) % 13 - 6);
    return x;
}
} // namespace

// The stages' filters compute each sample as juce's IIR filter does, to the
// bit, whether run one by one (in blocks of uneven length) or as one cascade.
TEST (StageFilter, OneByOneAndCascadedEqualJuceFiltersToTheBit)
{
    constexpr int numChannels = 2, numSamples = 96000, blockSize = 300;
    const auto set = designs();

    // A juce IIR filter holds the state of one channel, hence a separate bank for each.
    std::array<juce::dsp::IIR::Filter<float>, 4> reference[numChannels];
    std::array<StageFilter, 4> single, cascaded;
    for (size_t k = 0; k < set.size(); ++k)
    {
        for (auto& channel : reference)
        {
            channel[k].coefficients = new StageFilter::Coefficients (set[k]);
            channel[k].prepare ({ 96000.0, (juce::uint32) blockSize, 1 });
        }
        for (auto* f : { &single[k], &cascaded[k] })
        {
            f->prepare ({ 96000.0, (juce::uint32) blockSize, numChannels });
            f->setDesign (set[k]);
        }
    }

    juce::AudioBuffer<float> expected (numChannels, numSamples), one (numChannels, numSamples), all (numChannels, numSamples);
    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto x = toneThenSilence (ch, numSamples);
        for (auto* b : { &expected, &one, &all })
            b->copyFrom (ch, 0, x.data(), numSamples);
    }

    StageFilter* const chain[4] = { &cascaded[0], &cascaded[1], &cascaded[2], &cascaded[3] };
    // Block lengths run 1, 9, 49, 249, 49, 249 and so on; the modulo keeps them within the
    // prepared maximum of 300.
    for (int start = 0, n = 1; start < numSamples; start += n, n = (n * 5 + 3) % blockSize + 1)
    {
        n = juce::jmin (n, numSamples - start);
        for (int ch = 0; ch < numChannels; ++ch)
        {
            juce::dsp::AudioBlock<float> block (expected.getArrayOfWritePointers() + ch, 1, (size_t) start, (size_t) n);
            for (auto& f : reference[ch])
                f.process (juce::dsp::ProcessContextReplacing<float> (block));
        }
        juce::dsp::AudioBlock<float> oneBlock (one.getArrayOfWritePointers(), numChannels, (size_t) start, (size_t) n);
        for (auto& f : single)
            f.process (oneBlock);
        StageFilter::processCascade (chain, juce::dsp::AudioBlock<float> (all.getArrayOfWritePointers(), numChannels, (size_t) start, (size_t) n));
    }

    for (int ch = 0; ch < numChannels; ++ch)
    {
        // Comparing bytes is stricter than comparing floats: it tells 0.0 from -0.0.
        EXPECT_EQ (0, std::memcmp (expected.getReadPointer (ch), one.getReadPointer (ch), sizeof (float) * (size_t) numSamples)) << ch;
        EXPECT_EQ (0, std::memcmp (expected.getReadPointer (ch), all.getReadPointer (ch), sizeof (float) * (size_t) numSamples)) << ch;
        // Shows that the run really reached the snap to zero, so the comparison above covers it.
        EXPECT_EQ (0.0f, expected.getSample (ch, numSamples - 1)) << "the tail ends in exact silence";
    }
}
