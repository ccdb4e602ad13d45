/*
 * Drives the standalone shell in tests without sound hardware. createPluginFilter() builds a
 * processor from the shared config, so a test edits that config before it creates a holder. Blocks
 * then pass through processBlock(), which notes its input until takeBlocks() collects the notes. A
 * test either calls the audio callbacks itself after startOnFakeDevice(), or lets the holder's
 * device manager open a silent fake device with runOnFakeAudioDevice(). A global test environment
 * keeps JUCE and the X connection alive around all tests.
 */
#include "ShellTestSupport.h"

#include <memory>

#include <gtest/gtest.h>

#include <X11/Xlib.h>

juce::AudioProcessor* createPluginFilter()
{
    return new shelltest::TestProcessor (shelltest::nextProcessorConfig());
}

namespace shelltest
{

namespace
{
    // A bare X server (no window manager) lacks the EWMH atoms that JUCE's native
    // title bars write, so those writes fail. A desktop always has them: create
    // them here, on a connection held open for the whole run.
    const char* const windowManagerAtoms[] = {
        "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO",
        "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_FULLSCREEN", "_NET_WM_PING",
        "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_FULLSCREEN",
        "_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_CLOSE", "_NET_FRAME_EXTENTS", "_NET_WORKAREA",
        "_MOTIF_WM_HINTS", "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE",
    };

    struct JuceGuiEnvironment : public ::testing::Environment
    {
        void SetUp() override
        {
            // Null when no X server can be reached; the atoms are then skipped and JUCE starts all
            // the same.
            display = XOpenDisplay (nullptr);

            if (display != nullptr)
                for (auto* name : windowManagerAtoms)
                    XInternAtom (display, name, False);

            // Started after the atoms exist, so that JUCE finds them when it looks them up.
            gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        }

        void TearDown() override
        {
            // JUCE goes first: a server may reset and forget its atoms once its last connection
            // closes.
            gui.reset();

            if (display != nullptr)
                XCloseDisplay (display);
        }

        ::Display* display = nullptr;
        std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    };

    // Registered during static initialisation, before the tests run. GoogleTest owns the
    // environment and deletes it.
    [[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment (new JuceGuiEnvironment);

    class TestEditor : public juce::AudioProcessorEditor
    {
    public:
        TestEditor (TestProcessor& p, const ProcessorConfig& config)
            : juce::AudioProcessorEditor (p), heightPerWidth (config.editorHeightPerWidth)
        {
            if (config.editorResizable)
            {
                setResizable (true, true);
                setResizeLimits (config.editorWidth / 2, config.editorHeight / 2, config.editorWidth * 2, config.editorHeight * 2);
            // A fixed ratio replaces the limits above: at 0.5 the largest size is 5000 x 2500.
            if (config.editorResizable && config.editorHeightPerWidth > 0.0f)
                setResizeLimits (config.editorWidth / 2, config.editorHeight / 2, 5000, (int) (5000 * config.editorHeightPerWidth));
            }
            // Calls resized() at once if the size changes, so heightPerWidth has to be set by
            // then; the initialiser list sees to that.
            setSize (config.editorWidth, config.editorHeight);
        }

        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkgrey); }

        void resized() override
        {
            // setSize() calls resized() again, but the width stays, so the second pass computes
            // the same height and nothing changes. With a ratio of 0.5, 600 x 400 becomes 600 x
            // 300 and stays there.
            if (heightPerWidth > 0.0f)
                setSize (getWidth(), (int) ((float) getWidth() * heightPerWidth));
        }

        const float heightPerWidth;
    };
} // namespace

ProcessorConfig& nextProcessorConfig()
{
    // One object for the whole run: a change made by one test stays in force for later ones until
    // it is set back.
    static ProcessorConfig config;
    return config;
}

std::atomic<int> TestProcessor::liveInstances { 0 };

juce::AudioProcessor::BusesProperties TestProcessor::makeBuses (const ProcessorConfig& config)
{
    juce::AudioProcessor::BusesProperties buses;

    // Zero channels means no bus at all, rather than an empty one.
    if (config.numIns > 0)
        buses = buses.withInput ("Input", juce::AudioChannelSet::canonicalChannelSet (config.numIns), true);
    if (config.numOuts > 0)
        buses = buses.withOutput ("Output", juce::AudioChannelSet::canonicalChannelSet (config.numOuts), true);

    return buses;
}

// The base class is built before the config member, so the buses are made from the argument. The
// member is a copy, which later edits of the shared config don't reach.
TestProcessor::TestProcessor (const ProcessorConfig& c) : juce::AudioProcessor (makeBuses (c)), config (c)
{
    ++liveInstances;
}

TestProcessor::~TestProcessor()
{
    --liveInstances;
}

void TestProcessor::prepareToPlay (double, int maximumBlockSize)
{
    // Stored before the hook runs, so the hook already sees the new block size.
    preparedBlockSize = maximumBlockSize;
    if (whilePreparing)
        whilePreparing();
}

void TestProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const auto n = buffer.getNumSamples();
    BlockRecord record;
    record.numSamples = n;

    const auto numIns = getTotalNumInputChannels();

    // Without input channels or samples there is nothing to read at (0, 0), and the record keeps
    // its zeros.
    if (numIns > 0 && n > 0)
    {
        record.firstInputSample = buffer.getSample (0, 0);

        // Input channels only: with one input and two outputs the buffer's second channel holds no
        // input.
        for (int ch = 0; ch < numIns; ++ch)
            record.inputMagnitude = juce::jmax (record.inputMagnitude, buffer.getMagnitude (ch, 0, n));
    }

    const auto index = numBlocks.load();

    // Once 64 blocks are recorded, further ones still get the gain but leave no record until
    // takeBlocks() resets the count.
    if (index < maxRecordedBlocks)
    {
        // The record is written before the count goes up, so a thread that sees the new count also
        // sees the record.
        blocks[(size_t) index] = record;
        numBlocks = index + 1;
    }

    // Applied last, so that the record describes the input and not the output.
    buffer.applyGain (gain);
}

juce::AudioProcessorEditor* TestProcessor::createEditor()
{
    return new TestEditor (*this, config);
}

void TestProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::XmlElement xml ("TESTSTATE");
    xml.setAttribute ("gain", (double) gain);
    copyXmlToBinary (xml, destData);
}

void TestProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Counts every call, even one whose data can't be read.
    ++setStateCalls;

    // Unreadable data gives a null pointer and leaves the gain alone; a missing attribute falls
    // back to the current gain too.
    if (auto xml = getXmlFromBinary (data, sizeInBytes))
        gain = (float) xml->getDoubleAttribute ("gain", gain);
}

std::vector<TestProcessor::BlockRecord> TestProcessor::takeBlocks()
{
    // Reading and resetting in one step means the next call returns only blocks recorded after
    // this one.
    const auto count = numBlocks.exchange (0);
    return { blocks.begin(), blocks.begin() + juce::jmin (count, maxRecordedBlocks) };
}

//==============================================================================
FakeDevice::FakeDevice (int size, int numIns, int numOuts, const juce::String& name, const juce::String& typeName)
    : juce::AudioIODevice (name, typeName), bufferSize (size)
{
    // One bit per active channel: two inputs set bits 0 and 1. The channel names are counted from
    // these bits.
    ins.setRange (0, numIns, true);
    outs.setRange (0, numOuts, true);
}

juce::StringArray FakeDevice::getOutputChannelNames()
{
    juce::StringArray names;
    for (int i = 0; i < outs.countNumberOfSetBits(); ++i)
        names.add ("out " + juce::String (i + 1));
    return names;
}

juce::StringArray FakeDevice::getInputChannelNames()
{
    juce::StringArray names;
    for (int i = 0; i < ins.countNumberOfSetBits(); ++i)
        names.add ("in " + juce::String (i + 1));
    return names;
}

//==============================================================================
TempProperties::TempProperties()
{
    // TemporaryFile only picks an unused name; the folder has to be made here.
    folder.getFile().createDirectory();
    juce::PropertiesFile::Options options;
    options.applicationName = "ShellTest";
    options.filenameSuffix = ".settings";
    // An absolute path, so the settings land in the temporary folder instead of the user's own.
    options.folderName = folder.getFile().getFullPathName();
    props = std::make_unique<juce::PropertiesFile> (options);
}

TempProperties::~TempProperties()
{
    // The properties file saves pending changes when destroyed, so it has to go before its folder
    // is deleted.
    props = nullptr;
    folder.getFile().deleteRecursively();
}

void pumpMessages (int milliseconds)
{
    // At least the given time, and in any case until everything posted before
    // this call has been delivered (a busy machine may not even start the loop
    // within the time).
    auto delivered = std::make_shared<bool> (false);
    // The callback shares ownership of the flag, because it may still run after this function has
    // given up and returned.
    juce::MessageManager::callAsync ([delivered] { *delivered = true; });

    auto* messages = juce::MessageManager::getInstance();
    messages->runDispatchLoopUntil (milliseconds);

    // Ten more seconds at most, so that a stuck message loop can't hang the test run.
    const auto giveUp = juce::Time::getMillisecondCounter() + 10000;
    while (! *delivered && juce::Time::getMillisecondCounter() < giveUp)
        messages->runDispatchLoopUntil (10);
}

void startOnFakeDevice (juce::KastolStandalonePluginHolder& holder, FakeDevice& device)
{
    // Closed first, so that no real device calls back while the test plays the device's part.
    holder.deviceManager.closeAudioDevice();
    holder.maxSizeEnforcer.audioDeviceAboutToStart (&device);
}

namespace
{
/** One device, always open, that never calls back. */
struct FakeDeviceType : juce::AudioIODeviceType
{
    FakeDeviceType() : AudioIODeviceType ("Fake") {}
    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool) const override { return { "Fake" }; }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool) const override { return device != nullptr ? 0 : -1; }
    bool hasSeparateInputsAndOutputs() const override { return false; }
    juce::AudioIODevice* createDevice (const juce::String&, const juce::String&) override { return new FakeDevice (256, 2, 2); }
};
} // namespace

void runOnFakeAudioDevice (juce::KastolStandalonePluginHolder& holder)
{
    auto& manager = holder.deviceManager;
    manager.addAudioDeviceType (std::make_unique<FakeDeviceType>());
    // Finds the type by the name given to its constructor, so it must be added before this call.
    manager.setCurrentAudioDeviceType ("Fake", true);
    juce::AudioDeviceManager::AudioDeviceSetup setup;
    setup.inputDeviceName = setup.outputDeviceName = "Fake";
    manager.setAudioDeviceSetup (setup, true);
}

TestProcessor& testProcessorOf (juce::KastolStandalonePluginHolder& holder)
{
    // The holder must hold a processor made by createPluginFilter() above.
    auto* p = dynamic_cast<TestProcessor*> (holder.processor.get());
    jassert (p != nullptr);
    return *p;
}

} // namespace shelltest
