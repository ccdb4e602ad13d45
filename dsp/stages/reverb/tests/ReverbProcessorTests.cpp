#include "dsp/stages/reverb/ReverbProcessor.h"

#include "dsp/stages/base/tests/StageTesting.h"
#include "tests/support/AllocationProbe.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace stagetest;

namespace
{
constexpr double fs = 48000.0;
constexpr int blockSize = 256;

struct ReverbFixture : ::testing::Test
{
    void prepare (juce::uint32 channels = 2) { reverb.prepareWithSpec ({ fs, (juce::uint32) blockSize, channels }); }

    // Runs the step over the buffer block by block.
    void run (juce::AudioBuffer<float>& buffer, ReverbProcessor& stage)
    {
        for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
        {
            const int n = juce::jmin (blockSize, buffer.getNumSamples() - start);
            stage.processStep (juce::dsp::AudioBlock<float> (buffer.getArrayOfWritePointers(), (size_t) buffer.getNumChannels(), (size_t) start, (size_t) n));
        }
    }
    void run (juce::AudioBuffer<float>& buffer) { run (buffer, reverb); }

    // Index of the first sample whose magnitude exceeds a threshold, from `from` on.
    static int onset (const juce::AudioBuffer<float>& buffer, int from, float threshold = 1e-6f)
    {
        for (int i = from; i < buffer.getNumSamples(); ++i)
            if (std::abs (buffer.getSample (0, i)) > threshold)
                return i;
        return -1;
    }

    MorvaneTree t;
    ReverbProcessor reverb { t.tree };
};
} // namespace

TEST_F (ReverbFixture, MixLawGivesTheDryAndWetGains)
{
    struct Case
    {
        float mixPercent, wet, dry;
    };
    for (const Case c : { Case { 0.0f, 0.0f, 1.0f }, Case { 50.0f, 0.2837f, 0.9229f }, Case { 100.0f, 0.6518f, 0.6380f } })
    {
        t.setLive ("Reverb-Mix", c.mixPercent);
        prepare();
        EXPECT_NEAR (reverb.getWetGain(), c.wet, 1e-4f) << c.mixPercent;
        EXPECT_NEAR (reverb.getDryGain(), c.dry, 1e-4f) << c.mixPercent;
    }
}

TEST_F (ReverbFixture, SizeSetsTheRoomAndTheReverbRunsFullyWet)
{
    for (auto [sizeValue, room] : { std::pair { 1.0f, 0.27f }, { 5.5f, 0.585f }, { 10.0f, 0.9f } })
    {
        t.setLive ("Reverb-Size", sizeValue);
        prepare();
        const auto& s = reverb.getReverbSettings();
        EXPECT_NEAR (s.roomSize, room, 1e-6f);
        EXPECT_EQ (s.damping, 0.35f);
        EXPECT_EQ (s.wetLevel, 1.0f);
        EXPECT_EQ (s.dryLevel, 0.0f);
    }
}

TEST_F (ReverbFixture, AtZeroMixTheBlockPassesUnchangedOnceTheFirstRampIsOver)
{
    t.setLive ("Reverb-Mix", 0.0f);
    prepare();
    auto x = sine (440.0, fs, 4 * blockSize);
    auto buffer = bufferOf (x, 2);
    run (buffer);
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_EQ (buffer.getSample (c, 0), 0.0f); // the first block ramps up from 0
        for (int i = blockSize; i < 4 * blockSize; ++i)
            ASSERT_EQ (buffer.getSample (c, i), x[(size_t) i]) << i;
    }
}

TEST_F (ReverbFixture, AtFullMixTheDryPartIsStill0_638)
{
    t.setLive ("Reverb-Mix", 100.0f);
    prepare();
    juce::AudioBuffer<float> buffer (2, 4 * blockSize);
    buffer.clear();
    buffer.setSample (0, 2 * blockSize, 1.0f); // after the first ramp; the wet part starts later
    run (buffer);
    EXPECT_NEAR (buffer.getSample (0, 2 * blockSize), 0.6380f, 1e-4f);
}

// After each wet-tone filter, samples within 1e-8 of zero become 0: a signal
// that quiet never reaches the reverb, so only the dry part comes out.
TEST_F (ReverbFixture, AWetSignalWithinOneHundredMillionthOfZeroIsCleared)
{
    t.setLive ("Reverb-Mix", 100.0f);
    prepare();
    const auto x = sine (1000.0, fs, 16 * blockSize, 5.0e-9f);
    auto buffer = bufferOf (x, 2);
    run (buffer);
    for (int c = 0; c < 2; ++c)
        for (int i = blockSize; i < buffer.getNumSamples(); ++i) // after the first ramp of the gains
            ASSERT_EQ (buffer.getSample (c, i), x[(size_t) i] * reverb.getDryGain()) << "channel " << c << ", sample " << i;
}

TEST_F (ReverbFixture, PreDelayInSamples)
{
    for (auto [ms, samples] : { std::pair { 0.0f, 1 }, { 1.0f, 48 }, { 10.0f, 480 }, { 65.0f, 3120 } })
    {
        t.setLive ("Reverb-Pre-Delay", ms);
        prepare();
        EXPECT_EQ (reverb.getPreDelaySamples(), samples) << ms;
    }

    // Heard: the wet onset moves by 479 samples from 0 ms to 10 ms (after
    // juce's reverb has faded out its own dry path, which starts open).
    int onsets[2] {};
    for (int k = 0; k < 2; ++k)
    {
        t.setLive ("Reverb-Pre-Delay", k == 0 ? 0.0f : 10.0f);
        t.setLive ("Reverb-Mix", 100.0f);
        ReverbProcessor stage (t.tree);
        stage.prepareWithSpec ({ fs, (juce::uint32) blockSize, 2 });
        juce::AudioBuffer<float> buffer (2, 32 * blockSize);
        buffer.clear();
        const int impulseAt = 16 * blockSize;
        buffer.setSample (0, impulseAt, 1.0f);
        buffer.setSample (1, impulseAt, 1.0f);
        run (buffer, stage);
        onsets[k] = onset (buffer, impulseAt + 1);
    }
    EXPECT_EQ (onsets[1] - onsets[0], 479) << onsets[0] << " " << onsets[1];
}

// A jump of the mix (as an undo makes it) glides over 50 ms like every other
// control: with the pre-delay at its longest the wet part is still silent, so
// a constant input shows the dry gain moving from 1 to its value at 100 %.
TEST_F (ReverbFixture, AMixThatJumpsGlidesOver50Milliseconds)
{
    t.setLive ("Reverb-Mix", 0.0f);
    t.setLive ("Reverb-Pre-Delay", 65.0f);
    prepare();
    juce::AudioBuffer<float> buffer (2, 2 * blockSize);
    buffer.clear();
    run (buffer); // the gains' first ramp up from 0

    t.setLive ("Reverb-Mix", 100.0f);
    juce::AudioBuffer<float> ones (2, 2400 + blockSize);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (ones.getWritePointer (c), 1.0f, ones.getNumSamples());
    run (ones);
    const auto dryAt = [] (float mixPercent) { return (float) std::sqrt (1.0 - std::pow (0.0077 * mixPercent, 2.0)); };
    EXPECT_GT (ones.getSample (0, 0), 0.999f);
    EXPECT_NEAR (ones.getSample (0, 1200), dryAt (50.0f), 0.003f); // half-way after 25 ms
    EXPECT_GT (ones.getSample (0, 2300), dryAt (100.0f));
    EXPECT_NEAR (ones.getSample (0, 2400), dryAt (100.0f), 1e-6f);
    for (int i = 1; i < 2400; ++i)
        ASSERT_LE (ones.getSample (0, i), ones.getSample (0, i - 1)) << i;
}

// A moved pre-delay glides there over 50 ms through fractions of a sample: an
// impulse sent half-way through a glide from 0 to 10 ms comes out of the line
// after about 300 samples, where a delay set at once would give 480.
TEST_F (ReverbFixture, APreDelayThatMovesGlidesThroughFractionsOfASample)
{
    int onsets[2] {};
    for (int k = 0; k < 2; ++k)
    {
        t.setLive ("Reverb-Pre-Delay", 0.0f);
        t.setLive ("Reverb-Mix", 100.0f);
        ReverbProcessor stage (t.tree);
        stage.prepareWithSpec ({ fs, (juce::uint32) blockSize, 2 });
        juce::AudioBuffer<float> buffer (2, 32 * blockSize);
        buffer.clear();
        const int moveAt = 16 * blockSize, impulseAt = moveAt + 1200;
        buffer.setSample (0, impulseAt, 1.0f);
        buffer.setSample (1, impulseAt, 1.0f);
        for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
        {
            if (k == 1 && start == moveAt)
                t.setLive ("Reverb-Pre-Delay", 10.0f);
            stage.processStep (juce::dsp::AudioBlock<float> (buffer.getArrayOfWritePointers(), 2, (size_t) start, (size_t) blockSize));
        }
        onsets[k] = onset (buffer, impulseAt + 1);
    }
    // The read position rises by 479 / 2400 a sample from the move on: it
    // meets the impulse 1500 samples after the move, 300 samples late.
    EXPECT_NEAR (onsets[1] - onsets[0], 300, 2) << onsets[0] << " " << onsets[1];
}

// Clearing the tails (as the processor does on the audio thread at the end of
// a state load, and when the pedal's switch has faded out) leaves no echo of
// what came before and allocates nothing.
TEST_F (ReverbFixture, ClearingTheTailsLeavesSilenceAndAllocatesNothing)
{
    t.setLive ("Reverb-Mix", 100.0f);
    t.setLive ("Reverb-Pre-Delay", 20.0f);
    prepare();
    auto burst = bufferOf (sine (300.0, fs, 8 * blockSize), 2);
    run (burst);
    {
        kxtest::AllocationProbe probe;
        reverb.clearTails();
        EXPECT_EQ (probe.allocations(), 0);
    }
    juce::AudioBuffer<float> silence (2, 16 * blockSize);
    silence.clear();
    run (silence);
    EXPECT_EQ (silence.getMagnitude (0, silence.getNumSamples()), 0.0f);
}

TEST_F (ReverbFixture, OneInOneOutIsSixDecibelsHotterAndNarrowOneInTwoOutThreeQuieterAndWide)
{
    t.setLive ("Reverb-Mix", 100.0f);
    const auto x = sine (300.0, fs, 8 * blockSize);

    struct Case
    {
        bool monoSource, singleChannel, stereo;
        float wetRatio, width;
    };
    for (const Case c : { Case { false, true, false, 1.9952624f, 0.0f }, Case { true, false, true, 0.70794576f, 0.5f } })
    {
        ReverbProcessor plain (t.tree), flagged (t.tree);
        for (auto* stage : { &plain, &flagged })
            stage->prepareWithSpec ({ fs, (juce::uint32) blockSize, 2 });
        flagged.monoSource = c.monoSource;
        flagged.singleChannel = c.singleChannel;
        plain.isStereo = flagged.isStereo = c.stereo;

        auto a = bufferOf (x, c.stereo ? 2 : 1), b = bufferOf (x, c.stereo ? 2 : 1);
        run (a, plain);
        run (b, flagged);
        EXPECT_EQ (flagged.getReverbSettings().width, c.width);

        // The reverb is linear: the wet parts (output minus dry) stand in the ratio of the trims.
        double wetA = 0.0, wetB = 0.0;
        for (int i = 2 * blockSize; i < a.getNumSamples(); ++i)
        {
            const double dry = 0.6380 * x[(size_t) i];
            wetA += std::abs (a.getSample (0, i) - dry);
            wetB += std::abs (b.getSample (0, i) - dry);
        }
        EXPECT_NEAR (wetB / wetA, c.wetRatio, 0.002 * c.wetRatio);
    }
}

TEST_F (ReverbFixture, TheWidthFollowsTheStereoFlagOnTheNextBlock)
{
    prepare();
    EXPECT_EQ (reverb.getReverbSettings().width, 0.0f);
    reverb.isStereo = true;
    auto buffer = bufferOf (sine (200.0, fs, blockSize), 2);
    run (buffer);
    EXPECT_EQ (reverb.getReverbSettings().width, 0.5f);
}

TEST_F (ReverbFixture, MovingTheLowCutRedesignsOnlyTheHighPass)
{
    prepare();
    std::vector<std::vector<float>> before;
    for (int f = 0; f < ReverbProcessor::numToneFilters; ++f)
        before.emplace_back (reverb.getToneFilterCoefficients (f).coefficients.begin(), reverb.getToneFilterCoefficients (f).coefficients.end());

    t.setLive ("Reverb-Low-Cut", 300.0f);
    auto buffer = bufferOf (sine (200.0, fs, blockSize), 2);
    run (buffer);

    const auto expected = juce::dsp::IIR::Coefficients<float>::makeHighPass (fs, 300.0f, 0.7f);
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ (reverb.getToneFilterCoefficients (0).coefficients[i], expected->coefficients[i]);
    for (int f = 1; f < ReverbProcessor::numToneFilters; ++f)
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ (reverb.getToneFilterCoefficients (f).coefficients[i], before[(size_t) f][(size_t) i]) << f;
}

// The step used to read and write channel 1 of a block with one channel.
TEST_F (ReverbFixture, OneChannelBlocksStayInsideTheirChannel)
{
    for (juce::uint32 specChannels : { 1u, 2u })
        for (int blockChannels : { 1, 2, 3 })
        {
            ReverbProcessor stage (t.tree);
            stage.prepareWithSpec ({ fs, (juce::uint32) blockSize, specChannels });
            stage.singleChannel = specChannels == 1 && blockChannels == 1;
            auto buffer = bufferOf (sine (300.0, fs, 3 * blockSize + 17), blockChannels);
            run (buffer, stage);
            for (int c = 0; c < blockChannels; ++c)
                EXPECT_TRUE (buffer.findMinMax (c, 0, buffer.getNumSamples()).getLength() < 10.0f) << specChannels << blockChannels;
        }
}

TEST_F (ReverbFixture, ABlockLongerThanPreparedRunsInPiecesAndAnUnpreparedStageDoesNothing)
{
    ReverbProcessor unprepared (t.tree);
    auto untouched = bufferOf (sine (300.0, fs, 64), 2);
    unprepared.processStep (juce::dsp::AudioBlock<float> (untouched));
    EXPECT_EQ (untouched.getSample (0, 10), (float) (0.5 * std::sin (2.0 * pi * 300.0 * 10 / fs)));

    prepare();
    auto buffer = bufferOf (sine (300.0, fs, 3 * blockSize), 2);
    reverb.processStep (juce::dsp::AudioBlock<float> (buffer));
    EXPECT_GT (buffer.getMagnitude (0, 2 * blockSize, blockSize), 0.1f);
}

TEST_F (ReverbFixture, TheStepAllocatesNothingEvenWhileParametersMove)
{
    prepare();
    auto buffer = bufferOf (sine (300.0, fs, blockSize), 2);
    // Live values written through pointers taken beforehand (a look-up by a new string allocates).
    auto* liveReverbLowCut = t.tree.getRawParameterValue ("Reverb-Low-Cut");
    auto* liveReverbMix = t.tree.getRawParameterValue ("Reverb-Mix");
    auto* liveReverbSize = t.tree.getRawParameterValue ("Reverb-Size");
    auto* liveReverbPreDelay = t.tree.getRawParameterValue ("Reverb-Pre-Delay");
    kxtest::AllocationProbe probe;
    for (float v : { 100.0f, 300.0f, 60.0f })
    {
        liveReverbLowCut->store (v);
        liveReverbMix->store (v * 0.2f);
        liveReverbSize->store (v * 0.02f);
        liveReverbPreDelay->store (v * 0.1f);
        reverb.isStereo = v > 90.0f;
        reverb.processStep (juce::dsp::AudioBlock<float> (buffer));
        reverb.processStep (juce::dsp::AudioBlock<float> (buffer).getSingleChannelBlock (0)); // smaller blocks keep the storage
    }
    EXPECT_EQ (probe.allocations(), 0);
}
