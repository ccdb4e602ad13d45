/*
 * Looks up the tuner's pictures by short names and builds the controls that show them. An unknown
 * name yields a null image, and the buttons paint nothing for an invalid one. The pitch slider
 * ties a label and two arrow buttons to a single value: arrows, typing and keys call setValue, and
 * onValueChange writes the result back to the label. The label lets mouse clicks through, so the
 * slider's double-click handler is what opens its editor.
 */
#include "modules/KX_core/editor/popups/TunerWidgets.h"

#include "modules/KX_core/gui/ImageAssets.h"
#include "modules/KX_core/gui/KXSharedInstance.h"
#include "modules/KX_core/gui/Legends.h"

#include <cmath>
#include <cstring>

namespace
{
// A row of the lookup table: name is what callers pass and the start of the cache key, resource is
// the embedded picture it stands for.
struct TunerPicture
{
    const char* name;
    const char* resource;
};

// The arrow rows read direction, then state: "up_down" is the up arrow while pressed, "down_down"
// the down arrow while pressed. Names must stay unique, as the first match wins.
constexpr TunerPicture tunerPictures[] {
    { "TunerBackground", "tuner_bg_jpg" },
    { "TunerArrow", "Arrow_red_56x64_png" },
    { "TunerDelete", "Delete_button_51x51_png" },
    { "TunerDropdown", "Dropdown_arrow_24x18_png" },
    { "TunerUpDownArrow", "Updown_arrow_24x18_png" },
    { "TunerMuteButton", "Mute_button_198x77px_png" },
    { "up_normal", "finetune_up_normal_png" },
    { "up_hover", "finetune_up_hover_png" },
    { "up_down", "finetune_up_down_png" },
    { "down_normal", "finetune_down_normal_png" },
    { "down_hover", "finetune_down_hover_png" },
    { "down_down", "finetune_down_down_png" },
    { "tuner_button_off", "tuner_button_off_png" },
    { "tuner_button_on", "tuner_button_on_png" },
};

// The mute picture holds its off and on frames one above the other.
constexpr int muteFrameWidth = 198, muteFrameHeight = 77;

// The arrow pictures are 48 pixels square; the chevron's ink takes 22 rows of them,
// centred on column 24 and on row 23 (up) or 25 (down).
constexpr float arrowPictureSide = 48.0f, arrowInkHeight = 22.0f, arrowInkCentreX = 24.0f;
// The ink lies one row above or below the picture's middle row 24, so a single value for both
// would leave a chevron off centre.
constexpr float upInkCentreY = 23.0f, downInkCentreY = 25.0f;


/** 440 for a whole number, else the value as it is. */
juce::String pitchText (double hz)
{
    // 440.0 gives "440 Hz" and 440.5 gives "440.5 Hz".
    const double whole = std::round (hz);
    return (hz == whole ? juce::String ((int) whole) : juce::String (hz)) + " Hz";
}
} // namespace

// Compares names by content, so a caller's string need not be the table's own literal.
// "TunerArrow" is cached as "TunerArrow@kx_core_tuner_assets".
juce::Image loadTunerImage (const char* name)
{
    if (name == nullptr)
        return {};
    for (const auto& picture : tunerPictures)
        if (std::strcmp (picture.name, name) == 0)
            return loadCachedImageResource (juce::String (name) + "@kx_core_tuner_assets", picture.resource);
    return {};
}

//==============================================================================
TunerFonts::TunerFonts() : font (createEmbeddedFont ("tuner_digital_font_ttf")) {}

std::shared_ptr<TunerFonts> TunerFonts::getInstance() { return kx::getSharedInstance<TunerFonts>(); }

std::shared_ptr<TunerColors> TunerColors::getInstance() { return kx::getSharedInstance<TunerColors>(); }

//==============================================================================
void TunerLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // The pitch editor gets no fill, so what lies behind the digits stays visible;
    // FineTuneSliderExtended gives it this name just after opening it.
    if (editor.getName() == pitchValueEditorName)
        return;
    g.setColour (juce::Colours::black);
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 0.06f * (float) height);
}

//==============================================================================
TunerMuteButton::TunerMuteButton()
{
    const auto strip = loadTunerImage ("TunerMuteButton");
    if (strip.isValid())
    {
        // Rows 0 to 76 are the off frame, rows 77 to 153 the on frame. Without a valid strip both
        // images stay null and the button paints nothing.
        offImage = strip.getClippedImage ({ 0, 0, muteFrameWidth, muteFrameHeight });
        onImage = strip.getClippedImage ({ 0, muteFrameHeight, muteFrameWidth, muteFrameHeight });
    }
}

void TunerMuteButton::paintButton (juce::Graphics& g, bool, bool)
{
    const auto& image = getToggleState() ? onImage : offImage;
    if (image.isValid())
        g.drawImage (image, localFloatBounds, juce::RectanglePlacement::stretchToFit);
}

//==============================================================================
FineTuneUpDownButton::FineTuneUpDownButton (bool up)
    : FloatPrecisionTextButton (up ? "up" : "down"),
      normalImage (loadTunerImage (up ? "up_normal" : "down_normal")),
      hoverImage (loadTunerImage (up ? "up_hover" : "down_hover")),
      downImage (loadTunerImage (up ? "up_down" : "down_down")),
      isUp (up)
{
}

// The hook runs before the base class handles the press, so it sees the button's state from before
// the click.
void FineTuneUpDownButton::mouseDown (const juce::MouseEvent& e)
{
    if (additionalOnMouseDown != nullptr)
        additionalOnMouseDown();
    FloatPrecisionTextButton::mouseDown (e);
}

void FineTuneUpDownButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // Pressed is tested first because the pointer is normally over the button then too, and hover
    // would hide it.
    const auto& image = down ? downImage : (highlighted ? hoverImage : normalImage);
    if (! image.isValid())
        return;
    // The picture scaled so that its chevron is glyphHeight high, the chevron's ink
    // centred in the button.
    const float scale = glyphHeight / arrowInkHeight, side = scale * arrowPictureSide;
    const auto centre = localFloatBounds.getCentre();
    // With glyphHeight 11 the scale is 0.5 and the picture 24 pixels wide; its top goes 11.5 above
    // the centre for up, 12.5 for down.
    const float inkCentreY = isUp ? upInkCentreY : downInkCentreY;
    g.drawImage (image, { centre.x - scale * arrowInkCentreX, centre.y - scale * inkCentreY, side, side },
                 juce::RectanglePlacement::stretchToFit);
}

//==============================================================================
FineTuneSliderExtended::FineTuneSliderExtended()
    : fonts (TunerFonts::getInstance()), colours (TunerColors::getInstance())
{
    valueLabel.setColour (juce::Label::textColourId, (*colours)[0]);
    valueLabel.setColour (juce::Label::backgroundWhenEditingColourId, juce::Colours::transparentBlack);
    valueLabel.setColour (juce::Label::outlineWhenEditingColourId, juce::Colours::transparentBlack);

    attachValueLabel();

    // The slider's range limits the step, so pressing up at the maximum changes nothing. The
    // notification is asynchronous: the label follows once the message loop delivers it.
    upButton.onClick = [this] { setValue (getValue() + 1.0, juce::sendNotificationAsync); };
    downButton.onClick = [this] { setValue (getValue() - 1.0, juce::sendNotificationAsync); };

    addAndMakeVisible (valueLabel);
    addAndMakeVisible (upButton);
    addAndMakeVisible (downButton);
}

FineTuneSliderExtended::~FineTuneSliderExtended()
{
    // Closes an open editor while the slider is still whole. Passing true discards the typed text,
    // so onTextChange does not set a value on a control being destroyed.
    valueLabel.hideEditor (true);
}

juce::String FineTuneSliderExtended::labelNumber() const
{
    // "440 Hz" gives "440"; text without a space comes back whole, which is what a freshly typed
    // "442" needs.
    return valueLabel.getText().upToFirstOccurrenceOf (" ", false, false);
}

void FineTuneSliderExtended::attachValueLabel()
{
    // The editor opens only from a double-click on the control; single clicks and
    // drags go through the label to the slider.
    valueLabel.setEditable (false, false, false);
    valueLabel.setInterceptsMouseClicks (false, false);

    onDoubleClick = [this] {
        valueLabel.showEditor();
        // The label owns the editor, so the pointer is fetched anew at each opening and not kept.
        auto* editor = valueLabel.getCurrentTextEditor();
        if (editor == nullptr)
            return;
        // Three digits at most, so neither a sign nor a decimal point can be typed.
        editor->setInputRestrictions (3, "0123456789");
        editor->setName (TunerLookAndFeel::pitchValueEditorName);
        editor->setColour (juce::TextEditor::highlightColourId, (*colours)[3].withAlpha (0.1f));
        editor->setColour (juce::TextEditor::textColourId, (*colours)[1]);
        editor->setColour (juce::TextEditor::highlightedTextColourId, (*colours)[2]);
        editor->repaint();
        // Replaces the label's "440 Hz" with "440"; with everything selected, the first digit
        // typed overwrites it.
        editor->setText (labelNumber(), true);
        editor->selectAll();
    };

    onValueChange = [this] {
        // Without notification, so that writing the label does not run onTextChange and set the
        // value again.
        valueLabel.setText (pitchText (getValue()), juce::dontSendNotification);
        if (onValueChangeExtra != nullptr)
            onValueChangeExtra();
    };

    valueLabel.onTextChange = [this] {
        const int typed = labelNumber().getIntValue(); // no number reads as 0
        // With a range of 400 to 480, a typed 500 becomes 480 and an empty field, read as 0,
        // becomes 400.
        const int value = juce::jlimit ((int) getMinimum(), (int) getMaximum(), typed);
        setValue ((double) value, juce::sendNotificationAsync);
        // Written here as well because setValue reports nothing when the value stays the same:
        // typing 999 at 480 would otherwise leave "999" in the label.
        valueLabel.setText (juce::String (value) + " Hz", juce::dontSendNotification);
    };

    valueLabel.setText (pitchText (getValue()), juce::dontSendNotification);
}

// Changes the shown text alone; the slider's value stays and no callback runs. The next value
// change overwrites it.
void FineTuneSliderExtended::updateReferencePitchLabel (int hz)
{
    valueLabel.setText (juce::String (hz) + " Hz", juce::dontSendNotification);
}

// Takes the place of the stock slider's double-click, which returns to the default value; the
// delete key does that here.
void FineTuneSliderExtended::mouseDoubleClick (const juce::MouseEvent&)
{
    // Whatever modifier keys are held: typing a value is always possible.
    if (onDoubleClick != nullptr)
        onDoubleClick();
}

bool FineTuneSliderExtended::keyPressed (const juce::KeyPress& key)
{
    juce::Slider::keyPressed (key); // arrow keys step the value; the answer is not used

    // Returning false lets the key travel on to the parent components.
    if (key.getModifiers().isAnyModifierKeyDown())
        return false;

    const double interval = getInterval();
    // These keys notify synchronously, so the label and the callbacks are up to date before this
    // method returns.
    if (key == juce::KeyPress::deleteKey)
        setValue (getDoubleClickReturnValue(), juce::sendNotificationSync);
    else if (key == juce::KeyPress::homeKey)
        setValue (getMinimum(), juce::sendNotificationSync);
    else if (key == juce::KeyPress::endKey)
        setValue (getMaximum(), juce::sendNotificationSync);
    else if (key == juce::KeyPress::pageUpKey)
        setValue (getValue() + interval, juce::sendNotificationSync);
    else if (key == juce::KeyPress::pageDownKey)
        setValue (getValue() - interval, juce::sendNotificationSync);
    else
        return false;

    // With an interval of 0 a page key adds nothing, so it is reported as unhandled. With an
    // interval of 1 it takes 440 to 441.
    const bool pageKey = key == juce::KeyPress::pageUpKey || key == juce::KeyPress::pageDownKey;
    return ! (pageKey && interval == 0.0);
}

void FineTuneSliderExtended::resized()
{
    const auto r = localFloatBounds;
    const float x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();
    const float labelHeight = 0.617f * h;
    // Each arrow's target is as high as the control and 1.2 times as wide, the two
    // side by side at its right end; a chevron is 0.36 of that high, never lower
    // than the legends' capitals, with room around it on every side.
    const float target = 1.2f * h;

    // For a control 262.5 by 50 the text is 30.85 high, each arrow target 60 wide and the label
    // 139.4. The limit at 0 keeps a narrow control from giving the label a negative width.
    valueLabel.setFont (fonts->font.withHeight (labelHeight));
    valueLabel.setFloatBounds (x + 0.1f * labelHeight, y + 0.56f * h - 0.5f * labelHeight,
                               juce::jmax (0.0f, w - 2.0f * target - 0.1f * labelHeight), labelHeight);
    downButton.setFloatBounds (x + w - 2.0f * target, y, target, h);
    upButton.setFloatBounds (x + w - target, y, target, h);
    for (auto* arrow : { &upButton, &downButton })
    {
        // At a height of 50 the chevron is 18 high, unless the legible minimum is larger. The
        // repaint is explicit because a new glyphHeight alone does not trigger one.
        arrow->glyphHeight = juce::jmax (0.36f * h, kx::legibleCapitalHeight);
        arrow->repaint();
    }
}

//==============================================================================
TunerQuitButton::TunerQuitButton()
{
    // The same picture as the kit's close button, shared through the tuner's cache.
    if (auto picture = loadTunerImage ("TunerDelete"); picture.isValid())
        image = picture;
}
