#pragma once

// The microphone list of a cabinet: its look (box and popup menu), the combo
// boxes, the components that live in its menu (the "Custom IR" toggle and the
// "Load IR..." button) and the two covers drawn over or beside it (the "---"
// overlay of a switched-off cabinet and the pill with the custom IR's name).

#include "editor/cabinet/CabinetWidgets.h"

#include "modules/KX_core/gui/Buttons.h"
#include "modules/KX_core/gui/Theme.h"

#include <functional>
#include <memory>

class MicSelectorLookAndFeel : public juce::LookAndFeel_V4
{
public:
    MicSelectorLookAndFeel();

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area, const juce::String&) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    juce::Component* getParentComponentForMenuOptions (const juce::PopupMenu::Options&) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox&, juce::Label&) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;

    /** A menu or box text without its final "*" (the mark of the current custom IR). */
    static juce::String withoutCurrentMark (const juce::String& text);

    std::shared_ptr<Fonts> fonts;
    std::shared_ptr<Colors> colors;
    float menuFontHeight = 12.0f;
    /** "M: ", "V: " or "" by the cabinet type of the selection (the sub-panel sets it). */
    juce::String typePrefix;
};

/** A popup-menu item that hosts one component (its only child, not owned). A
    click on it closes the menu and picks its item. It is as large as a text
    item "SAVE AS..." with the list's height as the standard item height. */
class PresetButtonComponentWrapper : public juce::PopupMenu::CustomComponent
{
public:
    explicit PresetButtonComponentWrapper (juce::ComboBox* owner);

    void getIdealSize (int& idealWidth, int& idealHeight) override;
    void resized() override;

    juce::ComboBox* owner;
};

/** The "Custom IR" entry: a toggle that shows the cabinet's custom IR's name.
    A click can switch it on, never off. */
class MorvaneCustomIRToggleButton : public MorvaneToggleButton
{
public:
    MorvaneCustomIRToggleButton();

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    /** What paintButton shows of a name: a name over 20 characters as its first
        9, "..." and its last 9. */
    static juce::String shortenedName (const juce::String& name);
};

/** Holds the custom-IR toggle and the previous/next buttons of a cabinet's IR
    files (the buttons are driven by the IR button row and not laid out). */
class CustomIrDropdownItem : public FloatPrecisionComponent
{
public:
    explicit CustomIrDropdownItem (const juce::String& name);
    void resized() override;

    MorvanePrevNextButton previousIRButton { false }, nextIRButton { true };
    MorvaneCustomIRToggleButton toggle;
};

/** The "---" cover of the list while its cabinet is off; clicks pass through. */
class MicDropdownOverlay : public FloatPrecisionComponent
{
public:
    MicDropdownOverlay (const juce::String& text, bool dimText);
    void paint (juce::Graphics&) override;

    std::shared_ptr<Fonts> fonts;
    std::shared_ptr<Colors> colors;
    juce::String text;
    bool dimText;
};

/** The pill that shows the custom IR's file name. */
class MorvaneCustomIRPopupLabel : public FloatPrecisionComponent
{
public:
    MorvaneCustomIRPopupLabel();
    void paint (juce::Graphics&) override;

    juce::String text;
    std::shared_ptr<Fonts> fonts;
    std::shared_ptr<Colors> colors;
};

//==============================================================================
/** A combo box with hover callbacks and a tooltip-bar text. */
class MorvaneComboBox : public FloatPrecisionComboBox
{
public:
    using FloatPrecisionComboBox::FloatPrecisionComboBox;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;

    /** Puts `component` into the menu as item `itemId` with the given title. */
    void addWrappedComponentItem (int itemId, juce::Component& component, const juce::String& title);

    std::function<void()> onMouseEnter = [] {};
    std::function<void()> onMouseExit = [] {};
    juce::Label* tooltipBar = nullptr;
    int tooltipId = 0;
};

/** The microphone list: the arrow keys step (Up and Left back, Down and Right
    forward, without modifiers), Return opens the menu, and onPopupShown runs
    just before the menu opens. */
class MorvaneMicSelectorCombobox : public MorvaneComboBox
{
public:
    using MorvaneComboBox::MorvaneComboBox;

    bool keyPressed (const juce::KeyPress&) override;
    void showPopup() override;

    std::function<void()> onLeftKeyPress = [] {};
    std::function<void()> onRightKeyPress = [] {};
    std::function<void()> onPopupShown = [] {};
};
