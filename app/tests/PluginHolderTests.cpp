/*
 * Exercises the standalone plugin holder without real audio hardware: a fake device announces a
 * buffer size, the tests call the device callback themselves, and a test processor logs the blocks
 * it receives. Saved settings are put in a property set before the holder is built, because its
 * constructor reads them. Outcomes are then read from the processor's log, the holder's public
 * members or the property set. A change to the holder's shouldMuteInput value reaches the atomic
 * flag muteInput through the message loop, so the order of assigning, pumping messages and running
 * a callback matters.
 */
#include "ShellTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace shelltest;
using juce::KastolStandalonePluginHolder;

namespace
{

class PluginHolderTest : public ::testing::Test
{
protected:
    // The configuration is shared by the whole program and some tests change its bus counts.
    // Resetting it before each test keeps those counts from leaking into the next one.
    void SetUp() override { nextProcessorConfig() = {}; }

    // The processor is created during construction, so nextProcessorConfig() has to be filled in
    // before this call. The settings stay the caller's property: tests read them after the holder
    // is gone, and the holder's destructor writes to them, so they must outlive it.
    std::unique_ptr<KastolStandalonePluginHolder> makeHolder (juce::PropertySet* settings = nullptr,
                                                              const juce::Array<KastolStandalonePluginHolder::PluginInOuts>& channels = {})
    {
        return std::make_unique<KastolStandalonePluginHolder> (settings, false, juce::String(), nullptr, channels, false);
    }

    // Runs one device callback of numSamples through the enforcer; input channel 0
    // carries the sample index / 10000, so each block's first sample tells its offset.
    void runDeviceCallback (KastolStandalonePluginHolder& holder, int numSamples, int numIns = 2, int numOuts = 2)
    {
        // At least one sample is allocated even for an empty block, so the channel pointers refer
        // to real memory. The callback itself is still told the true count of 0.
        juce::AudioBuffer<float> in (numIns, juce::jmax (1, numSamples));
        juce::AudioBuffer<float> out (numOuts, juce::jmax (1, numSamples));
        in.clear();
        out.clear();

        // Counting from 1 makes even the first sample differ from silence. A block that starts at
        // offset 512 begins with 513 / 10000 = 0.0513.
        for (int i = 0; i < numSamples; ++i)
            for (int ch = 0; ch < numIns; ++ch)
                in.setSample (ch, i, (float) (i + 1) / 10000.0f);

        // The call runs on the test's own thread, so the processor's log is complete as soon as it
        // returns.
        holder.maxSizeEnforcer.audioDeviceIOCallbackWithContext (in.getArrayOfReadPointers(), numIns,
                                                                 out.getArrayOfWritePointers(), numOuts,
                                                                 numSamples, {});
    }
};

TEST_F (PluginHolderTest, SplitsDeviceBlocksToTheAnnouncedBufferSize)
{
    struct Case
    {
        const char* name;
        int deviceBlock;
        // The block sizes the processor should receive, in order; an empty list means it is not
        // called at all.
        std::vector<int> expected;
    };

    // The device announces 512 samples, so 1000 must arrive as 512 and then the remaining 488,
    // while 300 passes through whole and is not padded.
    const Case cases[] = {
        { "twice the buffer", 1024, { 512, 512 } },
        { "with a remainder", 1000, { 512, 488 } },
        { "shorter than the buffer", 300, { 300 } },
        { "empty", 0, {} },
    };

    auto holder = makeHolder();
    FakeDevice device (512, 2, 2);
    startOnFakeDevice (*holder, device);
    // Sets the audio side's flag directly, which needs no message loop. With the input muted, the
    // first-sample check below would see zeros instead of offsets.
    holder->muteInput = false;
    auto& processor = testProcessorOf (*holder);
    EXPECT_EQ (processor.preparedBlockSize, 512);

    for (const auto& c : cases)
    {
        // Throws away whatever was logged before, so each case counts its own blocks.
        processor.takeBlocks();
        runDeviceCallback (*holder, c.deviceBlock);
        const auto blocks = processor.takeBlocks();

        // Stops the test on a mismatch, because the loop below indexes the expected list by the
        // number of blocks received.
        ASSERT_EQ (blocks.size(), c.expected.size()) << c.name;

        int offset = 0;
        for (size_t i = 0; i < blocks.size(); ++i)
        {
            EXPECT_EQ (blocks[i].numSamples, c.expected[i]) << c.name << ", block " << i;
            // Each block starts where the previous one ended.
            EXPECT_FLOAT_EQ (blocks[i].firstInputSample, (float) (offset + 1) / 10000.0f) << c.name << ", block " << i;
            offset += blocks[i].numSamples;
        }
    }
}

// A processor handed to the player while the device runs is prepared on the
// message thread; the device callbacks meanwhile return at once with silence
// instead of waiting for the preparation (which would cost the whole audio
// graph its periods for as long as the preparation takes).
TEST_F (PluginHolderTest, DeviceCallbackDoesNotWaitForThePreparation)
{
    auto holder = makeHolder();
    FakeDevice device (256, 2, 2);
    startOnFakeDevice (*holder, device);
    holder->muteInput = false;
    auto& processor = testProcessorOf (*holder);
    // Takes the processor away from the player, so that startPlaying() below has to prepare it
    // again while the fake device counts as running.
    holder->stopPlaying();

    std::atomic<bool> callbackReturned { false };
    bool returnedWhilePreparing = false;
    // A magnitude cannot be negative, so this start value fails the silence check if the callback
    // never writes a result. It is a plain float because it is read only after the join; the flag
    // is atomic because both threads use it at once.
    float outputDuringPreparation = -1.0f;
    std::thread audioThread;
    // The hook runs in the middle of the preparation and holds it up while a second thread plays
    // the device's part. That makes the overlap certain instead of a matter of timing.
    processor.whilePreparing = [&]
    {
        audioThread = std::thread ([&]
        {
            juce::AudioBuffer<float> in (2, 256), out (2, 256);
            for (int ch = 0; ch < 2; ++ch)
            {
                juce::FloatVectorOperations::fill (in.getWritePointer (ch), 0.25f, 256);
                // The outputs start at 0.5, so silence afterwards proves that the callback cleared
                // them.
                juce::FloatVectorOperations::fill (out.getWritePointer (ch), 0.5f, 256);
            }
            holder->maxSizeEnforcer.audioDeviceIOCallbackWithContext (in.getArrayOfReadPointers(), 2,
                                                                      out.getArrayOfWritePointers(), 2, 256, {});
            outputDuringPreparation = out.getMagnitude (0, 256);
            callbackReturned = true;
        });
        // Generous: a callback that waits for this preparation never returns within it.
        for (int waited = 0; waited < 10000 && ! callbackReturned; ++waited)
            juce::Thread::sleep (1);
        // Recorded before the preparation may go on. After the join callbackReturned is true even
        // for a callback that had to wait, so it could no longer tell the two apart.
        returnedWhilePreparing = callbackReturned;
    };

    holder->startPlaying();
    // Joining inside the hook would deadlock if the callback did wait for the preparation. Here
    // the preparation is over, so the thread can finish either way.
    audioThread.join();
    // The hook refers to local variables and starts a thread, so it must not run again in a later
    // preparation.
    processor.whilePreparing = nullptr;

    EXPECT_TRUE (returnedWhilePreparing) << "the device callback waited for the processor's preparation";
    EXPECT_EQ (outputDuringPreparation, 0.0f) << "the outputs carry silence while the processor prepares";
    EXPECT_TRUE (processor.takeBlocks().empty()) << "an unprepared processor received a block";

    runDeviceCallback (*holder, 256);
    EXPECT_EQ (processor.takeBlocks().size(), 1u) << "once prepared, the processor runs";
}

TEST_F (PluginHolderTest, EnforcerWithoutAnnouncedBufferSizeDoesNotLoopForever)
{
    auto holder = makeHolder();
    holder->deviceManager.closeAudioDevice();
    // A device that announces a buffer size of 0. Splitting 256 samples into steps of 0 would
    // never get any further, so the enforcer has to handle this case separately.
    FakeDevice device (0, 2, 2);
    holder->maxSizeEnforcer.audioDeviceAboutToStart (&device);
    ASSERT_EQ (holder->maxSizeEnforcer.getMaximumSize(), 0);

    juce::AudioBuffer<float> in (2, 256), out (2, 256);
    in.clear();
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (out.getWritePointer (ch), 0.5f, 256);

    holder->maxSizeEnforcer.audioDeviceIOCallbackWithContext (in.getArrayOfReadPointers(), 2,
                                                              out.getArrayOfWritePointers(), 2, 256, {});

    EXPECT_TRUE (testProcessorOf (*holder).takeBlocks().empty());
    EXPECT_EQ (out.getMagnitude (0, 256), 0.0f) << "the outputs carry silence";
}

TEST_F (PluginHolderTest, FeedbackProtectionFeedsSilenceUntilSwitchedOff)
{
    auto holder = makeHolder();
    FakeDevice device (256, 2, 2);
    startOnFakeDevice (*holder, device);
    auto& processor = testProcessorOf (*holder);

    ASSERT_TRUE ((bool) holder->shouldMuteInput.getValue()) << "a fresh holder protects against feedback";
    runDeviceCallback (*holder, 256);
    auto blocks = processor.takeBlocks();
    ASSERT_EQ (blocks.size(), 1u);
    EXPECT_EQ (blocks[0].inputMagnitude, 0.0f);
    EXPECT_EQ (blocks[0].numSamples, 256) << "the processor still runs";

    holder->shouldMuteInput = false;
    runDeviceCallback (*holder, 256);
    // The new value has been assigned but its listener has not been told yet, since juce::Value
    // notifies through the message loop. The callback therefore still mutes.
    EXPECT_EQ (processor.takeBlocks()[0].inputMagnitude, 0.0f) << "the change reaches the audio side through valueChanged";

    pumpMessages();
    EXPECT_FALSE (holder->muteInput.load());
    runDeviceCallback (*holder, 256);
    // The input is a rising ramp, so its peak is the last sample: index 255 holds 256 / 10000 =
    // 0.0256.
    EXPECT_FLOAT_EQ (processor.takeBlocks()[0].inputMagnitude, 256.0f / 10000.0f);
}

TEST_F (PluginHolderTest, MutedInputWithMoreChannelsThanTheDeviceStartStaysSilent)
{
    auto holder = makeHolder();
    FakeDevice device (128, 1, 2);
    startOnFakeDevice (*holder, device);

    // One active input at the start, a call that claims two: the enforcer passes on one.
    runDeviceCallback (*holder, 128, 2, 2);
    const auto blocks = testProcessorOf (*holder).takeBlocks();
    ASSERT_EQ (blocks.size(), 1u);
    EXPECT_EQ (blocks[0].inputMagnitude, 0.0f);
}

TEST_F (PluginHolderTest, SavedMuteSwitchOffWinsOverTheInitialOn)
{
    TempProperties temp;
    temp.props->setValue ("shouldMuteInput", false);
    auto holder = makeHolder (temp.props.get());
    pumpMessages();
    EXPECT_FALSE ((bool) holder->shouldMuteInput.getValue());
    EXPECT_FALSE (holder->muteInput.load());
}

// The program's ports are up long before its window: the saved switch reaches
// the device callback right away, not once the message loop first runs (after
// the window is built), so the input plays from the first block.
TEST_F (PluginHolderTest, RegressionSavedMuteSwitchReachesTheDeviceCallbackBeforeTheMessageLoopRuns)
{
    // A fresh holder mutes, so the saved "false" shows that the setting is really read, and the
    // saved "true" shows that the input is not simply left open.
    for (const bool saved : { false, true })
    {
        TempProperties temp;
        temp.props->setValue ("shouldMuteInput", saved);
        auto holder = makeHolder (temp.props.get());
        FakeDevice device (256, 2, 2);
        startOnFakeDevice (*holder, device);

        // Must come before any pumpMessages() call; afterwards the listener could have set the
        // flag and the test would prove nothing.
        EXPECT_EQ (holder->muteInput.load(), saved) << "saved " << saved;
        runDeviceCallback (*holder, 256);
        EXPECT_EQ (testProcessorOf (*holder).takeBlocks()[0].inputMagnitude > 0.0f, ! saved) << "saved " << saved;

        pumpMessages();
        EXPECT_EQ (holder->muteInput.load(), saved) << "saved " << saved << ": the listener agrees";
    }
}

TEST_F (PluginHolderTest, DestructorWritesDeviceStateAndMuteSwitch)
{
    TempProperties temp;
    {
        // The inner scope destroys the holder, and the checks below look at what its destructor
        // left in the properties.
        auto holder = makeHolder (temp.props.get());
        holder->shouldMuteInput = false;
    }
    EXPECT_TRUE (temp.props->containsKey ("audioSetup"));
    ASSERT_TRUE (temp.props->containsKey ("shouldMuteInput"));
    EXPECT_FALSE (temp.props->getBoolValue ("shouldMuteInput", true));
    EXPECT_FALSE (temp.props->containsKey ("filterState")) << "the state is written only on a quit request";
}

TEST_F (PluginHolderTest, FilterStateRoundTripsThroughTheProperties)
{
    TempProperties temp;
    {
        auto holder = makeHolder (temp.props.get());
        testProcessorOf (*holder).gain = 0.25f;
        holder->savePluginState();
    }

    // A separate processor with the same gain supplies the expected bytes, so the stored text is
    // checked against JUCE's own MemoryBlock encoding and not merely against the holder's own
    // reading of it.
    juce::MemoryBlock expected;
    {
        TestProcessor reference ({});
        reference.gain = 0.25f;
        reference.getStateInformation (expected);
    }
    EXPECT_EQ (temp.props->getValue ("filterState"), expected.toBase64Encoding());

    auto holder = makeHolder (temp.props.get());
    // The default gain is 1, so 0.25 can only have come from the stored state, loaded during
    // construction.
    EXPECT_FLOAT_EQ (testProcessorOf (*holder).gain, 0.25f);
}

TEST_F (PluginHolderTest, HostileFilterStateIsIgnored)
{
    juce::MemoryBlock valid;
    {
        TestProcessor reference ({});
        reference.gain = 0.5f;
        reference.getStateInformation (valid);
    }
    // A text that would be accepted as it stands. The cases built from it differ by one small
    // change, so the rejection is due to that change.
    const auto validText = valid.toBase64Encoding();

    struct Case
    {
        const char* name;
        juce::String text;
    };

    // MemoryBlock writes a decimal byte count, a dot, and then characters of six bits each from an
    // alphabet that has no slash. The cap is 64 * 1024 * 1024 = 67108864 bytes, so 67108865 is the
    // first count above it. Huge counts with no payload must be refused before memory is reserved
    // for them.
    const Case cases[] = {
        { "standard base64 without a byte count", "VkMyIQAAAAA=" },
        { "negative byte count", "-5.ABCDEFG" },
        { "count beyond 32 bits", "99999999999." },
        { "count above the 64 MiB cap", "67108865." },
        { "two gigabytes claimed, nothing sent", "2147483647." },
        { "truncated payload", validText.dropLastCharacters (3) },
        { "payload longer than the count", validText + "AAAA" },
        { "character outside the alphabet", validText.substring (0, validText.length() - 1) + "/" },
        { "count with a sign", "+" + validText },
        { "empty block", "0." },
        { "empty text", "" },
        { "dot only", "." },
    };

    for (const auto& c : cases)
    {
        TempProperties temp;
        temp.props->setValue ("filterState", c.text);
        auto holder = makeHolder (temp.props.get());
        auto& processor = testProcessorOf (*holder);
        // The text has to be rejected before the processor sees it: no call at all, and the gain
        // still at its default of 1 instead of the 0.5 held in the valid text.
        EXPECT_EQ (processor.setStateCalls, 0) << c.name;
        EXPECT_FLOAT_EQ (processor.gain, 1.0f) << c.name;
    }
}

TEST_F (PluginHolderTest, RegressionUnparseableAudioSetupOpensTheDefaultDevices)
{
    // None of the 100000 elements is closed. A parser that calls itself for each level could run
    // out of stack here, which would end the whole test program.
    std::string deeplyNested = "<DEVICESETUP>";
    for (int i = 0; i < 100000; ++i)
        deeplyNested += "<a>";

    const struct
    {
        const char* name;
        juce::String text;
    } cases[] = {
        { "processing instruction inside a tag", "<DEVICESETUP deviceType=\"ALSA\" va\x01<?xml version=\"1.0\"?> x=\"1\"/>" },
        { "entity declarations", "<!DOCTYPE D [<!ENTITY a \"aaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]><DEVICESETUP deviceType=\"&b;&b;\"/>" },
        { "deep nesting", juce::String (deeplyNested) },
    };

    for (const auto& c : cases)
    {
        TempProperties temp;
        temp.props->setValue ("audioSetup", c.text);
        // Differs from the default of a fresh holder, so reading it back shows that construction
        // carried on past the bad device setup.
        temp.props->setValue ("shouldMuteInput", false);
        auto holder = makeHolder (temp.props.get());
        EXPECT_FALSE ((bool) holder->shouldMuteInput.getValue()) << c.name << ": the rest of the properties still count";
    }
}

TEST_F (PluginHolderTest, StoredStateDecoderAcceptsExactlyWhatMemoryBlockWrites)
{
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    juce::Random random (42);

    // Three bytes fill four six-bit characters exactly, while one byte needs two characters and
    // two bytes need three, with bits left over. Sizes 1 to 7 meet each of these endings at least
    // twice.
    for (int size : { 1, 2, 3, 4, 5, 6, 7, 100, 4097 })
    {
        juce::MemoryBlock block ((size_t) size);
        for (int i = 0; i < size; ++i)
            static_cast<juce::uint8*> (block.getData())[i] = (juce::uint8) random.nextInt (256);

        juce::MemoryBlock decoded;
        ASSERT_TRUE (KastolStandalonePluginHolder::decodeStoredState (block.toBase64Encoding(), decoded)) << size;
        EXPECT_EQ (decoded, block) << size;
    }
}

TEST_F (PluginHolderTest, FirstStartAsksForTheFirstInputChannelOnly)
{
    auto holder = makeHolder();

    const auto fresh = holder->buildDeviceSetup ({}, nullptr);
    EXPECT_FALSE (fresh.useDefaultInputChannels);
    EXPECT_EQ (fresh.inputChannels.toInteger(), 0b1);
    EXPECT_TRUE (fresh.useDefaultOutputChannels);
    EXPECT_TRUE (fresh.inputDeviceName.isEmpty());

    juce::AudioDeviceManager::AudioDeviceSetup preferred;
    preferred.inputDeviceName = "interface";
    // Sets bits 0 to 2, that is 0b111. Only bit 1 is cleared in the result, 0b101, so a third
    // channel that was asked for survives.
    preferred.inputChannels.setRange (0, 3, true);
    const auto fromPreferred = holder->buildDeviceSetup ({}, &preferred);
    EXPECT_EQ (fromPreferred.inputChannels.toInteger(), 0b101) << "the second channel is dropped";
    EXPECT_EQ (fromPreferred.inputDeviceName, "interface");
}

TEST_F (PluginHolderTest, LastFileFallsBackToTheDocumentsFolder)
{
    TempProperties temp;
    auto holder = makeHolder (temp.props.get());
    const auto documents = KastolStandalonePluginHolder::getDocumentsFolder();

    EXPECT_EQ (holder->getLastFile(), documents);

    temp.props->setValue ("lastStateFile", "relative/path.state");
    EXPECT_EQ (holder->getLastFile(), documents) << "a relative path is not a file of ours";

    // The file is not created here: an absolute path is enough for it to be returned.
    const auto chosen = temp.folder.getFile().getChildFile ("song.state");
    temp.props->setValue ("lastStateFile", chosen.getFullPathName());
    EXPECT_EQ (holder->getLastFile(), chosen);
}

// An empty suffix must give an empty pattern and not "*.", and a suffix that already has its dot
// must not get a second one.
TEST_F (PluginHolderTest, FilePatternsFollowTheSuffix)
{
    EXPECT_EQ (KastolStandalonePluginHolder::getFilePatterns (""), "");
    EXPECT_EQ (KastolStandalonePluginHolder::getFilePatterns ("xml"), "*.xml");
    EXPECT_EQ (KastolStandalonePluginHolder::getFilePatterns (".xml"), "*.xml");
}

TEST_F (PluginHolderTest, FeedbackLoopNeedsInputsAndOutputs)
{
    auto configuration = [] (short ins, short outs)
    {
        juce::Array<KastolStandalonePluginHolder::PluginInOuts> result;
        result.add ({ ins, outs });
        return result;
    };

    struct Case
    {
        const char* name;
        int ins, outs;
        juce::Array<KastolStandalonePluginHolder::PluginInOuts> channels;
        bool feedback;
        // Input and output counts offered by the device selector, in that order.
        std::pair<int, int> selector;
    };

    // A non-empty configuration replaces the bus counts, so { 1, 2 } over stereo buses gives one
    // input. A count of -1 becomes 0 in the selector, and without inputs there is no loop to
    // protect against.
    const Case cases[] = {
        { "stereo buses", 2, 2, {}, true, { 2, 2 } },
        { "no input bus", 0, 2, {}, false, { 0, 2 } },
        { "configuration wins over the buses", 2, 2, configuration (1, 2), true, { 1, 2 } },
        { "negative configured inputs", 2, 2, configuration (-1, 2), false, { 0, 2 } },
    };

    for (const auto& c : cases)
    {
        nextProcessorConfig().numIns = c.ins;
        nextProcessorConfig().numOuts = c.outs;
        auto holder = makeHolder (nullptr, c.channels);
        EXPECT_EQ (holder->processorHasPotentialFeedbackLoop, c.feedback) << c.name;
        EXPECT_EQ (holder->getSelectorChannelCounts(), c.selector) << c.name;
    }
}

TEST_F (PluginHolderTest, ProcessorIsCreatedAsStandalone)
{
    auto holder = makeHolder();
    EXPECT_EQ (holder->processor->wrapperType, juce::AudioProcessor::wrapperType_Standalone);
    // This value belongs to the whole process, unlike the processor's own field above, so both are
    // checked.
    EXPECT_EQ (juce::PluginHostType::getPluginLoadedAs(), juce::AudioProcessor::wrapperType_Standalone);
}

TEST_F (PluginHolderTest, SettingsPanelBindsTheMuteSwitch)
{
    auto holder = makeHolder();
    // The panel works on the holder it is given; declared after it, it is destroyed first.
    juce::KastolStandaloneAudioSettingsComponent panel (*holder);
    auto& muteSwitch = panel.getMuteSwitch();

    EXPECT_TRUE (muteSwitch.isVisible());
    EXPECT_EQ (muteSwitch.getButtonText(), "Mute on");

    bool foundLabel = false;
    for (auto* child : panel.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            foundLabel = foundLabel || label->getText() == "Feedback protection:";
    EXPECT_TRUE (foundLabel);

    // triggerClick() only posts the click. Pumping messages delivers it, and then the value change
    // that sets the audio side's flag.
    muteSwitch.triggerClick();
    pumpMessages();
    EXPECT_FALSE ((bool) holder->shouldMuteInput.getValue());
    EXPECT_FALSE (holder->muteInput.load());
    EXPECT_EQ (muteSwitch.getButtonText(), "Mute off");
}

TEST_F (PluginHolderTest, EmptySettingsActionFallsBackToTheDeviceDialog)
{
    auto holder = makeHolder();
    // Calling an empty std::function would throw, so runSettingsAction() has to notice this and
    // open the dialog instead.
    holder->onSettingsButtonClicked = nullptr;
    const auto windowsBefore = juce::Desktop::getInstance().getNumComponents();

    holder->runSettingsAction();
    pumpMessages();

    juce::DialogWindow* dialog = nullptr;
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        if (auto* d = dynamic_cast<juce::DialogWindow*> (juce::Desktop::getInstance().getComponent (i)))
            dialog = d;

    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Audio Settings");
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), windowsBefore + 1);
    // Nothing closes the dialog in this test, so it is deleted by hand, while the holder still
    // exists and before the next test counts the desktop's windows.
    delete dialog;
}

} // namespace
