#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>
#include <memory>

namespace juce
{

/** A thread of its own for the calls into one audio system that may wait on
    it without limit: JUCE's JACK type opens a client of the server to list its
    ports and to make a device, and a server that was stopped (SIGSTOP) or is
    wedged never answers. The calls run one after the other; whoever asks for
    one waits for it at most a given time. A call that outlives its wait goes
    on in the background, and no new call is started until it has returned.

    The thread is let go with this object: it ends by itself once the calls
    given to it have returned. */
class KastolAudioSystemThread
{
public:
    explicit KastolAudioSystemThread (const String& threadName);
    ~KastolAudioSystemThread();

    enum class Outcome
    {
        done,    ///< returned within the wait
        late,    ///< still running (or waiting behind an earlier call) when the wait ran out
        refused  ///< not made at all: an earlier call is overdue
    };

    /** Runs `call` on the thread and waits for it for at most waitMs. */
    Outcome call (std::function<void()> call, int waitMs);

    /** Runs `call` on the thread after the calls given before it; does not wait. */
    void post (std::function<void()> call);

    /** True from the end of a wait that ran out until that call has returned. */
    bool isHeldUp() const;

private:
    struct Queue;
    std::shared_ptr<Queue> queue;

    JUCE_DECLARE_NON_COPYABLE (KastolAudioSystemThread)
};

/** An audio device type whose calls that may wait on the audio system (the
    scan, making a device, opening and closing it, and deleting it) run on a
    KastolAudioSystemThread of its own, so that the message thread waits on
    them for at most waitMs. A scan that does not return in time leaves the
    device lists as they were; a device that cannot be made or opened in time
    fails like one that cannot be opened, and whatever such a late call still
    makes is closed and deleted on that thread. Everything else (names, rates,
    starting and stopping the callback) is passed on to the wrapped type and
    its devices, which answer those from what they hold. */
class KastolGuardedDeviceType : public AudioIODeviceType
{
public:
    explicit KastolGuardedDeviceType (std::unique_ptr<AudioIODeviceType> typeToGuard, int waitMs = defaultWaitMs);
    ~KastolGuardedDeviceType() override;

    /** How long the message thread waits on one call into the audio system. */
    static constexpr int defaultWaitMs = 1000;

    void scanForDevices() override;
    StringArray getDeviceNames (bool wantInputNames = false) const override;
    int getDefaultDeviceIndex (bool forInput) const override;
    int getIndexOfDevice (AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override;
    AudioIODevice* createDevice (const String& outputDeviceName, const String& inputDeviceName) override;

    /** False while a call into the audio system has outlived its wait: the
        system does not answer. */
    bool answers() const;

    /** What the player reads while the audio system does not answer. */
    String describeNoAnswer() const;

private:
    struct Shared;
    class Device;
    struct ListForwarder;

    std::shared_ptr<Shared> shared;
    const int waitMs;
    StringArray inputNames, outputNames;
    int defaultInput = 0, defaultOutput = 0;
    bool separateInputsAndOutputs;
    bool toldNoAnswer = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (KastolGuardedDeviceType)
    JUCE_DECLARE_NON_COPYABLE (KastolGuardedDeviceType)
};

/** The device manager of the program: every audio system it offers (ALSA,
    JACK) is reached through a KastolGuardedDeviceType, so that no call into
    one holds the message thread for more than a moment. */
class KastolAudioDeviceManager : public AudioDeviceManager
{
public:
    KastolAudioDeviceManager() = default;

    void createAudioDeviceTypes (OwnedArray<AudioIODeviceType>& types) override;
};

} // namespace juce
