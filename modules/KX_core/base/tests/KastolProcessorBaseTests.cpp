#include <gtest/gtest.h>

#include "modules/KX_core/base/KastolProcessorBase.h"
#include "modules/KX_core/ids/KXIdentifiers.h"

#include <poll.h>
#include <unistd.h>

#include <string>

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

/** Everything readable from fd until `wanted` shows up, or a generous hang guard passes. */
std::string readUntil (int fd, const std::string& wanted)
{
    std::string text;
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;
    while (text.find (wanted) == std::string::npos && juce::Time::getMillisecondCounter() < deadline)
    {
        pollfd p { fd, POLLIN, 0 };
        if (::poll (&p, 1, 100) > 0)
        {
            char buffer[4096];
            const auto n = ::read (fd, buffer, sizeof (buffer));
            if (n <= 0)
                break;
            text.append (buffer, (size_t) n);
        }
    }
    return text;
}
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

// What the program logs while a processor exists reaches the standard error
// stream (it used to be discarded): the player's reasons for missing sound or
// settings are there to be read.
TEST (ProcessorBaseLog, RegressionLinesLoggedWhileAProcessorExistsReachTheStandardErrorStream)
{
    juce::ScopedJuceInitialiser_GUI init;
    int pipeFds[2];
    ASSERT_EQ (::pipe (pipeFds), 0);
    const int savedStderr = ::dup (STDERR_FILENO);
    ::dup2 (pipeFds[1], STDERR_FILENO);

    std::string text;
    {
        TestProcessor processor;
        juce::Logger::writeToLog ("a line for the player to read");
        text = readUntil (pipeFds[0], "a line for the player to read\n");
    }

    ::dup2 (savedStderr, STDERR_FILENO);
    ::close (savedStderr);
    ::close (pipeFds[0]);
    ::close (pipeFds[1]);
    EXPECT_NE (text.find ("a line for the player to read\n"), std::string::npos) << text;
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
