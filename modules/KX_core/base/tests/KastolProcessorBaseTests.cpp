#include <gtest/gtest.h>

#include "modules/KX_core/base/KastolProcessorBase.h"
#include "modules/KX_core/ids/KXIdentifiers.h"
#include "modules/KX_core/log/KXNotices.h"
#include "tests/support/CapturedStderr.h"

namespace
{
struct TestProcessor final : KastolProcessorBase
{
    TestProcessor() : KastolProcessorBase (nullptr) {}
    void prepareToPlay (double, int) override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
};

struct ProcessorBaseTest : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI juce;
    TestProcessor processor;

    int channelConfig() const { return processor.guiState.getProperty (juce::Identifier (GuiStateIDs::channelConfig)); }

    void setLayout (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (in);
        layout.outputBuses.add (out);
        ASSERT_TRUE (processor.setBusesLayout (layout));
    }
};
} // namespace

TEST_F (ProcessorBaseTest, NewBaseHasStereoBusesSectionsOnAndScreenOne)
{
    EXPECT_EQ ((int) processor.guiState.getProperty (GuiStateIDs::numInputChannels), 2);
    EXPECT_EQ ((int) processor.guiState.getProperty (GuiStateIDs::numOutputChannels), 2);
    EXPECT_EQ (channelConfig(), monoToStereo);
    for (int i = 0; i < KastolProcessorBase::numSections; ++i)
        EXPECT_TRUE (processor.isSectionEnabled (i)) << i;
    EXPECT_EQ (processor.currentSection.load(), 1);
    EXPECT_EQ (processor.getName(), "QRT Mor_Vane 100");
}

TEST_F (ProcessorBaseTest, ChannelConfigurationTable)
{
    using CS = juce::AudioChannelSet;
    struct Case
    {
        const char* name;
        CS in, out;
        bool monoInputMode;
        int expected;
    };
    const Case cases[] = {
        { "1 in / 2 out", CS::mono(), CS::stereo(), false, monoToStereo },
        { "1 in / 1 out", CS::mono(), CS::mono(), true, monoToMono },
        { "2 / 2 mono mode", CS::stereo(), CS::stereo(), true, monoToStereo },
        { "2 / 2 stereo mode", CS::stereo(), CS::stereo(), false, stereo },
        { "0 in / 2 out", CS::disabled(), CS::stereo(), true, stereo },
    };

    for (const auto& c : cases)
    {
        setLayout (c.in, c.out);
        processor.guiState.setProperty (GuiStateIDs::monoInputMode, c.monoInputMode, nullptr);
        processor.updateChannelConfig();
        EXPECT_EQ (channelConfig(), c.expected) << c.name;
        EXPECT_EQ (processor.isMonoInputMode(), c.monoInputMode) << c.name;
    }
}

TEST_F (ProcessorBaseTest, RefusesMoreThanTwoChannelsPerBus)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::createLCR());
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layout));

    layout.outputBuses.set (0, juce::AudioChannelSet::stereo());
    EXPECT_TRUE (processor.checkBusesLayoutSupported (layout));
}

TEST_F (ProcessorBaseTest, OneProgramWithEmptyName)
{
    EXPECT_EQ (processor.getNumPrograms(), 1);
    processor.setCurrentProgram (3);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_TRUE (processor.getProgramName (0).isEmpty());
    EXPECT_TRUE (processor.getProgramName (5).isEmpty());
}

// The logger is installed by the first base and removed with the last one,
// so that no base's construction or destruction changes the logger while the
// threads of another base's stages may be logging.
TEST_F (ProcessorBaseTest, LoggerIsInstalledOnlyWhileABaseExists)
{
    EXPECT_NE (juce::Logger::getCurrentLogger(), nullptr);
    {
        juce::ScopedJuceInitialiser_GUI again;
    }
    const auto* installed = juce::Logger::getCurrentLogger();
    auto second = std::make_unique<TestProcessor>();
    EXPECT_EQ (juce::Logger::getCurrentLogger(), installed) << "one logger for every base";
    second.reset();
    EXPECT_EQ (juce::Logger::getCurrentLogger(), installed) << "installed while a base exists";
}

TEST_F (ProcessorBaseTest, BaseQualityParameterIsNormalOrHighDefaultHigh)
{
    auto layout = processor.createBaseParameters();
    juce::AudioProcessorValueTreeState tree (processor, nullptr, "T", std::move (layout));
    auto* quality = dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter ("DSP-Quality"));
    ASSERT_NE (quality, nullptr);
    EXPECT_EQ (quality->choices, (juce::StringArray { "Normal", "High" }));
    EXPECT_EQ (quality->getIndex(), 1);
    EXPECT_EQ (quality->getName (100), "DSP Quality");
}

TEST_F (ProcessorBaseTest, AudioThreadSeesEveryWriteOfMonoInputMode)
{
    processor.guiState.setProperty (GuiStateIDs::monoInputMode, false, nullptr);
    EXPECT_FALSE (processor.isMonoInputMode());
    processor.guiState.removeProperty (GuiStateIDs::monoInputMode, nullptr);
    EXPECT_TRUE (processor.isMonoInputMode()); // absent reads as true
}

// While a processor exists the framework's logger drops the trace lines of
// the processor, its stages and its editor (they reached the player's
// terminal by the thousand), and the program's notices still reach the
// standard error stream.
TEST (ProcessorBaseLog, RegressionTraceLinesAreDroppedAndNoticesReachTheStandardErrorStream)
{
    juce::ScopedJuceInitialiser_GUI init;
    kxtest::CapturedStderr caught;
    {
        TestProcessor processor;
        juce::Logger::writeToLog ("tuner button clicked");
        kx::notice ("The audio device \"dummy\" stopped");
    }

    const auto text = caught.text();
    EXPECT_TRUE (text.contains ("The audio device \"dummy\" stopped\n")) << text;
    EXPECT_FALSE (text.contains ("tuner button clicked")) << text;
    EXPECT_FALSE (text.contains ("kastol processor base")) << text;
}

// What the audio thread sees of state loads, whatever the order in which the
// loading thread begins and ends them between two looks.
TEST (PresetLoadSignal, EveryLoadIsSeenAndNoneIsLost)
{
    struct Case
    {
        const char* name;
        const char* steps; // b: a load begins, e: it ends, t: the audio thread looks
        bool loading, began, ended; // what the last look sees
    };
    const Case cases[] = {
        { "nothing happened", "t", false, false, false },
        { "a whole load between two looks", "bet", false, true, true },
        { "a load under way", "bt", true, true, false },
        { "a load under way, looked at again", "btt", true, false, false },
        { "the end of a load seen before", "btet", false, false, true },
        // The end of one load and the start of the next between two looks:
        // the next is under way, and its start is not lost.
        { "one ends, the next begins", "btebt", true, true, true },
        { "the next goes on after that look", "btebtt", true, false, false },
        { "and ends", "btebtet", false, false, true },
        { "a start raised twice ends once", "bbet", false, true, true },
        { "an end without a start", "et", false, false, true },
    };
    for (const auto& c : cases)
    {
        PresetLoadSignal signal;
        PresetLoadSignal::Seen seen;
        for (const char* s = c.steps; *s != 0; ++s)
        {
            if (*s == 'b')
                signal.begin();
            else if (*s == 'e')
                signal.end();
            else
                seen = signal.take();
        }
        EXPECT_EQ (seen.loading, c.loading) << c.name;
        EXPECT_EQ (seen.began, c.began) << c.name;
        EXPECT_EQ (seen.ended, c.ended) << c.name;
    }
}
