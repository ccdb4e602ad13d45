#pragma once

// The five square screen buttons of the in/out strip. A click selects the screen;
// a double-click or an Alt-click asks the editor to switch the screen's section on
// or off (onSectionStateChange). A switched-off screen's button is veiled in black.
// The stomp and effects buttons carry two small dots that light while their pedals
// or effects are on.

#include "modules/KX_core/gui/FloatPrecision.h"

#include <functional>

class SvgSectionButton : public SvgToggleButton
{
public:
    /** `name` is also the button text; `index` (SectionIndex) picks the icon pair. */
    SvgSectionButton (const juce::String& name, int index);

    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

    void loadDrawables() override;
    void paintOverlay (juce::Graphics&, bool highlighted, bool down) override;
    /** The pedal dots; none on a plain screen button. */
    virtual void paintIndicators (juce::Graphics&) {}

    std::function<void()> onSectionStateChange = [] {};
    bool sectionEnabled = true;
    const int sectionIndex;

protected:
    /** A dot of diameter 0.1 h, top at 0.08 h, left edge at x; ringed in black while selected. */
    void paintDot (juce::Graphics&, float x, juce::Colour colour);
};

class StompSectionButton : public SvgSectionButton
{
public:
    using SvgSectionButton::SvgSectionButton;
    void paintIndicators (juce::Graphics&) override;

    bool saffrelSkyOn = false;
    bool ovd1On = false;
};

class FXSectionButton : public SvgSectionButton
{
public:
    using SvgSectionButton::SvgSectionButton;
    void paintIndicators (juce::Graphics&) override;

    bool delayOn = false;
    bool reverbOn = false;
};
