#pragma once

// The audio device chooser of the "Audio Settings" window: the device-type row
// and, below it, the settings panel of the current type (input and output device,
// active channels, sample rate, buffer size, test tone and input level). It
// behaves like the framework's device selector but lays its rows out from float
// metrics that its owner sets, and is drawn by KXSettingsLookAndFeel.
//
// The selector refreshes on every change message of the device manager and once a
// second (MIDI device changes are not announced). Message thread only.

#include "modules/KX_core/gui/FloatPrecision.h"
#include "modules/KX_core/gui/Theme.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** What a settings panel and its channel lists need to know of the selector. */
struct AudioDeviceSetupDetails
{
    juce::AudioDeviceManager* manager = nullptr;
    int minInputs = 0, maxInputs = 0, minOutputs = 0, maxOutputs = 0;
    bool stereoPairs = false;
};

/** A list box drawn as a dark rounded panel inside its float rectangle. */
class KXListBox : public juce::ListBox, public FloatPrecisionPositioner
{
public:
    KXListBox();

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override {}

    std::shared_ptr<KXColors> colours;
    bool firstPaintDone = false;
};

/** The input level as seven blocks (the look-and-feel's level meter), 20 times a second. */
class SimpleDeviceManagerInputLevelMeter : public FloatPrecisionComponent, private juce::Timer
{
public:
    explicit SimpleDeviceManagerInputLevelMeter (juce::AudioDeviceManager&);

    void paint (juce::Graphics&) override;
    void timerCallback() override;

    juce::AudioDeviceManager& manager;
    juce::AudioDeviceManager::LevelMeter::Ptr inputLevelGetter;
    float level = 0.0f;
};

/** Edits one device type's audio set-up on the manager. */
class AudioDeviceSettingsPanel : public FloatPrecisionComponent, private juce::ChangeListener
{
public:
    AudioDeviceSettingsPanel (juce::AudioIODeviceType& type, const AudioDeviceSetupDetails& setup, bool hideAdvanced);
    ~AudioDeviceSettingsPanel() override;

    void resized() override;
    void updateAllControls();

    /** The active channels of one direction, with a tick per channel (or stereo pair). */
    class ChannelSelectorListBox : public KXListBox, private juce::ListBoxModel
    {
    public:
        enum Kind
        {
            inputChannels = 0,
            outputChannels = 1
        };

        ChannelSelectorListBox (const AudioDeviceSetupDetails& setup, Kind kind, const juce::String& noItemsText);

        void refreshItems();
        /** Switches the channel (or pair) of a row; with severalInputs false an input
            list keeps only one active channel. */
        void toggleChannel (int row, bool severalInputs);
        void paint (juce::Graphics&) override;

        int getNumRows() override { return items.size(); }
        void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
        void listBoxItemClicked (int row, const juce::MouseEvent&) override;
        void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
        void returnKeyPressed (int row) override;

        /** "Input 1" and "Input 2" give "Input 1 + 2". */
        static juce::String pairName (const juce::String& a, const juce::String& b);
        /** Clears a set bit while more than `minimum` are set; sets a clear one, first
            clearing the lowest (below index) or highest set bit when `maximum` are set. */
        static void toggleBit (juce::BigInteger& bits, int index, int minimum, int maximum);

        AudioDeviceSetupDetails setup;
        Kind kind;
        juce::String noItemsText;
        juce::StringArray items;
        std::shared_ptr<KXFonts> fonts;
    };

    juce::AudioIODeviceType& type;
    AudioDeviceSetupDetails setup;

    std::unique_ptr<juce::ComboBox> outputBox, inputBox, sampleRateBox, bufferSizeBox;
    std::unique_ptr<juce::Label> outputLabel, inputLabel, sampleRateLabel, bufferSizeLabel, inputChannelsLabel,
        outputChannelsLabel;
    std::unique_ptr<juce::TextButton> testButton;
    std::unique_ptr<juce::Component> levelMeter;
    std::unique_ptr<juce::TextButton> controlPanelButton, advancedButton, resetButton;
    std::shared_ptr<KXFonts> fonts;
    std::unique_ptr<ChannelSelectorListBox> inputChannelList, outputChannelList;

    void updateOutputsComboBox();
    void updateInputsComboBox();
    void updateControlPanelButton();
    void updateResetButton();
    void updateSampleRateComboBox (juce::AudioIODevice*);
    void updateBufferSizeComboBox (juce::AudioIODevice*);
    void applyDeviceSetup (bool outputChanged, bool inputChanged, bool rateChanged, bool bufferChanged);
    void selectCurrentDevice (juce::ComboBox*, bool isInput);
    void fillDeviceBox (juce::ComboBox&, bool isInput);
    void openControlPanel();
    void restartDevice();

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override { updateAllControls(); }
    std::unique_ptr<juce::Label> makeLabel (const juce::String& text);
};

class KXDeviceSelector : public FloatPrecisionComponent, private juce::ChangeListener, private juce::Timer
{
public:
    KXDeviceSelector (juce::AudioDeviceManager& manager, int minInputChannels, int maxInputChannels,
                      int minOutputChannels, int maxOutputChannels, bool showMidiInputs, bool showMidiOutput,
                      bool stereoPairs, bool hideAdvanced);
    ~KXDeviceSelector() override;

    void resized() override;
    void updateAllControls();

    /** "<< none >>" */
    static juce::String noDeviceText() { return "<< " + juce::String ("none") + " >>"; }

    /** The MIDI inputs with a tick each. */
    class MidiInputSelectorComponentListBox : public juce::ListBox, private juce::ListBoxModel
    {
    public:
        MidiInputSelectorComponentListBox (juce::AudioDeviceManager&, const juce::String& noItemsText);

        void refreshItems();
        void paint (juce::Graphics&) override;
        int getNumRows() override { return items.size(); }
        void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
        void listBoxItemClicked (int row, const juce::MouseEvent&) override;
        void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
        void returnKeyPressed (int row) override;

        juce::AudioDeviceManager& manager;
        juce::String noItemsText;
        juce::Array<juce::MidiDeviceInfo> items;

    private:
        void toggle (int row);
    };

    juce::AudioDeviceManager& manager;
    /** Layout metrics, set by the owner before it gives the selector its bounds. */
    float itemHeight = 1.0f, labelHeight = 1.0f, labelWidth = 1.0f, typeRowGap = 1.0f, controlsX = 1.0f, labelX = 1.0f,
          rowSpacing = 1.0f;
    std::shared_ptr<KXFonts> fonts;

    std::unique_ptr<juce::ComboBox> deviceTypeBox;
    std::unique_ptr<juce::Label> deviceTypeLabel;
    std::unique_ptr<AudioDeviceSettingsPanel> settingsPanel;
    juce::String settingsPanelType;
    const int minInputs, maxInputs, minOutputs, maxOutputs;
    const bool stereoPairs, hideAdvanced;
    juce::Array<juce::MidiDeviceInfo> midiOutputs;
    std::unique_ptr<MidiInputSelectorComponentListBox> midiInputList;
    std::unique_ptr<juce::ComboBox> midiOutputBox;
    std::unique_ptr<juce::Label> midiInputLabel, midiOutputLabel;
    std::unique_ptr<juce::TextButton> bluetoothButton;

    void applyDeviceTypeChoice();
    void applyMidiOutputChoice();
    void openBluetoothPairing();

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override { updateAllControls(); }
    void timerCallback() override { updateAllControls(); }
};

/** The selector that the editor base builds for the audio settings window. */
class KXAudioDeviceSelectorComponent : public KXDeviceSelector
{
public:
    using KXDeviceSelector::KXDeviceSelector;
};
