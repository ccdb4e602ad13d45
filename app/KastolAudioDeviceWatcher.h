#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_data_structures/juce_data_structures.h>

namespace juce
{

/** Notices an audio device that closed by itself and opens it again once it can.

    When the JACK server goes away, JUCE's JACK device closes itself from the
    server's shutdown notification and tells nobody but the callback (which
    just stops); the device manager keeps the closed device as its current
    one. This watcher looks at the device on the message thread a few times a
    second; a device found closed is reported through `problem` (the text the
    player reads; empty while the device runs) and taken down, and the device
    set-up the device had is tried again every retryIntervalMs until it opens.
    A device the player opens meanwhile (in the audio settings) ends the
    retries, and so does another choice of devices (or none) made there. */
class KastolAudioDeviceWatcher : private Timer
{
public:
    explicit KastolAudioDeviceWatcher (AudioDeviceManager& managerToWatch, int retryMs = retryIntervalMs);
    ~KastolAudioDeviceWatcher() override;

    /** What the player should know about the audio device; empty when it runs. */
    Value problem;

    static constexpr int checkIntervalMs = 500;
    static constexpr int retryIntervalMs = 2000;

    /** One look at the device (the timer calls it). */
    void check();

    bool isReconnecting() const noexcept { return reconnecting; }

private:
    void timerCallback() override { check(); }
    void report (const String& text);
    /** The devices the player chose last (what the manager saves). */
    String chosenSetupText() const;

    AudioDeviceManager& manager;
    const int retryInterval;
    bool reconnecting = false;
    String lostType, lostName, choiceWhenLost;
    AudioDeviceManager::AudioDeviceSetup lostSetup;
    uint32 nextRetry = 0;

    JUCE_DECLARE_NON_COPYABLE (KastolAudioDeviceWatcher)
};

} // namespace juce
