// The device selector on a real JACK server: a private "jackd -d dummy" started by
// the test (under a server name of its own, stopped by its process), the JACK
// device type chosen in the selector, its device and ports listed, and the
// processor prepared and run at the server's rate and period.

#include "EditorTestSupport.h"
#include "FakeAudioDevices.h"

#include "tests/support/ScopedEnvironment.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace edtest;

namespace
{
bool waitFor (const std::function<bool()>& condition, int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
    {
        if (condition())
            return true;
        pump (50);
    }
    return condition();
}

juce::String jackTool (const juce::String& name)
{
    for (const auto* folder : { "/usr/bin", "/usr/local/bin" })
        if (const auto file = juce::File (folder).getChildFile (name); file.existsAsFile())
            return file.getFullPathName();
    return {};
}

/** A JACK dummy server of the test's own, stopped by its process id when it goes.
    It runs under "timeout", so that a test that dies mid-way leaves no server behind
    for long; SIGTERM to "timeout" reaches the server too. */
struct DummyJackServer
{
    explicit DummyJackServer (const juce::String& serverName)
    {
        const auto jackd = jackTool ("jackd");
        if (jackd.isEmpty())
            return;
        const std::string name = serverName.toStdString(), program = jackd.toStdString();
        std::vector<std::string> args { "/usr/bin/timeout", "120", program, "--no-realtime", "--name", name, "-d", "dummy",
                                        "-r", "48000", "-p", "256" };
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back (a.data());
        argv.push_back (nullptr);
        started = posix_spawn (&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0;
    }
    ~DummyJackServer()
    {
        if (! started)
            return;
        ::kill (pid, SIGTERM);
        int status = 0;
        waitpid (pid, &status, 0);
    }

    pid_t pid = 0;
    bool started = false;
};
} // namespace

TEST (JackDeviceSelector, ListsTheJackDeviceAndItsPortsAndRunsTheProcessorAtTheServersSettings)
{
    if (jackTool ("jackd").isEmpty())
        GTEST_SKIP() << "jackd is not installed";

    const auto serverName = "kx-selector-" + juce::String (getpid());
    const kxtest::ScopedEnvironment server ("JACK_DEFAULT_SERVER", serverName.toRawUTF8());
    const kxtest::ScopedEnvironment reservation ("JACK_NO_AUDIO_RESERVATION", "1");
    juce::ScopedJuceInitialiser_GUI gui;
    DummyJackServer jack (serverName);
    ASSERT_TRUE (jack.started);

    juce::AudioDeviceManager manager;
    manager.initialise (2, 2, nullptr, false); // as the standalone holder asks: inputs too
    juce::AudioIODeviceType* jackType = nullptr;
    int jackIndex = -1;
    for (int i = 0; i < manager.getAvailableDeviceTypes().size(); ++i)
        if (manager.getAvailableDeviceTypes()[i]->getTypeName() == "JACK")
        {
            jackType = manager.getAvailableDeviceTypes()[i];
            jackIndex = i;
        }
    ASSERT_NE (jackType, nullptr) << "built without JACK";
    ASSERT_TRUE (waitFor ([&] {
        jackType->scanForDevices();
        return ! jackType->getDeviceNames (false).isEmpty();
    }, 10000)) << "the dummy server did not come up";

    fakeaudio::RecordingProcessor processor;
    juce::AudioProcessorPlayer player;
    player.setProcessor (&processor);
    manager.addAudioCallback (&player);

    KXSettingsLookAndFeel lookAndFeel;
    juce::Component host;
    host.setLookAndFeel (&lookAndFeel);
    host.setSize (800, 700);
    const juce::ScopeGuard cleanUp { [&] {
        host.deleteAllChildren();
        manager.removeAudioCallback (&player);
        manager.closeAudioDevice();
        player.setProcessor (nullptr);
        host.setLookAndFeel (nullptr);
    } };
    {
        auto& selector = *new KXAudioDeviceSelectorComponent (manager, 0, 2, 0, 2, false, false, false, false);
        host.addAndMakeVisible (selector);
        selector.setFloatBounds (0.0f, 0.0f, 800.0f, 600.0f);

        // ALSA and JACK: the type row is offered; JACK is chosen there.
        ASSERT_NE (selector.deviceTypeBox, nullptr);
        selector.deviceTypeBox->setSelectedId (jackIndex + 1, juce::sendNotificationSync);
        EXPECT_EQ (manager.getCurrentAudioDeviceType(), "JACK");
        ASSERT_TRUE (waitFor ([&] { return manager.getCurrentAudioDevice() != nullptr; }, 5000));
        auto* device = manager.getCurrentAudioDevice();

        ASSERT_NE (selector.settingsPanel, nullptr);
        auto& panel = *selector.settingsPanel;
        EXPECT_EQ (panel.type.getTypeName(), "JACK");
        ASSERT_NE (panel.outputBox, nullptr);
        EXPECT_EQ (panel.outputBox->getText(), device->getName());
        ASSERT_NE (panel.inputChannelList, nullptr);
        ASSERT_NE (panel.outputChannelList, nullptr);
        EXPECT_EQ (panel.inputChannelList->items, device->getInputChannelNames());
        EXPECT_EQ (panel.outputChannelList->items, device->getOutputChannelNames());
        EXPECT_FALSE (panel.outputChannelList->items.isEmpty());
        EXPECT_EQ (panel.sampleRateBox->getText(), "48000 Hz");
        EXPECT_EQ (panel.bufferSizeBox->getText(), "256 samples (5.3 ms)");

        // The processor runs at the server's rate and period.
        ASSERT_TRUE (waitFor ([&] { return processor.blocks.load() > 10; }, 5000));
        ASSERT_FALSE (processor.prepared.empty());
        EXPECT_EQ (processor.prepared.back(), (std::pair<double, int> { 48000.0, 256 }));

        // Choosing the period in the box keeps it (the server owns it).
        panel.bufferSizeBox->setSelectedId (256, juce::sendNotificationSync);
        EXPECT_EQ (manager.getAudioDeviceSetup().bufferSize, 256);
    }
}
