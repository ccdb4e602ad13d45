/*
 * Gives the metronome popups their controls: a slider whose value is shown and typed in an
 * attached label, buttons drawn as shapes or from SVG resources, two horizontal sliders and a row
 * of beat dots. The drawn controls work in fractions of localFloatBounds, so they scale with the
 * component, and most take their colours by index from the shared MetronomeColors table. User
 * input leaves through std::function hooks. State comes in through fields such as beatCount, value
 * or on, and the matching update method has to run after a field changes, because assigning it
 * redraws nothing.
 */
#include "modules/KX_core/editor/popups/MetronomeWidgets.h"

#include "modules/KX_core/gui/ImageAssets.h"

namespace
{
// Indexes into the MetronomeColors table. The enum is unscoped, so its values pass straight to the
// int parameters of stateColour and colourLabel. The numbers must keep matching the table's order;
// those skipped are not used here.
enum MetronomeColour : int
{
    tapText = 1,
    tapNormal = 2, tapHovered = 3, tapPressed = 4,
    signDisabled = 5, signNormal = 6, signHovered = 7, signPressed = 8,
    valueNormal = 9, valueHovered = 10, valuePressed = 11,
    accentNormal = 19, accentHovered = 20, accentPressed = 21,
    ringNormal = 22, ringHovered = 23, ringPressed = 24,
    playNormal = 25, playHovered = 26, playPressed = 27,
    litDot = 29,
    trackEdge = 30
};
} // namespace

// Maps a picture's public name to its binary resource. Two names can share one resource, as
// "metronome_hover" and "metronome_active_left" do, yet each has its own cache key because the key
// is built from the name. An unknown name gives a null image, so callers test isValid() before
// drawing.
juce::Image loadMetronomeImage (const juce::String& name)
{
    const char* resource = name == "metronome"              ? "metronome_button_off_png"
                         : name == "metronome_hover"        ? "metronome_button_on_png"
                         : name == "metronome_active_right" ? "metronome_active_right_png"
                         : name == "metronome_active_left"  ? "metronome_button_on_png"
                         : name == "FaderHandle"            ? "FaderHandle_metronome_png"
                         : name == "FaderHoverHandle"       ? "FaderHandle_metronome_hover_png"
                                                            : nullptr;
    if (resource == nullptr)
        return {};
    return loadCachedImageResource (name + "@kx_metronome_assets", resource);
}

//==============================================================================
MetronomeVerticalTextSlider::MetronomeVerticalTextSlider (int minimumIn, int maximumIn, int defaultIn, int digits)
    : colours (MetronomeColors::getInstance()),
      fonts (MetronomeFonts::getInstance()),
      minimum (minimumIn), maximum (maximumIn), defaultValue (defaultIn), maximumDigits (digits)
{
    // An interval of 0 makes the range continuous, so a drag can leave a fraction such as 120.7.
    // Readers cast to int, which cuts that to 120.
    setRange ((double) minimum, (double) maximum, 0.0);
    setValue ((double) defaultValue, juce::sendNotificationAsync);
}

// Ties the slider and one label together in both directions. The callbacks hold both by reference,
// so neither may be used after the other is destroyed. This takes over onValueChange; further
// reactions to a new value belong in onValueChangeExtra.
void MetronomeVerticalTextSlider::attachValueLabel (QuorelLabel& label)
{
    // Builds one mouse callback per colour. The index is captured by value because the parameter
    // is gone when the callback runs. isEnabled() is asked at the time of the event, so a disabled
    // control keeps the label colour it was given.
    const auto colourLabel = [this, &label] (int colour) {
        return [this, &label, colour] {
            if (isEnabled())
                label.setColour (juce::Label::textColourId, (*colours)[colour]);
        };
    };

    onDoubleClick = [this, &label] {
        if (! isEnabled())
            return;
        label.showEditor();
        // The editor exists only while the label is being edited, so it is set up after
        // showEditor() and the pointer is checked.
        if (auto* editor = label.getCurrentTextEditor())
        {
            editor->setJustification (juce::Justification::centred);
            // The digit limit bounds the length, not the value: three digits still admit 999 for a
            // maximum of 300. The range is applied when the text is committed.
            editor->setInputRestrictions (maximumDigits, "0123456789");
            editor->setColour (juce::TextEditor::textColourId, (*colours)[valueNormal]);
            // The colour set above applies to text inserted later; what the editor already holds
            // has to be recoloured separately.
            editor->applyColourToAllText ((*colours)[valueNormal]);
        }
    };

    onValueChange = [this, &label] {
        // Without dontSendNotification the label would run onTextChange and set the slider again
        // from its own cut-off value.
        label.setText (juce::String ((int) getValue()), juce::dontSendNotification);
        if (onValueChangeExtra != nullptr)
            onValueChangeExtra();
    };

    label.onTextChange = [this, &label] {
        // Text that is no number (letters the editor refused leave it empty) keeps
        // the value; a number is held to the range.
        const auto typed = label.getText().trim();
        // The empty test is needed because containsOnly() is true for an empty string, which would
        // then count as 0 and be raised to the minimum.
        const bool isNumber = typed.isNotEmpty() && typed.containsOnly ("0123456789");
        // For the tempo field with its range of 40 to 300, "999" becomes 300, "7" becomes 40 and
        // "128" stays.
        const int value = isNumber ? juce::jlimit (minimum, maximum, typed.getIntValue()) : (int) getValue();
        setValue ((double) value, juce::sendNotificationAsync);
        // The label shows what was taken, also when the value did not change.
        label.setText (juce::String (value), juce::dontSendNotification);
        label.setColour (juce::Label::textColourId, (*colours)[valueNormal]);
    };

    onMouseEnter = colourLabel (valueHovered);
    onMouseExit = colourLabel (valueNormal);
    onMouseDown = colourLabel (valuePressed);
    onMouseUp = colourLabel (valueNormal);

    // onValueChange runs on later changes, so the label needs its first text here.
    label.setText (juce::String ((int) getValue()), juce::dontSendNotification);
}

void MetronomeVerticalTextSlider::mouseEnter (const juce::MouseEvent& e)
{
    if (onMouseEnter != nullptr)
        onMouseEnter();
    FloatPrecisionMinimalSlider::mouseEnter (e);
}

void MetronomeVerticalTextSlider::mouseExit (const juce::MouseEvent& e)
{
    // While a drag goes on outside the bounds the pressed colour stays; mouseUp then sets the
    // normal one.
    if (! isMouseOverOrDragging() && onMouseExit != nullptr)
        onMouseExit();
    FloatPrecisionMinimalSlider::mouseExit (e);
}

void MetronomeVerticalTextSlider::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isRightButtonDown() && onMouseDown != nullptr)
        onMouseDown();
    FloatPrecisionMinimalSlider::mouseDown (e); // ignores Control + Command itself
}

void MetronomeVerticalTextSlider::mouseUp (const juce::MouseEvent& e)
{
    if (! e.mods.isRightButtonDown() && onMouseUp != nullptr)
        onMouseUp();
    FloatPrecisionMinimalSlider::mouseUp (e);
}

// Does not pass the event on, unlike the other mouse handlers, so the base slider's own
// double-click action does not compete with opening the editor.
void MetronomeVerticalTextSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! e.mods.isRightButtonDown() && onDoubleClick != nullptr)
        onDoubleClick();
}

//==============================================================================
MetronomeTapTempoButton::MetronomeTapTempoButton()
    : FloatPrecisionTextButton ("tap tempo button"),
      colours (MetronomeColors::getInstance()),
      fonts (MetronomeFonts::getInstance())
{
}

void MetronomeTapTempoButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto r = localFloatBounds;
    const auto& c = *colours;
    g.setColour (down ? c[tapPressed] : (highlighted ? c[tapHovered] : c[tapNormal]));
    g.fillRoundedRectangle (r, 0.06f * r.getHeight());
    g.setColour (c[tapText]);
    g.setFont (fonts->text.withHeight (0.59f * r.getHeight()));
    g.drawText ("TAP TEMPO", r, juce::Justification::centred, true);
}

//==============================================================================
MetronomeDrawnButton::MetronomeDrawnButton() : colours (MetronomeColors::getInstance()) {}

// Pressed is tested before hovered, since a button held under the pointer is usually both.
juce::Colour MetronomeDrawnButton::stateColour (bool highlighted, bool down, int normal, int hovered, int pressed) const
{
    return (*colours)[down ? pressed : (highlighted ? hovered : normal)];
}

void MetronomePopupPlayButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto r = localFloatBounds;
    const float x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();
    // 0.866 is the height-to-side ratio of an equilateral triangle, here lying on its side. With h
    // = 50 the upright edge is 20 long and the tip 17.3 to its right, the whole centred in the
    // bounds.
    const float s = 0.4f * h, side = 0.866f * s;
    juce::Path triangle;
    triangle.addTriangle (x + 0.5f * (w - side), y + 0.5f * (h - s), x + 0.5f * (w + side), y + 0.5f * h,
                          x + 0.5f * (w - side), y + 0.5f * (h + s));
    g.setColour (stateColour (highlighted, down, playNormal, playHovered, playPressed));
    g.fillPath (triangle);
}

void MetronomePopupPauseButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto r = localFloatBounds;
    const float x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();
    // Bars are as tall as the play triangle, so exchanging the two buttons keeps the symbol's
    // height. With w = h = 50 they are 5 by 20, centred at 17.5 and 32.5.
    const float barWidth = 0.1f * h, barHeight = 0.4f * h, top = y + 0.5f * (h - barHeight);
    g.setColour (stateColour (highlighted, down, playNormal, playHovered, playPressed));
    for (const float centre : { x + 0.35f * w, x + 0.65f * w })
        g.fillRect (centre - 0.5f * barWidth, top, barWidth, barHeight);
}

// Disabled wins over hover and press. The plus button draws through the same method, so both signs
// grey out alike.
juce::Colour MetronomePopupMinusButton::signColour (bool highlighted, bool down) const
{
    return isEnabled() ? stateColour (highlighted, down, signNormal, signHovered, signPressed) : (*colours)[signDisabled];
}

void MetronomePopupMinusButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto r = localFloatBounds;
    const float h = r.getHeight();
    g.setColour (signColour (highlighted, down));
    g.fillRect (juce::Rectangle<float> (0.4f * h, 0.06f * h).withCentre (r.getCentre()));
}

void MetronomePopupPlusButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // Draws the horizontal bar and leaves the state's colour set in g, which the vertical bar
    // below relies on.
    MetronomePopupMinusButton::paintButton (g, highlighted, down);
    const auto r = localFloatBounds;
    const float h = r.getHeight();
    g.fillRect (juce::Rectangle<float> (0.06f * h, 0.4f * h).withCentre (r.getCentre()));
}

//==============================================================================
MetronomeBpmHorizontalSlider::MetronomeBpmHorizontalSlider()
    : colours (MetronomeColors::getInstance()),
      handle (loadMetronomeImage ("FaderHandle")),
      hoveredHandle (loadMetronomeImage ("FaderHoverHandle"))
{
}

void MetronomeBpmHorizontalSlider::paint (juce::Graphics& g)
{
    const auto r = localFloatBounds;
    const float x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();
    // The track's centre line lies at 35% of the height, not in the middle, while the handle
    // picture spans the full height.
    const float t = 0.065f * h, top = y + 0.35f * h - 0.5f * t;

    g.setColour ((*colours)[trackEdge]);
    g.fillRoundedRectangle (x, top + 0.35f * t, w, t, 0.5f * t);
    g.setColour (juce::Colours::black);
    // The black track is inset by 0.175 t at each end and sits 0.35 t higher than the shape
    // beneath, which leaves a thin edge showing along the bottom.
    g.fillRoundedRectangle (x + 0.175f * t, top, w - 0.35f * t, t, 0.5f * t);

    const auto& picture = isMouseOverOrDragging() ? hoveredHandle : handle;
    if (picture.isValid())
    {
        // The handle is a square of side h, so it travels w - h and stays inside the bounds. With
        // w = 300, h = 40 and p = 0.5 it starts at 130 and is centred at 150.
        const float p = (float) valueToProportionOfLength (getValue());
        g.drawImage (picture, { x + (w - h) * p, y, h, h }, juce::RectanglePlacement::stretchToFit);
    }
}

//==============================================================================
MetronomePopupSlider::MetronomePopupSlider()
{
    // A closed triangle takes 10 stored values, three for each corner and one for closing, so
    // refilling the path in paint() needs no allocation.
    thumb.preallocateSpace (12);
}

void MetronomePopupSlider::paint (juce::Graphics& g)
{
    const auto r = localFloatBounds;
    const float x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();
    const float s = 0.55f * h;
    const float p = (float) valueToProportionOfLength (getValue());
    // The thumb's centre runs from half a thumb inside the left end to half a thumb inside the
    // right. With w = 100 and h = 20, s is 11 and cx goes from 5.5 to 94.5.
    const float cx = x + 0.5f * s + (w - s) * p, cy = y + 0.5f * h;

    // The path is a member reused by each paint; without clearing, old thumb positions would be
    // drawn too.
    thumb.clear();
    thumb.addTriangle (cx - 0.5f * s, cy - 0.425f * s, cx + 0.5f * s, cy - 0.425f * s, cx, cy + 0.425f * s);

    g.setColour (juce::Colours::white);
    g.fillRect (x, y + 0.45f * h, w, 0.1f * h);
    g.fillPath (thumb);
}

//==============================================================================
MetronomeClickIndicator::MetronomeClickIndicator (bool accentedIn)
    : colours (MetronomeColors::getInstance()), fonts (MetronomeFonts::getInstance()), accented (accentedIn)
{
}

void MetronomeClickIndicator::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto r = localFloatBounds;
    const auto& c = *colours;
    const float x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();
    const float d = 0.04f * w, outer = 0.86f * w;
    // gy is the top of the square of side w that holds the circles. It is chosen so that the outer
    // circle ends half a stroke above the bottom edge: gy + 0.93 w equals y + h - 0.02 w, and the
    // line is not clipped.
    const float gy = y + h - outer - 0.5f * d - 0.07f * w; // the circles sit at the bottom

    const auto state = c[down ? accentPressed : (highlighted ? accentHovered : accentNormal)];
    if (accented)
    {
        // The accent mark ">" over the beat, drawn as the wedge of written music
        // (the music font has no such glyph of its own).
        g.setColour (state);
        const float cx = x + 0.5f * w, cy = y + 0.15f * h, halfWidth = 0.26f * w, halfHeight = 0.12f * h;
        juce::Path accent;
        accent.startNewSubPath (cx - halfWidth, cy - halfHeight);
        accent.lineTo (cx + halfWidth, cy);
        accent.lineTo (cx - halfWidth, cy + halfHeight);
        g.strokePath (accent, juce::PathStrokeType (0.07f * w, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded));
        g.drawEllipse (x + 0.07f * w, gy + 0.07f * w, outer, outer, d);
    }

    if (lit)
    {
        g.setColour (c[litDot]);
        // The lit disc and the unlit ring share the centre gy + 0.5 w, so lighting a beat does not
        // shift it.
        g.fillEllipse (x + 0.15f * w, gy + 0.15f * w, 0.70f * w, 0.70f * w);
    }
    else
    {
        // An accented dot shows hover and press on its wedge and outer circle, so its inner ring
        // keeps the normal colour.
        g.setColour (accented ? c[ringNormal] : c[down ? ringPressed : (highlighted ? ringHovered : ringNormal)]);
        g.drawEllipse (x + 0.23f * w, gy + 0.23f * w, 0.54f * w, 0.54f * w, d);
    }
}

//==============================================================================
MetronomePopupDotsComponent::MetronomePopupDotsComponent() : componentNames (KXComponentNames::getInstance())
{
    const auto& names = componentNames->metronomeAccent;
    // All dots are created once and then shown or hidden, so a change of beat count allocates
    // nothing. Index 0 is the accented one, and the hook receives this zero-based index.
    for (int i = 0; i < maxDots; ++i)
    {
        auto& dot = dots[(size_t) i];
        dot = std::make_unique<MetronomeClickIndicator> (i == 0);
        const auto suffix = " " + juce::String (i);
        dot->setName (names.name + suffix);
        dot->setDescription (names.description + suffix);
        dot->setHelpText (names.helpText + suffix);
        dot->onClick = [this, i] {
            if (accentDotClicked != nullptr)
                accentDotClicked (i);
        };
        addChildComponent (*dot);
    }
    updateVisibleDots();
}

// Has to run after beatCount changes: the row is centred, so a different count moves the remaining
// dots as well.
void MetronomePopupDotsComponent::updateVisibleDots()
{
    for (int i = 0; i < maxDots; ++i)
        dots[(size_t) i]->setVisible (i < beatCount);
    layoutDots();
}

void MetronomePopupDotsComponent::layoutDots()
{
    const int n = juce::jmin (beatCount, maxDots);
    if (n <= 0)
        return;
    const auto r = localFloatBounds;
    // Half the row's width is taken off the centre. Four dots of 20 with gaps of 10 make a row of
    // 110, so in a width of 400 the first starts at 200 - 40 - 15 = 145.
    const float first = r.getX() + 0.5f * r.getWidth() - 0.5f * (float) n * dotWidth - 0.5f * (float) (n - 1) * gap;
    for (int i = 0; i < n; ++i)
        dots[(size_t) i]->setFloatBounds (first + (float) i * (dotWidth + gap), dotTop, dotWidth, dotHeight);
}

void MetronomePopupDotsComponent::clearClickIndicators()
{
    for (auto& dot : dots)
    {
        dot->lit = false;
        dot->repaint();
    }
    repaint();
}

void MetronomePopupDotsComponent::lightBeat (int beat)
{
    // A beat past the end falls back to the first dot: with beatCount 4, beat 4 lights dot 0. The
    // loop then switches the other dots off, so no clear is needed between clicks.
    litBeat = beat >= beatCount ? 0 : beat;
    for (int i = 0; i < maxDots; ++i)
    {
        dots[(size_t) i]->lit = i == litBeat;
        dots[(size_t) i]->repaint();
    }
    repaint();
}

// Sizes are worked out for maxDots, whatever beatCount is, so dots keep their size and spacing
// when beats are added or removed. The gap makes a full row fill the width exactly. layoutDots()
// reads these fields, so it comes last.
void MetronomePopupDotsComponent::resized()
{
    const auto r = localFloatBounds;
    dotHeight = 0.95f * r.getHeight();
    dotWidth = 0.68f * dotHeight;
    dotTop = r.getY() + 0.5f * r.getHeight() - 0.5f * dotHeight;
    gap = (r.getWidth() - (float) maxDots * dotWidth) / (float) (maxDots - 1);
    layoutDots();
}

//==============================================================================
MetronomePopupCircleTextButton::MetronomePopupCircleTextButton()
    : hoverDrawable (createDrawableFromResource ("button_hover_svg"))
{
}

void MetronomePopupCircleTextButton::setContent (const char* resourceName)
{
    contentName = resourceName;
    contentDrawable = createDrawableFromResource (contentName);
    repaint();
}

// The hover picture goes over the content, so the icon stays in place beneath it. Either drawable
// may be null and is then skipped.
void MetronomePopupCircleTextButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto r = localFloatBounds;
    if (contentDrawable != nullptr)
        contentDrawable->drawWithin (g, r, juce::RectanglePlacement::centred, 1.0f);
    if ((highlighted || down) && hoverDrawable != nullptr)
        hoverDrawable->drawWithin (g, r, juce::RectanglePlacement::centred, 1.0f);
}

// Call after changing value. Anything other than 0, 1 or 2 shows the triplet.
void MetronomeNoteButton::updateImage()
{
    setContent (value == 0   ? "note_quarter_svg"
                : value == 1 ? "note_eight_svg"
                : value == 2 ? "note_sixteenth_svg"
                             : "note_triplet_svg");
}

// Either flag alone lights the button; both must be false for the plain picture.
void MetronomeTrainerButton::updateImage()
{
    setContent (on || secondOn ? "speed_trainer_button_on_svg" : "speed_trainer_button_svg");
}

void MetronomeSoundButton::updateImage()
{
    setContent (value == 0 ? "sound_1_button_svg" : value == 1 ? "sound_2_button_svg" : "sound_3_button_svg");
}

void MetronomeVolumeButton::updateImage()
{
    setContent (on ? "volume_button_on_svg" : "volume_button_svg");
}
