/*
 * Draws buttons, menus, combo boxes, the tooltip text and the popup text field from shared font
 * and colour sets. Menu items are first measured by getIdealPopupMenuItemSize and later painted by
 * drawPopupMenuItem; both start from menuTextHeight, so set it before a menu opens. A combo box
 * passes through getOptionsForComboBoxPopupMenu, whose target component then lets
 * getParentComponentForMenuOptions find the editor. For tooltips, getFontFor picks the font and
 * drawLabel lays the text out with it.
 */
#include "LookAndFeels.h"

#include "ImageAssets.h"
#include "Tooltips.h"

namespace kx
{
bool containsCjk (const juce::String& text)
{
    // Steps through whole characters, not bytes, so ideographs above 0xFFFF are compared as one
    // value. The first hit ends the search; an empty text gives false.
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if ((c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF)
            || (c >= 0x20000 && c <= 0x2FFFF))
            return true;
    }
    return false;
}

juce::String menuItemDisplayText (const juce::String& text)
{
    // The last one: a category folder may have underscores in its own name.
    const int underscore = text.lastIndexOfChar ('_');
    return underscore < 0 ? text : text.substring (0, underscore);
}
} // namespace kx

//==============================================================================
BaseLookAndFeel::BaseLookAndFeel() : fonts (Fonts::getInstance()), colors (Colors::getInstance())
{
    // setColour stores copies, which stock widgets look up by id; the drawing methods below read
    // the palette at each paint instead.
    const auto& c = *colors;
    setColour (juce::Label::textColourId, c[76]);
    setColour (juce::ListBox::backgroundColourId, c[3]);
    setColour (juce::ListBox::outlineColourId, c[3]);
    setColour (juce::ListBox::textColourId, c[76]);
    setColour (juce::ComboBox::textColourId, c[76]);
    setColour (juce::ResizableWindow::backgroundColourId, c[2]);
    // A background that isn't opaque keeps the menu window see-through, so the side margins that
    // drawPopupMenuBackground leaves free aren't filled.
    setColour (juce::PopupMenu::backgroundColourId, juce::Colours::transparentBlack);
}

void BaseLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool highlighted, bool down)
{
    const auto w = (float) button.getWidth(), h = (float) button.getHeight();
    const float radius = 0.15f * h;

    g.setColour (juce::Colours::black);
    // The dark foot of the button. At height 40 the raised face covers 0 to 38 and leaves 2 pixels
    // of it showing; pressed, the face moves to 2 to 40 and hides it.
    g.fillRoundedRectangle (0.0f, 0.8f * h, w, 0.2f * h, radius);

    const juce::Rectangle<float> face (0.0f, down ? 0.05f * h : 0.0f, w, h - 0.05f * h);
    g.setColour ((highlighted || down) ? (*colors)[40] : (*colors)[41]);
    g.fillRoundedRectangle (face, radius);

    g.setColour ((*colors)[43]);
    g.setFont ((*fonts)[2].withHeight (0.55f * h));
    // The caption is the component's name, painted here because drawButtonText is empty.
    g.drawText (button.getName(), face, juce::Justification::centred, true);
}

void BaseLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down)
{
    const auto w = (float) button.getWidth(), h = (float) button.getHeight();
    // Pressed wins over highlighted. The toggle state changes only the text colour further down,
    // not the face.
    const auto face = down ? (*colors)[13] : (highlighted ? (*colors)[15] : (*colors)[16]);
    g.setColour (face.withAlpha (0.4f));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 0.15f * h);

    g.setColour (button.getToggleState() ? (*colors)[76] : (*colors)[78]);
    g.setFont ((*fonts)[4].withHeight (0.6f * h));
    g.drawText (button.getName(), juce::Rectangle<float> (0.0f, 0.0f, w, h), juce::Justification::centred, true);
}

void BaseLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    g.setColour (juce::Colours::black);
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 0.06f * (float) height);
}

void BaseLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    // By default 12 * 0.05 = 0.6 pixels at each side. drawPopupMenuItem works out the same margin,
    // so its highlight stays inside the frame; change both together.
    const float m = menuTextHeight * menuMarginFactor;
    if (auto picture = loadImageAsset ("popup_background"); picture.isValid())
        g.drawImage (picture, juce::Rectangle<float> (m, 0.0f, (float) width - 2.0f * m, (float) height),
                     juce::RectanglePlacement::stretchToFit);

    g.setColour (juce::Colour (120, 120, 120));
    g.drawRect (juce::Rectangle<float> (m + 1.0f, 1.0f, (float) width - 2.0f * m - 2.0f, (float) height - 2.0f), 1.0f);
}

void BaseLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                                         bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                                         const juce::String&, const juce::Drawable*, const juce::Colour*)
{
    if (isSeparator)
        return;

    // Only x is taken from the area; vertical positions count from 0, so the area must start at
    // the top of the graphics context.
    const float x = (float) area.getX(), w = (float) area.getWidth(), h = (float) area.getHeight();
    const float m = menuTextHeight * menuMarginFactor;

    // A ticked item is already marked by its font and white text, so it gets no highlight band
    // unless it opens a submenu.
    if (isHighlighted && (! isTicked || hasSubMenu))
    {
        g.setColour (juce::Colours::white.withAlpha (0.1f));
        g.fillRoundedRectangle (x + 2.0f + m, 0.0f, w - 4.0f - 2.0f * m, h, 0.05f * h);
    }

    // Half a row height is kept free at each end: a 200 x 20 item has its text from 10 to 190.
    const juce::Rectangle<float> textArea (x + h / 2.0f, 0.0f, w - h, h);
    auto font = (isTicked ? (*fonts)[1] : (*fonts)[3]).withHeight (menuTextHeight);
    auto colour = isTicked ? juce::Colours::white : (*colors)[77];
    // Comes after the tick's colour so that an inactive item looks inactive even when ticked.
    if (! isActive)
        colour = (*colors)[78];

    auto shown = hasSubMenu ? kx::menuItemDisplayText (text) : text;
    fitTextWithEllipsis (shown, font, textArea.getWidth());

    g.setColour (colour);
    g.setFont (font);
    g.drawText (shown, textArea, juce::Justification::centredLeft, true);

    if (hasSubMenu)
    {
        const float a = 0.24f * h;
        // The tip lands half a row height from the right edge: for w = 200 and h = 20, a is 4.8,
        // x1 is 187.6 and the tip is at 190.
        const float x1 = w - a / 2.0f - h / 2.0f, y1 = (h - a) / 2.0f;
        juce::Path chevron;
        chevron.startNewSubPath (x1, y1);
        chevron.lineTo (x1 + a / 2.0f, y1 + a / 2.0f);
        chevron.lineTo (x1, y1 + a);
        g.setColour ((*colors)[77]);
        g.strokePath (chevron, juce::PathStrokeType (0.04f * h, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}

void BaseLookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area, const juce::String&)
{
    const float w = (float) area.getWidth(), h = (float) area.getHeight();
    g.setColour ((*colors)[77]);
    g.fillRect (juce::Rectangle<float> ((w - 0.995f * w) / 2.0f, (h - 0.05f * h) / 2.0f, 0.995f * w, 0.05f * h)
                    + area.getPosition().toFloat());
}

juce::Font BaseLookAndFeel::getPopupMenuFont()
{
    return (*fonts)[3].withHeight (12.0f);
}

void BaseLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                                 int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        // drawPopupMenuItem paints nothing for a separator, so this is just a gap, 3 pixels high
        // at the default text height.
        idealWidth = 50;
        idealHeight = juce::roundToInt (menuTextHeight * 0.25f);
        return;
    }

    auto font = getPopupMenuFont().withHeight (menuTextHeight);
    // Keeps the font within the standard item height, if one is given: a standard height of 13
    // caps the font at 10, and the item becomes 17 high.
    if (standardMenuItemHeight > 0 && font.getHeight() > (float) standardMenuItemHeight / 1.3f)
        font.setHeight ((float) standardMenuItemHeight / 1.3f);

    // Bounds the menu's width: a longer text is measured as its first and last 19 characters with
    // dots between, 41 in all. Only the measuring uses this form.
    const auto measured = text.length() > 40 ? text.substring (0, 19) + "..." + text.substring (text.length() - 19) : text;
    idealHeight = juce::roundToInt (font.getHeight() * 1.7f);
    // The 2.6 font heights cover the ends that drawPopupMenuItem keeps free (one item height,
    // about 1.7 font heights, in all) and leave some 0.9 to spare.
    idealWidth = (int) (font.getHeight() * 2.6f + (float) font.getStringWidth (measured));

    // Has to follow the general height, which it replaces: 12 * 0.2 gives 2 pixels. The width
    // stays as measured.
    if (text == dividerItemText)
        idealHeight = juce::roundToInt (font.getHeight() * 0.2f);
}

void BaseLookAndFeel::getIdealPopupMenuItemSizeWithOptions (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                                            int& idealWidth, int& idealHeight, const juce::PopupMenu::Options&)
{
    // The options play no part, so both ways of asking for a size agree.
    getIdealPopupMenuItemSize (text, isSeparator, standardMenuItemHeight, idealWidth, idealHeight);
}

juce::Component* BaseLookAndFeel::getParentComponentForMenuOptions (const juce::PopupMenu::Options& options)
{
    if (options.getParentComponent() == nullptr && options.getTargetComponent() != nullptr)
    {
        // With a target but no explicit parent, the menu opens inside the plugin editor that holds
        // the target. The search starts above the target itself; when no editor is found, nullptr
        // gives the menu a window of its own.
        for (auto* c = options.getTargetComponent()->getParentComponent(); c != nullptr; c = c->getParentComponent())
            if (dynamic_cast<juce::AudioProcessorEditor*> (c) != nullptr)
                return c;
        return nullptr;
    }
    return juce::LookAndFeel_V4::getParentComponentForMenuOptions (options);
}

void BaseLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox&)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    // The picture is the whole box: no arrow or pressed state is drawn, and without a valid
    // picture nothing is painted.
    if (auto picture = loadImageAsset ("mic_dropdown_bg"); picture.isValid())
        g.drawImage (picture, juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height),
                     juce::RectanglePlacement::stretchToFit);
}

juce::Font BaseLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    return (*fonts)[3].withHeight (0.5f * (float) box.getHeight());
}

void BaseLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    const int h = box.getHeight();
    // A square of the box's height stays free at each end: a 120 x 20 box gives a label at 20, 80
    // wide.
    label.setBounds (h, 0, box.getWidth() - 2 * h, h);
    label.setFont (getComboBoxFont (box));
}

juce::PopupMenu::Options BaseLookAndFeel::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    // The label is as high as the box, so the box's height also limits the menu's font: 20 pixels
    // allow up to 20 / 1.3, about 15.4. The menu is at least as wide as the box.
    return juce::PopupMenu::Options()
        .withItemThatMustBeVisible (1)
        .withInitiallySelectedItem (box.getSelectedId())
        .withTargetComponent (&box)
        .withStandardItemHeight (label.getHeight())
        .withMinimumWidth (box.getWidth())
        .withMaximumNumColumns (3);
}

//==============================================================================
TooltipLookAndFeel::TooltipLookAndFeel() : fonts (KXFonts::getInstance())
{
    font = (*fonts)[3];
}

juce::Font TooltipLookAndFeel::getFontFor (const juce::String& text) const
{
    // When set, this font serves every text, Latin ones included, and the script test below isn't
    // reached.
    if (tooltipCjkFont != nullptr)
    {
        // Compared by typeface, since only that entry of the set is drawn a tenth larger: 13.2
        // instead of 12.
        const bool isTheCjkEntry = tooltipCjkFont->getTypefacePtr() == (*fonts)[kx::kxFontsCjkPosition].getTypefacePtr();
        return tooltipCjkFont->withHeight (isTheCjkEntry ? fontHeight * 1.1f : fontHeight);
    }
    // Linux has no glyph fallback for a typeface made from memory: texts in CJK
    // scripts (the Japanese table) would show as empty boxes in the Latin font,
    // so they are drawn in the Japanese-capable face of the set instead.
    if (kx::containsCjk (text))
        return (*fonts)[6].withHeight (fontHeight);
    return font.withHeight (fontHeight);
}

void TooltipLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.fillAll (label.findColour (juce::Label::backgroundColourId));

    if (label.isBeingEdited())
    {
        // While editing, the label's text isn't painted here; only the outline colour is set, for
        // the drawRect shared by both branches at the end.
        if (label.isEnabled())
            g.setColour (label.findColour (juce::Label::outlineColourId));
    }
    else
    {
        const float alpha = label.isEnabled() ? 1.0f : 0.5f;
        const auto area = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds()).toFloat();

        juce::AttributedString text;
        text.setJustification (label.getJustificationType());
        text.append (label.getText(), getFontFor (label.getText()),
                     label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
        text.setWordWrap (juce::AttributedString::byWord);

        juce::TextLayout layout;
        layout.createLayout (text, area.getWidth(), area.getHeight());

        if (! plateColour.isTransparent() && label.getText().isNotEmpty())
        {
            // Where the layout draws its lines (as TextLayout::draw places them).
            juce::Rectangle<float> lines;
            for (const auto& line : layout)
                lines = lines.isEmpty() ? line.getLineBounds() : lines.getUnion (line.getLineBounds());
            // Line bounds count from the layout's own corner. Without the offset that the
            // justification gives, the plate would sit at the top left while centred text is drawn
            // elsewhere.
            const auto origin = label.getJustificationType()
                                    .appliedToRectangle (juce::Rectangle<float> (layout.getWidth(), layout.getHeight()), area)
                                    .getPosition();
            // Also the corner radius: at font height 12 the plate reaches 3.6 pixels beyond the
            // lines at the sides and 0.9 above and below.
            const float pad = 0.3f * fontHeight;
            g.setColour (plateColour.withMultipliedAlpha (alpha));
            g.fillRoundedRectangle ((lines + origin).expanded (pad, 0.25f * pad), pad);
        }

        // Drawn after the plate, which would otherwise cover the letters.
        layout.draw (g, area);

        g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha));
    }
    g.drawRect (label.getLocalBounds());
}

//==============================================================================
KXPopupTextEditorLookAndFeel::KXPopupTextEditorLookAndFeel() : popupColours (PopupColors::getInstance())
{
    setColour (juce::TextEditor::textColourId, popupColours->editorText);
    // Selected text keeps the normal text colour, so a selection shows only by the highlight
    // behind it.
    setColour (juce::TextEditor::highlightedTextColourId, popupColours->editorText);
    setColour (juce::TextEditor::backgroundColourId, popupColours->editorBackground);
    setColour (juce::TextEditor::highlightColourId, popupColours->editorHighlight);
}

void KXPopupTextEditorLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int, int, juce::TextEditor& editor)
{
    g.setColour (juce::Colours::black);
    // Sized from the editor itself, not from the width and height passed in; a 30-pixel field gets
    // corners of radius 1.8.
    g.fillRoundedRectangle (0.0f, 0.0f, (float) editor.getWidth(), (float) editor.getHeight(), 0.06f * (float) editor.getHeight());
}
