/*
 * Checks the equaliser by sending sines and an impulse through the whole stage and comparing the
 * result with reference filters or with the input. The fixture owns the parameter tree and the
 * stage; setting a slider and calling prepare makes it apply at once, while setting it alone
 * leaves the move to glide during processing. The tests cover the slider law, the bypass, gliding,
 * low rates, channel counts, allocation and the clearing of tiny samples.
 */
#include "dsp/stages/eq/EQProcessor.h"

#include "dsp/stages/base/tests/StageTesting.h"
#include "tests/support/AllocationProbe.h"

#include <gtest/gtest.h>

using namespace stagetest;

namespace
{
constexpr double fs = 48000.0;

struct EQFixture : ::testing::Test
{
    EQFixture() { prepare (fs); }

    void prepare (double rate, juce::uint32 channels = 2)
    {
        eq.spec = { rate, 512, channels };
        // The push jumps to the live sliders and clears the filters, so a test that calls prepare
        // after setting them starts without a glide.
        eq.pushAllParameters();
    }

    /** Gain in dB at hz through the whole stage (one channel of a stereo block). */
    double measuredGainDb (double hz)
    {
        // Half a second is played and only its second half is measured, from sample 12000. By then
        // a 50 ms glide (2400 samples) is over and the filters have settled. Dividing by 0.5, the
        // peak of the sine, makes an unchanged level read 0 dB.
        auto buffer = bufferOf (sine (hz, fs, 24000), 2);
        processInBlocks (eq, buffer, 512);
        return toDb (amplitudeAt (buffer.getReadPointer (1), 24000, hz, fs, 12000) / 0.5);
    }

    // The tree has to be declared before the stage, because members are built in this order and
    // the stage connects to the tree in its constructor.
    MorvaneTree t;
    EQProcessor eq { t.tree };
};
} // namespace

TEST (EQBandLaw, SmallSettingsActGentlyAndTheEndsGiveTheFullRange)
{
    struct Case
    {
        float slider, gainDb, q;
    };
    // For the slider at 3, (3/12)^2 = 0.0625 gives 0.1875 dB, and (3/12)^3 = 0.015625 gives Q 0.2
    // + 0.00625.
    for (const Case c : { Case { 0.0f, 0.0f, 0.2f }, Case { 3.0f, 0.1875f, 0.20625f }, Case { 6.0f, 1.5f, 0.25f },
                          Case { -6.0f, -1.5f, 0.25f }, Case { 12.0f, 12.0f, 0.6f }, Case { -12.0f, -12.0f, 0.6f } })
    {
        const auto s = EQProcessor::bandLaw (c.slider);
        EXPECT_NEAR (s.gainDb, c.gainDb, 1e-5f) << c.slider;
        EXPECT_NEAR (s.q, c.q, 1e-6f) << c.slider;
    }
}

TEST_F (EQFixture, ABandAppliesItsLawAtItsFrequencyWithItsWidth)
{
    struct Case
    {
        const char* id;
        int band;
        float slider;
        double appliedDb, q;
    };
    for (const Case c : { Case { "EQ-1kHz", 5, 6.0f, 1.5, 0.25 }, Case { "EQ-250-Hz", 3, -12.0f, -12.0, 0.6 }, Case { "EQ-4kHz", 7, 12.0f, 12.0, 0.6 } })
    {
        // Clears the slider of the previous case. Bands at 0 dB are flat, so the whole stage can
        // be compared with a single reference filter.
        for (auto* id : EQProcessor::bandParameterIDs)
            t.setLive (id, 0.0f);
        t.setLive (c.id, c.slider);
        prepare (fs);
        EXPECT_NEAR (eq.getAppliedSetting (c.band).gainDb, c.appliedDb, 1e-5) << c.id;

        const float f0 = EQProcessor::bandFrequencies[(size_t) c.band];
        const auto reference = juce::dsp::IIR::Coefficients<float>::makePeakFilter (fs, f0, (float) c.q, (float) std::pow (10.0, c.appliedDb / 20.0));
        // The centre alone would not show a wrong Q; the points one octave to each side and two
        // octaves below do.
        for (double hz : { (double) f0, f0 * 0.5, f0 * 2.0, f0 * 0.25 })
            EXPECT_NEAR (measuredGainDb (hz), toDb (reference->getMagnitudeForFrequency (hz, fs)), 0.01) << c.id << " at " << hz << " Hz";
        EXPECT_NEAR (measuredGainDb (f0), c.appliedDb, 0.01) << c.id;
    }
}

TEST_F (EQFixture, AllSlidersAtZeroAreFlat)
{
    for (int band = 0; band < EQProcessor::numBands; ++band)
        EXPECT_EQ (eq.getAppliedSetting (band).q, 0.2f);
    // A peaking filter with 0 dB gain has equal numerator and denominator, so it is flat whatever
    // its Q.
    for (double hz : { 40.0, 700.0, 12000.0 })
        EXPECT_NEAR (measuredGainDb (hz), 0.0, 0.001) << hz;
}

TEST_F (EQFixture, SwitchedOffTheBlockPassesExactlyAndMovesWaitForTheSwitch)
{
    t.setLive ("EQ-On", 0.0f);
    t.setLive ("EQ-2kHz", 12.0f);
    // The sine lies at the centre of the moved band, where a boost that leaked through the bypass
    // would show most.
    const auto x = sine (2000.0, fs, 4096);
    auto buffer = bufferOf (x, 2);
    processInBlocks (eq, buffer, 512);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 4096; ++i)
            ASSERT_EQ (buffer.getSample (c, i), x[(size_t) i]);
    EXPECT_EQ (eq.getAppliedSetting (6).gainDb, 0.0f); // not forwarded while off

    t.setLive ("EQ-On", 1.0f);
    // The first block picks up the move made while off, and its glide ends well before the
    // measured half begins.
    EXPECT_NEAR (measuredGainDb (2000.0), 12.0, 0.01);
}

TEST_F (EQFixture, MovingASliderKeepsTheBandRinging)
{
    t.setLive ("EQ-63-Hz", 12.0f);
    prepare (fs);
    juce::AudioBuffer<float> buffer (1, 256);
    buffer.clear();
    buffer.setSample (0, 0, 1.0f);
    // The impulse leaves the band ringing. The next block is fed silence, so its output can only
    // come from filter state that outlived the redesigns.
    processInBlocks (eq, buffer, 256);

    t.setLive ("EQ-63-Hz", 11.0f);
    buffer.clear();
    processInBlocks (eq, buffer, 256);
    EXPECT_GT (buffer.getMagnitude (0, 0, 256), 1e-4f); // the tail of the first block goes on

    // The slider glides there over 50 ms and then stands exactly at its law.
    EXPECT_GT (eq.getAppliedSetting (1).gainDb, 11.0f * (11.0f / 12.0f) * (11.0f / 12.0f));
    // 2400 samples of glide in blocks of 256 make 9.375, rounded up to 10 blocks.
    for (int b = 0; b < (int) std::ceil (ControlGlide::glideSeconds * fs / 256); ++b)
        processInBlocks (eq, buffer, 256);
    EXPECT_NEAR (eq.getAppliedSetting (1).gainDb, 11.0f * (11.0f / 12.0f) * (11.0f / 12.0f), 1e-4f);
}

TEST_F (EQFixture, AtLowRatesABandAboveHalfTheRateSitsAtHalfTheRate)
{
    t.setLive ("EQ-16kHz", 6.0f);
    prepare (22050.0);
    // The slider at 6 gives 1.5 dB and Q 0.25; the exponent 0.075 is 1.5 / 20.
    const auto expected = juce::dsp::IIR::ArrayCoefficients<float>::makePeakFilter (22050.0, 11025.0f, 0.25f, std::pow (10.0f, 0.075f));
    const auto* actual = eq.getBandCoefficients (9).getRawCoefficients();
    // The expected array also holds a0, at index 3, so from i = 3 on it is read one place further:
    // a1 is expected[4].
    for (int i = 0; i < 5; ++i) // b0 b1 b2 a1 a2, normalised by a0
        EXPECT_FLOAT_EQ (actual[i], (i < 3 ? expected[(size_t) i] : expected[(size_t) i + 1]) / expected[3]) << i;
}

TEST_F (EQFixture, RunsOnOneOrTwoChannelsAndLeavesChannelsBeyondItsSpecAlone)
{
    t.setLive ("EQ-500-Hz", 12.0f);
    for (juce::uint32 channels : { 1u, 2u })
    {
        prepare (fs, channels);
        const auto x = sine (500.0, fs, 8192);
        auto buffer = bufferOf (x, (int) channels + 1); // one channel more than prepared
        processInBlocks (eq, buffer, 512);
        for (juce::uint32 c = 0; c < channels; ++c)
            EXPECT_NEAR (toDb (amplitudeAt (buffer.getReadPointer ((int) c), 8192, 500.0, fs, 4096) / 0.5), 12.0, 0.02) << channels;
        // The extra channel has to match bit for bit, not just within a tolerance.
        for (int i = 0; i < 8192; ++i)
            ASSERT_EQ (buffer.getSample ((int) channels, i), x[(size_t) i]);
    }
}

TEST_F (EQFixture, ProcessAllocatesNothingEvenWhileSlidersMove)
{
    auto buffer = bufferOf (sine (100.0, fs, 512), 2);
    juce::dsp::AudioBlock<float> block (buffer);
    // Live values written through pointers taken beforehand (a look-up by a new string allocates).
    auto* liveEQ125Hz = t.tree.getRawParameterValue ("EQ-125-Hz");
    auto* liveEQ8kHz = t.tree.getRawParameterValue ("EQ-8kHz");
    // The probe starts after the buffer and the pointers exist, so their allocations are not
    // counted.
    kxtest::AllocationProbe probe;
    // Every value differs from the one before, and a block of 512 samples is shorter than the
    // glide, so each call runs the path that redesigns bands.
    for (float slider : { 3.0f, -7.5f, 12.0f })
    {
        liveEQ125Hz->store (slider);
        liveEQ8kHz->store (-slider);
        eq.process (juce::dsp::ProcessContextReplacing<float> (block));
    }
    EXPECT_EQ (probe.allocations(), 0);
}

// What the band filters leave within 1e-8 of zero becomes exactly 0; louder
// samples keep their value.
TEST_F (EQFixture, SamplesWithinOneHundredMillionthOfZeroBecomeZero)
{
    t.setLive ("EQ-On", 1.0f);
    for (const float amplitude : { 5.0e-9f, 1.0e-6f })
    {
        auto buffer = bufferOf (sine (700.0, fs, 4096, amplitude), 2);
        processInBlocks (eq, buffer, 512);
        for (int c = 0; c < 2; ++c)
        {
            // With the sliders at 0 the stage is flat, so 5e-9 stays under the limit and 1e-6
            // stays well above it.
            if (amplitude < 1.0e-8f)
                EXPECT_EQ (buffer.getMagnitude (c, 0, 4096), 0.0f) << c;
            else
                EXPECT_NEAR (buffer.getMagnitude (c, 2048, 2048), amplitude, 0.01f * amplitude) << c;
        }
    }
}
