#pragma once

// Widgets that keep an exact float rectangle.
//
// The editor scales its art continuously, so children sit at fractional pixel
// positions. Each widget here is a framework widget plus a FloatPrecisionPositioner:
// setFloatBounds (x, y, w, h) sets the smallest integer bounds that contain the
// rectangle and remembers the sub-pixel offset inside them (localFloatBounds), so
// paint code draws at the exact position.

#include "Tooltips.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kx
{
/** True for a mouse gesture that a plug-in host takes for itself: Control and
    Command held together on macOS. On Linux Command is Ctrl and the macOS Control
    key is Meta, which the framework does not report; `metaKeyQuery` answers for it
    (false by default, replaceable for tests). */
bool isControlAndCommandDown (const juce::ModifierKeys& mods);
extern std::function<bool()> metaKeyQuery;

/** The modifier that makes a drag fine: Command on macOS, Ctrl elsewhere. */
inline bool isFineDragModifierDown (const juce::ModifierKeys& mods) { return mods.isCommandDown(); }

/** A fine drag moves the value this much slower than a plain one. */
constexpr double fineDragFactor = 0.1;
} // namespace kx

class FloatPrecisionPositioner
{
public:
    explicit FloatPrecisionPositioner (juce::Component& ownerComponent) : owner (&ownerComponent) {}

    /** Places the owner so its content occupies exactly this rectangle of the parent:
        integer bounds floor(x), floor(y), ceil(x + w) - floor(x), ceil(y + h) - floor(y);
        the owner's resized() runs in every case, also after a pure sub-pixel move. */
    void setFloatBounds (float x, float y, float width, float height);
    void setFloatBounds (juce::Rectangle<float> r) { setFloatBounds (r.getX(), r.getY(), r.getWidth(), r.getHeight()); }

    /** The same for the rectangle of that size centred on the point. */
    void setCentredFloatBounds (float centreX, float centreY, float width, float height);

    /** x, y: sub-pixel offset of the content inside the integer bounds (-1..1);
        width, height: the float size. */
    juce::Rectangle<float> localFloatBounds;
    juce::Component* owner;
};

class FloatPrecisionComponent : public juce::Component, public FloatPrecisionPositioner
{
public:
    FloatPrecisionComponent() : FloatPrecisionPositioner (static_cast<juce::Component&> (*this)) {}
    explicit FloatPrecisionComponent (const juce::String& name)
        : juce::Component (name), FloatPrecisionPositioner (static_cast<juce::Component&> (*this)) {}
};

class FloatPrecisionLabel : public juce::Label, public FloatPrecisionPositioner
{
public:
    FloatPrecisionLabel (const juce::String& componentName = {}, const juce::String& text = {});
};

class FloatPrecisionToggleButton : public juce::ToggleButton, public FloatPrecisionPositioner
{
public:
    explicit FloatPrecisionToggleButton (const juce::String& buttonName = {})
        : juce::ToggleButton (buttonName), FloatPrecisionPositioner (static_cast<juce::Component&> (*this)) {}
};

class FloatPrecisionTextButton : public juce::TextButton, public FloatPrecisionPositioner
{
public:
    FloatPrecisionTextButton() : FloatPrecisionPositioner (static_cast<juce::Component&> (*this)) {}
    explicit FloatPrecisionTextButton (const juce::String& buttonName, const juce::String& toolTip = {})
        : juce::TextButton (buttonName, toolTip), FloatPrecisionPositioner (static_cast<juce::Component&> (*this)) {}
};

class FloatPrecisionTextEditor : public juce::TextEditor, public FloatPrecisionPositioner
{
public:
    explicit FloatPrecisionTextEditor (const juce::String& componentName = {}, juce::juce_wchar passwordCharacter = 0)
        : juce::TextEditor (componentName, passwordCharacter), FloatPrecisionPositioner (static_cast<juce::Component&> (*this)) {}
};

class FloatPrecisionComboBox : public juce::ComboBox, public FloatPrecisionPositioner
{
public:
    explicit FloatPrecisionComboBox (const juce::String& componentName = {})
        : juce::ComboBox (componentName), FloatPrecisionPositioner (static_cast<juce::Component&> (*this)) {}
};

/** The framework slider with the kit's mouse rules:
    - a gesture with Control and Command both held never reaches it;
    - drags are relative: a press never jumps the value, the value follows the mouse
      from where it was (vertical for rotaries, along the track for faders);
    - with the fine-drag modifier (Ctrl; Command on macOS) the value moves ten times
      slower; pressing or releasing it mid-drag re-bases the drag at the current value,
      so the value never jumps;
    - one press, one wheel step and one double-click are one change gesture each. */
class FloatPrecisionSlider : public juce::Slider, public FloatPrecisionPositioner
{
public:
    FloatPrecisionSlider (const juce::String& name, juce::Slider::SliderStyle style);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

    /** Mouse travel, in pixels, that moves the value over its whole range
        (getMouseDragSensitivity, 250 by default). */
    virtual double getDragPixelsForFullRange() const;

private:
    void rebaseDrag (const juce::MouseEvent&);

    bool dragActive = false;
    bool dragIsFine = false;
    juce::Point<float> dragAnchor, lastDragPosition;
    double dragAnchorProportion = 0.0;
};

class FloatPrecisionHorizontalSlider : public FloatPrecisionSlider
{
public:
    explicit FloatPrecisionHorizontalSlider (const juce::String& name = {})
        : FloatPrecisionSlider (name, juce::Slider::LinearHorizontal) {}
};

class FloatPrecisionVerticalSlider : public FloatPrecisionSlider
{
public:
    explicit FloatPrecisionVerticalSlider (const juce::String& name = {})
        : FloatPrecisionSlider (name, juce::Slider::LinearVertical) {}
};

class FloatPrecisionMinimalSlider : public FloatPrecisionSlider
{
public:
    explicit FloatPrecisionMinimalSlider (const juce::String& name = {})
        : FloatPrecisionSlider (name, juce::Slider::RotaryVerticalDrag) {}
};

class FloatPrecisionRotarySlider : public FloatPrecisionMinimalSlider
{
public:
    explicit FloatPrecisionRotarySlider (const juce::String& name = {}) : FloatPrecisionMinimalSlider (name) {}
};

//==============================================================================
/** The product's label. */
class QuorelLabel : public FloatPrecisionLabel
{
public:
    /** Named after the text: lower case + "_label". */
    QuorelLabel (const juce::String& text, int justificationFlags);
    QuorelLabel (const juce::String& componentName, const juce::String& text, int justificationFlags);

    /** Float bounds, then the font at the rectangle's height. */
    void setBoundsAndFontHeight (juce::Font font, float x, float y, float width, float height);
    void setCentredBoundsAndFontHeight (juce::Font font, float centreX, float centreY, float width, float height);
};

class QuorelCentredLabel : public QuorelLabel
{
public:
    QuorelCentredLabel (const juce::String& componentName, const juce::String& text);
};

//==============================================================================
namespace kx
{
/** Shows the text of `id` in the tooltip bar (no notification) and makes it visible. */
void showTooltip (juce::Label* tooltipBar, int id);
/** Empties and hides the tooltip bar. */
void hideTooltip (juce::Label* tooltipBar);
/** The text shown in the bar again, in the current tooltip language and font (after
    a change of language while the pointer rests on a control). */
void refreshTooltip (juce::Label* tooltipBar);
} // namespace kx

class KXTooltipConnectedToggleButton : public FloatPrecisionToggleButton
{
public:
    explicit KXTooltipConnectedToggleButton (const juce::String& buttonName = {})
        : FloatPrecisionToggleButton (buttonName) {}

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    juce::Label* tooltipBar = nullptr;
    TooltipId tooltipId = TooltipId (0);
};

class KXTooltipConnectedTextButton : public FloatPrecisionTextButton
{
public:
    KXTooltipConnectedTextButton() = default;
    explicit KXTooltipConnectedTextButton (const juce::String& buttonName) : FloatPrecisionTextButton (buttonName) {}

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    juce::Label* tooltipBar = nullptr;
    TooltipId tooltipId = TooltipId (0);
};

/** A picture toggle whose subclasses load their drawings and draw extra state. */
class SvgToggleButton : public KXTooltipConnectedToggleButton
{
public:
    using KXTooltipConnectedToggleButton::KXTooltipConnectedToggleButton;

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    virtual void paintOverlay (juce::Graphics&, bool highlighted, bool down) {}
    virtual void loadDrawables() {}

    std::unique_ptr<juce::Drawable> onDrawable, offDrawable;
};
