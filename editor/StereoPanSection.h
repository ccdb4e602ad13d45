#pragma once

// The small square at the right end of the in/out strip: the "Pan" knob with its
// "L" and "R" captions and its value popup. The editor shows it only while a mono
// signal feeds a stereo output.

#include "modules/KX_core/gui/Legends.h"
#include "modules/KX_core/gui/MorvaneSection.h"

#include <memory>

class MorvaneStereoPanSection : public MorvaneSection
{
public:
    MorvaneStereoPanSection (juce::AudioProcessorValueTreeState&, juce::Label* tooltipBar);
    ~MorvaneStereoPanSection() override;

    /** The popup text of a pan value: "<0.25" left of centre, "0.25>" right of it, "C" at the centre. */
    static juce::String panValueText (float value);

    void addComponents() override;
    void attachLabels() override;
    void attachParameters() override;
    void setLambdas() override;
    void initialiseTooltips() override;
    void loadImages (bool wait) override;
    void layoutComponents() override;

    void rescaleBackgroundImage() override {}

    /** Where the knob and its captions lie in a strip `side` pixels square: from the
        knob's top to the captions' bottom, measured from the strip's top. */
    static juce::Range<float> contentSpan (float side);

    /** The strip's rectangle in an editor W x H: a square of 1.25 x 0.08 H at the right
        end, its knob and captions centred between bandTop and bandBottom (the top
        bar's bottom and the "Out" caption's top), clear of every screen below. */
    static juce::Rectangle<float> boundsInEditor (float W, float H, float bandTop, float bandBottom);

    /** The pan knob always draws its full-size frame into its rectangle: its 81-pixel
        frames are not drawn at the reference size, so a copy resampled to the
        display scale would not fit it. */
    class Knob : public StereoPanKnob
    {
    public:
        void setHiDpi (bool) override {}
        void setScale (double) override {}
    };

    /** "L" and "R" in white, set from the bold font like the other small legends. */
    struct Caption : LegendLabel
    {
        Caption (const juce::String& name, const juce::String& text);
    };
    Caption leftCaption { "L_label", "L" };
    Caption rightCaption { "R_label", "R" };
    Knob knob;
    MorvaneSliderValueLabel valueLabel;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
};
