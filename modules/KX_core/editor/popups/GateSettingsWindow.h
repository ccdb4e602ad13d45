#pragma once

// The input gate's settings window. Built with the editor; offered in the menu
// and placed only when the editor base is built with its gate option.

#include "modules/KX_core/gui/Popups.h"

#include <juce_audio_processors/juce_audio_processors.h>

class KXGateSettingsComponent : public FloatPrecisionComponent
{
public:
    explicit KXGateSettingsComponent (juce::AudioProcessorValueTreeState& valueTreeState);

    /** Shows the state of "Gate-Enable" (off when the parameter set has none). */
    void updateGateState();

    void resized() override;
    void paint (juce::Graphics&) override;

    juce::AudioProcessorValueTreeState& valueTreeState;
    juce::ToggleButton gateSwitch { "Gate" };
    std::shared_ptr<KXColors> colours;
};

class KXGateSettingsWindow : public PopupWrapper
{
public:
    explicit KXGateSettingsWindow (juce::AudioProcessorValueTreeState& valueTreeState);

    KXGateSettingsComponent& getGateComponent() noexcept { return *gateComponent; }

private:
    KXGateSettingsComponent* gateComponent;
};
