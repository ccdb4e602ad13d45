#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_data_structures/juce_data_structures.h>

namespace juce
{

class KastolGuardedDeviceType;

/** Notices an audio device that closed by itself, or that could not be opened
    at all, and opens it once it can.

    When the JACK server goes away, JUCE's JACK device closes itself from the
    server's shutdown notification and tells nobody but the callback (which
    just stops); the device manager keeps the closed device as its current
    one. When no device opens at the start (no JACK server, no sound card),
    the manager simply has none. This watcher looks at the device on the
    message thread a few times a second; a device found closed, or none at all
    although the player chose one (or chose nothing yet), is reported through
    `problem` (the text the player reads; empty while a device runs), and the
    devices are tried again every retryIntervalMs until they open: the set-up
    the lost device had, the player's chosen devices, or, with no choice, the
    default devices of the first kind that has any. While the audio system
    of that device (any, with nothing chosen) does not answer its calls, that
    is what the player reads instead, and the devices are tried again as soon
    as it answers. A device the player opens meanwhile (in the audio
    settings) ends the retries, and so does another choice of devices (or
    none) made there. A choice of no device at all (also where the audio
    system has none) is reported too: nothing plays. */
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

    /** What to open when the player has chosen no devices yet: a set-up
        without device names, whose channels are asked for on the default
        devices of the first kind of device that has any. */
    void setFirstStartSetup (const AudioDeviceManager::AudioDeviceSetup& setup) { firstStartSetup = setup; }

private:
    void timerCallback() override { check(); }
    void report (const String& text);
    /** Reports the text, and logs it when it is not the one reported already. */
    void reportAndNotice (const String& text);
    /** Reports the text (or that the audio system does not answer), and logs it. */
    void tell (const String& text);
    /** Reports what was told, unless the audio system of the lost device does
        not answer; a text that changes is logged. */
    void tellWhileReconnecting();
    /** The audio system of the lost device (any, with nothing chosen) while it
        does not answer its calls; null while it does. */
    const KastolGuardedDeviceType* silentSystem() const;
    /** The devices the player chose last (what the manager saves). */
    String chosenSetupText() const;
    /** No device runs: tells why, and tries again when the player chose one
        (or chose nothing yet). */
    void noteNoDevice();
    AudioIODeviceType* findType (const String& typeName) const;
    void retry();

    AudioDeviceManager& manager;
    const int retryInterval;
    bool reconnecting = false;
    bool wasSilent = false; // the audio system did not answer at the last look
    String lostType, lostName, choiceWhenLost, toldText;
    AudioDeviceManager::AudioDeviceSetup lostSetup, firstStartSetup;
    uint32 nextRetry = 0;

    JUCE_DECLARE_NON_COPYABLE (KastolAudioDeviceWatcher)
};

} // namespace juce
