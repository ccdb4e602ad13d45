#pragma once

// The two overdrive pedals of the stomp screen: the VAZ-1 (Level, Tone, Drive) and
// the Saffrel Sky (Level, White, Drive, Blue). Each is a panel drawn on its pedal
// picture with a foot switch, a status lamp and its knobs, placed from the layout
// table in the picture's 590 x 1248 reference pixels.
//
// The lamp follows the foot switch at every change of its state: a click (also
// one within 10 pixels around the switch), or the attachment applying a preset,
// an undo or host automation. After the lamp, onPowerButtonClicked runs.

#include "editor/PedalWidgets.h"

#include <modules/KX_core/gui/MorvaneSection.h>

#include <memory>
#include <vector>

class MorvaneOverdrivePedalSubSection : public MorvaneSection
{
public:
    struct Knob
    {
        const char* componentName;
        const char* parameterID;
        TooltipId tooltip;
        const char* layoutId; ///< the knob's control in the pedal's layout table
    };

    struct Description
    {
        const char* picture;        ///< the pedal picture, the panel's background
        const char* layoutPanel;    ///< "pedal_vaz1" or "pedal_saffrel"
        const char* footSwitchName;
        const char* onParameterID;
        TooltipId footSwitchTooltip;
        std::vector<Knob> knobs;    ///< in the order they are added and attached
        const char* knobWithLabelBelow; ///< a knob whose value label sits below it (or null)
    };

    MorvaneOverdrivePedalSubSection (juce::AudioProcessorValueTreeState&, juce::Label* tooltipBar, Description);
    ~MorvaneOverdrivePedalSubSection() override;

    void addComponents() override;
    void attachLabels() override;
    void attachParameters() override;
    void initialiseTooltips() override;
    void loadImages (bool wait) override;
    void layoutComponents() override;
    bool handlesChildScale() const override { return true; }

    /** Runs after every change of the foot switch, once the lamp shows it. */
    std::function<void()> onPowerButtonClicked = [] {};

    /** The knob of a parameter (null for any other ID). */
    PedalKnob* knobFor (const juce::String& parameterID);

    const Description description;
    PedalLed lamp;
    PedalButton footSwitch;
    ExpandedButtonOverlay footSwitchArea { footSwitch };
    std::vector<std::unique_ptr<PedalKnob>> knobs;
    std::vector<std::unique_ptr<MorvaneSliderValueLabel>> valueLabels;

private:
    void footSwitchChanged();

    juce::Image knobPicture; ///< "pedal_knob", shared by the pedal's knobs
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> footSwitchAttachment;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>> knobAttachments;
};

/** The VAZ-1 (an 808-style overdrive): "OVD1-On", "OVD1-Level", "OVD1-Tone", "OVD1-Drive". */
class Morvane808SubSection : public MorvaneOverdrivePedalSubSection
{
public:
    Morvane808SubSection (juce::AudioProcessorValueTreeState&, juce::Label* tooltipBar);
};

/** The Saffrel Sky: "Saffrel-Sky-On", "-Level", "-White", "-Drive", "-Blue". */
class MorvaneSaffrelSubSection : public MorvaneOverdrivePedalSubSection
{
public:
    MorvaneSaffrelSubSection (juce::AudioProcessorValueTreeState&, juce::Label* tooltipBar);
};
