#pragma once

// The standalone application's "Audio Settings" window: the feedback protection
// switch and the audio device selector. The editor base owns it, creates the
// device selector on the first tick of the editor's timer and ties the switch to
// the plug-in holder's "shouldMuteInput".

#include "modules/KX_core/gui/Popups.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <memory>

class KXStandaloneInOutSettingsComponent : public FloatPrecisionComponent
{
public:
    KXStandaloneInOutSettingsComponent();

    void resized() override;
    void paint (juce::Graphics&) override;

    /** Replaces the device selector (the old one is deleted) and shows the new one. */
    void setDeviceSelector (std::unique_ptr<juce::Component> selector);

    juce::ToggleButton muteButton { "Feedback protection" };
    std::unique_ptr<juce::Component> deviceSelector;
    QuorelLabel label { "Feedback protection:", juce::Justification::centredRight };
    std::shared_ptr<KXFonts> fonts;
    std::shared_ptr<KXColors> colours;
};

class KXInOutWindow : public KXPopupWindow
{
public:
    KXInOutWindow();

    void initialiseComponents() override;
    void layoutComponents() override;

    /** Builds the device selector for the holder's device manager with 0 to
        maxInputs input and 0 to maxOutputs output channels, no MIDI and no stereo
        pairs, and installs it in the content. */
    virtual void createDeviceSelector (juce::AudioDeviceManager& deviceManager, int maxInputs, int maxOutputs);

    /** The feedback protection switch; its toggle state is "shouldMuteInput". */
    juce::Button& getMuteButton() noexcept { return content.muteButton; }

    KXStandaloneInOutSettingsComponent content;
    QuorelCentredLabel title { "titleLabel", "Audio Settings" };
};
