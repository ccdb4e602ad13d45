/*
 * Runs two oversamplers side by side on identical noise and counts the samples that differ, after
 * the way up and again after the way down. Both keep filter state from block to block, so they
 * must see the same calls in the same order. The count covers a whole case, so one differing
 * sample in 60 rounds fails it.
 */
#include <gtest/gtest.h>

#include "processor/HalfBandOversampler.h"

#include <cmath>

TEST (HalfBandOversampler, GivesJucesPolyphaseIIROversamplingToTheBit)
{
    // juce::dsp::Oversampling as the processor used it is the reference: the
    // same input, blocks of every length up to the prepared one, a curve at
    // the high rate, a reset on the way; every sample up and down the same.
    struct Case
    {
        int factorLog2, channels;
    };
    for (const Case c : { Case { 1, 1 }, Case { 1, 2 }, Case { 2, 1 }, Case { 2, 2 }, Case { 3, 2 } })
    {
        // Both are built for two channels even when the case feeds one, so mono blocks through a
        // stereo instance are covered too.
        juce::dsp::Oversampling<float> reference (2, (size_t) c.factorLog2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR,
                                                  true, false);
        HalfBandOversampler oversampler (2, c.factorLog2);
        reference.initProcessing (256);
        oversampler.initProcessing (256);

        juce::Random random (c.factorLog2 * 10 + c.channels);
        juce::AudioBuffer<float> expected (c.channels, 256), got (c.channels, 256);
        int mismatches = 0;
        for (int round = 0; round < 60; ++round)
        {
            // By now the filters hold signal, so a reset that left any of it behind would show in
            // the next blocks.
            if (round == 40)
            {
                reference.reset();
                oversampler.reset();
            }
            // Every third round fills the prepared 256 samples; the others draw 1 to 256, since
            // nextInt (256) gives 0 to 255.
            const auto n = round % 3 == 0 ? 256 : 1 + random.nextInt (256);
            // Rounds 6, 13, 20 and so on drop to about 1e-12, so the filters' state decays towards
            // tiny values.
            for (int ch = 0; ch < c.channels; ++ch)
                for (int i = 0; i < n; ++i)
                    expected.setSample (ch, i, (round % 7 == 6 ? 1.0e-12f : 0.8f) * (2.0f * random.nextFloat() - 1.0f));
            got.makeCopyOf (expected, true);

            juce::dsp::AudioBlock<float> referenceBlock (expected.getArrayOfWritePointers(), (size_t) c.channels, (size_t) n);
            juce::dsp::AudioBlock<float> block (got.getArrayOfWritePointers(), (size_t) c.channels, (size_t) n);
            auto referenceUp = reference.processSamplesUp (referenceBlock);
            auto up = oversampler.processSamplesUp (block);
            ASSERT_EQ (up.getNumChannels(), referenceUp.getNumChannels());
            ASSERT_EQ (up.getNumSamples(), referenceUp.getNumSamples());
            for (size_t ch = 0; ch < up.getNumChannels(); ++ch)
                for (size_t i = 0; i < up.getNumSamples(); ++i)
                {
                    mismatches += up.getSample ((int) ch, (int) i) != referenceUp.getSample ((int) ch, (int) i);
                    // Both get the reference's curved value, so a mismatch on the way up is not
                    // counted again on the way down.
                    const auto curved = std::tanh (3.0f * referenceUp.getSample ((int) ch, (int) i));
                    referenceUp.setSample ((int) ch, (int) i, curved);
                    up.setSample ((int) ch, (int) i, curved);
                }
            reference.processSamplesDown (referenceBlock);
            oversampler.processSamplesDown (block);
            for (int ch = 0; ch < c.channels; ++ch)
                for (int i = 0; i < n; ++i)
                    mismatches += got.getSample (ch, i) != expected.getSample (ch, i);
        }
        EXPECT_EQ (mismatches, 0) << "factor " << (1 << c.factorLog2) << ", channels " << c.channels;
    }
}
