#pragma once

// The small widgets of the delay pedal: the two-way picture switch (Ping Pong,
// Sync), a push button drawn from two pictures and the Tap Tempo foot button built
// on it, and a label that shows a help text in the tooltip bar (the delay's
// displays).

#include <modules/KX_core/gui/PictureWidgets.h>

/** A push button drawn from an off and an on picture; lit while hovered or pressed.
    Its name is its text, which is never drawn. */
class PngTextButton : public KXTooltipConnectedTextButton, public KXImageAssetComponent
{
public:
    explicit PngTextButton (const juce::String& name);

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    void buttonStateChanged() override;
    /** Drawn last by paintButton; nothing by default. */
    virtual void paintOverlay (juce::Graphics&) {}
    void rescaleImages() override;

    /** Set when the button is first seen down; cleared by whoever shows it. */
    bool pressLatch = false;
    juce::Image offImage, onImage, resampledOffImage, resampledOnImage;
};

/** The Tap Tempo foot button: lit only while pressed (hovering does not light it),
    and for at least one frame after a press too short to be painted down. */
class TapTempoButton : public PngTextButton
{
public:
    using PngTextButton::PngTextButton;

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    void loadImages() override;
    std::vector<std::string> getPictureNames() const override { return { "pedal_button_off", "pedal_button_on" }; }
};

/** A two-way toggle switch (up = on). A disabled one, or one in a disabled parent,
    shows the greyed picture of its state and cannot be clicked. Always drawn from
    the full-size pictures, centred and never enlarged. */
class PedalSwitch : public PngToggleButton
{
public:
    explicit PedalSwitch (const juce::String& name);

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    void loadImages() override;
    std::vector<std::string> getPictureNames() const override;

    /** The picture paintButton draws: "pedal_switch_up", "_down", "_up_disabled", "_down_disabled". */
    const juce::Image& currentPicture() const;

    juce::Image disabledOffImage, disabledOnImage;
};

/** A label that shows the help text of its tooltip id in the tooltip bar while the
    mouse is over it. */
class MorvaneLabelWithTooltip : public QuorelLabel
{
public:
    MorvaneLabelWithTooltip (const juce::String& text, int justificationFlags) : QuorelLabel (text, justificationFlags) {}

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    juce::Label* tooltipBar = nullptr;
    int tooltipId = 0;
};
