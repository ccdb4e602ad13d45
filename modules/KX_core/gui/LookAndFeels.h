#pragma once

// Look-and-feels of the editor: the product style of stock widgets (BaseLookAndFeel),
// the tooltip bar (TooltipLookAndFeel) and the popup text field.

#include "Theme.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

class BaseLookAndFeel : public juce::LookAndFeel_V4
{
public:
    BaseLookAndFeel();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool highlighted, bool down) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool) override {}
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&) override {}

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area, const juce::String&) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    void getIdealPopupMenuItemSizeWithOptions (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                               int& idealWidth, int& idealHeight, const juce::PopupMenu::Options&) override;
    juce::Component* getParentComponentForMenuOptions (const juce::PopupMenu::Options&) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox&, juce::Label&) override;

    std::shared_ptr<Fonts> fonts;
    std::shared_ptr<Colors> colors;
    float menuTextHeight = 12.0f;
    float menuMarginFactor = 0.05f;
    juce::String dividerItemText = "---";
};

/** The tooltip bar's text: wrapped by word through a text layout, CJK texts in the
    CJK font. */
class TooltipLookAndFeel : public juce::LookAndFeel_V4
{
public:
    TooltipLookAndFeel();

    void drawLabel (juce::Graphics&, juce::Label&) override;

    /** The font and height a text is drawn with. */
    juce::Font getFontFor (const juce::String& text) const;

    juce::Font font;
    std::shared_ptr<KXFonts> fonts;
    float fontHeight = 12.0f;
    /** A rounded plate behind the text's lines, so that art beneath does not show
        between the letters; transparent: none. */
    juce::Colour plateColour = juce::Colours::transparentBlack;
};

class PopupColors;

/** The popup text field: a black rounded background, no outline. */
class KXPopupTextEditorLookAndFeel : public juce::LookAndFeel_V4
{
public:
    KXPopupTextEditorLookAndFeel();

    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&) override {}

    std::shared_ptr<PopupColors> popupColours;
};

namespace kx
{
/** True when the text holds characters of the CJK scripts (kana, ideographs, full-width forms). */
bool containsCjk (const juce::String& text);

/** The part of a menu item's text before its last "_" (all of it when there is none):
    "Metal_Heavy_category" shows as Metal_Heavy. */
juce::String menuItemDisplayText (const juce::String& text);
} // namespace kx
