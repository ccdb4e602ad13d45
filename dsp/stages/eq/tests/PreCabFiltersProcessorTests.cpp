/*
 * Checks the fixed voicing against the product of four reference filters, measured with sines
 * through the whole stage. The other tests cover the top band's limit at low rates, the separate
 * state of the channels, allocation and the clearing of tiny samples. Each test prepares its own
 * stage before processing, since the filters get their designs there.
 */
#include "dsp/stages/eq/PreCabFiltersProcessor.h"

#include "dsp/stages/base/tests/StageTesting.h"
#include "tests/support/AllocationProbe.h"

#include <gtest/gtest.h>

using namespace stagetest;

namespace
{
using Designs = juce::dsp::IIR::Coefficients<float>;

// The expected response: a low shelf at 75 Hz and peaks at 230, 950 and 8800 Hz.
double voicingDb (double hz, double fs)
{
    // Decibels to a factor: 1.5 dB gives 10^0.075, about 1.19.
    const auto g = [] (float db) { return std::pow (10.0f, 0.05f * db); };
    // The filters run in series, so their magnitudes multiply.
    double gain = Designs::makeLowShelf (fs, 75.0f, 0.3f, g (1.5f))->getMagnitudeForFrequency (hz, fs)
                * Designs::makePeakFilter (fs, 230.0f, 1.0f, g (-0.8f))->getMagnitudeForFrequency (hz, fs)
                * Designs::makePeakFilter (fs, 950.0f, 0.7f, g (0.4f))->getMagnitudeForFrequency (hz, fs)
                * Designs::makePeakFilter (fs, juce::jmin ((float) (0.5 * fs), 8800.0f), 1.4f, g (-1.0f))->getMagnitudeForFrequency (hz, fs);
    return toDb (gain);
}
} // namespace

TEST (PreCabFilters, VoicesTheAmpWithAShelfAndThreePeaks)
{
    MorvaneTree t;
    PreCabFiltersProcessor stage (t.tree);
    const double fs = 48000.0;
    stage.prepare ({ fs, 512, 2 });
    for (double hz : { 40.0, 75.0, 230.0, 950.0, 3000.0, 8800.0 })
    {
        // One second is played and its second half measured, which leaves the low shelf time to
        // settle.
        auto buffer = bufferOf (sine (hz, fs, 48000), 2);
        processInBlocks (stage, buffer, 512);
        for (int c = 0; c < 2; ++c)
            EXPECT_NEAR (toDb (amplitudeAt (buffer.getReadPointer (c), 48000, hz, fs, 24000) / 0.5), voicingDb (hz, fs), 0.01) << hz << " Hz";
    }
}

TEST (PreCabFilters, BelowTwiceTheTopBandItSitsAtHalfTheRate)
{
    MorvaneTree t;
    PreCabFiltersProcessor stage (t.tree);
    // Half of 16000 Hz lies below 8800 Hz, so only the top band moves.
    stage.prepare ({ 16000.0, 256, 2 });
    EXPECT_EQ (stage.getDesignFrequency (3), 8000.0f);
    EXPECT_EQ (stage.getDesignFrequency (2), 950.0f);
    // Here half the rate is exactly 8800 Hz, the lowest rate at which the top band keeps its own
    // frequency.
    stage.prepare ({ 17600.0, 256, 2 });
    EXPECT_EQ (stage.getDesignFrequency (3), 8800.0f);
}

TEST (PreCabFilters, EachChannelKeepsItsOwnStateAndAMonoBlockRunsOnlyTheFirst)
{
    MorvaneTree t;
    PreCabFiltersProcessor stereo (t.tree), mono (t.tree);
    stereo.prepare ({ 48000.0, 512, 2 });
    mono.prepare ({ 48000.0, 512, 2 });

    const auto x = sine (230.0, 48000.0, 2048);
    auto both = bufferOf (x, 2);
    both.clear (1, 0, 1024); // channel 1 starts later: it must not share channel 0's state
    auto single = bufferOf (x, 1);
    processInBlocks (stereo, both, 512);
    processInBlocks (mono, single, 512);
    // The channel has to come out the same with or without a second one beside it, so the
    // comparison is exact.
    for (int i = 0; i < 2048; ++i)
        ASSERT_EQ (both.getSample (0, i), single.getSample (0, i));
    // Channel 1 is silent for its first 1024 samples; anything heard there would have come from
    // channel 0's state.
    EXPECT_EQ (both.getMagnitude (1, 0, 1024), 0.0f);

    // One more channel than prepared passes unchanged.
    auto three = bufferOf (x, 3);
    // This stage still holds state from the run above, which cannot affect the third channel
    // because no filter runs on it.
    processInBlocks (stereo, three, 512);
    for (int i = 0; i < 2048; ++i)
        ASSERT_EQ (three.getSample (2, i), x[(size_t) i]);
}

TEST (PreCabFilters, ProcessAllocatesNothing)
{
    MorvaneTree t;
    PreCabFiltersProcessor stage (t.tree);
    stage.prepare ({ 48000.0, 512, 2 });
    auto buffer = bufferOf (sine (100.0, 48000.0, 512), 2);
    juce::dsp::AudioBlock<float> block (buffer);
    // Counting starts after prepare and the buffer set-up, so only process is measured.
    kxtest::AllocationProbe probe;
    stage.process (juce::dsp::ProcessContextReplacing<float> (block));
    EXPECT_EQ (probe.allocations(), 0);
}

// What the voicing filters leave within 1e-8 of zero becomes exactly 0 (the
// shelf lifts the lows by 1.5 dB: 5e-9 stays below the limit); louder samples
// keep their value.
TEST (PreCabFilters, SamplesWithinOneHundredMillionthOfZeroBecomeZero)
{
    MorvaneTree t;
    PreCabFiltersProcessor stage (t.tree);
    stage.prepare ({ 48000.0, 512, 2 });
    for (const float amplitude : { 5.0e-9f, 1.0e-6f })
    {
        auto buffer = bufferOf (sine (700.0, 48000.0, 4096, amplitude), 2);
        processInBlocks (stage, buffer, 512);
        for (int c = 0; c < 2; ++c)
        {
            // The test is looser for the loud case because the voicing changes the level. The two
            // cuts together take at most 1.8 dB, a factor of about 0.81, so half the amplitude
            // leaves a clear margin.
            if (amplitude < 1.0e-8f)
                EXPECT_EQ (buffer.getMagnitude (c, 0, 4096), 0.0f) << c;
            else
                EXPECT_GT (buffer.getMagnitude (c, 2048, 2048), 0.5f * amplitude) << c;
        }
    }
}
