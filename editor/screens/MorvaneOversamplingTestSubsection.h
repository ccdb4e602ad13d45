#pragma once

// The oversampling developer panel ("OS DEV"): switches for the choices of an
// oversampling arrangement (MODE, the orders of a first and a second stage or one
// global order, a speaker-dynamics stage and its order). Shown at the editor's top
// right while the processor's oversampling developer flag is set. The switches bind
// no parameter: nothing here changes the sound.

#include "modules/KX_core/gui/Buttons.h"
#include "modules/KX_core/gui/Knobs.h"
#include "modules/KX_core/gui/MorvaneSection.h"

#include <array>

/** A three-position switch (values 0, 1, 2): a rounded square with three dots, the
    lit one blue. A click or a horizontal drag picks the position under the pointer. */
class ThreePositionsBlueSwitchKnob : public KXPopupLabelKnob
{
public:
    ThreePositionsBlueSwitchKnob();

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override {}

    /** The position (0, 1, 2) under x (in the switch's coordinates). */
    int positionAt (float x) const;

private:
    bool pressed = false;
};

/** A two-way switch: the left dot lit blue while off, the right one while on. */
class MorvaneLeftRightSameColorToggleButton : public MorvaneToggleButton
{
public:
    MorvaneLeftRightSameColorToggleButton();
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
};

namespace kx::devswitch
{
constexpr juce::uint32 background = 0xFF414141, unlitDot = 0xFF646464, litDot = 0xFF4169E1;
/** The alpha of a switch's background square. */
inline float backgroundAlpha (bool enabled, bool down, bool highlighted)
{
    return ! enabled ? 0.5f : (down ? 1.0f : (highlighted ? 0.9f : 0.55f));
}
} // namespace kx::devswitch

class MorvaneOversamplingTestSubsection : public MorvaneSection
{
public:
    MorvaneOversamplingTestSubsection (juce::AudioProcessorValueTreeState&, juce::Label* tooltipBar);

    void addComponents() override;
    void setLambdas() override;
    void layoutComponents() override;
    void paintWithoutBackground (juce::Graphics&) override;

    /** MODE "3" shows the global order instead of the two stage orders; the
        speaker-dynamics order works only while speaker dynamics is on. */
    void updateVisibility();

    ThreePositionsBlueSwitchKnob mode;
    MorvaneLeftRightSameColorToggleButton firstStageOrder, secondStageOrder;
    ThreePositionsBlueSwitchKnob globalOrder;
    MorvaneLeftRightSameColorToggleButton speakerDynamics, speakerDynamicsOrder;

    enum Label
    {
        modeTitle, firstStageTitle, secondStageTitle, globalTitle, speakerDynamicsTitle, speakerDynamicsOrderTitle,
        mode1, mode2, mode3, firstStage2x, firstStage4x, secondStage2x, secondStage4x,
        global2x, global4x, global8x, speakerDynamicsOff, speakerDynamicsOn, speakerDynamicsOrder2x, speakerDynamicsOrder4x,
        labelCount
    };
    std::array<std::unique_ptr<QuorelCentredLabel>, labelCount> labels;
};
