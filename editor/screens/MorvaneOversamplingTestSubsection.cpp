/*
 * Draws two kinds of square switch, with every dot and corner scaled from the switch's height, and
 * arranges them with their captions as one panel. A change of the mode or speaker-dynamics switch
 * calls updateVisibility, which derives from the current values which rows show and whether the
 * order switch is enabled. Captions are found by their index in the Label enum, so the text table,
 * the enum and the layout rows must agree. The captions have to exist before the construction
 * protocol runs.
 */
#include "editor/screens/MorvaneOversamplingTestSubsection.h"

namespace
{
void fillRounded (juce::Graphics& g, juce::Point<float> centre, float side, float corner, juce::Colour colour)
{
    g.setColour (colour);
    g.fillRoundedRectangle (juce::Rectangle<float> (side, side).withCentre (centre), corner);
}
} // namespace

//==============================================================================
ThreePositionsBlueSwitchKnob::ThreePositionsBlueSwitchKnob()
{
    setSliderStyle (juce::Slider::LinearHorizontal);
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    // The step of 1 limits the value to 0, 1 and 2, the same numbers positionAt returns.
    setRange (0.0, 2.0, 1.0);
    setValue (0.0, juce::dontSendNotification);
}

// Splits the width at 0.14 h either side of the centre. In a 100 by 100 switch at the origin, x
// below 36 gives 0, above 64 gives 2, and 36 to 64 gives 1. An x outside the bounds gives the
// nearer end, so a drag may leave the switch.
int ThreePositionsBlueSwitchKnob::positionAt (float x) const
{
    const auto r = localFloatBounds;
    const float h = r.getHeight();
    const float cx = r.getCentreX();
    // Halfway between the dots (0.28 h apart).
    if (x < cx - 0.14f * h)
        return 0;
    if (x > cx + 0.14f * h)
        return 2;
    return 1;
}

void ThreePositionsBlueSwitchKnob::mouseDown (const juce::MouseEvent& e)
{
    // Returning before pressed is set also makes mouseDrag ignore the rest of this gesture.
    if (kx::isControlAndCommandDown (e.mods) || ! isEnabled())
        return;
    pressed = true;
    // The synchronous notification runs onValueChange before this call returns, so dependent rows
    // have already changed when the switch repaints.
    setValue (positionAt (e.position.x), juce::sendNotificationSync);
    repaint();
}

void ThreePositionsBlueSwitchKnob::mouseDrag (const juce::MouseEvent& e)
{
    if (! pressed)
        return;
    // Staying over the same dot sets an equal value, which sends no notification.
    setValue (positionAt (e.position.x), juce::sendNotificationSync);
}

void ThreePositionsBlueSwitchKnob::mouseUp (const juce::MouseEvent&)
{
    pressed = false;
    repaint();
}

void ThreePositionsBlueSwitchKnob::paint (juce::Graphics& g)
{
    using namespace kx::devswitch;
    const auto r = localFloatBounds;
    const float h = r.getHeight();
    const auto c = r.getCentre();
    const bool down = pressed && isMouseButtonDown();
    fillRounded (g, c, 0.4f * h, 0.065f * h, juce::Colour (background).withAlpha (backgroundAlpha (true, down, isMouseOver())));

    // Anything other than 1 or 2 lights the left dot. The dots sit at -0.28 h, 0 and +0.28 h from
    // the centre.
    const int lit = (int) getValue() == 1 ? 1 : ((int) getValue() == 2 ? 2 : 0);
    for (int i = 0; i < 3; ++i)
        fillRounded (g, c.translated ((float) (i - 1) * 0.28f * h, 0.0f), 0.15f * h, 0.035f * h,
                     juce::Colour (i == lit ? litDot : unlitDot));
}

//==============================================================================
MorvaneLeftRightSameColorToggleButton::MorvaneLeftRightSameColorToggleButton()
{
    // A click flips the toggle state by itself; paintButton and updateVisibility only read it.
    setClickingTogglesState (true);
}

void MorvaneLeftRightSameColorToggleButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    using namespace kx::devswitch;
    const auto r = localFloatBounds;
    const float h = r.getHeight();
    const auto c = r.getCentre();
    const bool enabled = isEnabled();
    fillRounded (g, c, 0.4f * h, 0.065f * h, juce::Colour (background).withAlpha (backgroundAlpha (enabled, down, highlighted)));

    const bool on = getToggleState();
    // A disabled switch keeps showing its position, with both dots at half strength.
    const float dotAlpha = enabled ? 1.0f : 0.5f;
    fillRounded (g, c.translated (-0.2f * h, 0.0f), 0.18f * h, 0.035f * h, juce::Colour (on ? unlitDot : litDot).withAlpha (dotAlpha));
    fillRounded (g, c.translated (0.2f * h, 0.0f), 0.18f * h, 0.035f * h, juce::Colour (on ? litDot : unlitDot).withAlpha (dotAlpha));
}

//==============================================================================
MorvaneOversamplingTestSubsection::MorvaneOversamplingTestSubsection (juce::AudioProcessorValueTreeState& state, juce::Label* bar)
    : MorvaneSection (state, bar, false)
{
    // The order must match the Label enum, because entry i becomes labels[i]: entry 5 is the
    // caption for speakerDynamicsOrderTitle, entry 15 the "8x" of global8x. A new caption needs
    // its place in both lists.
    static const char* const texts[labelCount] = { "MODE", "1ST STAGE ORDER", "2ND STAGE ORDER", "GLOBAL ORDER", "SPEAKER DYNAMICS",
                                                   "SpkDnm STAGE ORDER", "1", "2", "3", "2x", "4x", "2x", "4x", "2x", "4x", "8x",
                                                   "OFF", "ON", "2x", "4x" };
    for (int i = 0; i < labelCount; ++i)
    {
        labels[(size_t) i] = std::make_unique<QuorelCentredLabel> (juce::String (texts[i]), juce::String (texts[i]));
        labels[(size_t) i]->setColour (juce::Label::textColourId, juce::Colour (0xFFC8C8C8));
        labels[(size_t) i]->setBorderSize ({});
        // Clicks pass through a caption to whatever lies beneath it.
        labels[(size_t) i]->setInterceptsMouseClicks (false, false);
    }
    // Comes after the loop because addComponents, updateVisibility and layoutComponents
    // dereference the labels.
    runConstructionProtocol();
}

void MorvaneOversamplingTestSubsection::addComponents()
{
    for (auto& label : labels)
        addAndMakeVisible (*label);
    for (juce::Component* c : std::initializer_list<juce::Component*> { &mode, &firstStageOrder, &secondStageOrder, &globalOrder,
                                                                        &speakerDynamics, &speakerDynamicsOrder })
        addAndMakeVisible (c);
}

void MorvaneOversamplingTestSubsection::setLambdas()
{
    mode.onValueChange = [this] { updateVisibility(); };
    // Hover and press changes fire this as well as toggles; repeated calls with the same values
    // give the same result.
    speakerDynamics.onStateChange = [this] { updateVisibility(); };
}

void MorvaneOversamplingTestSubsection::updateVisibility()
{
    // Value 2 is the right-hand dot, captioned "3". The two lists below are shown in opposition,
    // so the global row and the stage rows never appear together.
    const bool global = (int) mode.getValue() == 2;
    for (juce::Component* c : std::initializer_list<juce::Component*> { &globalOrder, labels[globalTitle].get(), labels[global2x].get(),
                                                                        labels[global4x].get(), labels[global8x].get() })
        c->setVisible (global);
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &firstStageOrder, &secondStageOrder, labels[firstStageTitle].get(), labels[secondStageTitle].get(),
             labels[firstStage2x].get(), labels[firstStage4x].get(), labels[secondStage2x].get(), labels[secondStage4x].get() })
        c->setVisible (! global);
    // This row is disabled rather than hidden, so its captions stay and the switch dims.
    speakerDynamicsOrder.setEnabled (speakerDynamics.getToggleState());
}

void MorvaneOversamplingTestSubsection::layoutComponents()
{
    const auto r = localFloatBounds;
    const float W = r.getWidth(), H = r.getHeight();
    const float cx = r.getX() + W / 2.0f;
    // The side of each switch's square bounds, and the unit for caption sizes and offsets. At H =
    // 400 it is 46.
    const float e = 0.115f * H;
    const auto& titleFont = (*fonts)[3];
    const auto& positionFont = (*fonts)[4];

    struct Row
    {
        float y;
        FloatPrecisionPositioner& control;
        Label title;
        std::vector<Label> positions; // left, right, and the middle one of a three-position row
    };
    // Each y is the switch's centre as a fraction of the panel's height. The global row at 0.425
    // overlaps the first-stage row at 0.375, which works because only one of them is visible.
    // Three-position rows list their middle caption last, hence mode3 before mode2.
    const Row rows[] = {
        { 0.2f, mode, modeTitle, { mode1, mode3, mode2 } },
        { 0.375f, firstStageOrder, firstStageTitle, { firstStage2x, firstStage4x } },
        { 0.425f, globalOrder, globalTitle, { global2x, global8x, global4x } },
        { 0.55f, secondStageOrder, secondStageTitle, { secondStage2x, secondStage4x } },
        { 0.725f, speakerDynamicsOrder, speakerDynamicsOrderTitle, { speakerDynamicsOrder2x, speakerDynamicsOrder4x } },
        { 0.9f, speakerDynamics, speakerDynamicsTitle, { speakerDynamicsOff, speakerDynamicsOn } },
    };
    for (const auto& row : rows)
    {
        const float y = r.getY() + row.y * H;
        row.control.setCentredFloatBounds (cx, y, e, e);
        labels[(size_t) row.title]->setCentredBoundsAndFontHeight (titleFont, cx, y - 0.6088f * e, W, 0.32f * e);
        // Indexed like positions: left, right, then middle. The middle caption goes below the
        // switch instead of beside it, about 22 pixels under the centre when e is 46. Two-position
        // rows never reach the third entry.
        const float px[] = { r.getX() + 0.27f * W, r.getX() + 0.73f * W, cx };
        const float py[] = { y, y, y + 0.48704f * e };
        for (size_t i = 0; i < row.positions.size(); ++i)
            labels[(size_t) row.positions[i]]->setCentredBoundsAndFontHeight (positionFont, px[i], py[i], 1.9f * e, 0.38f * e);
    }
}

void MorvaneOversamplingTestSubsection::paintWithoutBackground (juce::Graphics& g)
{
    const auto r = localFloatBounds;
    const float H = r.getHeight();
    // The inset leaves room for the border, which is stroked centred on this edge and so extends
    // 0.0065 H outside it.
    const auto face = r.reduced (0.04f * H);
    g.setColour (juce::Colour (0xFF000000));
    g.fillRoundedRectangle (face, 0.02f * H);
    g.setColour (juce::Colour (0xFF282828));
    g.drawRoundedRectangle (face, 0.02f * H, 0.013f * H);
    g.setColour (juce::Colour (0xFF464646));
    g.setFont ((*fonts)[0].withHeight (0.05f * H));
    g.drawFittedText ("OVERSAMPLING", juce::Rectangle<float> (r.getX(), r.getY() + 0.055f * H, r.getWidth(), 0.05f * H).toNearestInt(),
                      juce::Justification::centred, 1, 1.0f);
}
