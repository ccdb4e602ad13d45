/*
 * Connects the preset bar's controls to the state manager and keeps what they show in step with
 * it. A click or key press ends in a method here that calls the manager and then refreshes the
 * name, ticks and buttons from the manager's state. Item ids carry the meaning of a pick: 1 is the
 * default, 2 the reset, presets count up from 3, and negative ids are commands. Updates that
 * merely display something are made without notification, because a notified selection change
 * loads a preset. Flags on the manager mark undo, snapshot switches and saving while they run, and
 * work put off until later holds a weak reference to the bar.
 */
#include "modules/KX_core/presetbar/PresetManagerComponent.h"

#include "modules/KX_core/gui/MessageBoxes.h"
#include "modules/KX_core/ids/KXIdentifiers.h"
#include "modules/KX_core/presetbar/PresetDialogs.h"

namespace
{
constexpr int snapshotRadioGroup = 191;
// Four ticks at six a second last about two thirds of a second.
constexpr int blinkTicks = 4;
constexpr int blinkHz = 6;

/** Places a picture button at a float rectangle of its parent: the smallest
    integer bounds holding it, the picture at the exact sub-pixel place. */
void placePicture (SvgButton& button, juce::Rectangle<float> r)
{
    // A rectangle at 10.3, 5.6 of size 20.5 by 8.2 gives bounds at 10, 5 of size 21 by 9, with the
    // picture starting at 0.3, 0.6 inside them.
    const auto x0 = std::floor (r.getX()), y0 = std::floor (r.getY());
    button.setBounds ((int) x0, (int) y0, (int) (std::ceil (r.getRight()) - x0), (int) (std::ceil (r.getBottom()) - y0));
    button.imageBounds = r.translated (-x0, -y0);
    // setBounds() calls resized() just when the size changes, but the picture's place can shift by
    // a fraction within bounds of the same size, so it is called here as well.
    button.resized();
}

juce::Rectangle<float> centred (float cx, float cy, float w, float h)
{
    return { cx - 0.5f * w, cy - 0.5f * h, w, h };
}
} // namespace

//==============================================================================
PresetManagerComponent::PresetManagerComponent (juce::Component& editorToUse, StateAndPresetManager& manager, bool showUndoRedoIn)
    : PresetBar (manager),
      FloatPrecisionPositioner (static_cast<juce::Component&> (*this)),
      editor (editorToUse),
      stateManager (manager),
      showUndoRedo (showUndoRedoIn),
      showMessage ([this] (const juce::String& title, const juce::String& message)
                   { kx::showWarning (title, message, &editor); })
{
    setName ("PresetManager");
    // The bar's empty parts let clicks through to what lies beneath; its children still receive
    // theirs.
    setInterceptsMouseClicks (false, true);

    addAndMakeVisible (presetList);
    addAndMakeVisible (previousArrow);
    addAndMakeVisible (nextArrow);
    addAndMakeVisible (previousArea);
    addAndMakeVisible (nextArea);
    addAndMakeVisible (saveButton);
    addAndMakeVisible (deleteButton);
    // Without this option the two buttons still exist as members, so code that enables or disables
    // them needs no check.
    if (showUndoRedo)
    {
        addAndMakeVisible (undoButton);
        addAndMakeVisible (redoButton);
    }
    addAndMakeVisible (snapshotA);
    addAndMakeVisible (abCopy);
    addAndMakeVisible (snapshotB);
    // This one starts hidden because it shares its place with abCopy; updateCopyButtons() shows
    // one of the two.
    addChildComponent (baCopy);

    snapshotA.setRadioGroupId (snapshotRadioGroup);
    snapshotB.setRadioGroupId (snapshotRadioGroup);
    defaultEntry.displayText = stateManager.defaultPresetName;
    resetEntry.displayText = stateManager.resetPresetName;

    refreshSnapshotButtons(); // DELETE, Undo and Redo off; A and B from the manager
    setButtonLamdas();
    stateManager.getUndoManager().addChangeListener (this);
}

PresetManagerComponent::~PresetManagerComponent()
{
    // The undo history belongs to the manager, so the bar must stop listening before it goes.
    stateManager.getUndoManager().removeChangeListener (this);
    // The dialogs refer back to the bar and use its members, so they are destroyed while those
    // still exist.
    saveDialog.reset();
    deleteDialog.reset();
    // From here on the weak references held by posted messages and by the file chooser's callback
    // read as null, and those callbacks do nothing.
    masterReference.clear();
    // PresetBar's destructor detaches the bar from the manager under its lock.
}

void PresetManagerComponent::setButtonLamdas()
{
    saveButton.onClick = [this] { openSaveDialog(); };
    deleteButton.onClick = [this] { openDeleteDialog(); };

    if (showUndoRedo)
    {
        undoButton.onClick = [this] { undoStep (false); };
        redoButton.onClick = [this] { undoStep (true); };
    }

    // B has no handler of its own: turning it on turns A off through the radio
    // group, which runs A's.
    snapshotA.setClickingTogglesState (true);
    snapshotB.setClickingTogglesState (true);
    snapshotA.onClick = [this] { abButtonClicked(); };

    abCopy.onClick = [this] { copyWithBlink(); };
    baCopy.onClick = [this] { copyWithBlink(); };

    previousArrow.onClick = [this] { stepPreset (false); };
    nextArrow.onClick = [this] { stepPreset (true); };
    presetList.onLeftKeyPress = [this] { stepPreset (false); };
    presetList.onRightKeyPress = [this] { stepPreset (true); };

    defaultEntry.onClick = [this] { loadDefaultPresetFromList(); };
    resetEntry.onClick = [this] { resetEverythingFromList(); };
    saveAsEntry.onClick = [this]
    {
        // The entry is a button inside the open menu, which has to close before the file browser
        // appears.
        presetList.hidePopup();
        openSavePresetBrowser();
    };
    openFolderEntry.onClick = [this] { openPresetFolder(); };

    // Runs for a pick in the menu and for the notified selection made by runPresetId(). The
    // display updates in this class suppress the notification and do not come through here.
    presetList.onChange = [this] { listSelectionChanged(); };
    // Presets added or removed on the disk show up each time the list opens.
    presetList.onBeforeMenuOpens = [this] { stateManager.scanPresetFolder(); };

    // Narrower than the method of the same name: this sets the two toggles and the copy buttons,
    // and leaves DELETE, Undo, Redo and the enabled states as they are.
    stateManager.refreshSnapshotButtons = [this]
    {
        const bool aIsLive = stateManager.currentSnapshotIsA;
        snapshotA.setToggleState (aIsLive, juce::dontSendNotification);
        snapshotB.setToggleState (! aIsLive, juce::dontSendNotification);
        updateCopyButtons();
    };
}

//==============================================================================
void PresetManagerComponent::setUndoRedoEnabled (bool canUndo, bool canRedo)
{
    undoButton.setEnabled (canUndo);
    redoButton.setEnabled (canRedo);
}

void PresetManagerComponent::updateUndoRedoButtons()
{
    auto& history = stateManager.getUndoManager();
    setUndoRedoEnabled (history.canUndo(), history.canRedo());
}

void PresetManagerComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Every change of the one undo history (edits, preset loads, undo, redo, a
    // cleared history) sets Undo and Redo from what it now holds.
    updateUndoRedoButtons();
}

void PresetManagerComponent::modifiedCurrentPreset()
{
    // The update is posted to the message thread, so it shows the name and history as they are
    // when it runs. If the bar has gone by then, it does nothing.
    juce::MessageManager::callAsync ([bar = juce::WeakReference<PresetManagerComponent> (this)]
    {
        if (bar != nullptr)
        {
            bar->showDisplayName();
            bar->updateUndoRedoButtons();
        }
    });
}

void PresetManagerComponent::setPresetListText (const juce::String& text)
{
    // A notification here would reach listSelectionChanged() and could load a preset, though the
    // call is meant to change just the text.
    presetList.setText (text, juce::dontSendNotification);
}

void PresetManagerComponent::selectPresetListId (int presetId)
{
    presetList.setSelectedId (presetId, juce::dontSendNotification);
}

void PresetManagerComponent::updateTickedItems()
{
    presetList.updateTickedItems();
}

void PresetManagerComponent::presetNotLoaded (const juce::String& presetName, const juce::String& why)
{
    showMessage ("Preset not loaded", "The preset \"" + presetName + "\" was not loaded: " + why
                                          + ". The sound and the current preset are unchanged.");
}

void PresetManagerComponent::setPreviousNextEnabled (bool shouldBeEnabled)
{
    previousArrow.setEnabled (shouldBeEnabled);
    nextArrow.setEnabled (shouldBeEnabled);
}

void PresetManagerComponent::setSnapshotButtonsEnabled (bool snapshotAEnabled, bool snapshotBEnabled)
{
    snapshotA.setEnabled (snapshotAEnabled);
    snapshotB.setEnabled (snapshotBEnabled);
}

void PresetManagerComponent::refreshSectionSwitches()
{
    onPresetLoaded();
}

// Returns the buttons to their starting state from the manager: nothing to undo or redo, and the
// live snapshot's button switched on but disabled, so that the other one is the one that can be
// clicked.
void PresetManagerComponent::refreshSnapshotButtons()
{
    deleteButton.setEnabled (false);
    setUndoRedoEnabled (false, false);
    const bool aIsLive = stateManager.currentSnapshotIsA;
    snapshotA.setToggleState (aIsLive, juce::dontSendNotification);
    snapshotB.setToggleState (! aIsLive, juce::dontSendNotification);
    snapshotA.setEnabled (! aIsLive);
    snapshotB.setEnabled (aIsLive);
    updateCopyButtons();
}

void PresetManagerComponent::updateCopyButtons()
{
    // Exactly one copy button is visible, the one that copies out of the live snapshot.
    abCopy.setVisible (snapshotA.getToggleState());
    baCopy.setVisible (! snapshotA.getToggleState());
}

void PresetManagerComponent::showDisplayName()
{
    // Setting a combo box's text also selects the item with exactly that text. A text such as
    // "Bass*" matches no item, so the selected id becomes 0 and the next line clears the ticks.
    presetList.setText (stateManager.getPresetDisplayName(), juce::dontSendNotification);
    presetList.updateTickedItems();
}

//==============================================================================
void PresetManagerComponent::rebuildPresetList (bool afterSaveAs)
{
    // Clearing drops the selection along with the items; reselectCurrentPreset() restores it once
    // the new items are in.
    presetList.clear (juce::dontSendNotification);
    presetList.addButtonItem (1, defaultEntry, stateManager.defaultPresetName);
    presetList.addButtonItem (2, resetEntry, stateManager.resetPresetName);
    presetList.getRootMenu()->addSectionHeader (headingText);

    // This comes before the categories because it restarts the id counter at 3, after the two
    // fixed entries.
    fillUserPresetMenu (StateAndPresetManager::getSharedPresetLists(), stateManager.getUserPresets());
    addPresetCategories();

    presetList.getRootMenu()->addSectionHeader (headingText);
    // Negative ids keep the commands out of the range of presets. listSelectionChanged()
    // recognises them when they are picked from the keyboard.
    presetList.addButtonItem (-2, saveAsEntry, "Save As");
    presetList.addButtonItem (-3, openFolderEntry, "Open Folder");

    reselectCurrentPreset();
    if (afterSaveAs)
        presetList.updateTickedItems();
}

// Builds the user part of the menu in one of three shapes: a disabled placeholder when there are
// no presets, a flat list when there are no folders, or a sub-menu for each folder followed by the
// loose presets.
void PresetManagerComponent::fillUserPresetMenu (const StateAndPresetManager::SharedPresetLists& folderLists,
                                                 const std::vector<StateAndPresetManager::UserPreset>& userPresets)
{
    // Ids are handed out afresh on each rebuild, so an id kept from before may now belong to
    // another preset.
    nextItemId = 3;

    if (userPresets.empty())
    {
        // The placeholder has an id of its own, so the counter stays at 3 for whatever follows.
        presetList.fillMyPresetsMenu ({}, nextItemId, {});
        return;
    }

    if (folderLists.presetSubfolderNames.isEmpty())
    {
        juce::StringArray names;
        for (const auto& p : userPresets)
            names.add (p.name);
        presetList.fillMyPresetsMenu (names, nextItemId, {});
        // The list advanced its own copy of the counter, so it is moved on here: five names take 3
        // to 7 and leave 8 as the next id.
        nextItemId += names.size();
        return;
    }

    juce::PopupMenu myPresets;
    for (int i = 0; i < folderLists.presetSubfolderNames.size(); ++i)
    {
        // A folder without a matching entry in the second list gets an empty sub-menu instead of
        // an access past the end.
        const auto& names = (size_t) i < folderLists.presetSubfolderPresetNames.size()
                                ? folderLists.presetSubfolderPresetNames[(size_t) i]
                                : juce::StringArray();
        PresetList::addPresetItem (myPresets, folderLists.presetSubfolderNames[i] + "_category", names, nextItemId);
    }

    // The presets that lie directly in the presets folder follow the folders.
    // They are told apart by where their file lies, not by name, so a preset
    // that shares its name with one in a folder is still listed.
    const auto& folder = presetsFolder();
    juce::StringArray loose;
    for (const auto& p : userPresets)
        if (p.file.getParentDirectory() == folder)
            loose.add (p.name);
    // Ids run on from the folders: with folders of four and two presets, which take 3 to 8, the
    // first loose preset is 9.
    PresetList::addPresetItems (myPresets, loose, nextItemId);

    presetList.addCategoryMenu (PresetList::myPresetsCategory, myPresets);
}

// Restores the list's selection after a rebuild, using the name and modified state of the live
// snapshot. It does not load anything.
void PresetManagerComponent::reselectCurrentPreset()
{
    const bool aIsLive = stateManager.currentSnapshotIsA;
    const auto& name = aIsLive ? stateManager.aSnapshotPresetName : stateManager.bSnapshotPresetName;
    const bool modified = aIsLive ? stateManager.aSnapshotWasModified : stateManager.bSnapshotWasModified;

    int matches = 0;
    for (juce::PopupMenu::MenuItemIterator it (*presetList.getRootMenu(), true); it.next();)
        if (it.getItem().itemID != 0 && it.getItem().text == name)
            ++matches;

    int count = juce::jmax (0, matches - 1);
    if (name == stateManager.defaultPresetName || name == stateManager.resetPresetName)
        ++count;

    // An ambiguous name is shown by the item of the manager's id. Selecting it
    // does not load the preset again (the list only shows what is loaded).
    const int id = stateManager.presetId;
    // The id is accepted just when its item still carries the current name, because ids may have
    // moved since the preset was loaded. Ids below 3 are the fixed entries, and the loop ends at
    // once for them.
    bool idShowsName = false;
    for (juce::PopupMenu::MenuItemIterator it (*presetList.getRootMenu(), true); id >= 3 && it.next();)
        if (it.getItem().itemID == id)
            idShowsName = it.getItem().text == name;
    if (count >= 2 && ! modified && idShowsName)
    {
        presetList.setSelectedId (id, juce::dontSendNotification);
        presetList.updateTickedItems();
        return;
    }

    showDisplayName();
}

int PresetManagerComponent::getLastPresetId() const
{
    // The combo box counts items in sub-menus too, but not headings or the sub-menu items
    // themselves, whose id is 0. The two commands are subtracted, and the placeholder if there are
    // no user presets. Two fixed entries, ten presets and two commands make 14 items, so the last
    // id is 12.
    return presetList.getNumItems() - 2 - (stateManager.getUserPresets().empty() ? 1 : 0);
}

//==============================================================================
void PresetManagerComponent::stepPreset (bool forwards)
{
    const int last = getLastPresetId();
    // The inner maximum keeps the range valid if the last id is ever below 1.
    const auto limit = [last] (int id) { return juce::jlimit (1, juce::jmax (1, last), id); };
    // Steps wrap around: with 12 as the last id, forwards from 12 gives 1 and backwards from 1
    // gives 12.
    const auto step = [&] (int s) { return limit (forwards ? (s < last ? s + 1 : 1) : (s >= 2 ? s - 1 : last)); };

    int target = 0;
    const int selected = presetList.getSelectedId();

    if (selected > 0)
    {
        target = step (selected);
    }
    else
    {
        // No item is selected while the text carries a star, so the position is worked out from
        // the text before it. For a name that is neither fixed entry, the manager's id is the
        // starting point.
        const auto text = presetList.getText().upToFirstOccurrenceOf ("*", false, false);
        if (text.equalsIgnoreCase (stateManager.defaultPresetName))
            target = limit (forwards ? 2 : last);
        else if (text.equalsIgnoreCase (stateManager.resetPresetName))
            target = limit (forwards ? 3 : 1);
        else
            target = step (stateManager.presetId);
    }

    runPresetId (target);
}

// The fixed entries are run directly, while a preset is loaded by selecting its item, which calls
// listSelectionChanged() a little later.
void PresetManagerComponent::runPresetId (int id)
{
    if (id == 1)
        loadDefaultPresetFromList();
    else if (id == 2)
        resetEverythingFromList();
    else
        presetList.setSelectedId (id, juce::sendNotificationAsync);
}

void PresetManagerComponent::listSelectionChanged()
{
    // Zero means that the text matches no item, so there is nothing to load.
    const int id = presetList.getSelectedId();
    if (id == 0)
        return;

    // The menu's entries reach here when picked with the keyboard.
    if (id < 0)
    {
        // Picking a command has put its own text into the list, so the preset's name is put back
        // before the command runs.
        showDisplayName();
        if (id == -2)
            openSavePresetBrowser();
        else if (id == -3)
            openPresetFolder();
        return;
    }

    // During these operations the manager is already setting the state, and a selection change is
    // a result of that. Loading here would start a second load on top of it.
    if (stateManager.isUndoRedoInProgress || stateManager.isLoadingFullState || stateManager.isSwitchingSnapshot)
        return;

    // The manager gets both the id and the item's text. The buttons and ticks are refreshed
    // afterwards, from what the load has left.
    stateManager.startLoadPresetAction (id, presetList.getText());
    updateUndoRedoButtons();
    presetList.updateTickedItems();
}

void PresetManagerComponent::loadDefaultPresetFromList()
{
    // The id is set by hand because this path does not pass through startLoadPresetAction().
    // Stepping on from a text that matches no item starts from it.
    stateManager.presetId = 1;
    stateManager.loadDefaultPreset();
    presetList.hidePopup();
    showDisplayName();
}

void PresetManagerComponent::resetEverythingFromList()
{
    stateManager.presetId = 2;
    stateManager.resetEverything();
    // The reset entry is a button within the menu, so the menu does not close until it is told to.
    // The name is shown last, when the manager has finished.
    presetList.hidePopup();
    showDisplayName();
}

// Undo and redo share the same steps: raise the guard, walk the history, deliver its message,
// lower the guard and show the resulting name.
void PresetManagerComponent::undoStep (bool redo)
{
    auto& history = stateManager.getUndoManager();
    stateManager.isUndoRedoInProgress = true;
    if (redo)
        history.redo();
    else
        history.undo();
    // The history's change message is handled while the guard is up: walking
    // the history is no edit of the preset (an undo back to the start of the
    // history would otherwise read as one and mark it "*").
    history.dispatchPendingMessages();
    updateUndoRedoButtons();
    // The guard must not come down before the pending message has been delivered above, or the
    // message would arrive later without it.
    stateManager.isUndoRedoInProgress = false;
    showDisplayName();
}

void PresetManagerComponent::abButtonClicked()
{
    stateManager.isSwitchingSnapshot = true;
    updateCopyButtons();

    // The click has already flipped the toggles when this runs, so A being off means that B was
    // chosen.
    const bool toB = ! snapshotA.getToggleState();
    stateManager.switchSnapshot (toB);

    // The snapshot just left becomes clickable and the live one does not, the same rule as in
    // refreshSnapshotButtons().
    snapshotA.setEnabled (toB);
    snapshotB.setEnabled (! toB);
    showDisplayName();
    // The hook runs with the switching flag still up, so selection changes it causes do not load a
    // preset.
    onSnapshotButtonClicked();
    stateManager.isSwitchingSnapshot = false;
}

void PresetManagerComponent::copyWithBlink()
{
    // The copy goes from the live snapshot into the other one, whichever
    // button was pressed; the other one's button flashes.
    const bool aIsLive = snapshotA.getToggleState();
    auto& target = aIsLive ? snapshotB : snapshotA;
    target.blinksRemaining = blinkTicks;
    target.startTimerHz (blinkHz);

    // The argument is true when the copy goes into A and false when it goes into B. Both calls
    // need the same value.
    stateManager.copySnapshot (! aIsLive);
    stateManager.onSnapshotCopied (! aIsLive);
}

//==============================================================================
void PresetManagerComponent::openSaveDialog()
{
    auto dialog = std::make_unique<SaveComponent> (*this);
    // Taken before the move: ownership passes to the bar, but the dialog stays at the same
    // address, so the reference remains valid while the local pointer becomes null.
    auto& field = dialog->nameField;
    openDialog (std::move (dialog), saveDialog, savePopupOpen, onSavePopupOpen);

    // A component can take the keyboard focus just while it is on screen.
    if (field.isShowing())
        field.grabKeyboardFocus();
    // The suggested name is selected, so typing replaces it.
    field.selectAll();
}

void PresetManagerComponent::openDeleteDialog()
{
    openDialog (std::make_unique<DeleteComponent> (*this), deleteDialog, deletePopupOpen, onDeletePopupOpen);
}

void PresetManagerComponent::openDialog (std::unique_ptr<juce::Component> made, std::unique_ptr<juce::Component>& dialog,
                                         bool& openFlag, const std::function<void()>& onOpen)
{
    // Assigning deletes a dialog still held from an earlier opening.
    dialog = std::move (made);
    editor.addAndMakeVisible (*dialog);
    // The flag must be up before resized(), because placeDialogs() skips a dialog whose flag is
    // down and the new one would keep empty bounds.
    openFlag = true;
    onOpen();
    resized();
}

void PresetManagerComponent::closeDialog (std::unique_ptr<juce::Component>& dialog, bool& openFlag,
                                          const std::function<void()>& onClose)
{
    // The dialog moves into a shared pointer because a posted function must be copyable, which a
    // lambda holding a unique pointer is not. With no dialog open, the flag is still lowered and
    // the hook still runs.
    if (dialog != nullptr)
    {
        editor.removeChildComponent (dialog.get());
        // The dialog is closed from its own buttons: it is deleted once their
        // click has been handled.
        juce::MessageManager::callAsync ([doomed = std::shared_ptr<juce::Component> (std::move (dialog))] {});
    }
    openFlag = false;
    onClose();
}

// Centres the open dialogs in the editor. Both their width and height are multiples of the
// editor's height, so a wider editor does not stretch them.
void PresetManagerComponent::placeDialogs()
{
    const float W = (float) editor.getWidth(), H = (float) editor.getHeight();

    const auto place = [W, H] (juce::Component* dialog, float w, float h)
    {
        // In an editor of 1000 by 600, a dialog of 300 by 200 lands at 350, 200. The dialogs are
        // stored as plain components, and the cast gives access to their float bounds.
        if (auto* window = dynamic_cast<FloatPrecisionComponent*> (dialog))
            window->setFloatBounds (0.5f * (W - w), 0.5f * (H - h), w, h);
    };

    if (savePopupOpen)
        place (saveDialog.get(), saveDialogWidth * H, saveDialogHeight * H);
    if (deletePopupOpen)
        place (deleteDialog.get(), deleteDialogWidth * H, deleteDialogHeight * H);
}

//==============================================================================
void PresetManagerComponent::openSavePresetBrowser()
{
    const bool aIsLive = stateManager.currentSnapshotIsA;
    // The suggestion is the live snapshot's name, but the two fixed entries are not offered as
    // file names. A name that has no legal characters left also becomes "My Preset".
    auto name = aIsLive ? stateManager.aSnapshotPresetName : stateManager.bSnapshotPresetName;
    if (name == stateManager.defaultPresetName || name == stateManager.resetPresetName)
        name = "My Preset";
    name = StateAndPresetManager::makeLegalPresetFileName (name);
    if (name.isEmpty())
        name = "My Preset";

    const auto& folder = presetsFolder();
    // The browser starts in this folder, so it is created if it does not exist yet.
    if (! folder.isDirectory())
        folder.createDirectory();

    // Launching returns at once, so the chooser is kept in a member; as a local it would be
    // destroyed before the user had answered.
    fileChooser = std::make_unique<juce::FileChooser> ("Save Preset", folder.getChildFile (name), "*.xml", useNativeFileChooser);
    fileChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
                              [bar = juce::WeakReference<PresetManagerComponent> (this)] (const juce::FileChooser& chooser)
                              {
                                  if (bar != nullptr)
                                      bar->saveStateAs (chooser.getResult());
                              });
}

// The file is taken by value because its ending may be added here. "Lead" becomes "Lead.xml" and
// "Lead.v2" becomes "Lead.v2.xml". A cancelled chooser gives an empty file, and nothing is
// written.
void PresetManagerComponent::saveStateAs (juce::File chosen)
{
    if (chosen == juce::File())
        return;

    // A name typed without its ending gets it, so that the list finds the file.
    if (! chosen.hasFileExtension ("xml"))
        chosen = chosen.getSiblingFile (chosen.getFileName() + ".xml");

    // Asked here rather than by the chooser, which checks the name before its
    // ending is added and so would let "My Preset" replace "My Preset.xml".
    if (chosen.existsAsFile())
    {
        // The box answers later, so the callback keeps its own copy of the file. Cancel, the last
        // button, gives 0 and leaves the existing file alone.
        kx::showMessageBox (juce::MessageBoxOptions()
                                .withIconType (juce::MessageBoxIconType::WarningIcon)
                                .withTitle ("File already exists")
                                .withMessage ("There's already a file called: " + chosen.getFullPathName()
                                              + "\n\nAre you sure you want to overwrite it?")
                                .withButton ("Overwrite")
                                .withButton ("Cancel")
                                .withAssociatedComponent (&editor),
                            [bar = juce::WeakReference<PresetManagerComponent> (this), chosen] (int result) {
                                if (result != 0 && bar != nullptr)
                                    bar->writeStateAs (chosen);
                            });
        return;
    }

    writeStateAs (chosen);
}

void PresetManagerComponent::writeStateAs (const juce::File& chosen)
{
    // A preset saved anywhere inside the presets folder, also in one of its
    // category folders, becomes the current preset.
    const auto& folder = presetsFolder();
    const bool inPresetsFolder = chosen.isAChildOf (folder);

    auto& m = stateManager;
    // Both flags are set for the length of the save and then put back whether it worked or not.
    const auto keptGuard = m.isLoadingPresetFile;
    const auto keptModified = m.presetWasModified;
    m.isLoadingPresetFile = true;
    m.presetWasModified = false;
    const auto saved = m.saveStateToFile (chosen, inPresetsFolder);
    m.presetWasModified = keptModified;
    m.isLoadingPresetFile = keptGuard;

    if (! saved)
    {
        showMessage ("Preset not saved", saved.error);
        return;
    }

    if (inPresetsFolder)
    {
        // Just a save inside the presets folder clears the modified state, for the manager and for
        // the live snapshot. A file written elsewhere is an export: the current preset, its mark
        // and the undo buttons stay as they were.
        m.presetWasModified = false;
        (m.currentSnapshotIsA ? m.aSnapshotWasModified : m.bSnapshotWasModified) = false;
        rebuildPresetList (true);
        // Listeners hear of the finished save through the same hook that closing the save dialog
        // runs.
        onSavePopupClose();
        setUndoRedoEnabled (false, false);
    }
}

void PresetManagerComponent::openPresetFolder()
{
    presetList.hidePopup();

    // A presets folder that does not exist is not created here, and the click does no more than
    // close the menu.
    const auto& folder = presetsFolder();
    if (! folder.isDirectory())
        return;

    // The message covers both a callback that was not set and one that reports failure, and names
    // the path so that the user can find the folder by hand.
    if (openFolder == nullptr || ! openFolder (folder))
        showMessage ("Folder not opened", "The presets folder could not be shown in a file browser. It is \""
                                              + folder.getFullPathName() + "\".");
}

//==============================================================================
void PresetManagerComponent::resized()
{
    const float x = localFloatBounds.getX(), y = localFloatBounds.getY();
    const float w = localFloatBounds.getWidth(), h = localFloatBounds.getHeight();
    const float cx = x + 0.5f * w, cy = y + 0.5f * h;

    // Everything is scaled from the list's height, four fifths of the bar's. A bar 50 high gives a
    // list of about 389.5 by 40, with arrows of 7.2 by 16 placed 45 percent of the list's width
    // either side of its centre.
    const float L = 0.8f * h;
    const float listWidth = 185.0f / 19.0f * L;
    presetList.setCentredFloatBounds (cx, cy, listWidth, L);

    const float arrowH = 0.4f * L, arrowW = 0.45f * arrowH;
    const auto previous = centred (cx - 0.45f * listWidth, cy, arrowW, arrowH);
    const auto next = centred (cx + 0.45f * listWidth, cy, arrowW, arrowH);
    placePicture (previousArrow, previous);
    placePicture (nextArrow, next);
    // The click areas reach the list's height and a little beside each arrow.
    previousArea.setBounds (centred (previous.getCentreX(), cy, 3.0f * arrowW, L).getSmallestIntegerContainer());
    nextArea.setBounds (centred (next.getCentreX(), cy, 3.0f * arrowW, L).getSmallestIntegerContainer());

    // With a list 40 high, s is 16.4 and u about 22.1: the first is the copy picture's side, the
    // second the width of Undo and Redo.
    const float s = 0.41f * L, u = 21.0f / 19.0f * 0.5f * L;
    const float aCentre = x + 0.1f * h + 0.5f * u;
    const auto aBounds = centred (aCentre, cy, 1.5f * s, s);
    placePicture (snapshotA, aBounds);
    // The row is built from left to right, each picture starting from the one before, so a change
    // to A's bounds moves the copy buttons and B with it.
    const float copyLeft = aBounds.getRight() + 0.15f * s;
    placePicture (abCopy, { copyLeft, cy - 0.5f * s, s, s });
    placePicture (baCopy, { copyLeft - 0.05f * s, cy - 0.5f * s, s, s });
    placePicture (snapshotB, { copyLeft + s + 0.15f * s, cy - 0.5f * s, 1.5f * s, s });

    // Undo and Redo are laid out from the right edge inwards, with a gap of 0.85 of a button
    // between them.
    const float redoRight = x + w - 0.1f * h;
    const auto redo = juce::Rectangle<float> (redoRight - u, cy - 0.25f * L, u, 0.5f * L);
    placePicture (redoButton, redo);
    placePicture (undoButton, { redo.getX() - 0.85f * u - u, cy - 0.25f * L, u, 0.5f * L });

    // SAVE and DELETE have no place on the bar.
    saveButton.setBounds ({});
    deleteButton.setBounds ({});

    // Dialogs follow each layout of the bar; openDialog() relies on this to give a new dialog its
    // size.
    placeDialogs();
}

void PresetManagerComponent::setTooltipTargets (juce::Label* bar, const std::vector<std::pair<juce::String, TooltipId>>& ids)
{
    tooltipBar = bar;
    // Targets are matched by component name. The list is handled apart because it is not a picture
    // button, and a name that fits no component is passed over.
    for (const auto& [name, id] : ids)
    {
        if (name == presetList.getName())
        {
            presetList.tooltipBar = bar;
            presetList.tooltipId = id;
            continue;
        }
        // The search does not stop at the first hit, so buttons that share a name all get the
        // tooltip.
        for (auto* child : getChildren())
            if (auto* button = dynamic_cast<SvgButton*> (child); button != nullptr && button->getName() == name)
            {
                button->tooltipBar = bar;
                button->tooltipId = id;
            }
    }
}
