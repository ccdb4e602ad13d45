#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "app/KastolAudioDeviceWatcher.h"
#include "app/KastolGuardedAudioDevices.h"
#include "modules/KX_core/ids/KXStandaloneShell.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The product's processor factory, defined next to the processor.
juce::AudioProcessor* createPluginFilter();

namespace juce
{

/** Runs the product's processor on the computer's audio and MIDI devices.

    Creates the processor, opens the devices, keeps the processor state and the
    device set-up in the standalone properties file between runs, replaces the
    input with silence while feedback protection is on, and splits every device
    block so that the processor never sees more samples than the device announced.
*/
class KastolStandalonePluginHolder : public AudioIODeviceCallback,
                                     public kx::StandaloneHolderAccess,
                                     private Timer,
                                     private Value::Listener
{
public:
    /** One preferred channel configuration. */
    struct PluginInOuts
    {
        short numIns, numOuts;
    };

    /** Limits every block handed on to the buffer size that the device announced
        when it started. */
    class CallbackMaxSizeEnforcer : public AudioIODeviceCallback
    {
    public:
        explicit CallbackMaxSizeEnforcer (AudioIODeviceCallback& callbackToWrap) : inner (callbackToWrap) {}

        void audioDeviceAboutToStart (AudioIODevice* device) override;
        void audioDeviceIOCallbackWithContext (const float* const* inputChannelData,
                                               int numInputChannels,
                                               float* const* outputChannelData,
                                               int numOutputChannels,
                                               int numSamples,
                                               const AudioIODeviceCallbackContext& context) override;
        void audioDeviceStopped() override;

        int getMaximumSize() const noexcept { return maximumSize; }

    private:
        AudioIODeviceCallback& inner;
        int maximumSize = 0;
        std::vector<const float*> storedInputChannels;
        std::vector<float*> storedOutputChannels;
    };

    KastolStandalonePluginHolder (PropertySet* settingsToUse,
                                  bool takeOwnershipOfSettings,
                                  const String& preferredDefaultDeviceName = {},
                                  const AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions = nullptr,
                                  const Array<PluginInOuts>& channels = {},
                                  bool shouldAutoOpenMidiDevices = false);

    ~KastolStandalonePluginHolder() override;

    virtual void createPlugin();
    virtual void deletePlugin();

    void startPlaying();
    void stopPlaying();

    /** Writes the processor state under "filterState". */
    void savePluginState();
    /** Restores "filterState" when it holds a well-formed block (see decodeStoredState). */
    void reloadPluginState();

    void saveAudioDeviceState();
    void reloadAudioDeviceState (bool enableAudioInput,
                                 const String& preferredDefaultDeviceName,
                                 const AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions);

    void askUserToSaveState (const String& fileSuffix = {});
    void askUserToLoadState (const String& fileSuffix = {});

    File getLastFile() const;
    void setLastFile (const FileChooser& chooser);

    /** Runs onSettingsButtonClicked, or the plain device dialog when it is empty. */
    void runSettingsAction();

    /** The plain audio settings dialog: device selector and feedback-protection switch. */
    void showAudioSettingsDialog();

    /** Channel counts of the first preferred configuration, or of the processor's main buses. */
    int getNumInputChannels() const;
    int getNumOutputChannels() const;

    /** Input and output channel counts for a device selector: the first preferred
        configuration when there is one (negative counts read as 0), else the main buses. */
    std::pair<int, int> getSelectorChannelCounts() const;

    struct PreferredDevice
    {
        String typeName, inputName, outputName;
    };
    PreferredDevice findPreferredDevice (const String& name);

    static String getFilePatterns (const String& fileSuffix);

    /** The device set-up asked for when there is no saved one: the preferred set-up
        (or the preferred device's names) with the first input channel on and the
        second one off. */
    AudioDeviceManager::AudioDeviceSetup buildDeviceSetup (const String& preferredDefaultDeviceName,
                                                           const AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions);

    /** Decodes the memory-block text form of a stored state. Text that is not in
        that form, claims more than maxStoredStateBytes, or whose payload does not
        match its byte count decodes to nothing (false). */
    static bool decodeStoredState (const String& text, MemoryBlock& result);

    static constexpr size_t maxStoredStateBytes = 64u * 1024u * 1024u;

    /** "audioSetup" holds one element per open MIDI input besides its own. */
    static constexpr int maxAudioSetupElements = 1024;

    /** Where state-file dialogs start when none was chosen yet: the XDG documents folder. */
    static File getDocumentsFolder();

    // kx::StandaloneHolderAccess, for the product editor
    AudioDeviceManager& getStandaloneDeviceManager() override { return deviceManager; }
    std::optional<std::pair<int, int>> getFirstChannelConfiguration() const override;
    Value& getShouldMuteInputValue() override { return shouldMuteInput; }
    std::function<void()>& audioSettingsRequest() override { return onSettingsButtonClicked; }

    std::function<void()> onSettingsButtonClicked;
    OptionalScopedPointer<PropertySet> settings;
    std::unique_ptr<AudioProcessor> processor;
    /** Reaches every audio system through a thread of its own (see there): a
        JACK server that does not answer holds no start, and no window. */
    KastolAudioDeviceManager deviceManager;
    AudioProcessorPlayer player;
    Array<PluginInOuts> channelConfiguration;
    bool processorHasPotentialFeedbackLoop = true;
    std::atomic<bool> muteInput { true };
    Value shouldMuteInput;
    AudioBuffer<float> emptyBuffer;
    bool autoOpenMidiDevices;
    std::unique_ptr<AudioDeviceManager::AudioDeviceSetup> options;
    Array<MidiDeviceInfo> lastMidiDevices;
    std::unique_ptr<FileChooser> stateFileChooser;
    CallbackMaxSizeEnforcer maxSizeEnforcer { *this };
    // Held while the player takes a processor (and prepares it, which takes a
    // while): the device callback only tries it and plays silence meanwhile,
    // so a preparation never holds up the audio thread.
    SpinLock processorChangeLock;
    /** Reports a device that closed under the program and reopens it (see there). */
    KastolAudioDeviceWatcher deviceWatcher { deviceManager };

    // Holder side of the device callback; the device reaches it only through maxSizeEnforcer.
    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData,
                                           int numInputChannels,
                                           float* const* outputChannelData,
                                           int numOutputChannels,
                                           int numSamples,
                                           const AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (AudioIODevice* device) override;
    void audioDeviceStopped() override;

private:
    void init (bool enableAudioInput, const String& preferredDefaultDeviceName);
    void setupAudioDevices (bool enableAudioInput,
                            const String& preferredDefaultDeviceName,
                            const AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions);
    void valueChanged (Value& value) override;
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KastolStandalonePluginHolder)
};

/** The plain audio settings panel: the device selector with a "Feedback protection:"
    switch bound to the holder's shouldMuteInput. */
class KastolStandaloneAudioSettingsComponent : public Component
{
public:
    explicit KastolStandaloneAudioSettingsComponent (KastolStandalonePluginHolder& holder);
    ~KastolStandaloneAudioSettingsComponent() override;

    void paint (Graphics& g) override;
    void resized() override;
    void childBoundsChanged (Component* child) override;

    ToggleButton& getMuteSwitch() noexcept { return muteSwitch; }

private:
    void updateSwitchText();
    void setToRecommendedSize();

    KastolStandalonePluginHolder& owner;
    AudioDeviceSelectorComponent deviceSelector;
    Label muteLabel { "muteLabel", "Feedback protection:" };
    ToggleButton muteSwitch;
    bool isResizing = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KastolStandaloneAudioSettingsComponent)
};

} // namespace juce
