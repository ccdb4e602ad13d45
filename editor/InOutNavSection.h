#pragma once

// The strip under the header on every screen: "In" and the input gain fader over
// the input level meters at the left, the five screen buttons in the middle, the
// output gain fader over the output level meters and "Out" at the right.
//
// The editor feeds the meters (pushLevels, from its timer), tells the strip whether
// input and output are stereo (inputIsStereo, outputIsStereo, then a layout), sets
// the buttons' enable flags and pedal dots through sectionButtons, installs
// toggleSection, and adds the two value labels to itself so they can draw over the
// screens.

#include "editor/LevelMeter.h"
#include "editor/SectionButtons.h"

#include "modules/KX_core/gui/Legends.h"
#include "modules/KX_core/gui/MorvaneSection.h"

#include <array>
#include <functional>
#include <memory>

/** The "In" or "Out" caption, set from the font in the art's grey. */
class InOutLabel : public LegendLabel
{
public:
    explicit InOutLabel (bool isOut);
};

/** The fader track picture behind a meter. The second background of a stereo pair
    shows only its lower three quarters (clipped), so the two tracks do not overlap. */
class InOutFaderBackground : public PngImageComponent
{
public:
    explicit InOutFaderBackground (bool clipped);
    void paint (juce::Graphics&) override;

    const bool clipped;
};

class MorvaneInOutNavSection : public MorvaneSection
{
public:
    MorvaneInOutNavSection (juce::AudioProcessorValueTreeState&, juce::Label* tooltipBar);
    ~MorvaneInOutNavSection() override;

    /** The four linear peaks since the previous call, to the four meters. */
    void pushLevels (float inputLeft, float inputRight, float outputLeft, float outputRight);

    void addComponents() override;
    void attachLabels() override;
    void attachParameters() override;
    void setLambdas() override;
    void initialiseTooltips() override;
    void loadImages (bool wait) override;
    void layoutComponents() override;

    /** The caller stores the section's scale first: the copies are rendered at it. */
    void setHiDpi (bool flag) override;
    void setScale (bool force, double newScale) override;
    void rescaleBackgroundImage() override {}

    /** The screen buttons' click: select screen `index` and light only its button. */
    void onSectionButtonClicked (int index);

    std::function<void (int index)> toggleSection = [] (int) {};

    StompSectionButton stompButton;
    SvgSectionButton preampButton, cabButton, eqButton;
    FXSectionButton fxButton;
    std::array<SvgSectionButton*, 5> sectionButtons;

    LevelMeter inputLeftMeter { "input level meter" }, outputLeftMeter { "output level meter" };
    LevelMeter inputRightMeter { "input level meter" }, outputRightMeter { "output level meter" };

    InOutFader inputFader, outputFader;
    MorvaneSliderValueLabel inputValueLabel, outputValueLabel;

    InOutLabel inputCaption { false }, outputCaption { true };
    InOutFaderBackground inputBackground { false }, inputSecondBackground { true };
    InOutFaderBackground outputBackground { false }, outputSecondBackground { true };

    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> inputAttachment, outputAttachment;

    bool inputIsStereo = false;
    bool outputIsStereo = false;

    static constexpr int radioGroup = 123;

private:
    std::array<KXImageAssetComponent*, 6> pictureWidgets() noexcept;
    void layoutGroup (float faderX, bool stereo, InOutFaderBackground& first, InOutFaderBackground& second,
                      LevelMeter& left, LevelMeter& right);
};
