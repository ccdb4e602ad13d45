/*
 * Drives the level meter step by step: blocks go in through process, and the tests call
 * timerCallback themselves instead of waiting for the timer, since none of them runs a message
 * loop. The fixture binds a meter to a tree and counts the property changes a listener sees, so
 * that display values, tree contents and the number of writes can be compared tick by tick. One
 * test leaves the meter unbound.
 */
#include "modules/KX_core/meter/TreeConnectedLevelMeterProcessor.h"

#include "modules/KX_core/ids/KXIdentifiers.h"
#include "tests/support/AllocationProbe.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 480; // 10 ms
constexpr double workedReleaseFactor = 0.9231163463866358; // exp (-16 ms / 200 ms)

// Counts real changes: a ValueTree tells its listeners only when a property is created or gets a
// different value, so repeated equal values leave the counts alone.
struct PropertyWriteCounter : juce::ValueTree::Listener
{
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property) override
    {
        if (property == GuiStateIDs::inputPeakL)
            ++left;
        else if (property == GuiStateIDs::inputPeakR)
            ++right;
    }
    int left = 0, right = 0;
};

class LevelMeterTest : public ::testing::Test
{
protected:
    LevelMeterTest()
    {
        kx::bindToGuiState (meter, guiState);
        meter.prepare (sampleRate, blockSize, 2);
        guiState.addListener (&writes);
    }

    // Measures one block whose channels hold the constant values left and right.
    void processConstant (float left, float right, int numSamples = blockSize)
    {
        juce::AudioBuffer<float> buffer (2, numSamples);
        juce::FloatVectorOperations::fill (buffer.getWritePointer (0), left, numSamples);
        juce::FloatVectorOperations::fill (buffer.getWritePointer (1), right, numSamples);
        meter.process (juce::dsp::AudioBlock<const float> (buffer));
    }

    // Enough silence for the 10 ms follower release to reach zero.
    void releaseFollower()
    {
        // Ten blocks of 480 samples are 100 ms, ten times the release time, so a peak from an
        // earlier block no longer shows in the next one measured.
        for (int i = 0; i < 10; ++i)
            processConstant (0.0f, 0.0f);
    }

    double treeValue (const juce::Identifier& property) const { return guiState.getProperty (property); }

    // Declared first so that it is created before the meter starts its timer and destroyed after
    // the meter has stopped it.
    juce::ScopedJuceInitialiser_GUI juce;
    juce::ValueTree guiState { "GuiState" };
    kx::InputLevelMeter meter { 60.0f };
    PropertyWriteCounter writes;
};

TEST_F (LevelMeterTest, TicksEvery16MsWithTheWorkedReleaseFactor)
{
    EXPECT_EQ (meter.getTimerInterval(), 16);
    EXPECT_TRUE (meter.isTimerRunning());
    EXPECT_NEAR (meter.getReleaseCoefficient(), workedReleaseFactor, 1e-15);
}

TEST_F (LevelMeterTest, SilenceReachesTheTreeOnceAsZero)
{
    EXPECT_FALSE (guiState.hasProperty (GuiStateIDs::inputPeakL));

    // The first tick writes although 0 is also the default, because the property does not exist
    // yet; the four later ticks set the same value and notify nobody.
    for (int tick = 0; tick < 5; ++tick)
    {
        processConstant (0.0f, 0.0f);
        meter.timerCallback();
    }

    EXPECT_TRUE (guiState.hasProperty (GuiStateIDs::inputPeakL));
    EXPECT_TRUE (guiState.hasProperty (GuiStateIDs::inputPeakR));
    EXPECT_EQ (treeValue (GuiStateIDs::inputPeakL), 0.0);
    EXPECT_EQ (writes.left, 1);
    EXPECT_EQ (writes.right, 1);
}

TEST_F (LevelMeterTest, FullScaleBlockIsShownThenFallsByTheReleaseFactorPerTick)
{
    // The negative channel shows that the follower measures magnitude. A constant held for 10 ms
    // lasts ten attack times, which brings the follower to within 1e-6 of it.
    processConstant (1.0f, -0.5f);
    const auto fullScale = meter.getPeakLevel (0);
    EXPECT_NEAR (fullScale, 1.0f, 1e-6f);
    EXPECT_NEAR (meter.getPeakLevel (1), 0.5f, 1e-6f);

    meter.timerCallback();
    EXPECT_EQ (meter.getDisplayValue (0), fullScale);
    EXPECT_EQ (treeValue (GuiStateIDs::inputPeakL), (double) fullScale);
    EXPECT_NEAR (treeValue (GuiStateIDs::inputPeakR), 0.5, 1e-6);

    // Ticks without new data decay the values and write the tree each time.
    for (int tick = 1; tick <= 20; ++tick)
    {
        meter.timerCallback();
        const double expected = fullScale * std::pow (workedReleaseFactor, tick);
        // The tolerance scales with the value, as each of up to 20 float products adds a relative
        // rounding error.
        EXPECT_NEAR (meter.getDisplayValue (0), expected, expected * 2e-6) << "tick " << tick;
        EXPECT_EQ (treeValue (GuiStateIDs::inputPeakL), (double) meter.getDisplayValue (0)) << "tick " << tick;
    }
    // One write for the tick that showed the block and 20 for the decays.
    EXPECT_EQ (writes.left, 21);
    EXPECT_EQ (writes.right, 21);
}

TEST_F (LevelMeterTest, OnlyTheNewestBlockBeforeATickCounts)
{
    processConstant (1.0f, 1.0f);
    // Without this pause the follower would still carry part of the 1.0 peak into the 0.1 block.
    releaseFollower();
    processConstant (0.1f, 0.1f);
    meter.timerCallback();

    EXPECT_NEAR (meter.getDisplayValue (0), 0.1f, 1e-6f);
    EXPECT_NEAR (meter.getDisplayValue (1), 0.1f, 1e-6f);
}

TEST_F (LevelMeterTest, QuieterNewBlockDoesNotHoldTheDecay)
{
    processConstant (1.0f, 1.0f);
    meter.timerCallback();
    const auto shown = meter.getDisplayValue (0);
    releaseFollower();
    processConstant (0.5f, 0.5f);
    // The shown 1.0 decays to about 0.923, which is above the new level of 0.5, so the decayed
    // value wins and the block has no influence.
    meter.timerCallback();

    EXPECT_EQ (meter.getDisplayValue (0), shown * (float) workedReleaseFactor);
}

TEST_F (LevelMeterTest, DecayEndsAtExactZeroInTheTreeWithoutDenormals)
{
    processConstant (1.0f, 1.0f);
    meter.timerCallback();

    int ticksToZero = 0;
    // The limit of 2000 ticks lets a decay that never ends fail the checks below instead of
    // looping forever.
    for (int tick = 1; tick <= 2000 && meter.getDisplayValue (0) != 0.0f; ++tick)
    {
        meter.timerCallback();
        const auto value = meter.getDisplayValue (0);
        ASSERT_TRUE (value == 0.0f || std::isnormal (value)) << "tick " << tick << ": " << value;
        ASSERT_EQ (treeValue (GuiStateIDs::inputPeakL), (double) value) << "tick " << tick;
        ticksToZero = tick;
    }

    // 0.9231^k reaches 1e-14 after about 400 ticks (6.4 s).
    EXPECT_EQ (meter.getDisplayValue (0), 0.0f);
    EXPECT_GT (ticksToZero, 350);
    EXPECT_LT (ticksToZero, 450);
    EXPECT_EQ (treeValue (GuiStateIDs::inputPeakL), 0.0);

    const auto writesAtZero = writes.left;
    for (int tick = 0; tick < 10; ++tick)
        meter.timerCallback();
    EXPECT_EQ (writes.left, writesAtZero);
}

TEST_F (LevelMeterTest, PrepareClearsLevelsButNotDisplayValues)
{
    processConstant (0.8f, 0.6f);
    meter.timerCallback();
    meter.prepare (44100.0, 256, 2);

    EXPECT_EQ (meter.getPeakLevel (0), 0.0f);
    EXPECT_EQ (meter.getPeakLevel (1), 0.0f);
    EXPECT_NEAR (meter.getDisplayValue (0), 0.8f, 1e-6f);
}

TEST_F (LevelMeterTest, ProcessAllocatesNothingEvenForBlocksLongerThanPrepared)
{
    juce::AudioBuffer<float> small (2, 64), large (2, 4 * blockSize), mono (1, 32);
    small.clear();
    large.clear();
    mono.clear();
    // One lone sample moves the follower by a single attack step: 0.75 * (1 - exp (-2 pi / 48)) is
    // about 0.092, with 48 samples in the 1 ms attack time.
    large.setSample (1, 100, -0.75f);
    mono.setSample (0, 0, 0.25f);

    kxtest::AllocationProbe probe;
    meter.process (juce::dsp::AudioBlock<const float> (small));
    meter.process (juce::dsp::AudioBlock<const float> (large));
    const auto rightPeak = meter.getPeakLevel (1);
    meter.process (juce::dsp::AudioBlock<const float> (mono));
    const auto allocations = probe.allocations();

    EXPECT_EQ (allocations, 0);
    EXPECT_NEAR (rightPeak, 0.75f * (1.0f - std::exp (-2.0f * juce::MathConstants<float>::pi / 48.0f)), 1e-6f);
    EXPECT_GT (meter.getPeakLevel (0), 0.0f); // the mono block measured channel 0 only
    EXPECT_EQ (meter.getPeakLevel (1), rightPeak);
}

TEST (LevelMeterUnbound, TicksWithoutATreeAreHarmless)
{
    juce::ScopedJuceInitialiser_GUI juce;
    kx::InputLevelMeter meter;
    meter.prepare (sampleRate, blockSize, 2);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 1.0f, blockSize);
    // A new AudioBuffer is not initialised, so the second channel must be cleared.
    buffer.clear (1, 0, blockSize);
    meter.process (juce::dsp::AudioBlock<const float> (buffer));
    meter.timerCallback();
    EXPECT_GT (meter.getPeakLevel (0), 0.99f);
}
} // namespace
