/*
 * Draws the controls of the settings windows from the shared fonts and colours, with most sizes
 * taken as a share of the control's height. Two language names need fonts of their own: cjkFontFor
 * recognises them by their exact text, and the menu item and label painters ask it first, falling
 * back to the usual fonts when it returns null. A combo box is painted in two parts, its frame and
 * chevron by drawComboBox and its text by the label that positionComboBoxText places. The toggle
 * button base at the end withholds certain mouse events from JUCE's button.
 */
#include "modules/KX_core/editor/popups/SettingsLookAndFeel.h"

namespace
{
// Both names go through fromUTF8 because a juce::String built from a plain char pointer expects
// ASCII. They must match the text of the menu items and labels byte for byte, or cjkFontFor will
// not find them.
const juce::String japaneseName = juce::String::fromUTF8 ("\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e");
const juce::String chineseName = juce::String::fromUTF8 ("\xe4\xb8\xad\xe6\x96\x87");

void drawAttributed (juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Colour colour,
                     juce::Justification justification, juce::Rectangle<float> area)
{
    juce::AttributedString attributed;
    attributed.setJustification (justification);
    attributed.setWordWrap (juce::AttributedString::byWord);
    attributed.append (text, font, colour);
    juce::TextLayout layout;
    layout.createLayout (attributed, area.getWidth(), area.getHeight());
    layout.draw (g, area);
}

/** The text on one line at the top left of the area, as drawAttributed sets it,
    with its outlines thickened by `extra` pixels: the embedded CJK fonts come in
    one weight, and asking a font for its bold style would give up the embedded
    typeface for a system font without these characters. */
void drawThickened (juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Colour colour,
                    juce::Rectangle<float> area, float extra)
{
    juce::GlyphArrangement glyphs;
    // addLineOfText expects the baseline, so the ascent is added to put the top of the text at the
    // top of the area.
    glyphs.addLineOfText (font, text, area.getX(), area.getY() + font.getAscent());
    juce::Path outlines;
    glyphs.createPath (outlines);
    g.setColour (colour);
    g.fillPath (outlines);
    // The stroke is centred on the outline, so half of it widens the shape: an extra of 1 pixel
    // adds 0.5 on either side.
    g.strokePath (outlines, juce::PathStrokeType (extra));
}

/** How much a ticked CJK name's strokes are thickened, per text height. */
constexpr float boldStrokePerHeight = 1.0f / 24.0f;

/** Montserrat's bold face: the ticked item of a list. */
constexpr int boldFont = 0;
} // namespace

// Places a label by its vertical centre, so that labels and controls of different heights line up
// in a row. The font takes the label's full height: centreY 15 and height 12 give a top of 9 and
// 12-pixel text.
void placeSettingsRowLabel (QuorelLabel& label, const juce::Font& font, float x, float centreY, float width, float height)
{
    label.setFloatBounds (x, centreY - 0.5f * height, width, height);
    label.setFont (font.withHeight (height));
}

KXSettingsLookAndFeel::KXSettingsLookAndFeel() : fonts (KXFonts::getInstance()), colours (KXColors::getInstance())
{
    const auto& c = *colours;
    setColour (juce::Label::textColourId, c[9]);
    setColour (juce::ListBox::backgroundColourId, c[2]);
    setColour (juce::ListBox::outlineColourId, c[2]);
    setColour (juce::ListBox::textColourId, c[9]);
    setColour (juce::ScrollBar::thumbColourId, c[40]);
    setColour (juce::ComboBox::textColourId, c[9]);
    setColour (juce::ResizableWindow::backgroundColourId, c[0]);
    setColour (juce::PopupMenu::backgroundColourId, c[1]);
}

// Compares the whole text, so a longer string that merely contains one of the names gets null. The
// pointer refers into the shared font set and is meant for immediate use; callers copy the font
// with withHeight.
const juce::Font* KXSettingsLookAndFeel::cjkFontFor (const juce::String& text) const
{
    if (text == japaneseName)
        return &(*fonts)[6];
    if (text == chineseName)
        return &(*fonts)[7];
    return nullptr;
}

void KXSettingsLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                  bool highlighted, bool down)
{
    const float w = (float) button.getWidth(), h = (float) button.getHeight();
    g.setColour (juce::Colours::black);
    g.fillRoundedRectangle (0.0f, 0.8f * h, w, 0.2f * h, 0.15f * h);

    // The face covers 95% of the height and moves down by the rest when pressed. At height 20 it
    // spans 0 to 19, with one pixel of the black base showing below; pressed, it spans 1 to 20 and
    // hides that edge.
    const juce::Rectangle<float> face (0.0f, down ? 0.05f * h : 0.0f, w, 0.95f * h);
    g.setColour ((*colours)[highlighted || down ? 26 : 27]);
    g.fillRoundedRectangle (face, 0.15f * h);

    g.setColour ((*colours)[29]);
    g.setFont ((*fonts)[1].withHeight (0.55f * h));
    g.drawText (button.getName(), face, juce::Justification::centred, true);
}

void KXSettingsLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down)
{
    const float w = (float) button.getWidth(), h = (float) button.getHeight();
    g.setColour ((*colours)[down ? 41 : (highlighted ? 42 : 43)].withAlpha (0.4f));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 0.15f * h);

    g.setColour ((*colours)[button.isEnabled() ? 9 : 10]);
    g.setFont ((*fonts)[3].withHeight (0.6f * h));
    // The text is the component's name, not its button text, so the name must be set to what the
    // user should read.
    g.drawText (button.getName(), juce::Rectangle<float> (0.0f, 0.0f, w, h), juce::Justification::centred, true);
}

void KXSettingsLookAndFeel::drawTickBox (juce::Graphics& g, juce::Component&, float x, float y, float bw, float bh,
                                         bool ticked, bool, bool, bool)
{
    g.setColour ((*colours)[9]);
    const float e = 0.12f * bh, corner = 0.05f * bh;
    if (ticked)
    {
        g.fillRoundedRectangle (x + e, y + e, bw - 2.0f * e, bh - 2.0f * e, corner);
        return;
    }
    const float t = 0.07f * bh;
    // The extra inset of half the thickness makes the outline's outer edge match the filled
    // square. With a 20-pixel box, e is 2.4 and t is 1.4, so both shapes reach from 2.4 to 17.6.
    g.drawRoundedRectangle (x + e + 0.5f * t, y + e + 0.5f * t, bw - 2.0f * e - t, bh - 2.0f * e - t, corner, t);
}

void KXSettingsLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int, int)
{
    // Shows only where no item lies, since drawPopupMenuItem fills its own area. The PopupMenu
    // background colour set in the constructor is not used here.
    g.fillAll (juce::Colours::black);
}

// The flags for separators, inactive items and submenus are ignored, as are shortcut text, icon
// and custom colour, so an item using them looks like a plain text item.
void KXSettingsLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool, bool,
                                               bool isHighlighted, bool isTicked, bool, const juce::String& text,
                                               const juce::String&, const juce::Drawable*, const juce::Colour*)
{
    g.setColour ((*colours)[isHighlighted ? 3 : 1]);
    g.fillRect (area);

    const float f = 0.72f * (float) area.getHeight();
    // Truncated to whole pixels: an item 25 high has 18-pixel text and a margin of 3, leaving a
    // text area 19 high. The jmax calls below keep very small items from getting negative sizes.
    const int m = (int) (((float) area.getHeight() - f) / 2.0f);
    const juce::Rectangle<int> textArea (area.getX() + 6, area.getY() + m, juce::jmax (area.getWidth() - 12, 0),
                                         juce::jmax (area.getHeight() - 2 * m, 0));

    if (const auto* cjk = cjkFontFor (text))
    {
        const auto font = cjk->withHeight (f);
        // A ticked name is marked by thicker strokes and its own colour, because these fonts have
        // no bold face to switch to as the other items do.
        if (isTicked)
            drawThickened (g, text, font, (*colours)[8], textArea.toFloat(), boldStrokePerHeight * f);
        else
            drawAttributed (g, text, font, isHighlighted ? (*colours)[9] : (*colours)[9].withAlpha (0.65f),
                            juce::Justification::left, textArea.toFloat());
        return;
    }

    g.setFont ((*fonts)[isTicked ? boldFont : 3].withHeight (f));
    g.setColour (isTicked || isHighlighted ? (*colours)[9] : (*colours)[9].withAlpha (0.65f));
    g.drawText (text, textArea, juce::Justification::left, true);
}

juce::Font KXSettingsLookAndFeel::getPopupMenuFont()
{
    // A fixed size that JUCE uses when measuring a menu; drawPopupMenuItem derives its own text
    // height from the item's area.
    return (*fonts)[2].withHeight (15.0f);
}

void KXSettingsLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                          juce::ComboBox& box)
{
    const float w = (float) width, h = (float) height;
    const bool open = box.isPopupActive();
    // isMouseOver (true) also counts child components, so the box stays lit while the pointer is
    // over its text label.
    g.setColour ((*colours)[box.isMouseOver (true) || open ? 3 : 1]);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 0.05f * h);

    // The chevron is placed from the right edge and points down when closed, up when open. At 100
    // by 20, a is 4.4 and b is 9.24, so it runs from about 83.4 to 92.6.
    const float a = 0.22f * h, b = 2.1f * a, x0 = w - 1.8f * b;
    const float top = 0.5f * (h - a), bottom = 0.5f * (h + a), middle = x0 + 0.5f * b;
    juce::Path chevron;
    chevron.startNewSubPath (x0, open ? bottom : top);
    chevron.lineTo (middle, open ? top : bottom);
    chevron.lineTo (x0 + b, open ? bottom : top);
    g.setColour ((*colours)[9]);
    g.strokePath (chevron, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

juce::Font KXSettingsLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    return (*fonts)[2].withHeight (0.72f * (float) box.getHeight());
}

void KXSettingsLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The label ends 29 pixels before the right edge to leave room for the chevron. The chevron's
    // space grows with the height, at about 0.83 of it, so the two stay apart up to a box height
    // of roughly 33.
    label.setBounds (1, 1, box.getWidth() - 30, box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
    // Clicks on the text must reach the box beneath, which opens the list.
    label.setInterceptsMouseClicks (false, false);
}

void KXSettingsLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    const auto* cjk = cjkFontFor (label.getText (false));
    if (cjk == nullptr)
    {
        juce::LookAndFeel_V4::drawLabel (g, label);
        return;
    }

    // From here on the stock label drawing is replaced, so background, text and outline all have
    // to be drawn. The text is 72% of the label's height, whatever font the label was given.
    g.fillAll (label.findColour (juce::Label::backgroundColourId));
    // While the label is being edited its text is left out, because the editor on top draws its
    // own.
    if (! label.isBeingEdited())
    {
        const float alpha = label.isEnabled() ? 1.0f : 0.5f;
        const auto area = label.getBorderSize().subtractedFrom (label.getLocalBounds()).toFloat();
        drawAttributed (g, label.getText (false), cjk->withHeight (0.72f * (float) label.getHeight()),
                        label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha),
                        label.getJustificationType(), area);
        g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha));
    }
    else if (label.isEnabled())
    {
        g.setColour (label.findColour (juce::Label::outlineColourId));
    }
    g.drawRect (label.getLocalBounds());
}

void KXSettingsLookAndFeel::drawLevelMeter (juce::Graphics& g, int width, int height, float level)
{
    // n blocks lit: none in silence.
    const float w = (float) width, h = (float) height;
    // Rounds to the nearest block: a level of 0.3 gives 2.1 and lights two, while levels below
    // about 0.07 light none. A level above 1 lights all seven, as the loop stops there.
    const int n = juce::roundToInt (7.0f * level);
    for (int i = 0; i < 7; ++i)
    {
        g.setColour ((*colours)[i < n ? 39 : 38]);
        // Blocks are 0.1 of the width and start every 0.15, so the seventh runs from 0.9 to the
        // right edge.
        g.fillRoundedRectangle ((float) i * 0.15f * w, 0.0f, 0.1f * w, h, 0.05f * h);
    }
}

//==============================================================================
void KXSettingsToggleButtonBase::mouseDown (const juce::MouseEvent& e)
{
    // With both modifiers held, JUCE's button never sees the press, so it neither looks pressed
    // nor starts a click. The same test stands in all three handlers.
    if (! kx::isControlAndCommandDown (e.mods))
        FloatPrecisionToggleButton::mouseDown (e);
}

void KXSettingsToggleButtonBase::mouseDrag (const juce::MouseEvent& e)
{
    // A drag would otherwise update the button's pressed look even though the press was withheld.
    if (! kx::isControlAndCommandDown (e.mods))
        FloatPrecisionToggleButton::mouseDrag (e);
}

void KXSettingsToggleButtonBase::mouseUp (const juce::MouseEvent& e)
{
    // JUCE normally fires the click on release, so this test keeps the toggle state and onClick
    // untouched.
    if (! kx::isControlAndCommandDown (e.mods))
        FloatPrecisionToggleButton::mouseUp (e);
}
