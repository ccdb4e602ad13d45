#pragma once

// The preset bar's list: a combo box whose text is the current preset's name and
// whose menu offers the default and reset entries, the user presets by folder,
// the factory categories and the Save As and Open Folder entries.

#include "modules/KX_core/gui/FloatPrecision.h"

#include <functional>

namespace KX_Core
{
/** A menu item that hosts one of the bar's entry buttons. A click on it closes
    the menu and picks its item; its ideal size is that of a text item
    "SAVE AS..." with the list's height as the standard item height. */
class PresetButtonComponentWrapper : public juce::PopupMenu::CustomComponent
{
public:
    explicit PresetButtonComponentWrapper (juce::ComboBox* owner);

    void getIdealSize (int& idealWidth, int& idealHeight) override;
    void resized() override;

    juce::ComboBox* list;
};
} // namespace KX_Core

class PresetList : public FloatPrecisionComboBox
{
public:
    explicit PresetList (const juce::String& name);

    /** Up/Left step backwards, Down/Right forwards, Return opens the menu. */
    bool keyPressed (const juce::KeyPress&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    /** Runs onBeforeMenuOpens (the bar refreshes the list from the disk), then
        opens the menu. */
    void showPopup() override;

    ~PresetList() override;

    /** Wraps a component in a menu item of the root menu. */
    void addButtonItem (int itemId, juce::Component& component, const juce::String& text);
    /** Adds a sub-menu to the root menu. */
    void addCategoryMenu (const juce::String& name, const juce::PopupMenu& menu);
    /** Adds a sub-menu of preset items (ids from idCounter, which advances) to parent. */
    static void addPresetItem (juce::PopupMenu& parent, const juce::String& categoryName,
                               const juce::StringArray& presetNames, int& idCounter);
    /** Adds one item per name to `menu`, in order, with ids from idCounter (which
        advances). A list longer than maxItemsPerMenu goes into sub-menus of
        consecutive presets named by their places, "1–75", "76–150" ... (and those
        into sub-menus again while there are more than maxItemsPerMenu). */
    static void addPresetItems (juce::PopupMenu& menu, const juce::StringArray& presetNames, int& idCounter);
    /** Fills the "My Presets" menu with one item per name (ids from firstId) or the
        disabled "No user presets yet" (-1), and adds it to the root menu. */
    void fillMyPresetsMenu (const juce::StringArray& names, int firstId, const juce::String& categoryName);

    /** Ticks the selected preset and every sub-menu item above it. */
    void updateTickedItems();
    /** Whether the root menu's item with this id, or a sub-menu item above it, is ticked. */
    bool isItemTicked (int itemId) const;

    juce::Label* tooltipBar = nullptr;
    TooltipId tooltipId = TooltipId (0);
    std::function<void()> onLeftKeyPress = [] {};
    std::function<void()> onRightKeyPress = [] {};
    std::function<void()> onBeforeMenuOpens = [] {};

    juce::PopupMenu myPresetsMenu;

    /** The most items a menu of presets holds: three columns of 25, which the
        editor's height holds at every size (its menu items are 0.036 of it high),
        so that no menu has to scroll. An open menu also moves every one of its
        items on each turn of the wheel, which took over a second with 10,000. */
    static constexpr int maxItemsPerMenu = 75;

    static constexpr const char* myPresetsCategory = "My Presets_category";
    static constexpr const char* noUserPresetsText = "No user presets yet";

private:
    /** Gives a wheel turn over one of the list's sub-menus to that menu. The menus
        open inside the editor, and there the framework refuses pointer events to
        every menu but the first (the modal one); it hands them to the program's
        global mouse listeners instead. */
    struct SubMenuWheel : juce::MouseListener
    {
        explicit SubMenuWheel (PresetList& owner) : list (owner) {}
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
        PresetList& list;
    };
    SubMenuWheel subMenuWheel { *this };
};
