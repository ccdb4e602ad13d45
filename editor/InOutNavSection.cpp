/*
 * Builds and lays out the strip that holds the input and output faders, their level meters and the
 * five section buttons. Faders are bound to their parameters and supply the text of their own
 * value popups, while a button click goes to toggleSection and then updates the lit state of the
 * whole row. Picture loading, scale and the HiDPI flag all go through the one list from
 * pictureWidgets. Positions are fractions of the strip's height, and layoutComponents hands each
 * fader's left edge to layoutGroup so that the backgrounds and meters line up with it.
 */
#include "editor/InOutNavSection.h"

#include "editor/SectionIndex.h"

InOutLabel::InOutLabel (bool isOut) : LegendLabel (isOut ? "Out" : "In", { Row { { isOut ? "Out" : "In" } }, Row {}, Row {} })
{
    dimColour = juce::Colour (200, 200, 200);
    tracking = 0.066f; // 0.08 of the em
}

InOutFaderBackground::InOutFaderBackground (bool clip) : PngImageComponent ("slider background", "slider_background"), clipped (clip)
{
    // Neither this picture nor a child of it takes the mouse, so presses reach what lies beneath.
    setInterceptsMouseClicks (false, false);
}

void InOutFaderBackground::paint (juce::Graphics& g)
{
    if (clipped)
    {
        const int w = getWidth(), h = getHeight();
        // The clip must be reduced before the base class draws. It removes the top quarter,
        // rounded down: at a height of 22, 5 rows are cut and 17 remain.
        g.reduceClipRegion (0, h / 4, w, h - h / 4);
    }
    PngImageComponent::paint (g);
}

//==============================================================================
MorvaneInOutNavSection::MorvaneInOutNavSection (juce::AudioProcessorValueTreeState& state, juce::Label* bar)
    : MorvaneSection (state, bar, false),
      stompButton (SectionIndex::sectionNameTable[SectionIndex::stomp], SectionIndex::stomp),
      preampButton (SectionIndex::sectionNameTable[SectionIndex::preamp], SectionIndex::preamp),
      cabButton (SectionIndex::sectionNameTable[SectionIndex::cab], SectionIndex::cab),
      eqButton (SectionIndex::sectionNameTable[SectionIndex::eq], SectionIndex::eq),
      fxButton (SectionIndex::sectionNameTable[SectionIndex::fx], SectionIndex::fx),
      sectionButtons { &stompButton, &preampButton, &cabButton, &eqButton, &fxButton },
      inputFader ("Input Volume", 1.0f),
      outputFader ("Output Volume", 1.0f)
{
    // A click on the track does not move the value; a drag moves it from where it was.
    inputFader.setSliderSnapsToMousePosition (false);
    outputFader.setSliderSnapsToMousePosition (false);

    // Comes last, in this constructor's body: the members exist by now and virtual calls reach
    // this class's overrides, which they would not do from the base constructor.
    runConstructionProtocol();
}

MorvaneInOutNavSection::~MorvaneInOutNavSection()
{
    // Must happen here, while the widgets still exist: loadImages hands out raw pointers to them,
    // and the members are destroyed right after this body.
    abandonImageTasks();
}

std::array<KXImageAssetComponent*, 6> MorvaneInOutNavSection::pictureWidgets() noexcept
{
    // A picture widget missing from this list gets no picture, scale or HiDPI flag from the strip.
    // The array size has to grow with it.
    return { &inputBackground, &inputSecondBackground, &outputBackground, &outputSecondBackground, &inputFader, &outputFader };
}

void MorvaneInOutNavSection::addComponents()
{
    // The order of adding is the stacking order: backgrounds at the back, meters over them, faders
    // in front, where they receive the drags. The second backgrounds are added hidden.
    addAndMakeVisible (inputCaption);
    addAndMakeVisible (outputCaption);
    addAndMakeVisible (inputBackground);
    addChildComponent (inputSecondBackground);
    addAndMakeVisible (outputBackground);
    addChildComponent (outputSecondBackground);
    addAndMakeVisible (inputLeftMeter);
    addAndMakeVisible (inputRightMeter);
    addAndMakeVisible (outputLeftMeter);
    addAndMakeVisible (outputRightMeter);
    addAndMakeVisible (inputFader);
    addAndMakeVisible (outputFader);

    for (auto* button : sectionButtons)
    {
        button->setRadioGroupId (radioGroup);
        addAndMakeVisible (*button);
    }
}

void MorvaneInOutNavSection::attachLabels()
{
    // The popup shows the parameter's own text (the attachment gives the fader its text function).
    inputFader.valueLabel = &inputValueLabel;
    outputFader.valueLabel = &outputValueLabel;
    // The text is asked for when the popup needs it, not now, so the fader may get its text
    // function after this step.
    inputValueLabel.valueToText = [this] (float value, int) { return inputFader.getTextFromValue (value); };
    outputValueLabel.valueToText = [this] (float value, int) { return outputFader.getTextFromValue (value); };
}

void MorvaneInOutNavSection::attachParameters()
{
    attachSlider (inputAttachment, inputFader, "Input-Volume");
    attachSlider (outputAttachment, outputFader, "Output-Volume");
}

void MorvaneInOutNavSection::setLambdas()
{
    inputFader.additionalOnMouseDown = [this] { closePopups(); };
    outputFader.additionalOnMouseDown = [this] { closePopups(); };

    // The position in sectionButtons is passed on as the section index, so the array has to keep
    // the order of SectionIndex. The index is captured by value because the loop variable is gone
    // by the time of a click.
    for (size_t i = 0; i < sectionButtons.size(); ++i)
        sectionButtons[i]->onClick = [this, i] { onSectionButtonClicked ((int) i); };
}

void MorvaneInOutNavSection::initialiseTooltips()
{
    inputFader.tooltipBar = tooltipBar;
    inputFader.tooltipId = TooltipId::inputGain;
    outputFader.tooltipBar = tooltipBar;
    outputFader.tooltipId = TooltipId::outputGain;

    for (size_t i = 0; i < sectionButtons.size(); ++i)
    {
        sectionButtons[i]->tooltipBar = tooltipBar;
        // Relies on the five section tooltips having consecutive ids in button order: the cab
        // button, at index 2, gets stompSectionButton + 2.
        sectionButtons[i]->tooltipId = TooltipId (TooltipId::stompSectionButton + (int) i);
    }
}

void MorvaneInOutNavSection::onSectionButtonClicked (int index)
{
    toggleSection (index);
    // The clicked button ends up lit and the other four unlit, whatever toggleSection did. No
    // notification is sent, so setting the states does not set off further button callbacks.
    for (size_t j = 0; j < sectionButtons.size(); ++j)
        sectionButtons[j]->setToggleState ((int) j == index, juce::dontSendNotification);
}

void MorvaneInOutNavSection::pushLevels (float inputLeft, float inputRight, float outputLeft, float outputRight)
{
    inputLeftMeter.pushLevel (inputLeft);
    inputRightMeter.pushLevel (inputRight);
    outputLeftMeter.pushLevel (outputLeft);
    outputRightMeter.pushLevel (outputRight);
}

void MorvaneInOutNavSection::loadImages (bool wait)
{
    std::vector<std::pair<KXImageAssetComponent*, juce::Component*>> pictures;
    // The cast goes sideways from the picture interface to the component side of the same object,
    // and would give null for a widget that is not a component.
    for (auto* widget : pictureWidgets())
        pictures.emplace_back (widget, dynamic_cast<juce::Component*> (widget));
    loadPictures (pictures, wait);
}

void MorvaneInOutNavSection::setHiDpi (bool flag)
{
    // The copies are rendered once, at the strip's scale.
    for (auto* widget : pictureWidgets())
        widget->scale.store (scale);
    for (auto* widget : pictureWidgets())
        widget->setHiDpi (flag);
}

void MorvaneInOutNavSection::setScale (bool, double newScale)
{
    // While HiDPI is on, the pictures keep the scale that setHiDpi stored, and later scale changes
    // are not passed to them.
    if (hiDpi)
        return;

    for (auto* widget : pictureWidgets())
        widget->setScale (newScale);
}

void MorvaneInOutNavSection::layoutGroup (float faderX, bool stereo, InOutFaderBackground& first, InOutFaderBackground& second,
                                          LevelMeter& left, LevelMeter& right)
{
    const auto r = localFloatBounds;
    const float H = r.getHeight();
    const float I = 0.37f * H;
    const float J = 7.15f * I;
    const float K = 0.48076922f * I;
    const float L = 13.28f * K;

    const float x = faderX + (J - L) / 2.0f;
    const float backgroundY = r.getY() + H / 2.0f - 0.11f * I - K / 2.0f;
    const float meterY = r.getY() + H / 2.0f - 0.11f * I - 0.12f * I;
    const float meterW = 0.985f * J, meterH = 0.24f * I;

    if (! stereo)
    {
        first.setFloatBounds (x, backgroundY, L, K);
        left.setFloatBounds (x, meterY, meterW, meterH);
        return;
    }

    // In stereo the first pair moves up by 0.235 * K and the second down by 0.165 * K, which sets
    // them 0.4 * K apart, about 7.1 at H = 100.
    first.setFloatBounds (x, backgroundY - 0.235f * K, L, K);
    left.setFloatBounds (x, meterY - 0.235f * K, meterW, meterH);
    second.setFloatBounds (x, backgroundY + 0.165f * K, L, K);
    right.setFloatBounds (x, meterY + 0.165f * K, meterW, meterH);
}

void MorvaneInOutNavSection::layoutComponents()
{
    const auto r = localFloatBounds;
    const float ox = r.getX(), oy = r.getY(), W = r.getWidth(), H = r.getHeight();

    // Five buttons at a pitch of 1.18 * b span 4 * 1.18 * b + b = 5.72 * b, and half of that is
    // the 2.86 * b that centres the row. Another count or pitch needs a new offset.
    const float b = 0.9f * H;
    for (size_t i = 0; i < sectionButtons.size(); ++i)
        sectionButtons[i]->setFloatBounds (ox + W / 2.0f - 2.86f * b + (float) i * 1.18f * b, oy + H / 2.0f - b / 2.0f, b, b);

    const float G = 0.2f * H;
    const float I = 0.37f * H;
    const float J = 7.15f * I;
    // At H = 100 the input fader starts about 73.5 from the left edge, and the output fader ends
    // about 104.5 before the right edge.
    const float inputX = ox + 0.25f * H + (27.0f / 22.0f) * G + 1.2f * G;
    const float outputX = ox + W - 0.25f * H - (61.0f / 22.0f) * G - 1.2f * G - J;
    const float faderY = oy + H / 2.0f - I / 2.0f;
    inputFader.setFloatBounds (inputX, faderY, J, I);
    outputFader.setFloatBounds (outputX, faderY, J, I);

    layoutGroup (inputX, inputIsStereo, inputBackground, inputSecondBackground, inputLeftMeter, inputRightMeter);
    layoutGroup (outputX, outputIsStereo, outputBackground, outputSecondBackground, outputLeftMeter, outputRightMeter);

    for (auto* label : { &inputValueLabel, &outputValueLabel })
    {
        label->labelSize = { 2.2f * 0.9f * I, 0.9f * I };
        label->verticalGap = -0.1f * 0.9f * I;
    }

    // The captions sit on the editor's reference grid; their text is the art's, 0.88
    // of the caption's height (at least legible), centred on the same point.
    inputCaption.placeFor (editorDesignRect (60.0f, 286.0f, 24.0f, 20.0f), 0.88f, false);
    outputCaption.placeFor (editorDesignRect (2440.0f, 286.0f, 55.0f, 20.0f), 0.88f, false);
}
