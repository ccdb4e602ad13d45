#pragma once

// The preset bar in the editor's header: the current preset's name in the preset
// list (with "*" while the active snapshot is modified), the previous and next
// arrows, the A/B snapshot buttons with the copy button, and Undo and Redo.
//
// The bar holds no preset data: presets, snapshots, the modified flags, the
// current preset id and the undo history belong to the state manager. The bar
// calls the manager for every action; the manager calls back (PresetBar) to
// rebuild the list, show the name and set the buttons.
//
// Placing it (the editor base does this):
//
//     auto bar = stateManager.createPresetManagerComponent (editor, true);
//     editor.addAndMakeVisible (*bar);
//     bar->setFloatBounds (0.275f * W, 0.09f * band, 0.45f * W, 0.8f * band);   // band = 0.06 x H
//
// Dialogs (the save and delete dialogs, the Save As file chooser) open over the
// editor the bar was made for; the bar keeps them centred while they are open.
// Everything runs on the message thread.

#include "modules/KX_core/presetbar/PresetBarTheme.h"
#include "modules/KX_core/presetbar/PresetList.h"
#include "modules/KX_core/state/StateAndPresetManager.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class PresetPopupWindow;

class PresetManagerComponent : public PresetBar, public FloatPrecisionPositioner, private juce::ChangeListener
{
public:
    class SaveComponent;
    class DeleteComponent;

    /** editor: the component the dialogs open over (the editor that owns the bar). */
    PresetManagerComponent (juce::Component& editor, StateAndPresetManager& manager, bool showUndoRedo);
    ~PresetManagerComponent() override;

    //==============================================================================
    // What the state manager calls.
    void setUndoRedoEnabled (bool canUndo, bool canRedo) override;
    void modifiedCurrentPreset() override;
    void rebuildPresetList (bool afterSaveAs) override;
    void setPresetListText (const juce::String& text) override;
    void selectPresetListId (int presetId) override;
    void updateTickedItems() override;
    void setPreviousNextEnabled (bool shouldBeEnabled) override;
    void setSnapshotButtonsEnabled (bool snapshotAEnabled, bool snapshotBEnabled) override;
    void refreshSectionSwitches() override;
    void presetNotLoaded (const juce::String& presetName, const juce::String& why) override;

    /** Disables DELETE, Undo and Redo and sets A and B from the manager. */
    void refreshSnapshotButtons();
    /** Undo and Redo exactly as the undo history allows. */
    void updateUndoRedoButtons();

    //==============================================================================
    // The player's actions (the controls call these; so do tests).
    void stepPreset (bool forwards);
    void loadDefaultPresetFromList();
    void resetEverythingFromList();
    void undoStep (bool redo);
    void abButtonClicked();
    void copyWithBlink();
    void openSaveDialog();
    void openDeleteDialog();
    /** Opens the "Save Preset" file chooser. */
    void openSavePresetBrowser();
    /** What Save As does with the chosen file (the chooser's completion): an
        existing file is replaced only when the player confirms it. */
    void saveStateAs (juce::File chosen);
    void openPresetFolder();

    /** The menu's factory part; empty here, the product's bar adds its categories. */
    virtual void addPresetCategories() {}

    //==============================================================================
    void paint (juce::Graphics&) override {}
    void resized() override;

    /** Gives the named children (and the list) the tooltip bar and their ids. */
    void setTooltipTargets (juce::Label* tooltipBar, const std::vector<std::pair<juce::String, TooltipId>>& ids);

    /** The highest preset id of the list (the last factory preset). */
    int getLastPresetId() const;

    //==============================================================================
    juce::Component& editor;
    StateAndPresetManager& stateManager;

    PresetList presetList { "presets" };
    SvgButton previousArrow { "Previous Preset", "preset_arrow_icon_l" };
    SvgButton nextArrow { "Next Preset", "preset_arrow_icon_r" };
    ExpandedButtonOverlay previousArea { previousArrow }, nextArea { nextArrow };
    PresetManagerPopupWindowButton saveButton { "SAVE" }, deleteButton { "DELETE" };
    SvgButton undoButton { "Undo", "undo_icon" };
    SvgButton redoButton { "Redo", "redo_icon" };
    SvgButtonWithBlinking snapshotA { "Snapshot A", "a_button" };
    SvgButtonWithBlinking snapshotB { "Snapshot B", "b_button" };
    SvgButton abCopy { "AB Copy", "copy_button" };
    SvgButton baCopy { "BA Copy", "copy_button2" };

    /** The open dialogs (children of the editor, owned here). */
    std::unique_ptr<juce::Component> saveDialog, deleteDialog;

    PresetManagerDropdownButton defaultEntry { "Default Preset Button" };
    PresetManagerDropdownButton resetEntry { "Reset All Button" };
    PresetManagerDropdownButton saveAsEntry { "Save As Button", "Save As..." };
    PresetManagerDropdownButton openFolderEntry { "Open Folder Button", "Open Preset Folder" };
    const juce::String headingText { "---" };

    std::unique_ptr<juce::FileChooser> fileChooser;
    int nextItemId = 3;
    bool savePopupOpen = false, deletePopupOpen = false;
    const bool showUndoRedo;

    std::function<void()> onSnapshotButtonClicked = [] {};
    std::function<void()> onSavePopupOpen = [] {};
    std::function<void()> onDeletePopupOpen = [] {};
    std::function<void()> onSavePopupClose = [] {};
    std::function<void()> onDeletePopupClose = [] {};
    std::function<void()> onPresetLoaded = [] {};

    /** Shows a folder in the desktop's file browser; true when it could. The
        editor base installs its opener (xdg-open with the folder as its one
        argument); while none is installed, Open Folder tells the player where
        the folder is. Tests replace it. */
    std::function<bool (const juce::File&)> openFolder;
    /** Tells the player why something did not work (a warning box by default). */
    std::function<void (const juce::String& title, const juce::String& message)> showMessage;
    /** Whether the chooser uses the desktop's own dialog (JUCE's own one otherwise). */
    bool useNativeFileChooser = false;

    juce::Label* tooltipBar = nullptr;
    TooltipId tooltipId = TooltipId (0);

    /** Dialog sizes, as fractions of the editor's height. */
    static constexpr float saveDialogWidth = 0.48f, saveDialogHeight = 0.24f;
    static constexpr float deleteDialogWidth = 0.444f, deleteDialogHeight = 0.24f;

protected:
    /** Fills the "My Presets" part of the menu. */
    void fillUserPresetMenu (const StateAndPresetManager::SharedPresetLists& folderLists,
                             const std::vector<StateAndPresetManager::UserPreset>& userPresets);

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void setButtonLamdas();
    void updateCopyButtons();
    void listSelectionChanged();
    void runPresetId (int id);
    void writeStateAs (const juce::File& chosen);
    void showDisplayName();
    void reselectCurrentPreset();
    void placeDialogs();
    void openDialog (std::unique_ptr<juce::Component> made, std::unique_ptr<juce::Component>& dialog, bool& openFlag,
                     const std::function<void()>& onOpen);
    void closeDialog (std::unique_ptr<juce::Component>& dialog, bool& openFlag, const std::function<void()>& onClose);
    friend class SaveComponent;
    friend class DeleteComponent;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PresetManagerComponent)
    JUCE_DECLARE_NON_COPYABLE (PresetManagerComponent)
};
