#include "app/KastolAudioDeviceWatcher.h"

#include <gtest/gtest.h>

namespace
{
// A device type whose "server" can go away: its open device then closes by
// itself, as JUCE's JACK device does on the server's shutdown, and no new
// device opens until the server is back.
struct ServerType : juce::AudioIODeviceType
{
    struct Device : juce::AudioIODevice
    {
        explicit Device (ServerType& t) : AudioIODevice ("dummy", "Server"), type (t) { type.live = this; }
        ~Device() override { if (type.live == this) type.live = nullptr; }

        juce::StringArray getOutputChannelNames() override { return { "out 1", "out 2" }; }
        juce::StringArray getInputChannelNames() override { return { "in 1" }; }
        juce::Array<double> getAvailableSampleRates() override { return { 48000.0 }; }
        juce::Array<int> getAvailableBufferSizes() override { return { 256 }; }
        int getDefaultBufferSize() override { return 256; }
        juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override
        {
            opened = type.serverUp;
            return opened ? juce::String() : juce::String ("no server");
        }
        void close() override { opened = false; }
        bool isOpen() override { return opened; }
        void start (juce::AudioIODeviceCallback*) override {}
        void stop() override {}
        bool isPlaying() override { return opened; }
        juce::String getLastError() override { return type.serverUp ? juce::String() : juce::String ("no server"); }
        int getCurrentBufferSizeSamples() override { return 256; }
        double getCurrentSampleRate() override { return 48000.0; }
        int getCurrentBitDepth() override { return 32; }
        juce::BigInteger getActiveOutputChannels() const override { return 3; }
        juce::BigInteger getActiveInputChannels() const override { return 1; }
        int getOutputLatencyInSamples() override { return 0; }
        int getInputLatencyInSamples() override { return 0; }

        ServerType& type;
        bool opened = false;
    };

    ServerType() : AudioIODeviceType ("Server") {}
    void scanForDevices() override { listed = serverUp || ! listsOnlyWhileUp; }
    juce::StringArray getDeviceNames (bool) const override
    {
        return listed || ! listsOnlyWhileUp ? juce::StringArray ({ "dummy" }) : juce::StringArray();
    }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* d, bool) const override { return d != nullptr ? 0 : -1; }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String&, const juce::String&) override
    {
        ++devicesMade;
        return new Device (*this);
    }

    bool serverUp = true;
    /** Like JUCE's JACK type: the devices are those of the last scan, and a
        scan lists none while the server is away. */
    bool listsOnlyWhileUp = false;
    bool listed = true;
    int devicesMade = 0;
    Device* live = nullptr;
};

// The server under the running program goes away and comes back: the player is
// told, the device is tried again while the server is away, and runs again
// once it is back.
TEST (DeviceWatcher, RegressionADeviceThatStopsUnderTheProgramIsReportedAndReopened)
{
    juce::ScopedJuceInitialiser_GUI init;
    juce::AudioDeviceManager manager;
    auto owned = std::make_unique<ServerType>();
    auto& type = *owned;
    manager.addAudioDeviceType (std::move (owned));
    manager.setCurrentAudioDeviceType ("Server", true);
    juce::AudioDeviceManager::AudioDeviceSetup setup;
    setup.inputDeviceName = setup.outputDeviceName = "dummy";
    ASSERT_TRUE (manager.setAudioDeviceSetup (setup, true).isEmpty());
    ASSERT_NE (type.live, nullptr);

    juce::KastolAudioDeviceWatcher watcher (manager, 0);
    watcher.check();
    EXPECT_TRUE (watcher.problem.toString().isEmpty()) << "a running device is left alone";

    // The server goes away: its device closes by itself.
    type.serverUp = false;
    type.live->close();
    watcher.check();
    EXPECT_TRUE (watcher.problem.toString().contains ("dummy")) << watcher.problem.toString();
    EXPECT_TRUE (watcher.isReconnecting());

    const auto madeBefore = type.devicesMade;
    watcher.check();
    watcher.check();
    EXPECT_EQ (type.devicesMade, madeBefore + 2) << "tried again while the server is away";
    EXPECT_EQ (manager.getCurrentAudioDevice(), nullptr);
    EXPECT_FALSE (watcher.problem.toString().isEmpty());

    // Back: the next try opens the device with the set-up it had.
    type.serverUp = true;
    watcher.check();
    ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
    EXPECT_TRUE (manager.getCurrentAudioDevice()->isOpen());
    EXPECT_EQ (manager.getAudioDeviceSetup().outputDeviceName, "dummy");
    EXPECT_TRUE (watcher.problem.toString().isEmpty());
    EXPECT_FALSE (watcher.isReconnecting());

    // Gone again, and the player chooses no device: the retries end, and the
    // bar says that nothing plays (it used to give way to the muting notice).
    type.serverUp = false;
    type.live->close();
    watcher.check();
    ASSERT_TRUE (watcher.isReconnecting());
    setup.inputDeviceName = setup.outputDeviceName = {};
    manager.setAudioDeviceSetup (setup, true);
    watcher.check();
    EXPECT_FALSE (watcher.isReconnecting());
    EXPECT_TRUE (watcher.problem.toString().startsWith ("No audio device is chosen: nothing plays")) << watcher.problem.toString();

    // A device chosen again runs, and the bar goes.
    type.serverUp = true;
    setup.inputDeviceName = setup.outputDeviceName = "dummy";
    ASSERT_TRUE (manager.setAudioDeviceSetup (setup, true).isEmpty());
    watcher.check();
    EXPECT_TRUE (watcher.problem.toString().isEmpty()) << watcher.problem.toString();
}
// No device opens at the start (no server, nothing else): the player is told
// why there is no sound, and the devices open once the server appears; with
// the player's choice when there is one, else the first start's set-up on the
// default devices. A player who chose no device (in an audio system that has
// none, as ALSA on a machine without a sound card) is told that nothing plays,
// and no device is opened for him.
TEST (DeviceWatcher, RegressionNoDeviceAtTheStartIsReportedAndOpenedWhenItAppears)
{
    juce::ScopedJuceInitialiser_GUI init;

    const struct
    {
        const char* name;
        const char* savedChoice; // empty: none yet
        const char* told;        // empty: nothing to tell
        int inputChannels;       // opened once the server is up
    } cases[] = {
        { "the server chosen", R"(<DEVICESETUP deviceType="Server" audioOutputDeviceName="dummy" audioInputDeviceName="dummy" audioDeviceInChans="1"/>)",
          "\"dummy\" cannot be opened", 1 },
        { "nothing chosen yet", "", "No audio device was found", 1 },
        { "no device chosen", R"(<DEVICESETUP deviceType="Server" audioOutputDeviceName="" audioInputDeviceName=""/>)",
          "The audio system \"Server\" has no device: nothing plays", 0 },
    };

    for (const auto& c : cases)
    {
        juce::AudioDeviceManager manager;
        auto owned = std::make_unique<ServerType>();
        auto& type = *owned;
        type.serverUp = false;
        type.listsOnlyWhileUp = true;
        type.scanForDevices();
        manager.addAudioDeviceType (std::move (owned));

        // As the holder starts: the saved choice, else only the first input on the default devices.
        juce::AudioDeviceManager::AudioDeviceSetup firstStart;
        firstStart.useDefaultInputChannels = false;
        firstStart.inputChannels.setBit (0);
        const auto saved = juce::parseXML (c.savedChoice);
        manager.initialise (2, 2, saved.get(), true, {}, &firstStart);
        ASSERT_EQ (manager.getCurrentAudioDevice(), nullptr) << c.name;

        juce::KastolAudioDeviceWatcher watcher (manager, 0);
        watcher.setFirstStartSetup (firstStart);
        watcher.check();
        const auto told = watcher.problem.toString();
        EXPECT_EQ (told.isNotEmpty(), juce::String (c.told).isNotEmpty()) << c.name << ": " << told;
        EXPECT_TRUE (told.contains (c.told)) << c.name << ": " << told;

        watcher.check();
        EXPECT_EQ (manager.getCurrentAudioDevice(), nullptr) << c.name << ": still no server";

        type.serverUp = true;
        watcher.check();
        watcher.check();

        if (c.inputChannels == 0)
        {
            EXPECT_EQ (manager.getCurrentAudioDevice(), nullptr) << c.name << ": the choice stands";
            EXPECT_TRUE (watcher.problem.toString().contains ("nothing plays")) << c.name << ": " << watcher.problem.toString();
            continue;
        }

        ASSERT_NE (manager.getCurrentAudioDevice(), nullptr) << c.name;
        EXPECT_TRUE (manager.getCurrentAudioDevice()->isOpen()) << c.name;
        EXPECT_EQ (manager.getAudioDeviceSetup().inputChannels.countNumberOfSetBits(), c.inputChannels) << c.name;
        EXPECT_TRUE (watcher.problem.toString().isEmpty()) << c.name;
        EXPECT_FALSE (watcher.isReconnecting()) << c.name;
        const auto choice = manager.createStateXml();
        EXPECT_EQ (choice != nullptr ? choice->toString() : juce::String(),
                   saved != nullptr ? saved->toString() : juce::String()) << c.name << ": the player's choice is kept as it was";
    }
}
} // namespace
