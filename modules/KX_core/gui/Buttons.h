#pragma once

// The panels' buttons besides the picture widgets.

#include "FloatPrecision.h"
#include "Theme.h"

#include <memory>
#include <vector>

/** A text button drawn by the look-and-feel's text-button methods. */
class MorvaneTextButton : public KXTooltipConnectedTextButton
{
public:
    MorvaneTextButton() : MorvaneTextButton (juce::String()) {}
    explicit MorvaneTextButton (const juce::String& text);

    std::shared_ptr<Fonts> fonts;
    std::shared_ptr<Colors> colors;
};

/** The "Load IR..." entry of the microphone list. */
class MorvaneLoadIRButton : public MorvaneTextButton
{
public:
    using MorvaneTextButton::MorvaneTextButton;
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
};

/** A toggle with hover callbacks, drawn by the look-and-feel unless a subclass paints. */
class MorvaneToggleButton : public KXTooltipConnectedToggleButton
{
public:
    MorvaneToggleButton() : MorvaneToggleButton (juce::String()) {}
    explicit MorvaneToggleButton (const juce::String& text);

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    std::function<void()> onMouseEnter = [] {};
    std::function<void()> onMouseExit = [] {};
    std::shared_ptr<Fonts> fonts;
    std::shared_ptr<Colors> colors;
};

/** A two-way selector: the lit dot shows the state (left off, right on). */
class MorvaneLeftRightColorCodedToggleButton : public MorvaneToggleButton
{
public:
    using MorvaneToggleButton::MorvaneToggleButton;
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
};

/** A pill with a caption: filled while on, outlined while off. */
class MorvaneBaseToggleButton : public MorvaneToggleButton
{
public:
    using MorvaneToggleButton::MorvaneToggleButton;
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
};

/** A drawable button with up to four drawings found as base + "_svg", "_off_svg",
    "_hover_svg", "_on_svg". Clicking toggles it. */
class SvgButton : public juce::DrawableButton
{
public:
    SvgButton (const juce::String& name, const std::string& resourceBaseName);

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    juce::Rectangle<float> getImageBounds() const override { return imageBounds; }

    juce::Label* tooltipBar = nullptr;
    TooltipId tooltipId = TooltipId (0);
    std::vector<std::unique_ptr<juce::Drawable>> drawables; ///< plain, off, hover, on (null where missing)
    juce::Rectangle<float> imageBounds;                     ///< written by the owning panel's layout
};

/** A toggle drawn from two drawings: the second while hovered or pressed. */
class SVGToggleButton : public KXTooltipConnectedToggleButton
{
public:
    SVGToggleButton (const juce::String& name, const juce::String& offResourceName, const juce::String& onResourceName);

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    std::unique_ptr<juce::Drawable> offDrawable, onDrawable;
};

/** One drawing stretched over the float rectangle. */
class SVGImage : public FloatPrecisionComponent
{
public:
    SVGImage (const juce::String& componentName, const juce::String& resourceName);

    void paint (juce::Graphics&) override;

    std::unique_ptr<juce::Drawable> drawable;
};

/** An invisible click area over a small button; it carries the button's name and
    the pointing-hand cursor. Moves, enters, exits, presses and releases on it work
    the target; drags, double-clicks and wheel turns stop here. The owner adds it
    above the target and gives it the target's bounds enlarged. */
class ExpandedButtonOverlay : public juce::Component
{
public:
    /** The target must outlive the overlay. */
    explicit ExpandedButtonOverlay (juce::Component& target);

    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    juce::Component& target;
};
