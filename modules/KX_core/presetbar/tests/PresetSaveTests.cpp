// Save As through the file chooser, Open Folder, the list following the disk,
// and the save and delete dialogs.

#include "PresetBarTestSupport.h"


#include <sys/stat.h>

using namespace presetbartest;

namespace
{
// Searches depth first and returns the first component of type T below `parent`, or nullptr if
// there is none. `parent` itself is not tested. A child is tested before its own children, but
// everything under an earlier sibling comes before a later sibling, so the order of the children
// decides between two matches. The tree keeps ownership: the pointer is good only while the dialog
// exists.
template <typename T>
T* findChild (juce::Component& parent)
{
    for (auto* c : parent.getChildren())
    {
        if (auto* hit = dynamic_cast<T*> (c))
            return hit;
        if (auto* deeper = findChild<T> (*c))
            return deeper;
    }
    return nullptr;
}

// Walks the tree in the same order as findChild, but the button's text must match exactly, case
// included. A button with another text is not a dead end: its children are searched too.
juce::TextButton* findButton (juce::Component& parent, const juce::String& text)
{
    for (auto* c : parent.getChildren())
    {
        if (auto* b = dynamic_cast<juce::TextButton*> (c); b != nullptr && b->getButtonText() == text)
            return b;
        if (auto* deeper = findButton (*c, text))
            return deeper;
    }
    return nullptr;
}

/** The "Save Preset" chooser while it is open (JUCE's own dialog). */
juce::FileChooserDialogBox* openChooser()
{
    // The chooser need not be modal as soon as openSavePresetBrowser() returns, so this polls and
    // lets messages run between tries. After 100 tries it gives nullptr, which the tests assert
    // on, so a chooser that never opens fails the test and does not hang it. Another kind of modal
    // component does not count as a hit.
    for (int i = 0; i < 100; ++i)
    {
        if (auto* box = dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent()))
            return box;
        pump (20);
    }
    return nullptr;
}
} // namespace

using SaveAs = BarFixture;

TEST_F (SaveAs, TheChooserProposesTheNameInThePresetsFolderAndSavesThere)
{
    bar->openSavePresetBrowser();
    auto* box = openChooser();
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getName(), "Save Preset");
    auto* browser = findChild<juce::FileBrowserComponent> (*box);
    ASSERT_NE (browser, nullptr);
    EXPECT_EQ (browser->getRoot(), presetsFolder());
    EXPECT_EQ (browser->getSelectedFile (0), presetsFolder().getChildFile ("My Preset")); // "Default Preset" is not proposed
    EXPECT_TRUE (browser->isSaveMode());

    browser->setFileName ("Big Crunch");
    auto* save = findButton (*box, "Save");
    ASSERT_NE (save, nullptr);
    save->triggerClick();
    // triggerClick() only posts the click, so the file appears some rounds of messages later. The
    // loop stops as soon as it exists and gives up after 50 rounds, leaving the failure to the
    // expectation below.
    for (int i = 0; i < 50 && ! presetsFolder().getChildFile ("Big Crunch.xml").existsAsFile(); ++i)
        pump (20);

    EXPECT_TRUE (presetsFolder().getChildFile ("Big Crunch.xml").existsAsFile()); // the ending is added
    EXPECT_EQ (shownName(), "Big Crunch");
    EXPECT_TRUE (manager().getUserPresetNames().contains ("Big Crunch"));
    // Ids 1 and 2 belong to the default and reset entries, so the only user preset gets 3.
    EXPECT_EQ (list().getSelectedId(), 3);
    EXPECT_TRUE (messages.isEmpty());
}

// Save As, then Return, over an existing preset: nothing is replaced until the
// player answers "Overwrite"; "Cancel" keeps the old file.
TEST_F (SaveAs, RegressionSavingOverAnExistingPresetAsksFirst)
{
    // The file holds 4.0 and the live sound gets 7.7, so the two answers can be told apart. The
    // name is the one the chooser proposes here, so Return alone is enough to run into the
    // existing file.
    const auto existing = writeUserPreset ("My Preset.xml", 4.0f);
    const auto before = existing.loadFileAsString();
    userEdit ("Channel-1-Gain", 7.7f);

    // "Cancel" has to come first: it needs the old file intact, and "Overwrite" changes the
    // contents that `before` is compared with.
    for (const juce::String answer : { "Cancel", "Overwrite" })
    {
        bar->openSavePresetBrowser();
        auto* box = openChooser();
        ASSERT_NE (box, nullptr);
        auto* nameField = findChild<juce::TextEditor> (*box);
        ASSERT_NE (nameField, nullptr);
        EXPECT_EQ (nameField->getText(), "My Preset");
        nameField->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        pump (100);

        auto* question = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
        ASSERT_NE (question, nullptr) << "the player is asked before the preset is replaced";
        EXPECT_EQ (question->getName(), "File already exists");
        EXPECT_EQ (existing.loadFileAsString(), before) << "nothing is written while the question is open";

        auto* button = findButton (*question, answer);
        ASSERT_NE (button, nullptr) << answer;
        button->triggerClick();
        pump (100);
        // Either answer must leave no modal component behind. The second round relies on this, as
        // openChooser() looks only at the current modal component.
        EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);

        if (answer == "Cancel")
        {
            EXPECT_EQ (existing.loadFileAsString(), before);
            continue;
        }

        EXPECT_EQ (shownName(), "My Preset");
        // Moves the live value away from 7.7 first; otherwise the check after the load would pass
        // even if the load did nothing.
        userEdit ("Channel-1-Gain", 1.0f);
        ASSERT_TRUE (manager().loadUserPreset ("My Preset"));
        EXPECT_FLOAT_EQ (get ("Channel-1-Gain"), 7.7f);
    }
    EXPECT_TRUE (messages.isEmpty());
}

TEST_F (SaveAs, ACancelledChooserChangesNothing)
{
    pick (4);
    bar->openSavePresetBrowser();
    auto* box = openChooser();
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (findChild<juce::FileBrowserComponent> (*box)->getSelectedFile (0).getFileName(), "Sweet Clean");
    findButton (*box, "Cancel")->triggerClick();
    pump (100);
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
    EXPECT_EQ (shownName(), "Sweet Clean");
    // The search is recursive, so a file left in a sub-folder would be counted as well.
    EXPECT_EQ (presetsFolder().findChildFiles (juce::File::findFiles, true, "*").size(), 0);
}

TEST_F (SaveAs, WhereTheFileGoesDecidesWhatTheBarShows)
{
    pick (4);
    userEdit ("Channel-1-Gain", 7.7f);
    ASSERT_EQ (shownName(), "Sweet Clean*");

    // Elsewhere: written, but the list, the name and its "*" stay.
    const auto elsewhere = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Gig/Sweet Live.xml");
    bar->saveStateAs (elsewhere);
    EXPECT_TRUE (elsewhere.existsAsFile());
    EXPECT_EQ (shownName(), "Sweet Clean*");
    // Only the shown name stays: the id goes from 4 to -1. A refused save, in the next test, keeps
    // the 4.
    EXPECT_EQ (manager().presetId, -1);
    EXPECT_TRUE (manager().getUserPresetNames().isEmpty());

    // In the presets folder: listed, current, unmodified; Undo and Redo wait for the next change.
    bar->saveStateAs (presetsFolder().getChildFile ("Sweet Mine"));
    EXPECT_TRUE (presetsFolder().getChildFile ("Sweet Mine.xml").existsAsFile());
    EXPECT_EQ (shownName(), "Sweet Mine");
    // Comparing the whole list also shows that the file written to "Gig" was not taken in.
    EXPECT_EQ (manager().getUserPresetNames(), juce::StringArray ({ "Sweet Mine" }));
    EXPECT_FALSE (manager().presetWasModified);
    EXPECT_FALSE (bar->undoButton.isEnabled());
    EXPECT_FALSE (bar->redoButton.isEnabled());

    // In a category folder of the presets folder: the same.
    bar->saveStateAs (presetsFolder().getChildFile ("Live/Sweet Stage.xml"));
    EXPECT_EQ (shownName(), "Sweet Stage");
    EXPECT_TRUE (manager().getUserPresetNames().contains ("Sweet Stage"));
    EXPECT_TRUE (messages.isEmpty());

    // The saved file loads back with the edit in it.
    pick (3);
    ASSERT_TRUE (manager().loadUserPreset ("Sweet Mine"));
    EXPECT_FLOAT_EQ (get ("Channel-1-Gain"), 7.7f);
}

TEST_F (SaveAs, RefusedNamesAndFailedWritesSayWhyAndChangeNothing)
{
    pick (4);
    userEdit ("Channel-1-Gain", 7.7f);
    // Holds ids and names, so a failed save that added, dropped or renumbered an entry would show
    // in the comparison.
    const auto listBefore = itemsOf (*list().getRootMenu());

    // A folder stands where the file would go; a read-only category folder.
    presetsFolder().getChildFile ("Taken.xml").createDirectory();
    const auto locked = presetsFolder().getChildFile ("Locked");
    locked.createDirectory();
    // Octal 0500 gives the owner read and search permission but no write permission, so no file
    // can be created inside.
    chmod (locked.getFullPathName().toRawUTF8(), 0500);
    // Tries the lock out, since permission bits do not stop root. If the probe can be created, the
    // last case could not fail as expected and is skipped.
    const bool lockHolds = ! locked.getChildFile ("probe").create().wasOk();

    struct Case
    {
        juce::File file;
        const char* expectedInMessage;
        bool skip;
    };
    // The first two are refused for their names: ".xml" has nothing before the ending, so it
    // counts as starting with a dot. The other two have acceptable names and fail on what is on
    // the disk.
    const Case cases[] = {
        { presetsFolder().getChildFile (".hidden.xml"), "start with a dot", false },
        { presetsFolder().getChildFile (".xml"), "start with a dot", false },
        { presetsFolder().getChildFile ("Taken.xml"), "a folder of that name is in the way", false },
        { locked.getChildFile ("Nope.xml"), "could not be written", ! lockHolds }, // root may write anywhere
    };

    for (const auto& c : cases)
    {
        if (c.skip)
            continue;
        // Cleared for each case, so the count of one below belongs to this save alone.
        messages.clear();
        bar->saveStateAs (c.file);
        ASSERT_EQ (messages.size(), 1) << c.file.getFullPathName();
        EXPECT_TRUE (messages[0].startsWith ("Preset not saved: ")) << messages[0];
        EXPECT_TRUE (messages[0].contains (c.expectedInMessage)) << messages[0];
        EXPECT_EQ (shownName(), "Sweet Clean*") << c.file.getFullPathName();
        EXPECT_EQ (manager().presetId, 4) << c.file.getFullPathName();
        EXPECT_TRUE (manager().presetWasModified);
        EXPECT_EQ (itemsOf (*list().getRootMenu()), listBefore) << c.file.getFullPathName();
    }
    // The mode lives on the disk, not in the test, so write permission is given back once the
    // cases are done.
    chmod (locked.getFullPathName().toRawUTF8(), 0700);
}

//==============================================================================
using PresetFolderView = BarFixture;

TEST_F (PresetFolderView, OpenFolderHandsTheFolderToTheOpenerAndClosesTheMenu)
{
    bar->openFolderEntry.triggerClick();
    pump();
    EXPECT_EQ (openedFolders, juce::StringArray ({ presetsFolder().getFullPathName() }));

    // No folder: nothing to open, nothing said.
    openedFolders.clear();
    presetsFolder().deleteRecursively();
    bar->openPresetFolder();
    EXPECT_TRUE (openedFolders.isEmpty());
    EXPECT_TRUE (messages.isEmpty());

    // An opener that fails is reported with the folder's place.
    presetsFolder().createDirectory();
    // Replaces the fixture's opener; returning false is how an opener reports failure.
    bar->openFolder = [] (const juce::File&) { return false; };
    bar->openPresetFolder();
    ASSERT_EQ (messages.size(), 1);
    EXPECT_TRUE (messages[0].contains (presetsFolder().getFullPathName()));
}

TEST_F (PresetFolderView, FilesAddedOrRemovedOnDiskShowTheNextTimeTheListOpens)
{
    // The popup is shown for real here, so the editor needs a desktop window and must be visible.
    editor->addToDesktop (0);
    editor->setVisible (true);
    const auto outside = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("x/Dropped In.xml");
    // writeUserPreset() takes a path relative to the presets folder, so the relative path leads
    // out of it. The later move then puts a finished file in place without telling the manager, as
    // a file browser would.
    writeUserPreset (outside.getRelativePathFrom (presetsFolder()), 4.0f);
    EXPECT_FALSE (manager().getUserPresetNames().contains ("Dropped In"));

    outside.moveFileTo (presetsFolder().getChildFile ("Dropped In.xml"));
    // Opening the list is what picks up the change: the test calls no scanPresetFolder() itself.
    list().showPopup();
    pump();
    list().hidePopup();
    const auto items = itemsOf (*list().getRootMenu());
    EXPECT_TRUE (std::any_of (items.begin(), items.end(), [] (const auto& i) { return i.second == "Dropped In"; }));

    presetsFolder().getChildFile ("Dropped In.xml").deleteFile();
    list().showPopup();
    pump();
    list().hidePopup();
    const auto after = itemsOf (*list().getRootMenu());
    EXPECT_TRUE (std::none_of (after.begin(), after.end(), [] (const auto& i) { return i.second == "Dropped In"; }));
    // Places 0 and 1 are the default and reset entries; place 2 is the first item of "My Presets".
    EXPECT_EQ (after[2].first, -1); // the placeholder is back
    editor->removeFromDesktop();
}

//==============================================================================
using PresetDialogs = BarFixture;

TEST_F (PresetDialogs, TheSaveDialogStartsWithTheNameAndSavesUnderTheTypedOne)
{
    int opened = 0, closed = 0;
    bar->onSavePopupOpen = [&] { ++opened; };
    bar->onSavePopupClose = [&] { ++closed; };
    pick (9);
    userEdit ("Channel-1-Gain", 8.8f);
    ASSERT_EQ (shownName(), "Rock Twang*");

    bar->openSaveDialog();
    auto* dialog = dynamic_cast<PresetManagerComponent::SaveComponent*> (bar->saveDialog.get());
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (opened, 1);
    EXPECT_TRUE (bar->savePopupOpen);
    EXPECT_EQ (dialog->getParentComponent(), editor.get());
    EXPECT_EQ (dialog->nameField.getText(), "Rock Twang");
    // "Rock Twang" has 10 characters, so the range 0 to 10 is the whole name and typing replaces
    // it. The "*" of the modified preset is not part of it.
    EXPECT_EQ (dialog->nameField.getHighlightedRegion(), juce::Range<int> (0, 10));

    // Centred over the editor at 0.48 x 0.24 of its height.
    const float H = (float) editor->getHeight();
    // Width and height both scale with the editor's height, not its width: at a height of 500 the
    // dialog is 240 wide.
    EXPECT_NEAR (dialog->localFloatBounds.getWidth(), 0.48f * H, 1e-3f);
    // One pixel of tolerance covers the rounding of the integer halves.
    EXPECT_NEAR (dialog->getBounds().getCentreX(), editor->getWidth() / 2, 1);
    EXPECT_NEAR (dialog->getBounds().getCentreY(), editor->getHeight() / 2, 1);

    // The field holds 35 characters at most.
    dialog->nameField.setText ({});
    // Inserting at the caret passes through the field's input limit as typing does, so 50
    // characters are cut to 35.
    dialog->nameField.insertTextAtCaret (juce::String::repeatedString ("x", 50));
    EXPECT_EQ (dialog->nameField.getText().length(), 35);

    dialog->nameField.setText ({});
    dialog->saveAction(); // an empty name does nothing
    EXPECT_TRUE (bar->savePopupOpen);

    dialog->nameField.setText ("Twang Mine");
    // The click is handled in pump(), which also destroys the dialog, so `dialog` must not be used
    // after it.
    dialog->saveButton.triggerClick();
    pump();
    EXPECT_FALSE (bar->savePopupOpen);
    EXPECT_EQ (bar->saveDialog, nullptr);
    EXPECT_EQ (closed, 1);
    EXPECT_TRUE (presetsFolder().getChildFile ("Twang Mine.xml").existsAsFile());
    EXPECT_EQ (shownName(), "Twang Mine");
    EXPECT_FLOAT_EQ (get ("Channel-1-Gain"), 8.8f);
    EXPECT_FALSE (bar->undoButton.isEnabled());
}

TEST_F (PresetDialogs, EscapeTheCrossAndCancelCloseWithoutSaving)
{
    int closed = 0;
    bar->onSavePopupClose = [&] { ++closed; };
    bar->onDeletePopupClose = [&] { ++closed; };

    bar->openSaveDialog();
    auto* dialog = dynamic_cast<PresetManagerComponent::SaveComponent*> (bar->saveDialog.get());
    ASSERT_NE (dialog, nullptr);
    // Calls the handler directly, so no keyboard focus is needed.
    dialog->nameField.onEscapeKey();
    EXPECT_TRUE (bar->savePopupOpen); // the click is delivered later
    pump();
    EXPECT_FALSE (bar->savePopupOpen);

    bar->openSaveDialog();
    static_cast<PresetPopupWindow&> (*bar->saveDialog).quitButton->triggerClick();
    pump();
    EXPECT_FALSE (bar->savePopupOpen);
    EXPECT_EQ (bar->saveDialog, nullptr);

    bar->openDeleteDialog();
    auto* confirm = dynamic_cast<PresetManagerComponent::DeleteComponent*> (bar->deleteDialog.get());
    ASSERT_NE (confirm, nullptr);
    EXPECT_EQ (confirm->title.getText(), "ARE YOU SURE?");
    confirm->cancelButton.triggerClick();
    pump();
    EXPECT_FALSE (bar->deletePopupOpen);

    // Both callbacks share the counter: Escape, the cross and Cancel each add exactly one.
    EXPECT_EQ (closed, 3);
    EXPECT_EQ (presetsFolder().findChildFiles (juce::File::findFiles, true, "*").size(), 0);
}

TEST_F (PresetDialogs, DeleteRemovesNoFileAndClosesWithTheBar)
{
    writeUserPreset ("Keeper.xml", 3.0f);
    manager().scanPresetFolder();
    bar->openDeleteDialog();
    static_cast<PresetManagerComponent::DeleteComponent&> (*bar->deleteDialog).deleteButton.triggerClick();
    pump();
    EXPECT_FALSE (bar->deletePopupOpen);
    EXPECT_TRUE (presetsFolder().getChildFile ("Keeper.xml").existsAsFile());

    // An open dialog goes with the bar.
    bar->openSaveDialog();
    // A SafePointer turns null when its component is deleted, which a raw pointer could not show.
    juce::Component::SafePointer<juce::Component> dialog (bar->saveDialog.get());
    // Destroys the bar while its dialog is open. The manager outlives it and must drop its pointer
    // to the bar, as the last line checks; `bar` is not usable from here on.
    barOwner.reset();
    EXPECT_EQ (dialog.getComponent(), nullptr);
    EXPECT_EQ (manager().presetManagerComponent, nullptr);
}
