/*
 * Runs the whole audio processor block by block and checks levels, routing, meters, fades and the
 * metronome. With the sections off the chain is transparent for a constant input, so an expected
 * output can be worked out by hand. A test sets the channel layout and parameters, prepares the
 * processor and then either lets a constant level settle or calls processBlock itself when the
 * course within a block matters. Settled levels are read at the last sample of a block, where
 * ramps have had the longest time to finish.
 */
#include <gtest/gtest.h>

#include "modules/KX_core/ids/KXIdentifiers.h"
#include "processor/MorvaneAudioProcessor.h"
#include "processor/tests/ProcessorTestSupport.h"

namespace
{
// With every section off the chain between the two volumes passes a constant
// level unchanged (the oversampling filters and the alignment delay keep DC).
struct ProcessorTest : kxtest::ProcessorFixture
{
    // This covers only the processor the fixture starts with. A test that makes a new one has to
    // switch the sections off again.
    ProcessorTest() { setAllSections (false); }
    void prepareAt48k() { prepare (48000.0); }
};

using kxtest::dbToGain;
} // namespace

TEST_F (ProcessorTest, HoldsTheFullParameterTreeAndStartsInStereoInputMode)
{
    EXPECT_EQ (processor->getParameters().size(), 89);
    EXPECT_EQ (processor->parameters.state.getType().toString(), "PARAMETERS");
    EXPECT_FALSE ((bool) processor->guiState.getProperty (GuiStateIDs::monoInputMode));
}

// Tests never reach the maker's server: the test settings name a local document.
TEST_F (ProcessorTest, StoreVersionCheckOfATestReadsALocalDocument)
{
    EXPECT_TRUE (processor->websiteNews.getNewsUrl().isLocalFile()) << processor->websiteNews.getNewsUrl().toString (false);
}

TEST_F (ProcessorTest, StereoInputPassesThroughWithInputAndOutputVolume)
{
    setLayout (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo());
    setParameter ("Input-Volume", -6.0f);
    setParameter ("Output-Volume", 3.0f);
    prepareAt48k();

    const auto out = settle (0.25f, -0.1f);
    // The two volumes multiply: about 0.501 times 1.413 is 0.708, so an input of 0.25 comes out
    // near 0.177.
    const auto g = dbToGain (-6.0f) * dbToGain (3.0f);
    EXPECT_NEAR (out.getSample (0, defaultBlockSize - 1), 0.25f * g, 1e-3f);
    EXPECT_NEAR (out.getSample (1, defaultBlockSize - 1), -0.1f * g, 1e-3f);
}

TEST_F (ProcessorTest, FirstBlockFadesInFromSilence)
{
    setLayout (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo());
    setParameter ("Input-Volume", 0.0f);
    setParameter ("Output-Volume", 0.0f);
    prepareAt48k();

    // The block is run by hand because settling would already have passed the fade that is to be
    // seen here.
    juce::AudioBuffer<float> buffer (2, defaultBlockSize);
    for (int s = 0; s < defaultBlockSize; ++s)
        buffer.setSample (0, s, 1.0f), buffer.setSample (1, s, 1.0f);
    juce::MidiBuffer midi;
    processor->processBlock (buffer, midi);
    // The ramp starts at a gain of exactly 0, so a full-scale input still gives a first sample of
    // 0.
    EXPECT_FLOAT_EQ (buffer.getSample (0, 0), 0.0f);
    EXPECT_LT (buffer.getSample (0, defaultBlockSize / 2), buffer.getSample (0, defaultBlockSize - 1));
}

TEST_F (ProcessorTest, RoutingTable)
{
    using CS = juce::AudioChannelSet;
    struct Case
    {
        const char* name;
        CS in, out;
        bool monoInputMode;
        float inL, inR;
        float expectedL, expectedR; // at 0 dB in and out, centre pan
    };
    const auto centre = std::sqrt (0.5f) * std::sqrt (2.0f); // square-root 3 dB rule, pan 0: unity
    // In mono mode the inputs are added and lowered by 6 dB: (0.5 + 0.5) times 0.5011872. A mono
    // input is not lowered and reaches both outputs at 0.5.
    const Case cases[] = {
        { "stereo", CS::stereo(), CS::stereo(), false, 0.5f, -0.25f, 0.5f, -0.25f },
        { "mono mode sums at -6 dB", CS::stereo(), CS::stereo(), true, 0.5f, 0.5f, 0.5011872f * centre, 0.5011872f * centre },
        { "mono in, stereo out", CS::mono(), CS::stereo(), false, 0.5f, 0.0f, 0.5f * centre, 0.5f * centre },
    };

    for (const auto& c : cases)
    {
        // A fresh processor for each row keeps the gains and the layout of the row before out of
        // the result. The sections have to be switched off again because a new processor does not
        // pass through the fixture's constructor.
        processor = makeProcessor();
        setAllSections (false);
        setLayout (c.in, c.out);
        processor->guiState.setProperty (GuiStateIDs::monoInputMode, c.monoInputMode, nullptr);
        processor->updateChannelConfig();
        setParameter ("Input-Volume", 0.0f);
        setParameter ("Output-Volume", 0.0f);
        prepareAt48k();

        const auto out = settle (c.inL, c.inR);
        EXPECT_NEAR (out.getSample (0, defaultBlockSize - 1), c.expectedL, 2e-3f) << c.name;
        EXPECT_NEAR (out.getSample (1, defaultBlockSize - 1), c.expectedR, 2e-3f) << c.name;
    }
}

TEST_F (ProcessorTest, RegressionStereoChainOnASingleOutputIsSummedIntoIt)
{
    struct Case
    {
        const char* name;
        bool monoInputMode;
        float inL, inR;
        float expected; // output channel 0 at 0 dB in and out, centre pan
    };
    // Both sums differ from what the left channel alone would give: 0.5 - 0.25 is 0.25 and not
    // 0.5, and in mono mode the two equal channels add up to about 1.002 and not 0.501.
    const Case cases[] = {
        { "stereo route: left + right", false, 0.5f, -0.25f, 0.25f },
        { "mono mode: both widened channels", true, 0.5f, 0.5f, 2.0f * 0.5011872f },
    };

    for (const auto& c : cases)
    {
        processor = makeProcessor();
        setAllSections (false);
        setLayout (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono());
        processor->guiState.setProperty (GuiStateIDs::monoInputMode, c.monoInputMode, nullptr);
        setParameter ("Input-Volume", 0.0f);
        setParameter ("Output-Volume", 0.0f);
        prepareAt48k();

        const auto out = settle (c.inL, c.inR);
        EXPECT_NEAR (out.getSample (0, defaultBlockSize - 1), c.expected, 2e-3f) << c.name;
        // Reading a peak clears it, so this call throws away whatever was gathered before. The
        // next read then covers only the blocks of the second settle.
        processor->takeOutputPeakRight();
        settle (c.inL, c.inR);
        EXPECT_EQ (processor->takeOutputPeakRight(), 0.0f) << c.name << ": no second output to meter";
    }
}

TEST_F (ProcessorTest, MonoDeviceNeverWidensAndIgnoresPan)
{
    setLayout (juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono());
    setParameter ("Input-Volume", 0.0f);
    setParameter ("Output-Volume", 0.0f);
    // Pan is fully to one side, which would change the level if it were applied. The output still
    // has to equal the input.
    setParameter ("Pan", 100.0f);
    prepare (44100.0);
    const auto out = settle (0.3f, 0.0f, 1);
    EXPECT_NEAR (out.getSample (0, defaultBlockSize - 1), 0.3f, 1e-3f);
}

TEST_F (ProcessorTest, PeaksAreTakenOnceAndSilenceBelowMinus100Db)
{
    setLayout (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo());
    setParameter ("Input-Volume", 0.0f);
    setParameter ("Output-Volume", 0.0f);
    prepareAt48k();
    settle (0.5f, 0.25f);

    EXPECT_NEAR (processor->takeInputPeakLeft(), 0.5f, 1e-3f);
    // No block runs between the two reads, so the second one must find the peak already cleared.
    EXPECT_EQ (processor->takeInputPeakLeft(), 0.0f);
    EXPECT_NEAR (processor->takeInputPeakRight(), 0.25f, 1e-3f);
    EXPECT_NEAR (processor->takeOutputPeakLeft(), 0.5f, 1e-3f);

    // The limit itself counts as silence and gives exactly 0, while -99 dB still gives a small
    // gain of about 0.00001.
    EXPECT_EQ (MorvaneAudioProcessor::decibelsToGainOrSilence (-100.0f), 0.0f);
    EXPECT_GT (MorvaneAudioProcessor::decibelsToGainOrSilence (-99.0f), 0.0f);
}

TEST_F (ProcessorTest, PresetLoadFadesOutStaysSilentAndFadesBackIn)
{
    setLayout (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo());
    setParameter ("Input-Volume", 0.0f);
    setParameter ("Output-Volume", 0.0f);
    prepareAt48k();
    settle (0.5f, 0.5f);

    processor->presetLoad.end(); // a finished load with the gain at 0 fades in
    auto in = settle (0.5f, 0.5f);
    EXPECT_NEAR (in.getSample (0, defaultBlockSize - 1), 0.5f, 1e-3f);

    // The next block fades out in a straight line: the first sample is still at full level, and
    // the last is down to one part in the block size, so the block after it starts at 0.
    processor->presetLoad.begin();
    juce::AudioBuffer<float> buffer (2, defaultBlockSize);
    juce::MidiBuffer midi;
    buffer.clear();
    for (int s = 0; s < defaultBlockSize; ++s)
        buffer.setSample (0, s, 0.5f);
    processor->processBlock (buffer, midi);
    EXPECT_NEAR (buffer.getSample (0, 0), 0.5f, 1e-3f);
    EXPECT_NEAR (buffer.getSample (0, defaultBlockSize - 1), 0.5f / defaultBlockSize, 1e-3f);

    // processBlock works in place, so the buffer now holds the faded output and has to be filled
    // again before each call.
    for (int s = 0; s < defaultBlockSize; ++s)
        buffer.setSample (0, s, 0.5f);
    processor->processBlock (buffer, midi);
    // While the load is still open the output must be exactly 0, not merely quiet, although the
    // input is at 0.5.
    EXPECT_EQ (buffer.getMagnitude (0, 0, defaultBlockSize), 0.0f);

    processor->presetLoad.end();
    for (int s = 0; s < defaultBlockSize; ++s)
        buffer.setSample (0, s, 0.5f);
    processor->processBlock (buffer, midi);
    // The loading flag drops once a block has run after the end of the load. That block starts
    // again from a gain of 0, so the return is free of a jump.
    EXPECT_FALSE (processor->presetLoad.peek().loading);
    EXPECT_NEAR (buffer.getSample (0, 0), 0.0f, 1e-6f);
}

TEST_F (ProcessorTest, MetronomeClicksAreAddedToTheOutputOfTheStandalone)
{
    setLayout (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo());
    prepareAt48k();
    processor->metronome.start();

    juce::AudioBuffer<float> buffer (2, defaultBlockSize);
    juce::MidiBuffer midi;
    float peak = 0.0f;
    for (int i = 0; i < 200; ++i) // a little over one second
    {
        // The buffer still holds the last output. Clearing it makes the input silent, so that a
        // level found afterwards comes from the clicks.
        buffer.clear();
        processor->processBlock (buffer, midi);
        // A click fills only a small part of the time, so the highest level over all the blocks is
        // kept.
        peak = juce::jmax (peak, buffer.getMagnitude (0, 0, defaultBlockSize));
    }
    EXPECT_GT (peak, 0.01f);
    processor->metronome.stop();
}
