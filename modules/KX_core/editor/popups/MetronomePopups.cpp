/*
 * Connects the controls of the metronome popup and of its speed trainer panel to callbacks that
 * their owner installs; no sound or timing is produced here. The tempo fader holds the tempo: the
 * step buttons, the keys and the typed field set its value, and its change handler refreshes the
 * field, the label and the button limits and reports the number. The beat count works the other
 * way round, as the plus and minus buttons ask the owner for a new count and then show what
 * beatCount holds. Both constructors create the children first and then install the handlers.
 */
#include "modules/KX_core/editor/popups/MetronomePopups.h"

namespace
{
// Indices into the MetronomeColors table, so the numbers have to follow that table's order. The
// enum is unscoped so that its values convert to the int index without a cast.
enum MetronomeColour : int
{
    captionText = 0,
    valueText = 9,
    tickColour = 29,
    trainerPanel = 32, trainerInnerOn = 33, trainerInnerOff = 34,
    trainerLabelOn = 37, trainerLabelOff = 38, trainerValueOn = 39, trainerValueOff = 40,
    outlineColour = 41
};

/** Space between the typed tempo's box and the "BPM" caption, per popup height. */
constexpr float captionGap = 0.015f;
} // namespace

MetronomePopupWindow::MetronomePopupWindow()
    : fonts (MetronomeFonts::getInstance()), colours (MetronomeColors::getInstance())
{
    drawLogo = false;

    const auto& names = *componentNames;
    names.metronomeBpm.applyTo (tempoField);
    names.metronomeBpm.applyTo (tempoSlider);
    names.increaseBpm.applyTo (tempoPlusButton);
    names.decreaseBpm.applyTo (tempoMinusButton);
    names.tapTempo.applyTo (tapTempoButton);
    names.metronomeStart.applyTo (playButton);
    names.metronomeStop.applyTo (pauseButton);
    names.decreaseBeats.applyTo (beatsMinusButton);
    names.increaseBeats.applyTo (beatsPlusButton);
    names.metronomeVolume.applyTo (volumeSlider);
    names.metronomeNote.applyTo (noteButton);
    names.speedTrainer.applyTo (trainerButton);
    names.metronomeTone.applyTo (soundButton);
    names.metronomeVolumeButton.applyTo (volumeButton);

    initialiseComponents();
    // Starts hidden and is added after the controls, so it lies in front of them once shown.
    addChildComponent (veil);
    setLambdas();
    // JUCE then no longer clips this component's own painting, so paint has to keep within the
    // bounds itself.
    setPaintingIsUnclipped (true);
    // Lets the popup hold the focus itself, so that keyPressed works when no child has it.
    setWantsKeyboardFocus (true);
}

void MetronomePopupWindow::initialiseComponents()
{
    // The casts give the list a single element type, without which the loop could not deduce it.
    for (juce::Component* c : { (juce::Component*) &tempoCaption, (juce::Component*) &tempoField,
                                (juce::Component*) &tempoValueLabel, (juce::Component*) &tapTempoButton,
                                (juce::Component*) &playButton, (juce::Component*) &tempoSlider,
                                (juce::Component*) &tempoMinusButton, (juce::Component*) &tempoPlusButton,
                                (juce::Component*) &dots, (juce::Component*) &beatCountLabel,
                                (juce::Component*) &beatsCaption, (juce::Component*) &beatsMinusButton,
                                (juce::Component*) &beatsPlusButton, (juce::Component*) &noteButton,
                                (juce::Component*) &trainerButton, (juce::Component*) &soundButton,
                                (juce::Component*) &volumeButton })
        addAndMakeVisible (c);
    // Pause shares its place with play, and the volume fader opens from its button, so both start
    // hidden.
    addChildComponent (pauseButton);
    addChildComponent (volumeSlider);

    // The value label lies over the tempo field: drags and double-clicks pass
    // through it to the field, while its editor still takes clicks.
    tempoValueLabel.setInterceptsMouseClicks (false, true);

    setQuitButton (new TunerQuitButton());

    // The range comes before the value because a slider limits values to its current range. An
    // interval of 0 leaves the fader continuous; its change handler does the rounding.
    tempoSlider.setRange ((double) minBpm, (double) maxBpm, 0.0);
    // The asynchronous notification arrives after the constructor has gone on to setLambdas. A
    // synchronous one would find no handler installed yet.
    tempoSlider.setValue ((double) defaultBpm, juce::sendNotificationAsync);
    volumeSlider.setRange (-24.0, 12.0, 0.0);
    volumeSlider.setValue (0.0, juce::sendNotificationAsync);
    tempoField.attachValueLabel (tempoValueLabel);

    for (MetronomePopupCircleTextButton* button : { (MetronomePopupCircleTextButton*) &noteButton,
                                                    (MetronomePopupCircleTextButton*) &trainerButton,
                                                    (MetronomePopupCircleTextButton*) &soundButton,
                                                    (MetronomePopupCircleTextButton*) &volumeButton })
        button->updateImage();
}

// The button's flag, its image and the fader's visibility change together here. A hidden fader
// makes this a no-op, so other handlers call it without checking.
void MetronomePopupWindow::closeVolumeSlider()
{
    if (! volumeSlider.isVisible())
        return;
    volumeButton.on = false;
    volumeButton.updateImage();
    volumeButton.repaint();
    volumeSlider.setVisible (false);
}

// Clears just the button's highlight; hiding the trainer panel is left to the owner.
void MetronomePopupWindow::turnTrainerButtonOff()
{
    trainerButton.on = false;
    trainerButton.updateImage();
}

void MetronomePopupWindow::setLambdas()
{
    // The owner's callbacks are looked up at click time, so they may be installed after
    // construction, and an empty one is skipped. The handlers copy this helper because it is a
    // local that ends with setLambdas.
    const auto call = [] (const std::function<void()>& f) {
        if (f != nullptr)
            f();
    };

    tapTempoButton.onClick = [this, call] { call (tapTempoButtonClicked); };

    // The buttons swap before the owner is called, so the callback already sees the new state. The
    // swap does not wait for a sign that playback has started.
    playButton.onClick = [this, call] {
        playButton.setVisible (false);
        pauseButton.setVisible (true);
        call (playButtonClicked);
    };
    pauseButton.onClick = [this, call] {
        playButton.setVisible (true);
        pauseButton.setVisible (false);
        // Removes the marks of the last click, which would otherwise stay lit while stopped.
        dots.clearClickIndicators();
        call (pauseButtonClicked);
    };

    // beatCount is not changed here. The owner receives the wished count, for example 5 when 4 is
    // shown, and has to store it in beatCount before returning, because the display is refreshed
    // straight afterwards. Without an owner the number stays as it is.
    beatsPlusButton.onClick = [this] {
        if (beatsButtonClicked != nullptr)
            beatsButtonClicked (beatCount + 1);
        updateBeatsDisplay();
    };
    beatsMinusButton.onClick = [this] {
        if (beatsButtonClicked != nullptr)
            beatsButtonClicked (beatCount - 1);
        updateBeatsDisplay();
    };
    dots.accentDotClicked = [this] (int beat) {
        if (accentDotClicked != nullptr)
            accentDotClicked (beat);
    };

    noteButton.onClick = [this, call] {
        closeVolumeSlider();
        turnTrainerButtonOff();
        call (noteButtonClicked);
    };
    trainerButton.onClick = [this, call] {
        closeVolumeSlider();
        // A second click turns the trainer off again, unlike the note and sound buttons, which
        // always clear its flag.
        trainerButton.on = ! trainerButton.on;
        trainerButton.updateImage();
        call (trainerButtonClicked);
    };
    soundButton.onClick = [this, call] {
        closeVolumeSlider();
        turnTrainerButtonOff();
        call (soundButtonClicked);
    };
    volumeButton.onClick = [this, call] {
        // The fader's visibility serves as the state, so the button is right again after
        // closeVolumeSlider has hidden the fader from elsewhere.
        const bool show = ! volumeSlider.isVisible();
        volumeButton.on = show;
        volumeButton.updateImage();
        volumeButton.repaint();
        volumeSlider.setVisible (show);
        turnTrainerButtonOff();
        call (volumeButtonClicked);
    };

    // The fader and the typed field keep each other in step on whole numbers. The
    // fader sets the field quietly: a field notification still queued from an
    // earlier value would otherwise pull the fader back to it.
    tempoSlider.onValueChange = [this] {
        // The cast drops the fraction. A drag to 120.7 gives 120, and the setValue below queues a
        // second pass at 120.0, which finds no fraction and ends there. The owner can therefore
        // hear the same number twice.
        const int bpm = (int) tempoSlider.getValue();
        tempoField.setValue ((double) bpm, juce::dontSendNotification);
        tempoValueLabel.setText (juce::String (bpm), juce::dontSendNotification);
        // A fractional drag settles on its whole number.
        if (tempoSlider.getValue() != (double) bpm)
            tempoSlider.setValue ((double) bpm, juce::sendNotificationAsync);
        if (bpmSliderValueChanged != nullptr)
            bpmSliderValueChanged (bpm);
        // Steps, keys and typed values reach this point through the fader, so the limits of the
        // two buttons are kept here alone.
        tempoMinusButton.setEnabled (bpm > minBpm);
        tempoPlusButton.setEnabled (bpm < maxBpm);
    };
    // The owner hears the typed number at once, and again from the fader's handler if the fader
    // moves. The label and the button limits follow in that later call.
    tempoField.onValueChangeExtra = [this] {
        const int bpm = (int) tempoField.getValue();
        tempoSlider.setValue ((double) bpm, juce::sendNotificationAsync);
        if (bpmSliderValueChanged != nullptr)
            bpmSliderValueChanged (bpm);
    };
    volumeSlider.onValueChange = [this] {
        if (volumeValueChanged != nullptr)
            volumeValueChanged ((float) volumeSlider.getValue());
    };
    // The slider keeps the result within its range, so a step past either end has no effect.
    tempoMinusButton.onClick = [this] { tempoSlider.setValue (tempoSlider.getValue() - 1.0, juce::sendNotificationAsync); };
    tempoPlusButton.onClick = [this] { tempoSlider.setValue (tempoSlider.getValue() + 1.0, juce::sendNotificationAsync); };
}

// Nothing watches beatCount, so code that changes it has to call this to refresh the number and
// the limits of the two buttons.
void MetronomePopupWindow::updateBeatsDisplay()
{
    beatsMinusButton.setEnabled (beatCount > minBeats);
    beatsPlusButton.setEnabled (beatCount < maxBeats);
    beatCountLabel.setText (juce::String (beatCount), juce::dontSendNotification);
}

void MetronomePopupWindow::paint (juce::Graphics& g)
{
    KXPopupWindow::paint (g);

    // The line is 1 % of the height but at most 1 thick, and is inset by half of that to stay
    // inside the panel. At a height of 60, t is 0.6 and the inset 0.3.
    const float t = juce::jmin (0.01f * localFloatBounds.getHeight(), 1.0f);
    const auto outline = panelBounds.reduced (0.5f * t);
    g.setColour ((*colours)[outlineColour]);
    g.drawRoundedRectangle (outline.getX(), outline.getY(), juce::jmax (0.0f, outline.getWidth()),
                            juce::jmax (0.0f, outline.getHeight()), cornerSize, t);
}

// JUCE sends a click to the child it lands on, so this runs for clicks on the popup's own surface.
// Such a click also closes the volume fader.
void MetronomePopupWindow::mouseUp (const juce::MouseEvent& e)
{
    juce::Component::mouseUp (e);
    if (backgroundClicked != nullptr)
        backgroundClicked();
    closeVolumeSlider();
}

bool MetronomePopupWindow::keyPressed (const juce::KeyPress& key)
{
    // The T key taps, with any modifier; no other key does (the arrow keys
    // and Insert, whose descriptions also end in "t", among them).
    const auto code = key.getKeyCode();
    if (code < 256 && juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) code) == 't')
    {
        // triggerClick posts a normal button click, so the T key and the mouse share the same
        // onClick, which runs shortly after this returns.
        tapTempoButton.triggerClick();
        return true;
    }

    const auto description = key.getTextDescription().toLowerCase();
    // The command modifier (Ctrl on Linux) selects the fine step: from 120, "=" gives 130 and Ctrl
    // with "=" gives 121. The description starts with the modifier names, which is why only its
    // end is compared.
    const double step = key.getModifiers().isCommandDown() ? 1.0 : 10.0;
    if (description.endsWith ("-"))
        tempoSlider.setValue (tempoSlider.getValue() - step, juce::sendNotificationAsync);
    else if (description.endsWith ("="))
        tempoSlider.setValue (tempoSlider.getValue() + step, juce::sendNotificationAsync);
    else
        return false;
    // Reports the key as used. The false above lets JUCE offer other keys to the parent
    // components.
    return true;
}

// Control sizes mostly follow H while W sets the anchor points, so the round buttons stay round
// when the proportions change.
void MetronomePopupWindow::layoutComponents()
{
    const auto r = localFloatBounds;
    const float X = r.getX(), Y = r.getY(), W = r.getWidth(), H = r.getHeight();
    const float L = 0.135f * W;                 // left edge of the tempo block
    const float R = 0.145f * W + 0.306f * H;    // left edge of the beats minus button
    const auto& font = fonts->text;

    tempoField.setFloatBounds (X + L, Y + 0.11f * H, 0.36f * H, 0.18f * H);
    const float valueX = X + L + 0.18f * H;
    tempoValueLabel.setCentredBoundsAndFontHeight (font, valueX, Y + 0.2f * H, 0.36f * H, 0.18f * H);
    // "BPM" begins a gap after the value's box (shown while a tempo is typed),
    // which would otherwise reach over its first letter.
    const float captionHeight = 0.085f * H;
    // Measured at the height the caption is drawn with, since the next line needs its real width.
    const float captionTextWidth = font.withHeight (captionHeight).getStringWidthFloat (tempoCaption.getText());
    // captionX is a centre. The first term is the usual place; the second is the right edge of the
    // value's box plus the gap and half the text. With X = 0, W = 600, H = 200 and a text 30 wide
    // they are 167.05 and 171, so 171 is used.
    const float captionX = juce::jmax (X + 0.123f * W + 0.46625f * H, valueX + 0.18f * H + captionGap * H + 0.5f * captionTextWidth);
    tempoCaption.setCentredBoundsAndFontHeight (font, captionX, Y + 0.2295f * H, 0.2125f * H, captionHeight);
    tapTempoButton.setFloatBounds (X + 0.855f * W - 0.51f * H, Y + 0.125f * H, 0.51f * H, 0.15f * H);
    // Play and pause get the same bounds, so swapping them does not move anything.
    for (auto* button : { (FloatPrecisionTextButton*) &playButton, (FloatPrecisionTextButton*) &pauseButton })
        button->setFloatBounds (X + 0.505f * W - 0.145f * H, Y + 0.055f * H, 0.29f * H, 0.29f * H);
    tempoSlider.setFloatBounds (X + 0.145f * W, Y + 0.348f * H, 0.71f * W, 0.13f * H);
    tempoMinusButton.setFloatBounds (X + 0.136f * W - 0.12f * H, Y + 0.34f * H, 0.12f * H, 0.12f * H);
    tempoPlusButton.setFloatBounds (X + 0.864f * W, Y + 0.34f * H, 0.12f * H, 0.12f * H);
    dots.setFloatBounds (X + 0.14145f * W, Y + 0.47f * H, 0.7171f * W, 0.16f * H);

    beatsCaption.setCentredBoundsAndFontHeight (font, X + L + 0.153f * H, Y + 0.82f * H, 0.306f * H, 0.09f * H);
    beatsMinusButton.setFloatBounds (X + R, Y + 0.775f * H, 0.09f * H, 0.09f * H);
    // The count fills the space between the two buttons: minus ends at R + 0.09 H, plus begins at
    // R + 0.216 H, and the middle of that is R + 0.153 H.
    beatCountLabel.setCentredBoundsAndFontHeight (font, X + R + 0.153f * H, Y + 0.82f * H, 0.126f * H, 0.09f * H);
    beatsPlusButton.setFloatBounds (X + R + 0.216f * H, Y + 0.775f * H, 0.09f * H, 0.09f * H);

    // Four round buttons centred on the middle, 0.015 W apart.
    const float d = 0.195f * H, top = Y + 0.7225f * H;
    // The inner pair ends at 0.4925 W and begins at 0.5075 W; the outer pair lies one diameter and
    // one gap further out.
    noteButton.setFloatBounds (X + 0.4775f * W - 2.0f * d, top, d, d);
    trainerButton.setFloatBounds (X + 0.4925f * W - d, top, d, d);
    soundButton.setFloatBounds (X + 0.5075f * W, top, d, d);
    volumeButton.setFloatBounds (X + 0.5225f * W + d, top, d, d);
    // Starts a quarter of a button to the right of the volume button. Its vertical centre is 0.82
    // H, the line that the round buttons and the beats row share.
    volumeSlider.setFloatBounds (X + 0.5225f * W + 0.43875f * H, Y + 0.785875f * H, 0.4095f * H, 0.06825f * H);

    tempoValueLabel.setColour (juce::Label::textColourId, (*colours)[valueText]);
    for (auto* label : { &tempoCaption, &beatsCaption, &beatCountLabel })
        label->setColour (juce::Label::textColourId, (*colours)[captionText]);
}

void MetronomePopupWindow::layoutQuitButton()
{
    if (quitButton == nullptr)
        return;
    const auto r = localFloatBounds;
    // The button hangs over the top-right corner. With d = 20 its left edge is 5.2 inside the
    // right side and its top is 16.4 above the popup's bounds.
    const float d = 0.039f * r.getWidth();
    quitButton->setFloatBounds (r.getX() + r.getWidth() - 0.26f * d, r.getY() - 0.82f * d, d, d);
}

//==============================================================================
MetronomeTrainerTickToggleButton::MetronomeTrainerTickToggleButton() : colours (MetronomeColors::getInstance())
{
    // Room for the three points that resized writes, so refilling the path need not allocate.
    tick.preallocateSpace (12);
}

void MetronomeTrainerTickToggleButton::resized()
{
    const auto r = localFloatBounds;
    const float x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();
    // e keeps the tick away from the frame. In a box of 100 by 100 it is 23, and the tick runs
    // from (23, 50) through (45, 70) to (77, 30).
    const float e = 0.23f * h;
    tick.clear();
    tick.startNewSubPath (x + e, y + 0.5f * h);
    tick.lineTo (x + 0.45f * w, y + 0.93f * h - e);
    tick.lineTo (x + w - e, y + 0.07f * h + e);
}

void MetronomeTrainerTickToggleButton::paintButton (juce::Graphics& g, bool, bool)
{
    const auto r = localFloatBounds;
    const float t = 0.07f * r.getHeight();
    g.setColour ((*colours)[tickColour]);
    g.drawRoundedRectangle (r.getX() + 0.5f * t, r.getY() + 0.5f * t, r.getWidth() - t, r.getHeight() - t,
                            0.05f * r.getHeight(), t);
    if (getToggleState())
        g.strokePath (tick, juce::PathStrokeType (t, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

//==============================================================================
MetronomeTrainerPopupWindow::MetronomeTrainerPopupWindow()
    : fonts (MetronomeFonts::getInstance()), colours (MetronomeColors::getInstance())
{
    drawLogo = false;
    // The panel shows no close button. It is only hidden, so the quitButton pointer stays valid.
    quitButton->setVisible (false);

    const auto& names = *componentNames;
    names.speedTrainerIncrease.applyTo (jumpControl);
    names.speedTrainerIncrease.applyTo (jumpValueLabel);
    names.speedTrainerInterval.applyTo (intervalControl);
    names.speedTrainerInterval.applyTo (intervalValueLabel);
    names.speedTrainerEnabled.applyTo (tickBox);

    initialiseComponents();
    setLambdas();
    // Brings colours and enabled flags in line with the tick box's starting state, which no click
    // has announced.
    updateEnabledState();
}

void MetronomeTrainerPopupWindow::initialiseComponents()
{
    for (juce::Component* c : { (juce::Component*) &firstLabel, (juce::Component*) &secondLabel,
                                (juce::Component*) &thirdLabel, (juce::Component*) &jumpValueLabel,
                                (juce::Component*) &jumpControl, (juce::Component*) &intervalValueLabel,
                                (juce::Component*) &intervalControl, (juce::Component*) &tickBox })
        addAndMakeVisible (c);

    for (auto* label : { &jumpValueLabel, &intervalValueLabel })
    {
        // A single click does nothing, a double click opens the editor, and losing the focus keeps
        // the typed text.
        label->setEditable (false, true, false);
        label->setColour (juce::Label::backgroundColourId, juce::Colours::black);
    }
    jumpControl.attachValueLabel (jumpValueLabel);
    intervalControl.attachValueLabel (intervalValueLabel);
}

void MetronomeTrainerPopupWindow::setLambdas()
{
    jumpControl.onValueChangeExtra = [this] {
        if (jumpValueChanged != nullptr)
            jumpValueChanged ((int) jumpControl.getValue());
    };
    intervalControl.onValueChangeExtra = [this] {
        if (intervalValueChanged != nullptr)
            intervalValueChanged ((int) intervalControl.getValue());
    };
    // The owner is called first and the state is read again afterwards, so a toggle state that the
    // callback changes is the one shown.
    tickBox.onClick = [this] {
        if (isOnValueChanged != nullptr)
            isOnValueChanged (tickBox.getToggleState());
        updateEnabledState();
    };
}

// Setting the tick box from code without a notification does not run its onClick, so such code has
// to call this itself.
void MetronomeTrainerPopupWindow::updateEnabledState()
{
    const bool on = tickBox.getToggleState();
    for (juce::Component* c : { (juce::Component*) &jumpControl, (juce::Component*) &jumpValueLabel,
                                (juce::Component*) &intervalControl, (juce::Component*) &intervalValueLabel })
        c->setEnabled (on);

    const auto& c = *colours;
    for (auto* label : { &firstLabel, &secondLabel, &thirdLabel })
        label->setColour (juce::Label::textColourId, c[on ? trainerLabelOn : trainerLabelOff]);
    for (auto* label : { &jumpValueLabel, &intervalValueLabel })
        label->setColour (juce::Label::textColourId, c[on ? trainerValueOn : trainerValueOff]);
    // The panel's inner colour is chosen in paint from the tick box, so the whole panel is
    // redrawn.
    repaint();
}

void MetronomeTrainerPopupWindow::paint (juce::Graphics& g)
{
    const auto r = localFloatBounds;
    const float h = r.getHeight(), corner = 0.018f * h, inset = 0.012f * h;
    g.setColour ((*colours)[trainerPanel]);
    g.fillRoundedRectangle (r, corner);
    g.setColour ((*colours)[tickBox.getToggleState() ? trainerInnerOn : trainerInnerOff]);
    // The inset leaves a rim of the outer colour, 0.012 of the height wide.
    g.fillRoundedRectangle (r.reduced (inset), corner);
}

void MetronomeTrainerPopupWindow::layoutComponents()
{
    const auto r = localFloatBounds;
    const float x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();
    const float f = 0.17f * h, top = y + 0.5f * h - 0.5f * f, gap = 0.005f * w;
    const auto& font = fonts->text;

    float left = x + 0.215f * w;
    // Places one group at the running left edge and moves that edge on by the width and a gap.
    // Items of one group get the same bounds, so a value label lies exactly over its control.
    // Labels are tested first because they also need a font; an item of neither type is skipped,
    // though its width still counts.
    const auto place = [&] (float width, std::initializer_list<juce::Component*> items) {
        for (auto* item : items)
        {
            if (auto* label = dynamic_cast<QuorelLabel*> (item))
                label->setBoundsAndFontHeight (font, left, top, width, f);
            else if (auto* positioner = dynamic_cast<FloatPrecisionPositioner*> (item))
                positioner->setFloatBounds (left, top, width, f);
        }
        left += width + gap;
    };
    // The calls have to follow the reading order, as each starts where the last ended. With x = 0,
    // w = 600 and h = 100, f is 17: the first label covers 129 to 271.8 and the jump control
    // begins at 274.8.
    place (8.4f * f, { &firstLabel });
    place (1.8f * f, { &jumpControl, &jumpValueLabel });
    place (5.05f * f, { &secondLabel });
    place (1.8f * f, { &intervalControl, &intervalValueLabel });
    place (3.35f * f, { &thirdLabel });

    const float side = 0.12f * h;
    // top + 0.5 f is the middle of the text line, so the smaller box is centred on it.
    tickBox.setFloatBounds (x + 0.1f * w, top + 0.5f * f - 0.5f * side, side, side);
}
