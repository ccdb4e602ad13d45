#include "editor/StereoPanSection.h"

MorvaneStereoPanSection::MorvaneStereoPanSection (juce::AudioProcessorValueTreeState& state, juce::Label* bar)
    : MorvaneSection (state, bar, false)
{
    runConstructionProtocol();
}

MorvaneStereoPanSection::~MorvaneStereoPanSection()
{
    waitForImageTasks();
}

juce::String MorvaneStereoPanSection::panValueText (float value)
{
    if (value < 0.0f)
        return "<" + juce::String (-value);
    if (value > 0.0f)
        return juce::String (value) + ">";
    return "C";
}

void MorvaneStereoPanSection::addComponents()
{
    for (auto* caption : { &leftCaption, &rightCaption })
    {
        caption->setColour (juce::Label::textColourId, juce::Colours::white);
        caption->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*caption);
    }
    addAndMakeVisible (knob);
    addChildComponent (valueLabel);
}

void MorvaneStereoPanSection::attachLabels()
{
    knob.valueLabel = &valueLabel;
    valueLabel.valueToText = [] (float value, int) { return panValueText (value); };
}

void MorvaneStereoPanSection::attachParameters()
{
    attachSlider (attachment, knob, "Pan");
}

void MorvaneStereoPanSection::setLambdas()
{
    knob.additionalOnMouseDown = [this] { closePopups(); };
}

void MorvaneStereoPanSection::initialiseTooltips()
{
    knob.tooltipBar = tooltipBar;
    knob.tooltipId = TooltipId::stereoPan;
}

void MorvaneStereoPanSection::loadImages (bool wait)
{
    startPictureHandOver ([] { return loadImageAsset ("stereo_pan_knob"); },
                          [this] (juce::Image picture) {
                              knob.knobImage = picture;
                              knob.setFilmstrip (std::move (picture));
                          },
                          wait);
    if (wait)
        waitForImageTasks();
}

void MorvaneStereoPanSection::layoutComponents()
{
    const auto r = localFloatBounds;
    const float x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();

    const float u = 0.4f * h;
    const float cx = x + 0.5f * w, cy = y + 0.38f * h;
    knob.setCentredFloatBounds (cx, cy, u, u);

    const float t = 0.28f * u;
    const auto font = (*fonts)[2];
    leftCaption.setCentredBoundsAndFontHeight (font, cx - 0.5f * u, cy + 0.5f * u + 0.48f * t, 2.0f * t, t);
    rightCaption.setCentredBoundsAndFontHeight (font, cx + 0.5f * u, cy + 0.5f * u + 0.48f * t, 2.0f * t, t);

    const float v = 0.55f * u;
    valueLabel.labelSize = { 2.7f * v, v };
    valueLabel.verticalGap = -3.5f * v;
}
