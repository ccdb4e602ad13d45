/*
 * Sets parameters on a tree, prepares an amp stage on it, runs blocks through and compares levels,
 * frequency responses and model entries with values worked out by hand. The level tests use
 * AmpStageWithoutModels, so what they measure is the stage's own pads, trims, compensation and
 * bright filter; the others run AmpProcessor with its real models. Values set before prepare are
 * in force from the first block, while those set later are taken up by the next process call, so
 * such tests run at least one block before they look.
 */
#include "dsp/stages/amp/AmpProcessor.h"
#include "dsp/stages/amp/tests/AmpStageWithoutModels.h"

#include "dsp/stages/base/tests/StageTesting.h"
#include "tests/support/AllocationProbe.h"

#include <gtest/gtest.h>

using namespace stagetest;
using namespace kx::amp;

namespace
{
constexpr double fs = 96000.0;
constexpr int blockSize = 256;

// Decibels to a linear amplitude factor: db (-3) is 10^-0.15, about 0.708.
float db (float decibels) { return std::pow (10.0f, 0.05f * decibels); }

// Processes one block of ones on each channel and returns the buffer.
juce::AudioBuffer<float> onesThrough (AmpProcessor& stage, int channels = 2, int n = blockSize)
{
    // With an input of constant 1, every output sample reads directly as the stage's gain at that
    // moment, so ramps and steps can be measured sample by sample.
    juce::AudioBuffer<float> buffer (channels, n);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 1.0f, n);
    processInBlocks (stage, buffer, n);
    return buffer;
}

// Each test gets its own fixture object and so a fresh tree; within a test, values set for one
// case stay set for the next unless they are written again.
struct AmpFixture : ::testing::Test
{
    // Takes 0..2 while the parameter ids count from 1: select (1) makes the "Channel-2-..."
    // parameters the playing ones.
    void select (int channel) { t.setLive ("Amp-Channel-Switch", (float) channel); }
    // Reads the model that plays the channel wanted, so right after a switch this is already the
    // incoming voice's model, before that voice is heard.
    float modelValue (AmpProcessor& stage, int index, int side = 0) { return stage.getModel (side).getParameter (index).value; }

    MorvaneTree t;
};
} // namespace

TEST_F (AmpFixture, EachChannelGetsItsPadsTrimsAndOutputLevel)
{
    struct Case
    {
        int channel;
        bool el34, feedOn;
        float expectedGain;
    };
    // The linear form of +1.5 dB (10^0.075), the level correction that applies while the feed
    // switch is off.
    const float feedOff = 1.1885022f;
    // The factors multiply, so their decibels add. First case: 1.5 + 1 - 2.3 - 2.3 = -2.1 dB, a
    // gain of about 0.785. Sixth case: -2 + 1.5 + 0.38 - 3.2 = -3.32 dB, about 0.682, with the
    // sign turned.
    const Case cases[] = {
        // Channel 1: 6L6 +1 dB, EL34 -4.8 dB; bright off; -2.3 dB twice (ModBiasEL34 0.8, output pad)
        { 0, false, false, feedOff * db (1.0f) * 0.76736146f * 0.76736146f },
        { 0, true, false, feedOff * db (-4.8f) * 0.76736146f * 0.76736146f },
        { 0, false, true, db (1.0f) * 0.76736146f * 0.76736146f },
        // Channel 2: -3 dB pad; 6L6 +1 dB, EL34 -3 dB; +0.5 dB; -3.2 dB
        { 1, false, false, 0.70794576f * feedOff * db (1.0f) * 1.0592537f * 0.69183093f },
        { 1, true, true, 0.70794576f * db (-3.0f) * 1.0592537f * 0.69183093f },
        // Channel 3: -2 dB pad; 6L6 nothing, EL34 -5.8 dB; +0.38 dB; -3.2 dB and inverted
        { 2, false, false, -0.7943282f * feedOff * 1.0447202f * 0.69183093f },
        { 2, true, true, -0.7943282f * db (-5.8f) * 1.0447202f * 0.69183093f },
    };
    // The tree is shared by all cases, so each writes the tube and feed switches of its own
    // channel again; what earlier cases left on other channels plays no part.
    for (const auto& c : cases)
    {
        select (c.channel);
        const juce::String prefix = juce::String ("Channel-") + juce::String (c.channel + 1) + "-";
        t.setLive (prefix + "Tube-Model", c.el34 ? 1.0f : 0.0f);
        t.setLive (prefix + "Feed-Switch", c.feedOn ? 1.0f : 0.0f);
        t.setLive ("Channel-1-Bright-Switch", 1.0f); // "OFF"
        t.setLive (prefix + "Gain", 11.0f);          // no gain compensation
        AmpStageWithoutModels stage (t.tree);
        stage.prepare ({ fs, (juce::uint32) blockSize, 2 });
        stage.isStereo = true;
        onesThrough (stage); // lets the compensation ramps arrive
        const auto out = onesThrough (stage);
        // The input is constant and the ramps have arrived, so any one sample stands for the whole
        // block. Both sides are checked, since each must get the same corrections.
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_NEAR (out.getSample (ch, 17), c.expectedGain, 2e-6f) << "channel " << c.channel + 1 << " EL34 " << c.el34 << " feed " << c.feedOn;
    }
}

TEST_F (AmpFixture, GainCompensationFollowsTheGainAsItGlidesThere)
{
    struct Case
    {
        int channel;
        float gainValue, compensationDb;
    };
    // 50 ms at 96 kHz are 4800 samples or 18.75 blocks, rounded up to 19 so that the glide has
    // surely ended after this many.
    const int glideBlocks = (int) std::ceil (ControlGlide::glideSeconds * fs / blockSize);
    // Expected compensation: Channel 1 follows 7 (1 - n^(1/6)) dB with n = (gain - 1) / 10, so 7
    // dB at gain 1 and none at 11. Channel 2 falls in a straight line, 2 (1 - gain / 3.5) dB,
    // about 1.43 dB at gain 1, and stays at 0 from gain 3.5 up.
    for (const Case c : { Case { 0, 1.0f, 7.0f }, Case { 0, 6.0f, 7.0f - 7.0f * std::pow (0.5f, 1.0f / 6.0f) }, Case { 0, 11.0f, 0.0f },
                          Case { 1, 1.0f, 2.0f * (1.0f - 1.0f / 3.5f) }, Case { 1, 3.5f, 0.0f }, Case { 1, 8.0f, 0.0f } })
    {
        const juce::String gainId = c.channel == 0 ? "Channel-1-Gain" : "Channel-2-Gain";
        select (c.channel);
        t.setLive ("Channel-1-Bright-Switch", 1.0f);
        t.setLive (gainId, 11.0f);
        AmpStageWithoutModels stage (t.tree);
        stage.prepare ({ fs, (juce::uint32) blockSize, 2 });
        onesThrough (stage);
        // Dividing by this level later cancels the fixed pads and trims, leaving the compensation
        // alone.
        const float level = onesThrough (stage).getSample (0, 0); // at 0 dB of compensation

        // From a turn's distance away (a jump would change voice), the gain
        // glides over 50 ms, and the compensation with it, without a step.
        const float from = c.gainValue > 9.0f ? c.gainValue - 1.5f : c.gainValue + 1.5f;
        // The starting point lies 1.5 from the target, 0.15 of the gain's range of 10 and so below
        // gainJumpShare (0.2). Gain 11 is approached from 9.5 below, the others from above, which
        // keeps the start within the range.
        t.setLive (gainId, from);
        // Going from 11 to the starting point can itself be a jump (11 to 2.5) and change voice.
        // 76 blocks are about 200 ms, well past warm-up, crossfade and glide, so the level read
        // next is steady.
        for (int b = 0; b < 4 * glideBlocks; ++b)
            onesThrough (stage);
        const float start = onesThrough (stage).getSample (0, 0);
        t.setLive (gainId, c.gainValue);
        const float target = db (c.compensationDb);
        float previous = start, largestStep = 0.0f;
        for (int b = 0; b < glideBlocks; ++b)
        {
            const auto out = onesThrough (stage);
            EXPECT_FALSE (stage.isChangingVoice()) << gainId << " " << c.gainValue;
            for (int i = 0; i < blockSize; ++i)
            {
                // The previous sample is carried across blocks, and at first from the steady
                // level, so a step at a block boundary counts too.
                largestStep = std::max (largestStep, std::abs (out.getSample (0, i) - previous));
                previous = out.getSample (0, i);
            }
            if (b == 0)
            {
                EXPECT_NEAR (out.getSample (0, 0), start, 1e-6f) << gainId << " " << c.gainValue;
                // For Channel 2 at 3.5 and 8 both ends of the glide have 0 dB of compensation;
                // there is no distance to cover, and a strict "less than half of it" could not
                // hold.
                if (target * level != start)
                {
                    // One block is about a twentieth of the glide, so a level already halfway
                    // there would mean that the compensation runs ahead of the gain.
                    EXPECT_LT (std::abs (out.getSample (0, blockSize - 1) - start), 0.5f * std::abs (target * level - start)) << gainId << " " << c.gainValue;
                }
            }
        }
        // For gain 2.5 to 1 on Channel 1 the factor goes from about 1.24 to 2.24. Taken in one
        // step that would be a jump of a whole level, a hundred times this limit.
        EXPECT_LT (largestStep, 0.01f * level) << gainId << " " << c.gainValue;
        const auto settled = onesThrough (stage);
        EXPECT_NEAR (settled.getSample (0, 0) / level, target, 1e-5f) << gainId << " " << c.gainValue;
    }
    EXPECT_NEAR (7.0f - 7.0f * std::pow (0.5f, 1.0f / 6.0f), 0.764f, 0.001f); // about +0.76 dB at gain 6
}

TEST_F (AmpFixture, BrightSwitchOfChannelOnePeaksThenTrims)
{
    struct Case
    {
        float choice; // "I", "OFF", "II"
        float hz, q, peakDb, trimDb;
    };
    for (const Case c : { Case { 0.0f, 5500.0f, 0.5f, 6.0f, -1.5f }, Case { 2.0f, 4500.0f, 1.5f, 4.0f, -1.0f }, Case { 1.0f, 5500.0f, 0.5f, 0.0f, 0.0f } })
    {
        // The stage under test is measured against a second one that differs only in the bright
        // switch, so everything else the two do cancels in the ratio.
        MorvaneTree off; // the same settings with the bright switch "OFF"
        for (auto* tree : { &t, &off })
        {
            tree->setLive ("Amp-Channel-Switch", 0.0f);
            tree->setLive ("Channel-1-Gain", 11.0f);
        }
        off.setLive ("Channel-1-Bright-Switch", 1.0f);
        t.setLive ("Channel-1-Bright-Switch", c.choice);
        AmpStageWithoutModels reference (off.tree), stage (t.tree);
        for (auto* s : { &reference, &stage })
        {
            s->prepare ({ fs, (juce::uint32) blockSize, 2 });
            s->isStereo = true;
        }

        // JUCE's peak filter takes its gain as a linear factor, hence db().
        const auto expected = juce::dsp::IIR::Coefficients<float>::makePeakFilter (fs, c.hz, c.q, db (c.peakDb));
        // The centre shows peak plus trim (6 - 1.5 = 4.5 dB for "I", 4 - 1 = 3 dB for "II"); the
        // other two frequencies check the width of the bell and that the trim applies across the
        // spectrum.
        for (double hz : { (double) c.hz, 1000.0, 12000.0 })
        {
            auto a = bufferOf (sine (hz, fs, 19200), 2), b = a;
            processInBlocks (reference, a, blockSize);
            processInBlocks (stage, b, blockSize);
            const double ratioDb = toDb (amplitudeAt (b.getReadPointer (1), 19200, hz, fs, 9600) / amplitudeAt (a.getReadPointer (1), 19200, hz, fs, 9600));
            const double expectedDb = c.choice == 1.0f ? 0.0 : toDb (expected->getMagnitudeForFrequency (hz, fs)) + c.trimDb;
            EXPECT_NEAR (ratioDb, expectedDb, 0.01) << c.choice << " at " << hz << " Hz";
        }
    }
}

TEST_F (AmpFixture, WithoutStereoOnlyChannelZeroPassesAModelButEveryChannelGetsTheTrims)
{
    AmpStageWithoutModels stage (t.tree);
    stage.prepare ({ fs, (juce::uint32) blockSize, 2 });
    stage.isStereo = false;
    onesThrough (stage);
    const auto out = onesThrough (stage);
    // Two blocks give two calls: with nothing gliding or changing voice, a block goes to the model
    // whole and only one voice runs.
    EXPECT_EQ (stage.modelCalls[0], 2);
    EXPECT_EQ (stage.modelCalls[1], 0);
    // The right side never met a model, yet must equal the left and differ from the input: the
    // corrections do not depend on isStereo.
    EXPECT_EQ (out.getSample (0, 5), out.getSample (1, 5));
    EXPECT_NE (out.getSample (1, 5), 1.0f);

    stage.isStereo = true;
    onesThrough (stage, 1); // one channel although stereo: the right model has nothing to run on
    EXPECT_EQ (stage.modelCalls[1], 0);
    juce::AudioBuffer<float> empty (2, 0); // an empty block still reaches the model, with a count of 0
    juce::dsp::AudioBlock<float> emptyBlock (empty);
    stage.process (juce::dsp::ProcessContextReplacing<float> (emptyBlock));
    EXPECT_EQ (stage.lastCount, 0);
    EXPECT_EQ (stage.modelCalls[1], 1);
}

TEST_F (AmpFixture, TheModelsGetTheMappedValuesAndTheVoicingOnPrepare)
{
    // Presence, depth, tube and feed have one entry each in the model, shared by the channels, so
    // the Channel 2 values below arrive there only while Channel 2 is selected. Gains, volumes and
    // bright switches have entries per channel and arrive for the others as well.
    select (1);
    struct Case
    {
        const char* id;
        float live;
        int index;
        float expected;
    };
    // Most values are the knob's position within its range: gain 3 of 1..11 gives 0.2, treble 5 of
    // -10..10 gives 0.75. Channel 1's gain 6 is n = 0.5, thus 0.95 x 0.5 + 0.05 = 0.525; Channel
    // 3's volume 5 is 0.5^0.75, about 0.595.
    const Case cases[] = {
        { "Channel-1-Gain", 6.0f, pCleanGain, 0.525f },       // 0.95 n + 0.05
        { "Channel-1-Volume", 2.5f, pCleanVolume, 0.25f },
        { "Channel-2-Gain", 3.0f, pDrive1Gain, 0.2f },
        { "Channel-3-Volume", 5.0f, pDrive2Volume, 0.59460356f }, // n^0.75
        { "Channel-2-Volume", 10.0f, pDrive1Volume, 1.0f },
        { "Channel-3-Bright-Switch", 2.0f, pDrive2Bright, 1.0f },
        { "Channel-2-Bright-Switch", 1.0f, pDrive1Bright, 0.5f },
        { "Channel-1-Treble", 5.0f, pCleanTreble, 0.75f },
        { "Channel-2-Middle", -10.0f, pDriveMid, 0.0f },
        { "Channel-2-M45-Switch", 1.0f, pDriveM45, 1.0f },
        { "Amp-Master", 0.0f, pMaster1, 0.5f },
        { "Channel-2-Presence", 10.0f, pPresence, 1.0f },
        { "Channel-2-Tube-Model", 1.0f, pPowerTubes, 1.0f },
        { "Channel-2-Feed-Switch", 1.0f, pFeedback, 1.0f },
        { "Channel-2-Depth", -5.0f, pDepth, 0.25f },
    };
    for (const auto& c : cases)
        t.setLive (c.id, c.live);

    AmpProcessor stage (t.tree);
    // Before the first prepare the model is not voiced: only the constructor's three entries.
    EXPECT_EQ (modelValue (stage, pChannel), 1.0f);
    EXPECT_EQ (modelValue (stage, pLoadModel), 0.3f);
    EXPECT_EQ (modelValue (stage, pCleanBright), 0.5f);
    EXPECT_EQ (modelValue (stage, pModGain1), ampParameterInfo[pModGain1].defaultValue);

    stage.prepare ({ fs, (juce::uint32) blockSize, 2 });
    for (int side = 0; side < 2; ++side)
    {
        for (const auto& c : cases)
            EXPECT_NEAR (modelValue (stage, c.index, side), c.expected, 1e-6f) << c.id << " side " << side;
        // Channel 2 is 0.5 here; the 1.0 read before prepare was the constructor's value, not the
        // selection.
        EXPECT_EQ (modelValue (stage, pChannel, side), 0.5f);
        for (auto [index, value] : { std::pair { (int) pModGain1, 0.7f }, { pModLoMids1, 0.4f }, { pD1ModLows1, 0.55f }, { pMasterSelect, 0.0f },
                                     { pModM45, 0.4f }, { pModBright, 0.5f }, { pModFeedback, 0.7f }, { pModBias6L6, 0.7f }, { pModBiasEL34, 0.45f } })
            EXPECT_EQ (modelValue (stage, index, side), value) << index;
    }
}

TEST_F (AmpFixture, ChangingChannelResendsThatChannelsControlsAndItsVoicing)
{
    select (0);
    t.setLive ("Channel-2-Bass", 4.0f);
    t.setLive ("Channel-2-Treble", -4.0f);
    t.setLive ("Channel-2-M45-Switch", 1.0f);
    t.setLive ("Channel-2-Presence", 2.0f);
    t.setLive ("Channel-2-Tube-Model", 0.0f);
    AmpProcessor stage (t.tree);
    stage.prepare ({ fs, (juce::uint32) blockSize, 2 });
    // These two entries depend on the channel: 0.65 and 0.8 while Channel 1 plays, 0.4 and 0.45
    // once Channel 2 does.
    EXPECT_EQ (modelValue (stage, pModM45), 0.65f);
    EXPECT_EQ (modelValue (stage, pModBiasEL34), 0.8f);

    // A Channel 2 control moved while Channel 1 plays reaches no model...
    t.setLive ("Channel-2-Middle", 6.0f);
    onesThrough (stage);
    // Had the new value arrived, this would read (6 + 10) / 20 = 0.8.
    EXPECT_EQ (modelValue (stage, pDriveMid), 0.5f);

    // ...until Channel 2 is selected, which re-sends all of its controls, even
    // those that did not change (the models' entries are overwritten here to see that).
    for (int index : { pDriveBass, pDriveTreble, pDriveM45, pPresence, pPowerTubes, pFeedback, pDepth, pModBright })
        for (int side = 0; side < 2; ++side)
            stage.getModel (side).setParameter (index, 0.123f);
    select (1);
    // One block is enough although the change of voice takes longer: the incoming voice gets all
    // its entries when it is set up, before its warm-up.
    onesThrough (stage);
    const std::pair<int, float> expected[] = { { pChannel, 0.5f }, { pDriveBass, 0.7f }, { pDriveMid, 0.8f }, { pDriveTreble, 0.3f },
                                               { pDriveM45, 1.0f }, { pPresence, 0.6f }, { pPowerTubes, 0.0f }, { pFeedback, 0.0f },
                                               { pDepth, 0.5f }, { pModM45, 0.4f }, { pModBright, 0.5f }, { pModBiasEL34, 0.45f } };
    for (int side = 0; side < 2; ++side)
        for (auto [index, value] : expected)
            EXPECT_EQ (modelValue (stage, index, side), value) << ampParameterInfo[index].name << " side " << side;
}

TEST_F (AmpFixture, ChannelOnesBrightSwitchRedesignsTheFilterWhicheverChannelPlays)
{
    select (2);
    t.setLive ("Channel-1-Bright-Switch", 1.0f);
    AmpProcessor stage (t.tree);
    stage.prepare ({ fs, (juce::uint32) blockSize, 2 });
    t.setLive ("Channel-1-Bright-Switch", 2.0f);
    // The design is renewed during process, so a block has to run before it is read.
    onesThrough (stage);
    const auto expected = juce::dsp::IIR::ArrayCoefficients<float>::makePeakFilter (fs, 4500.0f, 1.5f, db (4.0f));
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_FLOAT_EQ (stage.getBrightFilterDesign()[i], expected[i]) << i;
}

TEST_F (AmpFixture, TheRealModelsRunOnOneOrTwoChannelsAtEveryOversampledRate)
{
    // 2, 4, 8 and 16 times 48 kHz, as the processor's four amp stages.
    for (double rate : { 96000.0, 192000.0, 384000.0, 768000.0 })
        for (int channels : { 1, 2 })
        {
            select (2);
            AmpProcessor stage (t.tree);
            stage.prepare ({ rate, (juce::uint32) blockSize, 2 });
            stage.isStereo = channels == 2;
            // The 31 extra samples make the last block a short one, so the models also meet a
            // length other than the prepared one.
            auto buffer = bufferOf (sine (110.0, rate, 8 * blockSize + 31), channels);
            processInBlocks (stage, buffer, blockSize);
            juce::AudioBuffer<float> empty (channels, 0);
            juce::dsp::AudioBlock<float> emptyBlock (empty);
            stage.process (juce::dsp::ProcessContextReplacing<float> (emptyBlock));
            for (int c = 0; c < channels; ++c)
            {
                // The first four blocks are left out as the start from rest. At 768 kHz the whole
                // buffer lasts about 2.7 ms, under a third of the sine's period, so the limit asks
                // only for a clearly present signal.
                EXPECT_GT (buffer.getMagnitude (c, 4 * blockSize, 4 * blockSize), 0.01f) << rate;
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (c, i))) << rate;
            }
            if (channels == 2) // both sides run the same model on the same input
            {
                // Exact equality, not a tolerance: the two models may share no state and must
                // compute the same from the same input.
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    ASSERT_EQ (buffer.getSample (0, i), buffer.getSample (1, i)) << rate;
            }
        }
}

TEST_F (AmpFixture, ProcessAllocatesNothingEvenWhenChannelsAndTheBrightSwitchChange)
{
    AmpProcessor stage (t.tree);
    stage.prepare ({ fs, (juce::uint32) blockSize, 2 });
    stage.isStereo = true;
    auto buffer = bufferOf (sine (110.0, fs, blockSize), 2);
    juce::dsp::AudioBlock<float> block (buffer);
    // Live values written through pointers taken beforehand (a look-up by a new string allocates).
    auto* liveChannel1BrightSwitch = t.tree.getRawParameterValue ("Channel-1-Bright-Switch");
    auto* liveChannel2Gain = t.tree.getRawParameterValue ("Channel-2-Gain");
    auto* liveAmpChannelSwitch = t.tree.getRawParameterValue ("Amp-Channel-Switch");
    // Created after construction, prepare and the look-ups, which may allocate, so that only the
    // process calls are counted.
    kxtest::AllocationProbe probe;
    // Each round asks for another channel one block after the last, well within the 1920 samples
    // of warm-up, so new setups are wanted while a change is still under way. Channel 2's gain
    // moves by a tenth of its range per round, less than a jump.
    for (int round = 0; round < 6; ++round)
    {
        liveAmpChannelSwitch->store ((float) (round % 3));
        liveChannel1BrightSwitch->store ((float) (round % 3));
        liveChannel2Gain->store (1.0f + (float) round);
        stage.process (juce::dsp::ProcessContextReplacing<float> (block));
    }
    EXPECT_EQ (probe.allocations(), 0);
}
