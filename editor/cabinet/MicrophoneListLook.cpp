/*
 * Gives the microphone list its look and its mouse and key behaviour: the closed box, the popup's
 * rows and dividers, the custom IR row and the labels laid over the list. MicSelectorLookAndFeel
 * measures and paints the ordinary rows, while PresetButtonComponentWrapper holds a live component
 * as a row and asks the current look for its size. Font heights and many insets are fractions of a
 * widget's height, so the drawing scales with it. Hovering, arrow keys and the opening of the
 * popup are passed to the owner through callbacks.
 */
#include "editor/cabinet/MicrophoneListLook.h"

#include "modules/KX_core/gui/ImageAssets.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
// Theme positions (Colors, Fonts).
constexpr int colourWhite = 1;
constexpr int colourLightGrey = 22;  // (200, 200, 200)
constexpr int colourBrightGrey = 72; // (230, 230, 230)
constexpr int colourPill = 64;       // (37, 36, 36)
constexpr int colourOverlay = 86;    // (18, 18, 18)
constexpr int colourDimText = 11;    // (100, 100, 100)
constexpr int fontBold = 1;
constexpr int fontRegular = 3;

const juce::Colour hoverWhite = juce::Colours::white.withAlpha (0.1f);
} // namespace

MicSelectorLookAndFeel::MicSelectorLookAndFeel() : fonts (Fonts::getInstance()), colors (Colors::getInstance())
{
    setColour (juce::Label::textColourId, juce::Colour (200, 200, 200));
    setColour (juce::ComboBox::textColourId, juce::Colour (200, 200, 200));
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (37, 37, 37));
}

juce::String MicSelectorLookAndFeel::withoutCurrentMark (const juce::String& text)
{
    // Drops one trailing asterisk at most: "Room*" becomes "Room", and a text without it comes
    // back as it was.
    return text.endsWithChar ('*') ? text.dropLastCharacters (1) : text;
}

void MicSelectorLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    // The plain fill comes first so that the menu has a background even when the picture cannot be
    // loaded.
    g.fillAll (juce::Colour (45, 45, 45));
    if (const auto picture = loadImageAsset ("popup_background"); picture.isValid())
        g.drawImage (picture, { 0.0f, 0.0f, (float) width, (float) height }, juce::RectanglePlacement::stretchToFit);
    g.setColour (juce::Colour (74, 74, 74));
    g.drawRect (juce::Rectangle<float> (1.0f, 1.0f, (float) width - 2.0f, (float) height - 2.0f), 1.0f);
}

void MicSelectorLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool, bool,
                                                bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                                                const juce::String&, const juce::Drawable*, const juce::Colour*)
{
    const auto W = (float) area.getWidth(), H = (float) area.getHeight();
    // Saved because the origin moves to the row's corner; the matching restoreState puts it back,
    // so all coordinates between the two are relative to the row.
    g.saveState();
    g.setOrigin (area.getPosition());

    // The ticked row is already set apart by its bold white text and gets no hover fill, unless it
    // opens a submenu.
    if (isHighlighted && (! isTicked || hasSubMenu))
    {
        g.setColour (hoverWhite);
        g.fillRoundedRectangle (2.0f, 0.0f, W - 4.0f, H, 0.05f * H);
    }

    auto working = withoutCurrentMark (text);
    const auto font = (*fonts)[isTicked ? fontBold : fontRegular].withHeight (0.58f * H);
    g.setColour (isTicked ? (*colors)[colourWhite] : (*colors)[colourLightGrey]);
    g.setFont (font);
    fitTextWithEllipsis (working, font, W - H);

    // Half a row height stays free on both sides, the same width that the text was fitted to: a
    // row of 200 by 20 has text from 10 to 190.
    const juce::Rectangle<float> textArea (0.5f * H, 0.0f, W - H, H);
    if (hasSubMenu)
    {
        g.drawText (text, textArea, juce::Justification::centredLeft, true);

        // The arrow is a high and b wide, with its tip b from the right edge. For a row 20 high, a
        // is 8 and b 5.6, so it starts 11.2 from the right and 6 from the top.
        const float a = 0.4f * H, b = 0.7f * a, x0 = W - 2.0f * b, y0 = (H - a) / 2.0f;
        juce::Path arrow;
        arrow.startNewSubPath (x0, y0);
        arrow.lineTo (x0 + b, y0 + a / 2.0f);
        arrow.lineTo (x0, y0 + a);
        g.setColour ((*colors)[colourLightGrey]);
        g.strokePath (arrow, juce::PathStrokeType (0.08f * H, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
    else
    {
        g.drawText (working, textArea, juce::Justification::centredLeft, true);
    }
    g.restoreState();
}

void MicSelectorLookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area, const juce::String&)
{
    // A heading shows as a divider line.
    const auto r = area.toFloat();
    // The heading's text is not drawn. The line is centred: in a row 20 high it is 1 thick, from
    // 9.5 to 10.5, with 4 % of the width free at each end.
    g.setColour ((*colors)[colourLightGrey]);
    g.fillRect (r.getX() + 0.04f * r.getWidth(), r.getY() + 0.475f * r.getHeight(), 0.92f * r.getWidth(), 0.05f * r.getHeight());
}

juce::Font MicSelectorLookAndFeel::getPopupMenuFont()
{
    // The height is only a starting value; getIdealPopupMenuItemSize replaces it with
    // menuFontHeight.
    return (*fonts)[fontRegular].withHeight (12.0f);
}

void MicSelectorLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                                        int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = 50;
        // A divider takes a tenth of a row in whole pixels, so 3 for a standard height of 38.
        idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight / 10 : 10;
        return;
    }

    auto font = getPopupMenuFont().withHeight (menuFontHeight);
    // Caps the font so that a row keeps some air around its text: a height of 38 allows about
    // 29.2.
    if (standardMenuItemHeight > 0 && font.getHeight() > (float) standardMenuItemHeight / 1.3f)
        font.setHeight ((float) standardMenuItemHeight / 1.3f);

    // Texts over 30 characters are measured as 14 + 3 + 14 = 31 characters, so one long file name
    // cannot stretch the whole menu.
    const auto measured = text.length() > 30 ? text.substring (0, 14) + "..." + text.substring (text.length() - 14) : text;
    idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight : juce::roundToInt (font.getHeight() * 1.3f);
    // A measured width of 100 in a row 38 high gives 150 + 76 = 226.
    idealWidth = (int) (font.getStringWidthFloat (measured) * 1.5f + 2.0f * (float) idealHeight);
}

juce::Component* MicSelectorLookAndFeel::getParentComponentForMenuOptions (const juce::PopupMenu::Options& options)
{
    // Without a parent set in the options, the menu goes inside the plug-in editor that holds its
    // target. A parent that is set, or options without a target, are left to the base class.
    if (options.getParentComponent() == nullptr)
        if (auto* target = options.getTargetComponent())
            return target->findParentComponentOfClass<juce::AudioProcessorEditor>(); // none: the menu is a window of its own
    return juce::LookAndFeel_V4::getParentComponentForMenuOptions (options);
}

void MicSelectorLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    const auto W = (float) width, H = (float) height;
    if (const auto picture = loadImageAsset ("mic_dropdown_bg"); picture.isValid())
        g.drawImage (picture, { 0.0f, 0.0f, W, H }, juce::RectanglePlacement::stretchToFit);

    auto text = withoutCurrentMark (box.getText());
    const auto font = (*fonts)[fontRegular].withHeight (0.58f * H);
    // The margin is kept on both sides so that the centred text stays in the middle: a box of 300
    // by 40 leaves 36 at each end and 228 for the text.
    const float m = 0.9f * H;
    fitTextWithEllipsis (text, font, W - 2.0f * m);
    g.setColour ((*colors)[colourLightGrey]);
    g.setFont (font);
    g.drawText (text, juce::Rectangle<float> (m, 0.0f, W - 2.0f * m, H), juce::Justification::centred, true);
}

juce::Font MicSelectorLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    return (*fonts)[fontRegular].withHeight (0.6f * (float) box.getHeight());
}

void MicSelectorLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The box draws its text itself (drawComboBox); its own label stays invisible.
    const int H = box.getHeight();
    // The label's height still counts although it is invisible: getOptionsForComboBoxPopupMenu
    // uses it as the row height, which makes rows as high as the box. The jmax stops the width
    // going negative in a box narrower than two heights.
    label.setBounds (H, 0, juce::jmax (0, box.getWidth() - 2 * H), H);
    label.setFont (getComboBoxFont (box));
    label.setAlpha (0.0f);
}

juce::PopupMenu::Options MicSelectorLookAndFeel::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    // Each call returns a changed copy of the options, hence the chain. The menu opens with the
    // current item in view and selected, and at least as wide as the box.
    return juce::PopupMenu::Options()
        .withTargetComponent (&box)
        .withItemThatMustBeVisible (box.getSelectedId())
        .withInitiallySelectedItem (box.getSelectedId())
        .withMinimumWidth (box.getWidth())
        .withMaximumNumColumns (3)
        .withStandardItemHeight (label.getHeight());
}

void MicSelectorLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.fillAll (label.findColour (juce::Label::backgroundColourId));

    const auto font = getLabelFont (label);
    g.setColour (label.findColour (juce::Label::textColourId));
    g.setFont (font);
    const auto textArea = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
    // The prefix is only painted, so the label's own text stays without it. The line count is what
    // fits, but at least one: an area 40 high with a font of 15 allows 2.
    g.drawFittedText (typePrefix + label.getText(), textArea, label.getJustificationType(),
                      juce::jmax (1, (int) ((float) textArea.getHeight() / font.getHeight())), label.getMinimumHorizontalScale());

    g.setColour (label.findColour (juce::Label::outlineColourId));
    g.drawRect (label.getLocalBounds());
}

//==============================================================================
PresetButtonComponentWrapper::PresetButtonComponentWrapper (juce::ComboBox* ownerBox)
    : juce::PopupMenu::CustomComponent (true), owner (ownerBox)
{
}

void PresetButtonComponentWrapper::getIdealSize (int& idealWidth, int& idealHeight)
{
    const int standardHeight = owner != nullptr ? owner->getHeight() : 38;
    // The width is measured from a fixed text and not from the child, so wrapped rows of one box
    // ask for the same size whatever they hold.
    getLookAndFeel().getIdealPopupMenuItemSize ("SAVE AS...", false, standardHeight, idealWidth, idealHeight);
}

void PresetButtonComponentWrapper::resized()
{
    // Only the first child is laid out; addWrappedComponentItem puts exactly one into each
    // wrapper.
    if (auto* child = getChildComponent (0))
    {
        // A child with float bounds is placed through them, as its painting relies on
        // localFloatBounds.
        if (auto* positioner = dynamic_cast<FloatPrecisionPositioner*> (child))
            positioner->setFloatBounds (getLocalBounds().toFloat());
        else
            child->setBounds (getLocalBounds());
    }
}

//==============================================================================
MorvaneCustomIRToggleButton::MorvaneCustomIRToggleButton() : MorvaneToggleButton ("Custom IR")
{
    setName ("custom ir button");
    setClickingTogglesState (true);
}

// Once on, the button ignores presses, so a click can switch the custom IR on but not off. The
// calls name juce::ToggleButton directly and so bypass any mouse handling in MorvaneToggleButton.
void MorvaneCustomIRToggleButton::mouseDown (const juce::MouseEvent& e)
{
    if (! getToggleState() && ! kx::isControlAndCommandDown (e.mods))
        juce::ToggleButton::mouseDown (e);
    // Runs for an ignored press as well, so that a press ends the owner's hover state in either
    // case.
    if (onMouseExit != nullptr)
        onMouseExit();
}

void MorvaneCustomIRToggleButton::mouseUp (const juce::MouseEvent& e)
{
    // JUCE flips the state on release, so after an accepted press it is still off when tested
    // here.
    if (! getToggleState() && ! kx::isControlAndCommandDown (e.mods))
        juce::ToggleButton::mouseUp (e);
}

juce::String MorvaneCustomIRToggleButton::shortenedName (const juce::String& name)
{
    // Keeps both ends of a long name, where files of one series often differ: the 26 letters of
    // the alphabet become "abcdefghi...rstuvwxyz", 21 characters.
    return name.length() > 20 ? name.substring (0, 9) + "..." + name.substring (name.length() - 9) : name;
}

void MorvaneCustomIRToggleButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const auto W = (float) getWidth(), H = (float) getHeight();
    const bool on = getToggleState();
    // As in the list's plain rows, the chosen state shows by bold, brighter text and takes no
    // hover fill.
    if (highlighted && ! on)
    {
        g.setColour (hoverWhite);
        g.fillRoundedRectangle (0.0f, 0.0f, W, H, 0.05f * localFloatBounds.getHeight());
    }
    g.setColour (on ? (*colors)[colourBrightGrey] : (*colors)[colourLightGrey]);
    g.setFont ((*fonts)[on ? fontBold : fontRegular].withHeight (0.58f * H));
    // Equal margins on both sides: a width of 250 leaves 17 at each end and 216 for the name.
    g.drawText (shortenedName (getButtonText()), juce::Rectangle<float> (0.068f * W, 0.0f, W - 0.136f * W, H),
                juce::Justification::centredLeft, true);
}

//==============================================================================
CustomIrDropdownItem::CustomIrDropdownItem (const juce::String& name) : FloatPrecisionComponent (name)
{
    // addChildComponent leaves the two arrow buttons hidden until someone makes them visible; the
    // toggle shows from the start.
    addChildComponent (previousIRButton);
    addChildComponent (nextIRButton);
    addAndMakeVisible (toggle);
}

void CustomIrDropdownItem::resized()
{
    // Only the toggle is laid out here, over the whole item; the arrow buttons get no bounds from
    // this method.
    toggle.setFloatBounds (localFloatBounds);
}

//==============================================================================
MicDropdownOverlay::MicDropdownOverlay (const juce::String& textToShow, bool dim)
    : FloatPrecisionComponent ("overlay"), fonts (Fonts::getInstance()), colors (Colors::getInstance()), text (textToShow), dimText (dim)
{
    // Neither the overlay nor its children take the mouse, so clicks reach what lies beneath.
    setInterceptsMouseClicks (false, false);
}

void MicDropdownOverlay::paint (juce::Graphics& g)
{
    g.setColour ((*colors)[colourOverlay]);
    g.fillRect (localFloatBounds);
    g.setColour (dimText ? (*colors)[colourDimText] : (*colors)[colourLightGrey]);
    g.setFont ((*fonts)[fontRegular].withHeight (0.5f * localFloatBounds.getHeight()));
    g.drawText (text, localFloatBounds, juce::Justification::centred, true);
}

//==============================================================================
MorvaneCustomIRPopupLabel::MorvaneCustomIRPopupLabel() : fonts (Fonts::getInstance()), colors (Colors::getInstance())
{
    setInterceptsMouseClicks (false, false);
}

void MorvaneCustomIRPopupLabel::paint (juce::Graphics& g)
{
    const auto R = localFloatBounds;
    const float H = R.getHeight(), r = 0.18f * H;
    // Shrinks the outer rectangle by d on every side; the jmax keeps a tiny label from getting a
    // negative size.
    auto inset = [&R] (float d) {
        return juce::Rectangle<float> (R.getX() + d, R.getY() + d, juce::jmax (0.0f, R.getWidth() - 2.0f * d),
                                       juce::jmax (0.0f, R.getHeight() - 2.0f * d));
    };

    // Three filled shapes on top of each other make a dark pill with a light ring. For a height of
    // 50 the insets are 0, 3 and 7.5 and the corner radii 14.4, 10.8 and 9, which leaves a ring
    // 4.5 thick.
    g.setColour ((*colors)[colourPill]);
    g.fillRoundedRectangle (R, 1.6f * r);
    g.setColour ((*colors)[colourLightGrey]);
    g.fillRoundedRectangle (inset (0.06f * H), 1.2f * r);
    g.setColour ((*colors)[colourPill]);
    g.fillRoundedRectangle (inset (0.15f * H), r);

    g.setColour ((*colors)[colourLightGrey]);
    g.setFont ((*fonts)[fontBold].withHeight (0.8f * H));
    g.drawText (text, R, juce::Justification::centred, true);
}

//==============================================================================
void MorvaneComboBox::mouseEnter (const juce::MouseEvent& e)
{
    if (tooltipBar != nullptr)
        kx::showTooltip (tooltipBar, tooltipId);
    if (onMouseEnter != nullptr)
        onMouseEnter();
    FloatPrecisionComboBox::mouseEnter (e);
}

void MorvaneComboBox::mouseExit (const juce::MouseEvent& e)
{
    // Moving onto a child of the box also counts as leaving the box itself; as long as the mouse
    // is over either, the tooltip and the hover state stay.
    if (! isMouseOver (true))
    {
        if (tooltipBar != nullptr)
            kx::hideTooltip (tooltipBar);
        if (onMouseExit != nullptr)
            onMouseExit();
    }
    FloatPrecisionComboBox::mouseExit (e);
}

void MorvaneComboBox::mouseDown (const juce::MouseEvent& e)
{
    // A press ends the hover state before the base class gets the click, which can open the popup.
    if (onMouseExit != nullptr)
        onMouseExit();
    FloatPrecisionComboBox::mouseDown (e);
}

void MorvaneComboBox::addWrappedComponentItem (int itemId, juce::Component& component, const juce::String& title)
{
    auto wrapper = std::make_unique<PresetButtonComponentWrapper> (this);
    // The wrapper passes to the menu, but the component stays the caller's: a JUCE parent does not
    // delete its children. A component has one parent at a time, so this also takes it out of an
    // earlier wrapper.
    wrapper->addAndMakeVisible (component);
    wrapper->setWantsKeyboardFocus (true);
    getRootMenu()->addCustomItem (itemId, std::move (wrapper), nullptr, title);
}

bool MorvaneMicSelectorCombobox::keyPressed (const juce::KeyPress& key)
{
    // Only plain arrow keys step: with a modifier they stay with whoever else wants them.
    if (key.getModifiers().isAnyModifierKeyDown())
        return false;

    const int code = key.getKeyCode();
    if (code == juce::KeyPress::upKey || code == juce::KeyPress::leftKey)
    {
        // The owner decides what a step means, in place of the combo box's own change of
        // selection. Returning true uses up the key.
        onLeftKeyPress();
        return true;
    }
    if (code == juce::KeyPress::downKey || code == juce::KeyPress::rightKey)
    {
        onRightKeyPress();
        return true;
    }
    if (code == juce::KeyPress::returnKey)
        return FloatPrecisionComboBox::keyPressed (key);
    // Other keys are left unhandled, so JUCE offers them to the parent components.
    return false;
}

void MorvaneMicSelectorCombobox::showPopup()
{
    // Runs before the popup is built, so changes that the callback makes to the items are in the
    // menu that opens.
    if (onPopupShown != nullptr)
        onPopupShown();
    FloatPrecisionComboBox::showPopup();
}
