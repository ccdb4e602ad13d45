/*
 * Checks the cabinet stage from its plain arithmetic up to threaded playback. The static functions
 * are fed numbers directly: grid position, cabinet weight, IR mix, grid interpolation and output
 * gain. Tests of the whole stage set parameters on a Tree, process a block so that the stage
 * notices the change, then call buildPendingIRs to build the IR on the test's own thread. That
 * order matters, and a new mix is not heard until a later block takes it over. The last two tests
 * use the background building thread instead, and wait for it before they look at results.
 */
#include <gtest/gtest.h>

#include "dsp/cabinet/CabProcessor.h"
#include "dsp/cabinet/tests/CabTestSupport.h"
#include "tests/support/AllocationProbe.h"

#include <cmath>
#include <thread>
#include <vector>

using namespace cabtest;

namespace
{
// The braces follow ProcessSpec's own field order of rate, block size, channels, so channels and
// block swap places between the parameter list and the initialiser.
juce::dsp::ProcessSpec spec (double rate, int channels = 2, int block = 256)
{
    return { rate, (juce::uint32) block, (juce::uint32) channels };
}

/** A stage over small named grids, built on the test's own thread. */
struct Stage
{
    // With BuildThread::caller the IRs are built inside prepare and buildPendingIRs, so a test can
    // read them as soon as those calls return.
    explicit Stage (int gridLength = 64)
        : grids (gridLength), cab (tree.parameters, CabProcessor::BuildThread::caller, grids.source())
    {
    }

    void prepare (double rate, int channels = 2)
    {
        // The rate is assigned separately from the spec and before preparing, because
        // prepareWithSpec already builds the IRs for that rate.
        cab.sampleRate = rate;
        cab.prepareWithSpec (spec (rate, channels));
    }

    /** Runs one block through the stage (as the audio thread) and lets the builder catch up. */
    void step()
    {
        // Silence is enough here: a block has to run for the stage to notice changed parameters,
        // and buildPendingIRs has to come second to act on what that block found.
        juce::AudioBuffer<float> block (2, 64);
        block.clear();
        process (block);
        cab.buildPendingIRs();
    }

    void process (juce::AudioBuffer<float>& buffer)
    {
        // The AudioBlock refers to the buffer's own samples, so after the call the buffer holds
        // the stage's output in place of its input.
        juce::dsp::AudioBlock<float> block (buffer);
        cab.process (juce::dsp::ProcessContextReplacing<float> (block));
    }

    // Members are constructed in this order and destroyed in reverse. cab takes the tree's
    // parameters and the grids' source, so it must stay the last of the three.
    Tree tree;
    NamedGrids grids;
    CabProcessor cab;
};

// Needs a length of at least 1, since sample 0 is written. The energy is first squared, so an
// impulse of 2 has energy 4.
juce::AudioBuffer<float> impulseIR (int length, float first = 1.0f)
{
    juce::AudioBuffer<float> ir (1, length);
    // A new AudioBuffer holds uninitialised samples, so the tail must be zeroed before the impulse
    // is set.
    ir.clear();
    ir.setSample (0, 0, first);
    return ir;
}

juce::AudioBuffer<float> constantIR (int length, float value)
{
    juce::AudioBuffer<float> ir (1, length);
    for (int n = 0; n < length; ++n)
        ir.setSample (0, n, value);
    return ir;
}
} // namespace

// X and distance are scaled by 8 and split into a cell and a fraction: 0.3 gives 2.4, so column 2
// and fx 0.4, while 0.7 gives 5.6, so row 5 and fd 0.6. The angle weight is the angle over 45,
// held to 0..1, so 22.5 gives 0.5 and 60 gives 1.
TEST (CabProcessor, GridPointOfAPosition)
{
    struct Case
    {
        float x, distance, angle;
        int column, row;
        float fx, fd, angleWeight;
    };
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    // The far edge stays in cell 7 with a fraction just under 1, so that column + 1 and row + 1
    // are still at most 8. Positions out of range are clamped, and NaN lands on cell 0 with zero
    // weights.
    const Case cases[] {
        { 0.5f, 0.5f, 0.0f, 4, 4, 0.0f, 0.0f, 0.0f },
        { 0.0f, 0.0f, 0.0f, 0, 0, 0.0f, 0.0f, 0.0f },
        { 1.0f, 1.0f, 45.0f, 7, 7, 0.999992f, 0.999992f, 1.0f },
        { 0.125f, 0.25f, 22.5f, 1, 2, 0.0f, 0.0f, 0.5f },
        { 0.3f, 0.7f, 60.0f, 2, 5, 0.4f, 0.6f, 1.0f },
        { -1.0f, 2.0f, -10.0f, 0, 7, 0.0f, 0.999992f, 0.0f },
        { nan, nan, nan, 0, 0, 0.0f, 0.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        const auto p = CabProcessor::gridPointFor (c.x, c.distance, c.angle);
        EXPECT_EQ (p.column, c.column) << c.x;
        EXPECT_EQ (p.row, c.row) << c.distance;
        // The tolerance is tighter than the 8e-6 between 0.999992 and 1, so a fraction that
        // reaches a full 1 fails.
        EXPECT_NEAR (p.fx, c.fx, 2.0e-6f) << c.x;
        EXPECT_NEAR (p.fd, c.fd, 2.0e-6f) << c.distance;
        EXPECT_FLOAT_EQ (p.angleWeight, c.angleWeight) << c.angle;
    }
}

TEST (CabProcessor, RightCabinetWeight)
{
    struct Case
    {
        bool left, right;
        // w is the right cabinet's share and the left gets 1 - w. With both switches equal, on or
        // off, w is mix / 100; with one cabinet on, that cabinet takes everything and the mix
        // value is ignored.
        float mix, w;
    };
    const Case cases[] {
        { true, true, 50.0f, 0.5f }, { false, false, 50.0f, 0.5f }, { true, true, 30.0f, 0.3f },
        { true, false, 80.0f, 0.0f }, { false, true, 20.0f, 1.0f }, { false, false, 100.0f, 1.0f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (CabProcessor::mixWeightFor (c.left, c.right, c.mix), c.w) << c.left << c.right << c.mix;
}

TEST (CabProcessor, MixNormalisesEachIRToAnEnergyOfOneSixtyFourth)
{
    // Left: 100 samples of 0.3 (energy 9); right: an impulse of 2 (energy 4).
    const auto left = constantIR (100, 0.3f);
    const auto right = impulseIR (100, 2.0f);

    // Weight 0 leaves the left IR alone. Its norm is 3, so it is scaled by 0.125 / 3, and the
    // energy becomes 0.125 squared, which is 1/64.
    const auto alone = CabProcessor::mixImpulseResponses (left, right, true, 0.0f);
    EXPECT_NEAR (energy (alone), 1.0 / 64.0, 1.0e-6);

    // Mix 50: each contributes half of its normalised IR.
    const auto half = CabProcessor::mixImpulseResponses (left, right, true, 0.5f);
    // The left adds 0.5 * 0.125 / 3 * 0.3 = 0.00625 and the right impulse adds 0.5 * 0.125 =
    // 0.0625, together 0.06875. At sample 50 the impulse is over and the left's 0.00625 remains.
    EXPECT_NEAR (half.getSample (0, 0), 0.5 * 0.125 / 3.0 * 0.3 + 0.5 * 0.125, 1.0e-6);
    EXPECT_NEAR (half.getSample (0, 50), 0.5 * 0.125 / 3.0 * 0.3, 1.0e-6);

    // A silent IR is passed through unscaled (no division by zero).
    const auto silent = CabProcessor::mixImpulseResponses (constantIR (10, 0.0f), right, true, 0.0f);
    EXPECT_EQ (silent.getMagnitude (0, 0, silent.getNumSamples()), 0.0f);
    EXPECT_FALSE (std::isnan (silent.getSample (0, 0)));

    // With normalising off the IRs are weighted as they are: 0.75 * 0.3 + 0.25 * 2 = 0.725.
    const auto raw = CabProcessor::mixImpulseResponses (left, right, false, 0.25f);
    EXPECT_NEAR (raw.getSample (0, 0), 0.75 * 0.3 + 0.25 * 2.0, 1.0e-6);
}

TEST (CabProcessor, AShortLeftIRDoesNotCutTheRightCabinet)
{
    // Regression: the mix used to take the left IR's length, dropping the right cabinet's tail.
    const auto left = constantIR (4096, 0.01f);
    const auto right = constantIR (11024, 0.01f);

    // Up to sample 4095 both IRs add 0.5 * 0.01, giving 0.01. Beyond it the right cabinet alone
    // gives 0.005, which must last to the end of the longer IR.
    const auto mix = CabProcessor::mixImpulseResponses (left, right, false, 0.5f);
    EXPECT_EQ (mix.getNumSamples(), 11024);
    EXPECT_FLOAT_EQ (mix.getSample (0, 4095), 0.01f);
    EXPECT_FLOAT_EQ (mix.getSample (0, 11023), 0.005f);

    // The opposite case: the tail holds only the weighted left IR.
    const auto opposite = CabProcessor::mixImpulseResponses (right, left, false, 0.5f);
    EXPECT_EQ (opposite.getNumSamples(), 11024);
    EXPECT_FLOAT_EQ (opposite.getSample (0, 11023), 0.005f);

    // A cabinet without weight adds no length.
    EXPECT_EQ (CabProcessor::mixImpulseResponses (left, right, false, 0.0f).getNumSamples(), 4096);
    EXPECT_EQ (CabProcessor::mixImpulseResponses (right, left, false, 1.0f).getNumSamples(), 4096);
}

TEST (CabProcessor, StockIRIsInterpolatedBetweenTheEightNearestGridIRs)
{
    struct Case
    {
        // X picks the column and distance the row, so on (r, c) takes distance first.
        float x, distance, angle;
        float expected; // sample 0 of the stock IR (namedIR encodes the place)
    };
    // Positions the parameters can hold (X and distance step 0.01, angle step 1).
    const auto on = [] (int r, int c) { return (float) (r * 10 + c + 1) / 200.0f; };
    // on (4, 4) is 45 / 200 = 0.225, and the full off-axis IR lies 0.5 above the on-axis one. At 9
    // degrees the weight is 9 / 45 = 0.2, giving 0.325. X = 0.06 is 0.48 of a column: 0.52 * 0.005
    // + 0.48 * 0.01 = 0.0074.
    const Case cases[] {
        { 0.5f, 0.5f, 0.0f, on (4, 4) },
        { 0.0f, 0.0f, 0.0f, on (0, 0) },
        { 0.0f, 0.0f, 45.0f, on (0, 0) + 0.5f },
        { 0.5f, 0.5f, 9.0f, on (4, 4) + 0.2f * 0.5f },                // 1/5 off axis
        { 0.06f, 0.0f, 0.0f, 0.52f * on (0, 0) + 0.48f * on (0, 1) }, // x = 0.48
        { 0.0f, 0.56f, 0.0f, 0.52f * on (4, 0) + 0.48f * on (5, 0) }, // distance 4.48
        { 1.0f, 1.0f, 0.0f, on (8, 8) },
    };

    for (const auto& c : cases)
    {
        // A fresh stage for each case, with its position set before prepare, so the very first
        // build already uses that position and no block has to run.
        Stage stage;
        stage.tree.setPlain ("Speaker-Left-Mic-X-Position", c.x);
        stage.tree.setPlain ("Speaker-Left-Mic-Distance", c.distance);
        stage.tree.setPlain ("Speaker-Left-Mic-Angle", c.angle);
        stage.prepare (48000.0);

        const auto ir = stage.cab.getStockIR (0);
        ASSERT_EQ (ir.getNumSamples(), 64) << c.x;
        // The tolerance leaves room for the last case, where the far corner is reached with
        // fractions of 0.999992 and not exactly 1.
        EXPECT_NEAR (ir.getSample (0, 0), c.expected, 1.0e-4f) << c.x << " " << c.distance << " " << c.angle;
        // Sample 1 is expected to be 0.25 at each position tried, which catches corner weights
        // that do not add up to 1.
        EXPECT_NEAR (ir.getSample (0, 1), 0.25f, 1.0e-5f);
    }
}

TEST (CabProcessor, MovingXAcrossAColumnChangesTheIRSmoothly)
{
    // X from 0.124 to 0.126 crosses column 1 (X = 0.125), where column 1's weight is 1
    // and the column pair switches from 0/1 to 1/2.
    NamedGrids texts;
    // The parsed element is a temporary that lives until decodeIRGrid returns. The dereference
    // relies on the text being valid XML, because parse gives a null pointer otherwise.
    const auto on = CabIRManager::decodeIRGrid (*juce::XmlDocument::parse (juce::String (texts.onAxis)));
    const auto off = CabIRManager::decodeIRGrid (*juce::XmlDocument::parse (juce::String (texts.offAxis)));

    // A negative value marks the first step, which has no predecessor to compare with; the
    // interpolated samples here are positive.
    float previous = -1.0f;
    for (int step = 0; step <= 20; ++step)
    {
        const auto p = CabProcessor::gridPointFor (0.124f + 0.0001f * (float) step, 0.3f, 10.0f);
        // The order is this row's two columns, then the next row's two. The pointers refer to
        // buffers owned by the grids, so on and off must outlive the interpolation.
        const auto corners = [&] (const CabIRManager::IRGrid& grid) {
            return std::array<const juce::AudioBuffer<float>*, 4> {
                CabIRManager::at (grid, p.row, p.column), CabIRManager::at (grid, p.row, p.column + 1),
                CabIRManager::at (grid, p.row + 1, p.column), CabIRManager::at (grid, p.row + 1, p.column + 1)
            };
        };
        juce::AudioBuffer<float> ir;
        CabProcessor::interpolateIRGrid (ir, corners (on), corners (off), p.fx, p.fd, p.angleWeight);
        const auto value = ir.getSample (0, 0);
        if (previous >= 0.0f)
        {
            // One step moves X by 0.0001 * 8 = 0.0008 of a column. Picking the wrong column pair
            // at the crossing would shift the on-axis value by about 1/200 = 0.005, well above
            // this limit.
            EXPECT_LT (std::abs (value - previous), 0.0002f) << step; // 0.01 per column of 0.125
        }
        previous = value;
    }
}

TEST (CabProcessor, PositionPolarityAndSwitchChangesReachTheMix)
{
    Stage stage;
    stage.prepare (48000.0);
    const auto mixAt0 = [&] { return stage.cab.getLatestMix().getSample (0, 0); };
    const auto before = mixAt0();

    stage.tree.setPlain ("Speaker-Left-Polarity", 1.0f);
    stage.step();
    const auto left = stage.cab.getFinalIR (0);
    const auto stock = stage.cab.getStockIR (0);
    // Exact equality holds because flipping a float's sign involves no rounding.
    for (int n = 0; n < stock.getNumSamples(); ++n)
        ASSERT_EQ (left.getSample (0, n), -stock.getSample (0, n)) << n;
    // Flipping the sign leaves the left IR's energy and scale as they were, so its positive share
    // of sample 0 turns negative and the sum must fall.
    EXPECT_LT (mixAt0(), before);

    // Only the right cabinet on: the mix is the right cabinet's IR alone.
    stage.tree.setPlain ("Speaker-Left-Enable", 0.0f);
    stage.step();
    const auto right = stage.cab.getFinalIR (1);
    // At weight 1 the left IR contributes nothing, so it does not matter that left was fetched
    // before its cabinet was switched off.
    const auto expected = CabProcessor::mixImpulseResponses (left, right, true, 1.0f);
    EXPECT_FLOAT_EQ (mixAt0(), expected.getSample (0, 0));
}

TEST (CabProcessor, ExternalIRWithTheSwitchOffIsSilence)
{
    Stage stage;
    // Value 10 chooses the user IR in these tests. The external switch is left untouched and no IR
    // is loaded, so the cabinet has to fall back to silence.
    stage.tree.setPlain ("Speaker-Left-Microphone", 10.0f);
    // With the right cabinet off the mix is the left IR alone, so its silence can be checked in
    // the output as exact zeros.
    stage.tree.setPlain ("Speaker-Right-Enable", 0.0f);
    stage.prepare (48000.0);

    const auto left = stage.cab.getFinalIR (0);
    EXPECT_EQ (left.getNumSamples(), 8192);
    EXPECT_EQ (left.getMagnitude (0, 0, 8192), 0.0f);

    juce::AudioBuffer<float> block (2, 256);
    for (int ch = 0; ch < 2; ++ch)
        for (int n = 0; n < 256; ++n)
            block.setSample (ch, n, std::sin (0.1f * (float) n));
    stage.process (block);
    EXPECT_EQ (block.getMagnitude (0, 256), 0.0f);
}

TEST (CabProcessor, UserIRReplacesTheCabinetWhenChosenAndSwitchedOn)
{
    Stage stage;
    // A user IR may be loaded before the stage is prepared. It is kept, but the cabinet does not
    // use it until the microphone and the switch both ask for it.
    ASSERT_TRUE (stage.cab.loadExternalIR (1, impulseIR (300, 0.5f), 48000.0));
    stage.prepare (48000.0);
    EXPECT_EQ (stage.cab.getFinalIR (1).getNumSamples(), 64); // still the stock IR

    stage.tree.setPlain ("Speaker-Right-Microphone", 10.0f);
    stage.tree.setPlain ("Speaker-Right-External-IR", 1.0f);
    stage.step(); // the switch is seen by the audio thread
    stage.step(); // the microphone by the builder
    const auto right = stage.cab.getFinalIR (1);
    // The IR was loaded at the stage's own rate, so it keeps its 300 samples and its first value.
    ASSERT_EQ (right.getNumSamples(), 300);
    EXPECT_FLOAT_EQ (right.getSample (0, 0), 0.5f);

    // The switch off: silence for that cabinet.
    stage.tree.setPlain ("Speaker-Right-External-IR", 0.0f);
    stage.step();
    EXPECT_EQ (stage.cab.getFinalIR (1).getNumSamples(), 8192);
}

TEST (CabProcessor, UserIRsAreConvertedToTheStageRateAndFollowARateChange)
{
    Stage stage;
    stage.tree.setPlain ("Speaker-Left-Microphone", 10.0f);
    stage.tree.setPlain ("Speaker-Left-External-IR", 1.0f);
    // 4410 samples at 44.1 kHz last 0.1 s, which is 4800 samples at 48 kHz and 8820 at 88.2 kHz.
    // Preparing again at a new rate is enough; the IR need not be loaded again.
    ASSERT_TRUE (stage.cab.loadExternalIR (0, constantIR (4410, 0.1f), 44100.0));

    stage.prepare (48000.0);
    EXPECT_EQ (stage.cab.getFinalIR (0).getNumSamples(), 4800);
    stage.prepare (88200.0);
    EXPECT_EQ (stage.cab.getFinalIR (0).getNumSamples(), 8820);
}

TEST (CabProcessor, UnusableUserIRsAreRefused)
{
    struct Case
    {
        const char* name;
        juce::AudioBuffer<float> samples;
        double rate;
    };
    // One NaN among 100 samples must be enough to refuse the whole IR.
    auto withNaN = constantIR (100, 0.1f);
    withNaN.setSample (0, 50, std::numeric_limits<float>::quiet_NaN());
    Case cases[] {
        { "rate 0", constantIR (100, 0.1f), 0.0 },
        { "rate NaN", constantIR (100, 0.1f), std::nan ("") },
        { "rate infinite", constantIR (100, 0.1f), std::numeric_limits<double>::infinity() },
        { "rate negative", constantIR (100, 0.1f), -48000.0 },
        { "rate absurd", constantIR (100, 0.1f), 1.0e9 },
        { "rate too low", constantIR (100, 0.1f), 1000.0 },
        { "not numbers", withNaN, 48000.0 },
        { "empty", juce::AudioBuffer<float>(), 48000.0 },
    };

    Stage stage;
    stage.tree.setPlain ("Speaker-Left-Microphone", 10.0f);
    stage.tree.setPlain ("Speaker-Left-External-IR", 1.0f);
    // A usable 10-sample IR goes in first. Its length differs from the 100 samples of most bad
    // ones, so a refused load that still replaced it would show.
    ASSERT_TRUE (stage.cab.loadExternalIR (0, impulseIR (10), 48000.0));
    stage.prepare (48000.0);

    for (auto& c : cases)
    {
        EXPECT_FALSE (stage.cab.loadExternalIR (0, c.samples, c.rate)) << c.name;
        // Building after the refusal gives a wrongly stored IR the chance to surface before the
        // length is checked.
        stage.cab.buildPendingIRs();
        EXPECT_EQ (stage.cab.getFinalIR (0).getNumSamples(), 10) << c.name;
    }
    // The cabinet index is 0 for left and 1 for right; any IR for index 2 is refused even when its
    // samples and rate are fine.
    EXPECT_FALSE (stage.cab.loadExternalIR (2, impulseIR (10), 48000.0));
}

TEST (CabProcessor, OutputGainDependsOnTheRate)
{
    struct Case
    {
        double rate;
        float dB;
    };
    // The values follow 5 + 10 * log10 (96000 / rate): 48 kHz gives 5 + 3.010 = 8.010 dB and 192
    // kHz gives 5 - 3.010 = 1.990 dB, so each halving of the rate adds about 3 dB.
    const Case cases[] { { 44100.0, 8.378f }, { 48000.0, 8.010f }, { 88200.0, 5.368f }, { 96000.0, 5.0f }, { 192000.0, 1.990f } };
    for (const auto& c : cases)
        EXPECT_NEAR (CabConvolution::outputGainDbFor (c.rate), c.dB, 0.001f) << c.rate;
}

TEST (CabProcessor, AnImpulseComesOutAsTheMixTimesTheOutputGain)
{
    // Both cabinets play a two-sample user IR [1, 0]: normalised to 0.125, mixed
    // half and half; at 48 kHz the stage then gains 10^(8.010 / 20) = 2.515.
    struct Case
    {
        double rate;
        double gain;
    };
    for (const Case c : { Case { 48000.0, 2.515 }, Case { 96000.0, 1.778 } })
    {
        Stage stage;
        for (const char* side : { "Left", "Right" })
        {
            stage.tree.setPlain (juce::String ("Speaker-") + side + "-Microphone", 10.0f);
            stage.tree.setPlain (juce::String ("Speaker-") + side + "-External-IR", 1.0f);
        }
        // Loading at the stage's own rate avoids resampling, which would change the two samples
        // and the expected result.
        ASSERT_TRUE (stage.cab.loadExternalIR (0, impulseIR (2), c.rate));
        ASSERT_TRUE (stage.cab.loadExternalIR (1, impulseIR (2), c.rate));
        // A single channel in the spec makes the convolution load the IR as mono.
        stage.prepare (c.rate, 1);
        EXPECT_TRUE (stage.cab.isReady());
        EXPECT_FALSE (stage.cab.convolution.isStereo());

        juce::AudioBuffer<float> block (1, 256);
        block.clear();
        block.setSample (0, 3, 1.0f);
        stage.process (block);
        // The peak is expected at the input's own position, so this also checks that the stage
        // adds no delay. At 48 kHz it is 0.125 * 2.515 = 0.314, at 96 kHz 0.125 * 1.778 = 0.222.
        EXPECT_NEAR (block.getSample (0, 3), 0.125 * c.gain, 0.001) << c.rate;
        EXPECT_NEAR (block.getSample (0, 4), 0.0, 1.0e-6) << c.rate;
    }
}

TEST (CabProcessor, ConvolvesWithTheMixAndHandsOverToANewMixWithinFiftyMilliseconds)
{
    // Both channels against the plain convolution sum of the latest mix times
    // the output gain, in blocks of 256 and in uneven pieces, before and after
    // new user IRs: the new mix starts convolving the block after it is built
    // and has replaced the old one 50 ms later.
    const auto noise = [] (int n, unsigned seed, double decay) {
        // A fixed seed gives the same noise on each run, and different seeds keep the IRs and
        // input channels unrelated. A decay of 0 means steady noise; otherwise the level falls by
        // a factor e per decay samples.
        juce::Random random ((juce::int64) seed);
        juce::AudioBuffer<float> b (1, n);
        for (int i = 0; i < n; ++i)
            b.setSample (0, i, (2.0f * random.nextFloat() - 1.0f) * (decay > 0.0 ? (float) std::exp (-i / decay) : 1.0f));
        return b;
    };
    const auto convolve = [] (const float* x, int n, const juce::AudioBuffer<float>& h, double gain) {
        // Direct sum in double precision, as a reference that shares no code with the stage. The
        // condition k <= i treats the input before sample 0 as silence, like a freshly prepared
        // stage.
        std::vector<double> y ((size_t) n, 0.0);
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < h.getNumSamples() && k <= i; ++k)
                y[(size_t) i] += (double) h.getSample (0, k) * (double) x[i - k];
        for (auto& v : y)
            v *= gain;
        return y;
    };

    Stage stage;
    for (const char* side : { "Left", "Right" })
    {
        stage.tree.setPlain (juce::String ("Speaker-") + side + "-Microphone", 10.0f);
        stage.tree.setPlain (juce::String ("Speaker-") + side + "-External-IR", 1.0f);
    }
    ASSERT_TRUE (stage.cab.loadExternalIR (0, noise (3000, 1, 600.0), 48000.0));
    ASSERT_TRUE (stage.cab.loadExternalIR (1, noise (2500, 2, 500.0), 48000.0));
    stage.prepare (48000.0, 2);
    const auto mixA = stage.cab.getLatestMix();

    const int change = 24000, length = 48000;
    juce::AudioBuffer<float> input (2, length), output (2, length);
    input.copyFrom (0, 0, noise (length, 3, 0.0), 0, 0, length);
    input.copyFrom (1, 0, noise (length, 4, 0.0), 0, 0, length);
    // The stage works in place on output, so input stays intact for the reference convolutions.
    output.makeCopyOf (input);

    // No piece exceeds the prepared block size of 256. The five add up to 768, with 100 + 156 and
    // 37 + 219 each filling 256, so both whole and split blocks are covered.
    const int pieces[] { 256, 100, 156, 37, 219 };
    const auto run = [&] (int from, int to) {
        for (int start = from, p = 0; start < to; ++p)
        {
            // The last piece is cut to end exactly at the boundary: 24000 is 31 rounds of 768 plus
            // 192, so the first run ends on a piece of 192.
            const auto n = juce::jmin (pieces[p % 5], to - start);
            juce::dsp::AudioBlock<float> block (output.getArrayOfWritePointers(), 2, (size_t) start, (size_t) n);
            stage.cab.process (juce::dsp::ProcessContextReplacing<float> (block));
            start += n;
        }
    };
    run (0, change);
    ASSERT_TRUE (stage.cab.loadExternalIR (0, noise (2000, 5, 400.0), 48000.0));
    ASSERT_TRUE (stage.cab.loadExternalIR (1, noise (1500, 6, 300.0), 48000.0));
    stage.cab.buildPendingIRs();
    const auto mixB = stage.cab.getLatestMix();
    // The mix is as long as the longer of the two new IRs, 2000 against 1500, which confirms that
    // the new pair has replaced the old one.
    ASSERT_EQ (mixB.getNumSamples(), 2000);
    run (change, length);

    const double gain = ParameterConnectedProcessor::trimToGain (stage.cab.convolution.getOutputGainDb());
    const auto norm = [] (const juce::AudioBuffer<float>& h) {
        double e = 0.0;
        for (int i = 0; i < h.getNumSamples(); ++i)
            e += (double) h.getSample (0, i) * h.getSample (0, i);
        return std::sqrt (e);
    };
    // The output's RMS is about 0.58 of the IR's norm times the gain; float
    // rounding stays below 1e-6 of that.
    const auto settled = change + 2400 + mixB.getNumSamples();
    for (int ch = 0; ch < 2; ++ch)
    {
        const auto before = convolve (input.getReadPointer (ch), length, mixA, gain);
        const auto after = convolve (input.getReadPointer (ch), length, mixB, gain);
        double errorBefore = 0.0, errorAfter = 0.0;
        for (int i = 0; i < change; ++i)
            errorBefore = juce::jmax (errorBefore, std::abs (output.getSample (ch, i) - before[(size_t) i]));
        // settled is 24000 + 2400 + 2000 = 28400: 50 ms at 48 kHz for the hand-over, then the new
        // mix's length, after which no output sample reaches back to input from before the
        // takeover. The stretch between is not compared.
        for (int i = settled; i < length; ++i)
            errorAfter = juce::jmax (errorAfter, std::abs (output.getSample (ch, i) - after[(size_t) i]));
        // The limit scales with gain and IR norm, so it stays a relative error whatever level the
        // noise IRs happen to have.
        EXPECT_LT (errorBefore, 4.0e-6 * gain * norm (mixA)) << ch;
        EXPECT_LT (errorAfter, 4.0e-6 * gain * norm (mixB)) << ch;
    }
}

// Each change the audio thread finds is a request for a new IR; a request is
// answered once the IR built for it (and for every one before it) convolves,
// so a state load can wait for its cabinet.  Under a load's silence the new
// IR takes over at once instead of crossfading from the old one.
TEST (CabProcessor, ARequestIsAnsweredOnceItsIRConvolvesAndTheIRCanTakeOverAtOnce)
{
    Stage stage;
    stage.prepare (48000.0);
    EXPECT_TRUE (stage.cab.hasIRsFor (stage.cab.requestedIRs())) << "prepared: everything answered";

    juce::AudioBuffer<float> block (2, 64);
    const auto silentBlock = [&] {
        block.clear();
        stage.process (block);
    };
    // The ratio of the first two output samples cancels the output gain, leaving the shape of the
    // IR. It needs an empty convolution history, or earlier input would add to both samples.
    const auto impulseResponse = [&] {
        block.clear();
        block.setSample (0, 0, 1.0f);
        block.setSample (1, 0, 1.0f);
        stage.process (block);
        return block.getSample (0, 1) / block.getSample (0, 0);
    };
    const auto answeredAfterBuilding = [&] (const char* what, bool newIR = true) {
        // The block must run before requestedIRs is read; otherwise the number would be that of an
        // earlier request, which is already answered.
        silentBlock(); // the audio thread finds the change
        const auto request = stage.cab.requestedIRs();
        EXPECT_FALSE (stage.cab.hasIRsFor (request)) << what;
        stage.cab.buildPendingIRs();
        // A newly built IR does not answer the request until it is taken over. When the build
        // finds nothing changed, the IR already convolving answers it without a takeover.
        EXPECT_EQ (stage.cab.hasIRsFor (request), ! newIR) << what << ": built, " << (newIR ? "not yet convolving" : "the IR convolving answers");
        stage.cab.takeNewIRAtOnce();
        EXPECT_TRUE (stage.cab.hasIRsFor (request)) << what;
    };

    stage.tree.setPlain ("Speaker-Left-Mic-X-Position", 0.3f);
    answeredAfterBuilding ("a position");
    const auto mix = stage.cab.getLatestMix();
    // Eight blocks of 64 make 512 silent samples, eight times the length of the 64-sample grid
    // IRs.
    for (int i = 0; i < 8; ++i)
        silentBlock(); // the convolution's history empties
    // Any remainder of the old mix would shift this ratio, because sample 0 depends on the
    // microphone position.
    EXPECT_NEAR (impulseResponse(), mix.getSample (0, 1) / mix.getSample (0, 0), 1.0e-5f) << "the new mix alone, without a crossfade";

    stage.tree.setPlain ("Speaker-Right-Microphone", 3.0f);
    answeredAfterBuilding ("a microphone");

    // A value that goes back before the building thread sees it changes
    // nothing, and is answered by the IR convolving.
    stage.tree.setPlain ("Speaker-Right-Microphone", 5.0f);
    // This block lets the audio side register the change to 5. No build runs before the value
    // returns to 3, so the builder finds the settings of the IR it already has.
    silentBlock();
    stage.tree.setPlain ("Speaker-Right-Microphone", 3.0f);
    answeredAfterBuilding ("a microphone chosen and taken back", false);
}

TEST (CabProcessor, PrepareWithTwoChannelsLoadsTheIRAsStereo)
{
    Stage stage;
    juce::AudioBuffer<float> block (2, 64);
    block.clear();
    // The marker sits in the second channel, so the pass-through is checked beyond the first one.
    block.setSample (1, 10, 0.5f);
    stage.process (block); // not prepared yet: passes unchanged
    EXPECT_EQ (block.getSample (1, 10), 0.5f);
    EXPECT_FALSE (stage.cab.isReady());

    stage.prepare (44100.0, 2);
    EXPECT_TRUE (stage.cab.convolution.isStereo());
    EXPECT_TRUE (stage.cab.isReady());
}

TEST (CabProcessor, GridsThatDoNotLoadLeaveTheStageNotReady)
{
    Tree tree;
    // Declared before cab, so the character pointers handed out by the source stay valid for as
    // long as cab exists.
    const std::string broken = "not xml";
    CabProcessor cab (tree.parameters, CabProcessor::BuildThread::caller,
                      [&] (int) { return CabIRManager::GridTexts { broken.c_str(), broken.c_str() }; });
    cab.sampleRate = 48000.0;
    cab.prepareWithSpec (spec (48000.0));
    EXPECT_FALSE (cab.isReady());
    // An empty IR here, in contrast to the 8192 zeros of a cabinet that is silent by choice.
    EXPECT_EQ (cab.getFinalIR (0).getNumSamples(), 0);

    juce::AudioBuffer<float> block (2, 256);
    block.clear();
    juce::dsp::AudioBlock<float> audio (block);
    cab.process (juce::dsp::ProcessContextReplacing<float> (audio)); // no crash, nothing loaded
    EXPECT_FALSE (cab.isReady());
}

TEST (CabProcessor, PositionChangesWhileAnotherThreadProcessesBlocks)
{
    // The stage's own building thread, an "audio" thread running blocks, and
    // this thread moving the microphones, switching cabinets and loading user
    // IRs.  Run it under ThreadSanitizer (dsp/cabinet/README.md): no report.
    Tree tree;
    NamedGrids grids (2000);
    CabProcessor cab (tree.parameters, CabProcessor::BuildThread::background, grids.source());
    cab.sampleRate = 48000.0;
    cab.prepareWithSpec (spec (48000.0, 2, 128));
    ASSERT_TRUE (cab.isReady());

    // These atomics carry all the test's own exchange with the audio thread: stop ends its loop,
    // blocks shows its progress, and finite records a bad output for checking after the join.
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::atomic<bool> finite { true };
    std::thread audio ([&] {
        juce::ScopedNoDenormals noDenormals;
        juce::AudioBuffer<float> buffer (2, 128);
        int n = 0;
        while (! stop.load())
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 128; ++i)
                    buffer.setSample (ch, i, std::sin (0.01f * (float) (n + i)));
            n += 128;
            juce::dsp::AudioBlock<float> block (buffer);
            cab.process (juce::dsp::ProcessContextReplacing<float> (block));
            if (! std::isfinite (buffer.getMagnitude (0, 128)))
                finite = false;
            blocks.fetch_add (1);
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    for (int i = 0; i < 60; ++i)
    {
        const auto t = (float) i / 60.0f;
        tree.setPlain ("Speaker-Left-Mic-X-Position", t);
        tree.setPlain ("Speaker-Right-Mic-Distance", 1.0f - t);
        tree.setPlain ("Speaker-Left-Mic-Angle", 45.0f * t);
        if (i % 10 == 0)
            tree.setPlain ("Speaker-Mix", (float) (i % 100));
        if (i % 15 == 0)
            tree.setPlain ("Speaker-Right-Polarity", (float) ((i / 15) % 2));
        if (i % 20 == 0)
            tree.setPlain ("Speaker-Left-Microphone", (float) ((i / 20) % 10));
        if (i == 30)
        {
            // The IR is loaded before the microphone and the switch select it, so the cabinet does
            // not pass through the silent IR for want of one.
            ASSERT_TRUE (cab.loadExternalIR (1, impulseIR (500, 0.3f), 44100.0));
            tree.setPlain ("Speaker-Right-Microphone", 10.0f);
            tree.setPlain ("Speaker-Right-External-IR", 1.0f);
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    // Let the last changes arrive, then stop the audio thread.
    const auto seen = blocks.load();
    // Five more finished blocks ensure that at least one began after the last parameter change and
    // saw it. Waiting for the builder before that could return too early.
    while (blocks.load() < seen + 5)
        std::this_thread::yield();
    ASSERT_TRUE (cab.waitForPendingBuilds (5000));
    const auto later = blocks.load();
    // Five further blocks let the audio thread take up the IR just built, so the hand-over also
    // runs while both threads are alive.
    while (blocks.load() < later + 5)
        std::this_thread::yield();
    stop = true;
    audio.join();

    EXPECT_TRUE (finite.load());
    // Blocks run since the previous wait may have requested another build, so wait again before
    // reading the IR. 500 samples at 44.1 kHz become 500 / 0.91875 = 544.2, cut to 544.
    ASSERT_TRUE (cab.waitForPendingBuilds (5000));
    // The right cabinet ended on the user IR, resampled from 44.1 kHz.
    EXPECT_EQ (cab.getFinalIR (1).getNumSamples(), (int) (500 / (44100.0 / 48000.0)));
}

TEST (CabProcessor, TheAudioThreadAllocatesNothingAndTakesNoLock)
{
    // Position, mix, polarity and switch changes, new IRs handed over and loaded
    // into the convolution: on the processing thread nothing is allocated or locked.
    Tree tree;
    NamedGrids grids (3000);
    CabProcessor cab (tree.parameters, CabProcessor::BuildThread::background, grids.source());
    cab.sampleRate = 48000.0;
    cab.prepareWithSpec (spec (48000.0, 2, 256));

    juce::AudioBuffer<float> buffer (2, 256);
    long allocations = 0, locks = 0;
    for (int round = 0; round < 12; ++round)
    {
        tree.setPlain ("Speaker-Left-Mic-X-Position", 0.07f * (float) round);
        tree.setPlain ("Speaker-Mix", (float) (round * 8));
        tree.setPlain ("Speaker-Right-Polarity", (float) (round % 2));
        // The left cabinet is off in rounds 0, 3, 6 and 9, so the mix switches between one and two
        // cabinets as the other parameters move.
        tree.setPlain ("Speaker-Left-Enable", round % 3 == 0 ? 0.0f : 1.0f);

        for (int b = 0; b < 8; ++b)
        {
            for (int n = 0; n < 256; ++n)
                buffer.setSample (0, n, std::sin (0.05f * (float) (n + 256 * b)));
            buffer.copyFrom (1, 0, buffer, 0, 0, 256);
            juce::dsp::AudioBlock<float> block (buffer);
            // The probe is made after the buffer is filled and read straight after process, so the
            // test's own work and the wait below stay out of the counts.
            kxtest::AllocationProbe probe;
            cab.process (juce::dsp::ProcessContextReplacing<float> (block));
            allocations += probe.allocations();
            locks += probe.locks();
            if (b == 0)
            {
                // Waiting after the first block means the new mix is picked up inside the probed
                // calls that follow. Those seven blocks last 1792 samples, about 37 ms, so the
                // next round's change may arrive during a hand-over.
                ASSERT_TRUE (cab.waitForPendingBuilds (5000)); // a new mix is waiting for the next block
            }
        }
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (locks, 0);
}
