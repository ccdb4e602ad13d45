/*
 * Holds the pan knob, its two captions and its value popup, and works out where their square lies
 * in the editor. contentSpan() and layoutComponents() apply the same proportions, which lets
 * boundsInEditor() centre the visible content rather than the square; a change to one formula must
 * be made in the other. The knob picture arrives through a picture task, and until then the knob
 * has no filmstrip from here.
 */
#include "editor/StereoPanSection.h"

MorvaneStereoPanSection::MorvaneStereoPanSection (juce::AudioProcessorValueTreeState& state, juce::Label* bar)
    : MorvaneSection (state, bar, false)
{
    // The square reaches over the top bar: only the knob takes clicks.
    setInterceptsMouseClicks (false, true);
    // Called from this constructor, where the members exist and virtual calls reach this class's
    // overrides; in the base constructor neither would hold.
    runConstructionProtocol();
}

MorvaneStereoPanSection::Caption::Caption (const juce::String& name, const juce::String& text)
    : LegendLabel (name, { Row { { text } }, Row {}, Row {} })
{
    dimColour = juce::Colours::white;
}

MorvaneStereoPanSection::~MorvaneStereoPanSection()
{
    // Must come while the members still exist, because the picture hand-over captures this and
    // writes to the knob.
    abandonImageTasks();
}

juce::String MorvaneStereoPanSection::panValueText (float value)
{
    // The arrow carries the side, so the minus sign is dropped. Only an exact zero reads "C"; a
    // tiny offset still shows an arrow.
    if (value < 0.0f)
        return "<" + juce::String (-value);
    if (value > 0.0f)
        return juce::String (value) + ">";
    return "C";
}

void MorvaneStereoPanSection::addComponents()
{
    addAndMakeVisible (leftCaption);
    addAndMakeVisible (rightCaption);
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
                              // Copying a juce::Image shares its pixels. The copy has to precede
                              // the move, which gives the handle away.
                              knob.knobImage = picture;
                              knob.setFilmstrip (std::move (picture));
                          },
                          wait);
    if (wait)
        waitForImageTasks();
}

namespace
{
// The knob is 0.4 of the strip high, centred 0.38 down; the captions' text is 0.28
// of the knob (at least legible), centred 0.48 of it below the knob.
constexpr float knobShare = 0.4f, knobCentreShare = 0.38f, captionShare = 0.28f, captionDrop = 0.48f;

float captionHeight (float knobSide) { return kx::legibleHeight (captionShare * knobSide); }
} // namespace

juce::Range<float> MorvaneStereoPanSection::contentSpan (float side)
{
    // For side = 100 the knob is 40 high and centred at 38, so it spans 18 to 58. If the legible
    // minimum leaves the text at 11.2, the captions end near 69.
    const float u = knobShare * side, t = captionHeight (u);
    const float cy = knobCentreShare * side;
    return { cy - 0.5f * u, cy + 0.5f * u + captionDrop * t + 0.5f * t };
}

juce::Rectangle<float> MorvaneStereoPanSection::boundsInEditor (float W, float H, float bandTop, float bandBottom)
{
    // Lower down, at the in/out strip's height, the knob and its captions would lie on
    // the corner of the full-size amp head, which spans the screen's width.
    const float side = 1.25f * 0.08f * H;
    const auto content = contentSpan (side);
    // Half the spare height goes above the content, and subtracting its start turns that into the
    // square's top. A band from 100 to 200 with content from 18 to 69 gives y = 106.5. Content
    // taller than the band overflows equally at both ends.
    const float y = bandTop + 0.5f * (bandBottom - bandTop - content.getLength()) - content.getStart();
    return { W - side, y, side, side };
}

void MorvaneStereoPanSection::layoutComponents()
{
    const auto r = localFloatBounds;
    const float x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();

    const float u = knobShare * h;
    const float cx = x + 0.5f * w, cy = y + knobCentreShare * h;
    knob.setCentredFloatBounds (cx, cy, u, u);

    const float t = captionHeight (u);
    const float captionY = cy + 0.5f * u + captionDrop * t, art = captionShare * u;
    // This x hides the strip's x: it is a caption's centre, under the knob's left or right edge.
    // The box height is the plain share of the knob, while captionY uses the legible height.
    for (auto [caption, x] : { std::pair { &leftCaption, cx - 0.5f * u }, std::pair { &rightCaption, cx + 0.5f * u } })
        caption->placeFor ({ x - art, captionY - 0.5f * art, 2.0f * art, art }, 1.0f, false);

    const float v = 0.55f * u;
    valueLabel.labelSize = { 2.7f * v, v };
    // The negative gap puts the popup below the knob: for u = 40, v is 22 and the gap -77, so the
    // 22-pixel label starts 15 pixels under the knob.
    valueLabel.verticalGap = -3.5f * v;
}
