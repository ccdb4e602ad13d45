/*
 * Wires the delay pedal's widgets to their parameters and keeps the small display in step with the
 * knobs. The Sync switch decides which interval knob and display are visible. Turning, typing and
 * tapping all end as a value in timeKnob or noteKnob, whose change callbacks rewrite the display
 * text without notification, so the text does not feed back into the knob. Pictures arrive through
 * hand-over callbacks that write into the pedal, so the destructor has to let go of them first.
 */
#include "editor/effects/DelayPedal.h"

namespace
{
// Opaque ARGB, used for the displays and for the typing editor, so the digits keep their colour
// when editing starts.
constexpr juce::uint32 displayColour = 0xFFB2C9E1;
}

// The position is the parameter's value and also the index that tapTempo reports: 6 is "1/4".
// Moving an entry would relabel settings that are already stored.
const std::array<const char*, 13> MorvaneDelaySubSection::noteTexts { "1/16", "1/16D", "1/8T", "1/8", "1/8D", "1/4T", "1/4",
                                                                      "1/4D", "1/2T", "1/2",  "1/2D", "1/1T", "1/1" };

MorvaneDelaySubSection::MorvaneDelaySubSection (juce::AudioProcessorValueTreeState& state, juce::Label* bar)
    : MorvaneSection (state, bar, true)
{
    referenceSize = { 590, 1248 }; // the pedal pictures
    runConstructionProtocol();
    // An attached switch whose stored state equals its default does not change, so its callback
    // stays silent. The lamp and the sync controls are therefore read from the switches once here.
    lamp.isOn = footSwitch.getToggleState();
    lamp.repaint();
    updateSyncMode();
}

MorvaneDelaySubSection::~MorvaneDelaySubSection()
{
    // The callbacks handed out by loadImages capture this and write to knobPicture and the knobs.
    // Those members are destroyed right after this body, so the base destructor would be too late.
    abandonImageTasks();
}

// Reads digits up to the first other character: " -12ms" gives -12, "abc" gives 0, and "- 5" gives
// 0 because blanks are skipped only before the sign. "999999" stops at 100000; the largest
// intermediate value is 100000 * 10 + 9 = 1000009, which fits an int.
int MorvaneDelaySubSection::parseTypedTime (const juce::String& text)
{
    auto t = text.trimStart();
    bool negative = false;
    if (t.startsWithChar ('-') || t.startsWithChar ('+'))
    {
        negative = t[0] == '-';
        t = t.substring (1);
    }
    int value = 0;
    for (auto c : t)
    {
        if (! juce::CharacterFunctions::isDigit (c))
            break;
        value = juce::jmin (100000, value * 10 + (int) (c - '0')); // far beyond the range, never overflowing
    }
    return negative ? -value : value;
}

void MorvaneDelaySubSection::addComponents()
{
    addAndMakeVisible (lamp);
    addAndMakeVisible (footSwitch);
    // The attachment sets the switch with a synchronous notification: this also
    // runs when "Delay-On" changes from a preset, an undo or the host.
    footSwitch.onClick = [this] {
        lamp.isOn = footSwitch.getToggleState();
        lamp.repaint();
        onPowerButtonClicked();
    };
    // Children added later lie in front, so each area sits above the button it belongs to.
    addAndMakeVisible (footSwitchArea);
    addAndMakeVisible (pingPongSwitch);
    addAndMakeVisible (syncSwitch);
    addAndMakeVisible (tapButton);
    addAndMakeVisible (tapButtonArea);

    // Added hidden, because updateSyncMode decides which of the two interval knobs appears.
    addChildComponent (timeKnob);
    addChildComponent (noteKnob);
    addAndMakeVisible (feedbackKnob);
    addAndMakeVisible (mixKnob);
    addChildComponent (feedbackValueLabel);
    addChildComponent (mixValueLabel);

    // Deducing the type of a braced list needs one common pointer type, hence the casts to
    // juce::Label.
    for (auto* label : { static_cast<juce::Label*> (&noteDisplay), static_cast<juce::Label*> (&timeDisplay),
                         static_cast<juce::Label*> (&unitLabel) })
    {
        label->setColour (juce::Label::textColourId, juce::Colour (displayColour));
        label->setBorderSize ({});
        addChildComponent (label);
    }
    // Losing the focus commits the typed text, as Return does.
    timeDisplay.setEditable (false, true, false);
}

// The attachments are declared after the widgets in the class, so they are destroyed first. Each
// one unregisters from its control on destruction, and the control must still exist then.
void MorvaneDelaySubSection::attachParameters()
{
    attachButton (footSwitchAttachment, footSwitch, "Delay-On");
    attachSlider (timeAttachment, timeKnob, "Delay-Time");
    attachSlider (noteAttachment, noteKnob, "Delay-Note");
    attachSlider (feedbackAttachment, feedbackKnob, "Delay-Feedback");
    attachSlider (mixAttachment, mixKnob, "Delay-Mix");
    attachButton (pingPongAttachment, pingPongSwitch, "Delay-Ping-Pong");
    attachButton (syncAttachment, syncSwitch, "Delay-Sync");
}

// Time and Note get no value label here, since the display already shows their value.
void MorvaneDelaySubSection::attachLabels()
{
    mixKnob.valueLabel = &mixValueLabel;
    feedbackKnob.valueLabel = &feedbackValueLabel;
    for (auto* label : { &feedbackValueLabel, &mixValueLabel })
    {
        label->decimals = 0;
        label->trimTrailingZero = false;
        label->suffix = " %";
    }
}

void MorvaneDelaySubSection::setLambdas()
{
    // A JUCE button reports hovering and pressing through onStateChange too, so updateSyncMode
    // runs more often than the switch flips. It can, because it derives everything from the
    // current state.
    syncSwitch.onStateChange = [this] { updateSyncMode(); };
    timeKnob.onValueChangeExtra = [this] {
        timeDisplay.setText (juce::String ((int) timeKnob.getValue()), juce::dontSendNotification);
    };
    noteKnob.onValueChangeExtra = [this] { updateNoteText(); };
    tapButton.onClick = [this] { tapTempo.tap(); };

    // The knobs snap to their parameter's steps and range: 333 ms becomes 335, a
    // tapped interval above 910 ms becomes 910.
    tapTempo.onTimeUpdate = [this] (int intervalMs, int noteIndex) {
        // isVisible reads the knob's own flag as set by updateSyncMode. With Sync on, a tap moves
        // noteKnob alone and the time in milliseconds keeps its value.
        if (timeKnob.isVisible())
            timeKnob.setValue (intervalMs, juce::sendNotificationAsync);
        if (noteKnob.isVisible())
            noteKnob.setValue (noteIndex, juce::sendNotificationAsync);
    };

    timeDisplay.onTextChange = [this] {
        timeKnob.setValue (parseTypedTime (timeDisplay.getText()), juce::sendNotificationAsync);
        // The knob holds the snapped value at once; an unchanged value sends no
        // notification, so show it here ("7" reads "30", "" reads "30").
        timeDisplay.setText (juce::String ((int) timeKnob.getValue()), juce::dontSendNotification);
    };

    // The label creates a new editor for each edit, so its look and limits have to be applied
    // every time it opens.
    timeDisplay.onEditorShow = [this] {
        auto* editor = timeDisplay.getCurrentTextEditor();
        if (editor == nullptr)
            return;
        const auto b = editor->getBounds();
        // Moves the top up by 2 and adds 2 to the height, so the bottom edge stays: y 0 with
        // height 20 becomes y -2 with height 22, still ending at 20.
        editor->setBounds (b.getX(), b.getY() - 2, (int) (0.92f * (float) b.getWidth()), b.getHeight() + 2);
        editor->setJustification (juce::Justification::left);
        editor->applyFontToAllText ((*fonts)[15].withHeight (0.9f * timeDisplay.localFloatBounds.getHeight()));
        // Three digits are enough for 910. A larger entry such as 999 is cut back by the knob's
        // range.
        editor->setInputRestrictions (3, "0123456789");
        editor->setColour (juce::TextEditor::highlightColourId, juce::Colour (0x1A202020));
        editor->setColour (juce::TextEditor::textColourId, juce::Colour (displayColour));
        editor->setColour (juce::TextEditor::highlightedTextColourId, juce::Colour (displayColour));
        editor->setColour (juce::TextEditor::outlineColourId, juce::Colour (0xFFFF00FF));
    };
}

void MorvaneDelaySubSection::initialiseTooltips()
{
    const std::pair<KXTooltipConnectedToggleButton*, TooltipId> buttons[] = {
        { &footSwitch, delayOnOff }, { &pingPongSwitch, delayPingPong }, { &syncSwitch, delaySync } };
    for (auto [button, id] : buttons)
    {
        button->tooltipBar = tooltipBar;
        button->tooltipId = id;
    }
    const std::pair<KXPopupLabelKnob*, TooltipId> knobs[] = {
        { &timeKnob, delayTimeMilliseconds }, { &noteKnob, delayTimeNotes }, { &feedbackKnob, delayFeedback }, { &mixKnob, delayMix } };
    for (auto [knob, id] : knobs)
    {
        knob->tooltipBar = tooltipBar;
        knob->tooltipId = id;
    }
    timeDisplay.tooltipBar = noteDisplay.tooltipBar = tooltipBar;
    // The two displays have separate help texts, as only timeDisplay can be edited.
    timeDisplay.tooltipId = delayTimeDisplayEditable;
    noteDisplay.tooltipId = delayTimeDisplay;
    tapButton.tooltipBar = tooltipBar;
    tapButton.tooltipId = delayTapTempo;
}

// Writes both texts, including the one about to be hidden, so whichever display appears is current
// even if its knob has sent no change.
void MorvaneDelaySubSection::updateSyncMode()
{
    const bool sync = syncSwitch.getToggleState();
    timeKnob.setVisible (! sync);
    noteKnob.setVisible (sync);
    timeDisplay.setText (juce::String ((int) timeKnob.getValue()), juce::dontSendNotification);
    updateNoteText();
    noteDisplay.setVisible (sync);
    timeDisplay.setVisible (! sync);
    unitLabel.setVisible (! sync);
}

void MorvaneDelaySubSection::updateNoteText()
{
    const double value = noteKnob.getValue();
    const int i = (int) value;
    // The lower bound is tested on the double: -0.5 would truncate to 0 and pass as "1/16". 6.0
    // shows "1/4", while 13.0 shows "-".
    const bool valid = value >= 0.0 && i < (int) noteTexts.size();
    noteDisplay.setText (valid ? noteTexts[(size_t) i] : "-", juce::dontSendNotification);
}

void MorvaneDelaySubSection::setMonoMode (bool mono)
{
    pingPongSwitch.setEnabled (! mono);
    // Takes the switch position from the parameter, and sets it without notification so the
    // attachment writes nothing back. The stored choice survives mono use.
    if (mono)
        if (auto* raw = valueTreeState.getRawParameterValue ("Delay-Ping-Pong"))
            pingPongSwitch.setToggleState (raw->load() > 0.5f, juce::dontSendNotification);
    pingPongSwitch.repaint();
}

void MorvaneDelaySubSection::loadImages (bool wait)
{
    imagesLoaded = true;
    startBackgroundImageTask ("delay_pedals", wait);
    // The loading step captures nothing and so touches no member; only the second step changes the
    // pedal. The knobs get their strip here and are therefore not in the list below.
    startPictureHandOver ([] { return loadImageAsset ("pedal_knob"); },
                          [this] (juce::Image picture) {
                              knobPicture = std::move (picture);
                              for (auto* knob : { &mixKnob, &timeKnob, &noteKnob, &feedbackKnob })
                                  knob->setFilmstrip (knobPicture);
                          },
                          wait);
    loadPictures ({ { &lamp, &lamp },
                    { &footSwitch, &footSwitch },
                    { &tapButton, &tapButton },
                    { &pingPongSwitch, &pingPongSwitch },
                    { &syncSwitch, &syncSwitch } },
                  wait);
}

void MorvaneDelaySubSection::layoutComponents()
{
    // Top left corner and side in the pixels of referenceSize. The Time knob at x 235 with side
    // 122 is centred on 235 + 61 = 296, about the middle of 590; the Note knob takes the same
    // square.
    struct Square
    {
        FloatPrecisionPositioner& control;
        float x, y, side;
    };
    const Square squares[] = { { lamp, 276, 1006, 39 },       { syncSwitch, 150, 682, 150 }, { pingPongSwitch, 297, 682, 150 },
                               { footSwitch, 118, 983, 83 },  { tapButton, 388, 983, 83 },   { mixKnob, 85, 471, 122 },
                               { timeKnob, 235, 471, 122 },   { noteKnob, 235, 471, 122 },   { feedbackKnob, 382, 471, 122 } };
    for (const auto& s : squares)
        placeInDesign (s.control, s.x, s.y, s.side, s.side);

    // Has to follow the loop, as it reads the bounds just set. The margin is 10 pixels at whatever
    // size the pedal is shown.
    footSwitchArea.setBounds (footSwitch.getBounds().expanded (10));
    tapButtonArea.setBounds (tapButton.getBounds().expanded (10));

    const auto r = localFloatBounds;
    const float W = r.getWidth(), H = r.getHeight();
    // 122 / 1248 * H is the height of a knob on screen, so the labels grow with the knobs. At H =
    // 1248, d is 42.7.
    const float d = 0.35f * (122.0f / 1248.0f) * H;
    for (auto* label : { &feedbackValueLabel, &mixValueLabel })
    {
        label->labelSize = { 2.7f * d, d };
        label->verticalGap = 0.85f * d;
    }

    const float cx = r.getX() + 0.5005f * W, cy = r.getY() + 0.5063f * H;
    // One box of D by E holds either the note text or, split 60 to 40, the time and its unit. At H
    // = 1248 the box is about 131 wide: 78.6 for the digits and 52.4 for "MS".
    const float D = 0.105f * H, E = 0.019f * H;
    const auto& font = (*fonts)[15];
    noteDisplay.setBoundsAndFontHeight (font, cx - D / 2.0f, cy - E / 2.0f, D, E);
    timeDisplay.setBoundsAndFontHeight (font, cx - D / 2.0f, cy - E / 2.0f, 0.6f * D, E);
    unitLabel.setBoundsAndFontHeight (font, cx - D / 2.0f + 0.6f * D, cy - E / 2.0f, 0.4f * D, E);
    for (auto* label : { static_cast<QuorelLabel*> (&noteDisplay), static_cast<QuorelLabel*> (&timeDisplay), &unitLabel })
        label->setFont (font.withHeight (0.9f * E));
}
