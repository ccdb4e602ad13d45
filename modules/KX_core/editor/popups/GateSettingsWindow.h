#pragma once

// The input gate's settings window: "Gate:" On / Off and "Gate threshold:" as a red
// marker over a level bar, with a small reset dot. Built with the editor; offered
// in the menu and placed only when the editor base is built with its gate option.
// The threshold is "Gate-Threshold" (the amp panel's gate knob moves it too); the
// On / Off pair follows "Gate-Enable" when the parameter set has one.

#include "modules/KX_core/editor/popups/SettingRows.h"
#include "modules/KX_core/gui/Knobs.h"
#include "modules/KX_core/gui/Popups.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/** The threshold slider: a triangle marker instead of the framework's track. */
class GateHorizontalSlider : public PopupLabelSlider
{
public:
    GateHorizontalSlider();
    void paint (juce::Graphics&) override;
    void positionValueLabel() override;

    juce::Path marker;
    std::shared_ptr<KXColors> colours;
};

/** The level bar under the threshold slider: -60 dB at its left end, +2.5 dB at its right. */
class KXGateLevelMeter : public FloatPrecisionComponent
{
public:
    explicit KXGateLevelMeter (bool drawTrack);
    void paint (juce::Graphics&) override;
    void resized() override;

    /** Share of the track that a linear level fills (0..1). */
    static float levelToPosition (float level);
    float trackLength() const { return 0.908f * localFloatBounds.getWidth(); }

    std::shared_ptr<KXColors> colours;
    bool active = true;
    float level = 0.0f;
    const bool drawTrack;
    bool drawGlow = false;
    juce::ColourGradient glow;
};

/** The hover text of the reset dot. */
class KXGateButtonTooltip : public FloatPrecisionComponent
{
public:
    explicit KXGateButtonTooltip (const juce::String& text);
    void paint (juce::Graphics&) override;

    std::shared_ptr<KXFonts> fonts;
    std::shared_ptr<KXColors> colours;
    juce::String text;
};

/** The round reset button; shows its hover text while the mouse is over it. */
class KXGateDotButton : public FloatPrecisionTextButton
{
public:
    KXGateDotButton();
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    std::shared_ptr<KXColors> colours;
    juce::Component* hoverText = nullptr;
};

class KXGateSettingsComponent : public FloatPrecisionComponent
{
public:
    explicit KXGateSettingsComponent (juce::AudioProcessorValueTreeState& valueTreeState);
    ~KXGateSettingsComponent() override;

    /** Shows the state of the "On" tick: label colour, slider enabled, meter active. */
    void updateGateState();

    void resized() override;
    void paint (juce::Graphics&) override;

    GateHorizontalSlider thresholdSlider;
    QuorelLabel title { "Gate settings", juce::Justification::centred };
    QuorelLabel gateLabel { "Gate:", juce::Justification::centredRight };
    QuorelLabel onLabel { "On", juce::Justification::centredLeft };
    QuorelLabel offLabel { "Off", juce::Justification::centredLeft };
    KXSettingsTickToggleButton onTick, offTick;
    QuorelLabel thresholdLabel { "Gate threshold:", juce::Justification::centredRight };
    KXGateLevelMeter levelMeter { true };
    KXGateDotButton resetButton;
    KXGateButtonTooltip resetHoverText { "Reset gate" };
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> enableAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> thresholdAttachment;
    std::shared_ptr<KXFonts> fonts;
    std::shared_ptr<KXColors> colours;
    std::shared_ptr<KXComponentNames> names;
    std::shared_ptr<MetronomeColors> outlineColours;
    KXSliderValueLabel valueLabel;
    const juce::ParameterID enableId { "Gate-Enable", 1 };
    const juce::ParameterID thresholdId { "Gate-Threshold", 1 };
};

class KXGateSettingsWindow : public PopupWrapper
{
public:
    explicit KXGateSettingsWindow (juce::AudioProcessorValueTreeState& valueTreeState);

    KXGateSettingsComponent& getGateComponent() noexcept { return *gateComponent; }

private:
    KXGateSettingsComponent* gateComponent;
};
