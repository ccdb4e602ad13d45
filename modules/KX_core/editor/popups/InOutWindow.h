#pragma once

// The standalone application's "Audio Settings" window: the feedback protection
// switch and the audio device selector. The editor base owns it, creates the
// device selector on the first tick of the editor's timer and ties the switch to
// the plug-in holder's "shouldMuteInput".

#include "modules/KX_core/editor/popups/DeviceSelector.h"
#include "modules/KX_core/editor/popups/SettingsLookAndFeel.h"
#include "modules/KX_core/gui/Popups.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

/** The frame of a settings window: a shadowed dark rounded panel with the close
    button in its top-right corner. The button hides the window, then fires
    onWindowClose. */
class KXSettingsPopupWindow : public KXPopupWindow
{
public:
    KXSettingsPopupWindow();

    void paint (juce::Graphics&) override;
    void layoutComponents() final { layoutContent(); }
    /** Places the window's content; resized calls it. */
    virtual void layoutContent() {}

    std::shared_ptr<KXFonts> fonts;
    std::shared_ptr<KXColors> colours;
};

/** The feedback protection switch: "Mute on" / "Mute off". */
class KXMuteToggleButton : public KXSettingsToggleButtonBase
{
public:
    KXMuteToggleButton();
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    std::shared_ptr<KXFonts> fonts;
    std::shared_ptr<KXColors> colours;
    const juce::String onText { "Mute on" }, offText { "Mute off" };
};

class KXStandaloneInOutSettingsComponent : public FloatPrecisionComponent
{
public:
    KXStandaloneInOutSettingsComponent();
    ~KXStandaloneInOutSettingsComponent() override;

    void resized() override;
    void paint (juce::Graphics&) override;

    /** Replaces the device selector (the old one is deleted) and shows the new one. */
    void setDeviceSelector (std::unique_ptr<KXDeviceSelector> selector);

    KXSettingsLookAndFeel lookAndFeel;
    KXMuteToggleButton muteButton;
    std::unique_ptr<KXDeviceSelector> deviceSelector;
    QuorelLabel label { "Feedback protection:", juce::Justification::centred };
    std::shared_ptr<KXFonts> fonts;
    std::shared_ptr<KXColors> colours;
};

class KXInOutWindow : public KXSettingsPopupWindow
{
public:
    KXInOutWindow();

    void layoutContent() override;

    /** Builds the device selector for the holder's device manager with 0 to
        maxInputs input and 0 to maxOutputs output channels, no MIDI, no stereo
        pairs and no advanced button, and installs it in the content. */
    void createDeviceSelector (juce::AudioDeviceManager& deviceManager, int maxInputs, int maxOutputs);

    /** The feedback protection switch; its toggle state is "shouldMuteInput". */
    juce::Button& getMuteButton() noexcept { return content.muteButton; }

    KXStandaloneInOutSettingsComponent content;
    float titleHeight = 0.0f;
    // Lies behind the content, which covers the whole window: the mute row takes
    // the place where a heading would go.
    QuorelLabel title { "Audio Settings", juce::Justification::centred };
};
