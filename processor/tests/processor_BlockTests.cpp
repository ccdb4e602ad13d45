#include <gtest/gtest.h>

#include "modules/KX_core/ids/KXIdentifiers.h"
#include "processor/MorvaneAudioProcessor.h"

namespace
{
struct ProcessorTest : ::testing::Test
{
    ProcessorTest()
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
        processor = std::make_unique<MorvaneAudioProcessor>();
    }

    void setLayout (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (in);
        layout.outputBuses.add (out);
        ASSERT_TRUE (processor->setBusesLayout (layout));
    }

    void setParameter (const juce::String& id, float plainValue)
    {
        auto* p = processor->parameters.getParameter (id);
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
    }

    /** Runs blocks of a constant level until gain ramps have settled and
        returns the last block. */
    juce::AudioBuffer<float> settle (float inL, float inR, int numChannels = 2)
    {
        juce::AudioBuffer<float> buffer (numChannels, blockSize);
        juce::MidiBuffer midi;
        for (int i = 0; i < 3; ++i)
        {
            for (int s = 0; s < blockSize; ++s)
            {
                buffer.setSample (0, s, inL);
                if (numChannels > 1)
                    buffer.setSample (1, s, inR);
            }
            processor->processBlock (buffer, midi);
        }
        return buffer;
    }

    static constexpr int blockSize = 256;
    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<MorvaneAudioProcessor> processor;
};

float dbToGain (float dB) { return std::pow (10.0f, dB / 20.0f); }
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
    processor->prepareToPlay (48000.0, blockSize);

    const auto out = settle (0.25f, -0.1f);
    const auto g = dbToGain (-6.0f) * dbToGain (3.0f);
    EXPECT_NEAR (out.getSample (0, blockSize - 1), 0.25f * g, 1e-4f);
    EXPECT_NEAR (out.getSample (1, blockSize - 1), -0.1f * g, 1e-4f);
}

TEST_F (ProcessorTest, FirstBlockFadesInFromSilence)
{
    setLayout (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo());
    setParameter ("Input-Volume", 0.0f);
    setParameter ("Output-Volume", 0.0f);
    processor->prepareToPlay (48000.0, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int s = 0; s < blockSize; ++s)
        buffer.setSample (0, s, 1.0f), buffer.setSample (1, s, 1.0f);
    juce::MidiBuffer midi;
    processor->processBlock (buffer, midi);
    EXPECT_FLOAT_EQ (buffer.getSample (0, 0), 0.0f);
    EXPECT_LT (buffer.getSample (0, blockSize / 2), buffer.getSample (0, blockSize - 1));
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
    const Case cases[] = {
        { "stereo", CS::stereo(), CS::stereo(), false, 0.5f, -0.25f, 0.5f, -0.25f },
        { "mono mode sums at -6 dB", CS::stereo(), CS::stereo(), true, 0.5f, 0.5f, 0.5011872f * centre, 0.5011872f * centre },
        { "mono in, stereo out", CS::mono(), CS::stereo(), false, 0.5f, 0.0f, 0.5f * centre, 0.5f * centre },
    };

    for (const auto& c : cases)
    {
        processor = std::make_unique<MorvaneAudioProcessor>();
        setLayout (c.in, c.out);
        processor->guiState.setProperty (GuiStateIDs::monoInputMode, c.monoInputMode, nullptr);
        processor->updateChannelConfig();
        setParameter ("Input-Volume", 0.0f);
        setParameter ("Output-Volume", 0.0f);
        processor->prepareToPlay (48000.0, blockSize);

        const auto out = settle (c.inL, c.inR);
        EXPECT_NEAR (out.getSample (0, blockSize - 1), c.expectedL, 2e-3f) << c.name;
        EXPECT_NEAR (out.getSample (1, blockSize - 1), c.expectedR, 2e-3f) << c.name;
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
    const Case cases[] = {
        { "stereo route: left + right", false, 0.5f, -0.25f, 0.25f },
        { "mono mode: both widened channels", true, 0.5f, 0.5f, 2.0f * 0.5011872f },
    };

    for (const auto& c : cases)
    {
        processor = std::make_unique<MorvaneAudioProcessor>();
        setLayout (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono());
        processor->guiState.setProperty (GuiStateIDs::monoInputMode, c.monoInputMode, nullptr);
        setParameter ("Input-Volume", 0.0f);
        setParameter ("Output-Volume", 0.0f);
        processor->prepareToPlay (48000.0, blockSize);

        const auto out = settle (c.inL, c.inR);
        EXPECT_NEAR (out.getSample (0, blockSize - 1), c.expected, 2e-3f) << c.name;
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
    setParameter ("Pan", 100.0f);
    processor->prepareToPlay (44100.0, blockSize);
    const auto out = settle (0.3f, 0.0f, 1);
    EXPECT_NEAR (out.getSample (0, blockSize - 1), 0.3f, 1e-5f);
}

TEST_F (ProcessorTest, PeaksAreTakenOnceAndSilenceBelowMinus100Db)
{
    setLayout (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo());
    setParameter ("Input-Volume", 0.0f);
    setParameter ("Output-Volume", 0.0f);
    processor->prepareToPlay (48000.0, blockSize);
    settle (0.5f, 0.25f);

    EXPECT_NEAR (processor->takeInputPeakLeft(), 0.5f, 1e-5f);
    EXPECT_EQ (processor->takeInputPeakLeft(), 0.0f);
    EXPECT_NEAR (processor->takeInputPeakRight(), 0.25f, 1e-5f);
    EXPECT_NEAR (processor->takeOutputPeakLeft(), 0.5f, 1e-5f);

    EXPECT_EQ (MorvaneAudioProcessor::decibelsToGainOrSilence (-100.0f), 0.0f);
    EXPECT_GT (MorvaneAudioProcessor::decibelsToGainOrSilence (-99.0f), 0.0f);
}

TEST_F (ProcessorTest, PresetLoadFadesOutStaysSilentAndFadesBackIn)
{
    setLayout (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo());
    setParameter ("Input-Volume", 0.0f);
    setParameter ("Output-Volume", 0.0f);
    processor->prepareToPlay (48000.0, blockSize);
    settle (0.5f, 0.5f);

    processor->presetLoadEnded = true; // a finished load with the gain at 0 fades in
    auto in = settle (0.5f, 0.5f);
    EXPECT_NEAR (in.getSample (0, blockSize - 1), 0.5f, 1e-5f);

    processor->presetLoadStarted = true;
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    buffer.clear();
    for (int s = 0; s < blockSize; ++s)
        buffer.setSample (0, s, 0.5f);
    processor->processBlock (buffer, midi);
    EXPECT_NEAR (buffer.getSample (0, 0), 0.5f, 1e-5f);
    EXPECT_NEAR (buffer.getSample (0, blockSize - 1), 0.5f / blockSize, 1e-3f);

    for (int s = 0; s < blockSize; ++s)
        buffer.setSample (0, s, 0.5f);
    processor->processBlock (buffer, midi);
    EXPECT_EQ (buffer.getMagnitude (0, 0, blockSize), 0.0f);

    processor->presetLoadEnded = true;
    for (int s = 0; s < blockSize; ++s)
        buffer.setSample (0, s, 0.5f);
    processor->processBlock (buffer, midi);
    EXPECT_FALSE (processor->presetLoadStarted.load());
    EXPECT_NEAR (buffer.getSample (0, 0), 0.0f, 1e-6f);
}

TEST_F (ProcessorTest, MetronomeClicksAreAddedToTheOutputOfTheStandalone)
{
    setLayout (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo());
    processor->prepareToPlay (48000.0, blockSize);
    processor->metronome.start();

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    float peak = 0.0f;
    for (int i = 0; i < 200; ++i) // a little over one second
    {
        buffer.clear();
        processor->processBlock (buffer, midi);
        peak = juce::jmax (peak, buffer.getMagnitude (0, 0, blockSize));
    }
    EXPECT_GT (peak, 0.01f);
    processor->metronome.stop();
}
