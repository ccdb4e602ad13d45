// Calls into an audio system that does not answer (a stopped or wedged JACK
// server) hold the caller only for a moment: they go on in the background,
// the device fails like one that cannot be opened, the player is told, and the
// device opens once the system answers again.

#include "ShellTestSupport.h"

#include "app/KastolAudioDeviceWatcher.h"
#include "app/KastolGuardedAudioDevices.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace
{
/** Where the fake audio system's calls wait while it does not answer. A gate
    left shut opens by itself after a while, so that a caller that waits for a
    call instead of for a moment ends up failing the test rather than hanging. */
struct Gate
{
    static constexpr int opensByItselfAfterMs = 20000;

    void pass()
    {
        std::unique_lock<std::mutex> held (lock);
        opened.wait_for (held, std::chrono::milliseconds (opensByItselfAfterMs), [this] { return isOpen; });
        isOpen = true;
    }

    void set (bool open)
    {
        const std::lock_guard<std::mutex> held (lock);
        isOpen = open;
        opened.notify_all();
    }

    bool shut()
    {
        const std::lock_guard<std::mutex> held (lock);
        return ! isOpen;
    }

    std::mutex lock;
    std::condition_variable opened;
    bool isOpen = true;
};

/** The counts a test reads while the fake's calls run on the guard's thread. */
struct Calls
{
    std::atomic<int> scans { 0 }, devicesMade { 0 }, devicesLive { 0 }, opens { 0 };
};

/** An audio system whose scan, device making, opening and closing wait at its
    gate. Gate and counts are shared with the test: the guard's thread may still
    run a call of the fake when a test ends. */
struct HeldType : juce::AudioIODeviceType
{
    struct Device : shelltest::FakeDevice
    {
        Device (std::shared_ptr<Gate> g, std::shared_ptr<Calls> c)
            : FakeDevice (256, 1, 2, "dummy", "Held"), gate (std::move (g)), calls (std::move (c))
        {
            ++calls->devicesLive;
        }
        ~Device() override { --calls->devicesLive; }

        juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override
        {
            ++calls->opens;
            gate->pass();
            opened = true;
            return {};
        }
        void close() override
        {
            if (opened)
                gate->pass();
            opened = false;
        }
        bool isOpen() override { return opened; }
        void start (juce::AudioIODeviceCallback* callback) override
        {
            if (callback != nullptr)
                callback->audioDeviceAboutToStart (this);
        }
        bool isPlaying() override { return opened; }

        std::shared_ptr<Gate> gate;
        std::shared_ptr<Calls> calls;
        bool opened = false;
    };

    HeldType (std::shared_ptr<Gate> g, std::shared_ptr<Calls> c) : AudioIODeviceType ("Held"), gate (std::move (g)), calls (std::move (c)) {}

    void scanForDevices() override
    {
        ++calls->scans;
        gate->pass();
        names = { "dummy" };
    }
    juce::StringArray getDeviceNames (bool) const override { return names; }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice*, bool) const override { return -1; }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String&, const juce::String&) override
    {
        gate->pass();
        ++calls->devicesMade;
        return new Device (gate, calls);
    }

    std::shared_ptr<Gate> gate;
    std::shared_ptr<Calls> calls;
    juce::StringArray names;
};

/** Waits (a hang guard, not a clock) until the condition holds. */
template <typename Condition>
bool eventually (Condition condition)
{
    const auto giveUp = juce::Time::getMillisecondCounter() + 20000;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > giveUp)
            return false;
        juce::Thread::sleep (5);
    }
    return true;
}

/** The fake behind the guard, with the program's own wait. */
struct Fixture : ::testing::Test
{
    ~Fixture() override { gate->set (true); }

    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    std::shared_ptr<Calls> calls = std::make_shared<Calls>();
    std::unique_ptr<juce::KastolGuardedDeviceType> type =
        std::make_unique<juce::KastolGuardedDeviceType> (std::make_unique<HeldType> (gate, calls));
};

using GuardedDeviceType = Fixture;

// A scan that does not return leaves the caller after its wait: the system is
// reported as not answering, further calls are not even made (they would only
// queue behind the first), and once the system answers the next scan and the
// device it lists work as ever.
TEST_F (GuardedDeviceType, RegressionAScanThatDoesNotReturnHoldsTheCallerOnlyForItsWait)
{
    gate->set (false);
    type->scanForDevices();
    EXPECT_TRUE (gate->shut()) << "the scan returned while the audio system still held its call";
    EXPECT_FALSE (type->answers());
    EXPECT_TRUE (type->getDeviceNames (false).isEmpty());
    EXPECT_TRUE (type->describeNoAnswer().contains ("does not answer")) << type->describeNoAnswer();

    type->scanForDevices();
    EXPECT_EQ (type->createDevice ("dummy", "dummy"), nullptr);
    EXPECT_TRUE (gate->shut());
    EXPECT_EQ (calls->scans.load(), 1) << "nothing more is asked while the first call is out";
    EXPECT_EQ (calls->devicesMade.load(), 0);

    gate->set (true);
    ASSERT_TRUE (eventually ([this] { return type->answers(); }));
    type->scanForDevices();
    EXPECT_EQ (type->getDeviceNames (false), juce::StringArray ({ "dummy" }));

    std::unique_ptr<juce::AudioIODevice> device (type->createDevice ("dummy", "dummy"));
    ASSERT_NE (device, nullptr);
    EXPECT_TRUE (device->open (1, 3, 48000.0, 256).isEmpty());
    EXPECT_TRUE (device->isOpen());
    EXPECT_EQ (type->getIndexOfDevice (device.get(), false), 0);
    device = nullptr;
    EXPECT_TRUE (eventually ([this] { return calls->devicesLive == 0; }));
}

// A device whose making or opening does not return fails like a device that
// cannot be opened; what the late calls still make is closed and deleted on
// the guard's thread once the system answers.
TEST_F (GuardedDeviceType, RegressionADeviceThatDoesNotOpenInTimeFailsAndGoesLater)
{
    type->scanForDevices();

    gate->set (false);
    EXPECT_EQ (type->createDevice ("dummy", "dummy"), nullptr);
    EXPECT_TRUE (gate->shut());
    gate->set (true);
    ASSERT_TRUE (eventually ([this] { return calls->devicesMade == 1 && calls->devicesLive == 0; }))
        << "the device made late is deleted";

    std::unique_ptr<juce::AudioIODevice> device (type->createDevice ("dummy", "dummy"));
    ASSERT_NE (device, nullptr);
    gate->set (false);
    const auto error = device->open (1, 3, 48000.0, 256);
    EXPECT_TRUE (gate->shut());
    EXPECT_TRUE (error.contains ("did not answer")) << error;
    EXPECT_FALSE (device->isOpen());
    EXPECT_FALSE (type->answers());

    device = nullptr;
    EXPECT_EQ (calls->devicesLive.load(), 1) << "still opening";
    gate->set (true);
    EXPECT_TRUE (eventually ([this] { return calls->devicesLive == 0; })) << "closed and deleted once it answers";
    EXPECT_TRUE (eventually ([this] { return type->answers(); }));
}

// The start of the program, as the holder makes it, while the audio system of
// the saved choice does not answer: the device manager comes back at once with
// no device, the watcher says that the system does not answer, and the device
// opens as soon as it answers, not at the next retry (meanwhile the bar said
// that the server was not running, for a second or more, although it had just
// answered).
TEST_F (GuardedDeviceType, RegressionAStartWhileTheSystemDoesNotAnswerIsToldAndJoinedAsSoonAsItAnswers)
{
    juce::ScopedJuceInitialiser_GUI init;
    juce::AudioDeviceManager manager;
    auto& guarded = *type;
    manager.addAudioDeviceType (std::move (type));

    gate->set (false);
    const auto saved = juce::parseXML (R"(<DEVICESETUP deviceType="Held" audioOutputDeviceName="dummy" audioInputDeviceName="dummy"/>)");
    manager.initialise (1, 2, saved.get(), true);
    EXPECT_TRUE (gate->shut()) << "the start went on while the audio system held its call";
    EXPECT_EQ (manager.getCurrentAudioDevice(), nullptr);

    constexpr int neverWithinTheTestMs = 600000;
    juce::KastolAudioDeviceWatcher watcher (manager, neverWithinTheTestMs);
    juce::StringArray told;
    const auto look = [&]
    {
        watcher.check();
        told.addIfNotAlreadyThere (watcher.problem.toString());
    };
    look();
    EXPECT_EQ (watcher.problem.toString(), guarded.describeNoAnswer());

    gate->set (true);
    ASSERT_TRUE (eventually ([&guarded] { return guarded.answers(); }));
    look();
    ASSERT_NE (manager.getCurrentAudioDevice(), nullptr) << "not joined at the first look after it answered";
    EXPECT_TRUE (manager.getCurrentAudioDevice()->isOpen());
    EXPECT_EQ (manager.getAudioDeviceSetup().outputDeviceName, "dummy");
    EXPECT_EQ (told, juce::StringArray (guarded.describeNoAnswer(), juce::String())) << told.joinIntoString (" | ");

    manager.closeAudioDevice();
    EXPECT_TRUE (eventually ([this] { return calls->devicesLive == 0; }));
}
} // namespace
