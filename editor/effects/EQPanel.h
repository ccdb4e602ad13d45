#pragma once

// The 10-band graphic EQ panel of the EQ screen: a push button with its lamp and
// ten faders drawn from filmstrips, bound to "EQ-On" and "EQ-31-Hz" ... "EQ-16kHz".
//
// Pictures load on picture tasks (one per widget, and the panel face "eq"). Each
// fader decodes its band's filmstrip (127 frames of 48 x 283, stacked) on its task
// and then only cuts and renders the frame of its current value.

#include "modules/KX_core/gui/MorvaneSection.h"

#include <array>
#include <atomic>
#include <memory>
#include <optional>

/** A toggle with four pictures: on or off, each released or pressed. A subclass
    loads them; they are drawn centred and fitted into the float rectangle. */
class PngToggleButtonWithFourStates : public KXTooltipConnectedToggleButton, public KXImageAssetComponent
{
public:
    explicit PngToggleButtonWithFourStates (const juce::String& name);

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    void rescaleImages() override;

    enum Picture
    {
        onReleased, onPressed, offReleased, offPressed
    };
    /** The picture paintButton draws for a state. */
    static Picture pictureFor (bool on, bool down) { return on ? (down ? onPressed : onReleased) : (down ? offPressed : offReleased); }

    std::array<juce::Image, 4> pictures, resampledPictures;

protected:
    juce::SpinLock pictureLock; ///< pictures arrive on a picture task while paint may run
};

/** The EQ's power button, "EQ on". */
class EQOnButton : public PngToggleButtonWithFourStates
{
public:
    EQOnButton() : PngToggleButtonWithFourStates ("EQ on") {}
    void loadImages() override;
    std::vector<std::string> getPictureNames() const override;
};

/** The EQ's power lamp: its glow, drawn while on. */
class EQOnLed : public PngLed
{
public:
    EQOnLed() : PngLed ({}, "eq_led_power_on") {}
};

/** A vertical fader drawn from a filmstrip of `frameCount` frames stacked
    vertically. A press does not move the value; a drag moves it from there. */
class EQFader : public PopupLabelSlider, public KXImageAssetComponent
{
public:
    static constexpr int frameCount = 127, frameWidth = 48, frameHeight = 283;

    EQFader (const juce::String& name, int band, std::string filmstripName);

    /** Takes the band's filmstrip and cuts the current frame. */
    void loadImages() override;
    std::vector<std::string> getPictureNames() const override { return { filmstripName }; }
    void rescaleImages() override { refreshFrame(); }
    void setHiDpi (bool flag) override;
    void setScale (double newScale) override;

    void valueChanged() override;
    void resized() override;
    void paint (juce::Graphics&) override;
    /** The label floats above the fader: centred on its left edge + 10 pixels, its
        bottom 21 pixels plus its vertical gap above the fader's top. */
    void positionValueLabel() override;

    /** min (int ((value - min) / ((max - min) / frames)), frames - 1). */
    static int frameIndexFor (double value, double minimum, double maximum);
    int getFrameIndex() const { return frameIndexFor (getValue(), getMinimum(), getMaximum()); }

    /** Cuts the current frame out of the filmstrip and, off hi-DPI, renders it at the
        fader's size; nothing while the filmstrip is empty, or while the frame shown is
        that one, cut for the mode and size of now. Message thread. */
    void refreshFrame();

    /** The frame cut last and how often a frame was cut (tests). */
    int shownFrame() const;
    int framesCut() const;

    const int band;
    const std::string filmstripName;

private:
    void cutFrame (int index, bool render);
    /** The size a frame is rendered at off hi-DPI: the fader's float size (the design
        size at the scale while it has none). */
    juce::Point<int> renderedSize() const;

    std::atomic<int> frameWanted { 0 }; // of the value, for picture tasks
    mutable juce::SpinLock lock; // the pictures below, written by picture tasks too
    juce::Image filmstrip, frame, resampledFrame;
    int frameShown = -1, cuts = 0;
    /** The size the copy of the frame shown was ordered at (none: no copy wanted). */
    std::optional<juce::Point<int>> copySize;
};

/** The top of the cabinet under the amp head on the EQ screen. */
class CabBackgroundForEQPanelPng : public PngImageComponent
{
public:
    explicit CabBackgroundForEQPanelPng (const juce::String& name) : PngImageComponent (name, "cab_eq_screen") {}
};

class MorvaneEQSubSection : public MorvaneSection
{
public:
    static constexpr int bandCount = 10;

    MorvaneEQSubSection (juce::AudioProcessorValueTreeState&, juce::Label* tooltipBar);
    ~MorvaneEQSubSection() override;

    void addComponents() override;
    void attachLabels() override;
    void attachParameters() override;
    void initialiseTooltips() override;
    void loadImages (bool wait) override;
    void layoutComponents() override;
    /** The draw mode and the scale go on to the button, the lamp and the faders. */
    void setHiDpi (bool flag) override;
    void setScale (bool force, double newScale) override;

    struct Band
    {
        const char* componentName;
        const char* parameterID;
        const char* filmstrip;
    };
    static const std::array<Band, bandCount> bands;

    EQOnButton button;
    EQOnLed lamp;
    std::array<std::unique_ptr<EQFader>, bandCount> faders;
    std::array<MorvaneSliderValueLabel, bandCount> valueLabels;

private:
    std::vector<std::pair<KXImageAssetComponent*, juce::Component*>> pictureWidgets();

    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> buttonAttachment;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, bandCount> faderAttachments;
};
