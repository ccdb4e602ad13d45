// The preset list: item ids, user presets by folder, ticks, picks as undoable
// loads, Undo and Redo, stepping with the arrows and keys.

#include "PresetBarTestSupport.h"

#include <algorithm>
#include <vector>

using namespace presetbartest;

namespace
{
/** The most items that one menu of `menu`'s tree (itself included) holds. */
int mostItemsInAMenu (const juce::PopupMenu& menu)
{
    int count = 0, most = 0;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        ++count;
        if (it.getItem().subMenu != nullptr)
            most = std::max (most, mostItemsInAMenu (*it.getItem().subMenu));
    }
    return std::max (count, most);
}

juce::String placesLabel (int first, int last)
{
    return juce::String (first) + juce::String::fromUTF8 ("\xe2\x80\x93") + juce::String (last);
}

juce::StringArray factoryNames()
{
    juce::StringArray names;
    for (const auto& c : PluginPresets::getInstance()->categoryPresets)
        names.addArray (c);
    return names;
}
} // namespace

using PresetListIds = BarFixture;

// Each turn of the wheel moves every item of the open menu: with 10,000 presets
// in one menu a notch took over a second. A long list goes into menus of
// consecutive presets named by their places, none with more than 75 items (three
// columns that the editor holds without scrolling); every preset keeps its id and
// its place, and a pick ticks the menus above it. A list that fits in one menu is
// shown as before.
TEST (PresetListLength, RegressionALongListIsSplitIntoMenusOfAtMostSeventyFiveItems)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    const struct
    {
        int presets;
        std::vector<juce::String> topLevel; // the My Presets menu's sub-menus
    } cases[] = {
        { 75, {} },
        { 76, { placesLabel (1, 75), "76" } },
        { 5625, {} }, // 75 menus of 75 (checked below)
        { 10000, { placesLabel (1, 5025), placesLabel (5026, 10000) } }, // even groups of pages
        { 12345, { placesLabel (1, 4125), placesLabel (4126, 8250), placesLabel (8251, 12345) } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.presets);
        juce::StringArray names;
        for (int i = 0; i < c.presets; ++i)
            names.add ("Preset " + juce::String (c.presets - i));
        PresetList list ("presets");
        list.fillMyPresetsMenu (names, 3, {});
        const auto* my = subMenu (*list.getRootMenu(), PresetList::myPresetsCategory);
        ASSERT_NE (my, nullptr);

        EXPECT_LE (mostItemsInAMenu (*my), PresetList::maxItemsPerMenu);
        const auto items = itemsOf (*my);
        ASSERT_EQ ((int) items.size(), c.presets);
        for (int i = 0; i < c.presets; ++i)
            if (items[(size_t) i] != std::pair<int, juce::String> { 3 + i, names[i] })
            {
                ADD_FAILURE() << "place " << i << ": " << items[(size_t) i].first << " " << items[(size_t) i].second;
                break;
            }

        const auto pages = subMenuNames (*my);
        if (c.presets == 5625)
        {
            ASSERT_EQ (pages.size(), 75);
            EXPECT_EQ (pages[0], placesLabel (1, 75));
            EXPECT_EQ (pages[74], placesLabel (5551, 5625));
        }
        else
        {
            EXPECT_EQ (std::vector<juce::String> (pages.begin(), pages.end()), c.topLevel);
        }

        // A pick deep in the list ticks it and every menu above it.
        const int picked = 3 + c.presets - 1;
        list.setSelectedId (picked, juce::dontSendNotification);
        list.updateTickedItems();
        EXPECT_TRUE (list.isItemTicked (picked));
        if (! pages.isEmpty())
        {
            for (juce::PopupMenu::MenuItemIterator it (*my); it.next();)
                EXPECT_EQ (it.getItem().isTicked, it.getItem().text == pages[pages.size() - 1]) << it.getItem().text;
        }
    }
}

// The same in the bar: the presets of a category folder and the loose ones are
// each split when long, and the ids still run on without a gap, so stepping
// reaches every preset.
TEST_F (PresetListIds, RegressionLongFoldersAndLongLooseListsAreSplitWithIdsInOrder)
{
    for (int i = 0; i < 150; ++i)
        ASSERT_TRUE (presetsFolder().getChildFile ("Band/Song " + juce::String (i) + ".xml").create());
    for (int i = 0; i < 120; ++i)
        ASSERT_TRUE (presetsFolder().getChildFile ("Loose " + juce::String (i) + ".xml").create());
    manager().scanPresetFolder();

    const auto* my = subMenu (*list().getRootMenu(), PresetList::myPresetsCategory);
    ASSERT_NE (my, nullptr);
    EXPECT_LE (mostItemsInAMenu (*list().getRootMenu()), PresetList::maxItemsPerMenu);
    EXPECT_EQ (subMenuNames (*my), (juce::StringArray { juce::String ("Band_category"), placesLabel (1, 75), placesLabel (76, 120) }));
    const auto* band = subMenu (*my, "Band_category");
    ASSERT_NE (band, nullptr);
    EXPECT_EQ (subMenuNames (*band), (juce::StringArray { placesLabel (1, 75), placesLabel (76, 150) }));

    const auto items = itemsOf (*my);
    ASSERT_EQ (items.size(), 270u);
    for (size_t i = 0; i < items.size(); ++i)
        ASSERT_EQ (items[i].first, 3 + (int) i);
    EXPECT_EQ (bar->getLastPresetId(), 2 + 270 + factoryNames().size());
}

TEST_F (PresetListIds, WithoutUserPresetsTheIdsFollowTheSharedTable)
{
    const auto items = itemsOf (*list().getRootMenu());
    const auto factory = factoryNames();
    ASSERT_EQ (factory.size(), 27);
    ASSERT_EQ ((int) items.size(), 5 + factory.size());
    EXPECT_EQ (list().getNumItems(), 5 + factory.size());

    EXPECT_EQ (items[0], (std::pair<int, juce::String> { 1, "Default Preset" }));
    EXPECT_EQ (items[1], (std::pair<int, juce::String> { 2, "Reset Everything" }));
    EXPECT_EQ (items[2], (std::pair<int, juce::String> { -1, "No user presets yet" }));
    for (int i = 0; i < factory.size(); ++i)
        EXPECT_EQ (items[(size_t) i + 3], (std::pair<int, juce::String> { 3 + i, factory[i] })) << i;
    EXPECT_EQ (items[items.size() - 2], (std::pair<int, juce::String> { -2, "Save As" }));
    EXPECT_EQ (items.back(), (std::pair<int, juce::String> { -3, "Open Folder" }));
    EXPECT_EQ (bar->getLastPresetId(), 29);

    EXPECT_EQ (subMenuNames (*list().getRootMenu()), juce::StringArray ({ "My Presets_category", "Factory Presets_category" }));
    const auto* factoryMenu = subMenu (*list().getRootMenu(), "Factory Presets_category");
    ASSERT_NE (factoryMenu, nullptr);
    EXPECT_EQ (subMenuNames (*factoryMenu), juce::StringArray ({ "Clean", "Crunch", "High Gain", "Lead" }));

    // The placeholder cannot be picked; the default preset is shown.
    for (juce::PopupMenu::MenuItemIterator it (*list().getRootMenu(), true); it.next();)
    {
        if (it.getItem().itemID == -1)
        {
            EXPECT_FALSE (it.getItem().isEnabled);
        }
    }
    EXPECT_EQ (shownName(), "Default Preset");
    EXPECT_EQ (list().getSelectedId(), 1);
}

TEST_F (PresetListIds, UserPresetsByFolderComeFirstAndSameNamesStayApart)
{
    writeUserPreset ("First.xml", 2.0f);
    writeUserPreset ("Second.xml", 3.0f);
    writeUserPreset ("Band/Third.xml", 4.0f);
    writeUserPreset ("Band/Deeper/First.xml", 5.0f); // same name as a preset outside the folder
    manager().scanPresetFolder();

    const auto* my = subMenu (*list().getRootMenu(), "My Presets_category");
    ASSERT_NE (my, nullptr);
    const auto* band = subMenu (*my, "Band_category");
    ASSERT_NE (band, nullptr);

    // The folder's presets (also those of its own sub-folders) first, then the
    // loose ones in the manager's order; both "First" presets are listed.
    const auto bandItems = itemsOf (*band);
    ASSERT_EQ (bandItems.size(), 2u);
    EXPECT_EQ (bandItems[0].first, 3);
    EXPECT_EQ (bandItems[1].first, 4);
    juce::StringArray loose;
    for (const auto& p : manager().getUserPresets())
        if (p.file.getParentDirectory() == presetsFolder())
            loose.add (p.name);
    ASSERT_EQ (loose.size(), 2);
    const auto myItems = itemsOf (*my);
    ASSERT_EQ (myItems.size(), 4u);
    EXPECT_EQ (myItems[2], (std::pair<int, juce::String> { 5, loose[0] }));
    EXPECT_EQ (myItems[3], (std::pair<int, juce::String> { 6, loose[1] }));

    const auto all = itemsOf (*list().getRootMenu());
    const auto firstFactory = std::find_if (all.begin(), all.end(), [] (const auto& i) { return i.second == "Clean Breakup"; });
    ASSERT_NE (firstFactory, all.end());
    EXPECT_EQ (firstFactory->first, 7);
    EXPECT_EQ (bar->getLastPresetId(), 6 + 27);
    EXPECT_TRUE (std::none_of (all.begin(), all.end(), [] (const auto& i) { return i.first == -1; }));
}

TEST_F (PresetListIds, ACategoryFolderNameWithUnderscoresIsShownWhole)
{
    EXPECT_EQ (kx::menuItemDisplayText ("Metal_Heavy_category"), "Metal_Heavy");
    EXPECT_EQ (kx::menuItemDisplayText ("My Presets_category"), "My Presets");
}

//==============================================================================
using PresetPicks = BarFixture;

namespace
{
/** A state block around the text, as a preset file holds it. */
juce::MemoryBlock presetBlock (const juce::String& text)
{
    juce::MemoryOutputStream out;
    out.writeInt ((int) kx::state::blockMagic);
    out.writeInt ((int) text.getNumBytesAsUTF8());
    out << text;
    return out.getMemoryBlock();
}

int idOf (const juce::PopupMenu& menu, const juce::String& name)
{
    for (const auto& [id, text] : itemsOf (menu))
        if (text == name)
            return id;
    return 0;
}
} // namespace

// A user preset file that does not load: the preset that plays stays shown and
// live, the player is told why, and no undo step is recorded.
TEST_F (PresetPicks, RegressionAPresetThatDoesNotLoadChangesNothingAndSaysWhy)
{
    const auto good = writeUserPreset ("Good.xml", 2.0f);
    juce::MemoryBlock goodBytes;
    ASSERT_TRUE (good.loadFileAsData (goodBytes));

    const struct
    {
        const char* name;
        juce::MemoryBlock bytes;
        const char* why;
    } cases[] = {
        { "Empty", {}, "empty" },
        { "Truncated", juce::MemoryBlock (goodBytes.getData(), goodBytes.getSize() / 2), "damaged" },
        { "Entity Bomb", presetBlock ("<!DOCTYPE a [<!ENTITY x \"xxxxxxxx\"><!ENTITY y \"&x;&x;&x;&x;&x;&x;&x;&x;\">]><a>&y;</a>"), "damaged" },
        { "Deep", presetBlock (juce::String::repeatedString ("<a>", 20000)), "damaged" },
        { "Huge", juce::MemoryBlock (kx::state::maxBlockBytes + 1, true), "larger than any preset" },
    };
    for (const auto& c : cases)
    {
        const auto file = presetsFolder().getChildFile (juce::String (c.name) + ".xml");
        ASSERT_TRUE (file.create().wasOk()); // replaceWithData deletes a file given no data
        ASSERT_TRUE (c.bytes.isEmpty() || file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
    }
    manager().scanPresetFolder();

    const auto goodId = idOf (*list().getRootMenu(), "Good");
    ASSERT_GE (goodId, 3);
    pick (goodId);
    ASSERT_EQ (shownName(), "Good");
    ASSERT_FLOAT_EQ (get ("Channel-1-Gain"), 2.0f);
    const auto steps = history().getUndoDescriptions().size();

    for (const auto& c : cases)
    {
        messages.clear();
        const auto id = idOf (*list().getRootMenu(), c.name);
        ASSERT_GE (id, 3) << c.name;
        pick (id);

        EXPECT_EQ (shownName(), "Good") << c.name;
        EXPECT_EQ (list().getSelectedId(), goodId) << c.name;
        EXPECT_EQ (manager().presetId, goodId) << c.name;
        EXPECT_FLOAT_EQ (get ("Channel-1-Gain"), 2.0f) << c.name;
        EXPECT_EQ (history().getUndoDescriptions().size(), steps) << c.name << ": no undo step";
        EXPECT_FALSE (history().canRedo()) << c.name;
        ASSERT_EQ (messages.size(), 1) << c.name;
        EXPECT_TRUE (messages[0].startsWith ("Preset not loaded: ")) << messages[0];
        EXPECT_TRUE (messages[0].contains (c.name)) << messages[0];
        EXPECT_TRUE (messages[0].contains (c.why)) << messages[0];
    }

    // The next edit still counts as one: the refused pick left no load transaction open.
    userEdit ("Channel-1-Gain", 5.0f);
    EXPECT_EQ (shownName(), "Good*");
    ASSERT_TRUE (history().undo());
    EXPECT_FLOAT_EQ (get ("Channel-1-Gain"), 2.0f);
}

TEST_F (PresetPicks, APickIsOneUndoableLoadAndUndoRedoFollowTheHistory)
{
    EXPECT_FALSE (bar->undoButton.isEnabled());
    EXPECT_FALSE (bar->redoButton.isEnabled());

    pick (3); // "Clean Breakup"
    EXPECT_EQ (shownName(), "Clean Breakup");
    EXPECT_EQ (manager().presetId, 3);
    EXPECT_EQ (history().getUndoDescription(), "Load preset");
    EXPECT_TRUE (bar->undoButton.isEnabled());
    EXPECT_FALSE (bar->redoButton.isEnabled());
    const float cleanGain = get ("Channel-1-Gain");

    // The picked preset is ticked with its category and "Factory Presets".
    EXPECT_TRUE (list().isItemTicked (3));
    EXPECT_FALSE (list().isItemTicked (4));
    const auto* factoryMenu = subMenu (*list().getRootMenu(), "Factory Presets_category");
    for (juce::PopupMenu::MenuItemIterator it (*list().getRootMenu()); it.next();)
    {
        if (it.getItem().subMenu != nullptr)
        {
            EXPECT_EQ (it.getItem().isTicked, it.getItem().subMenu.get() == factoryMenu) << it.getItem().text;
        }
    }
    for (juce::PopupMenu::MenuItemIterator it (*factoryMenu); it.next();)
        EXPECT_EQ (it.getItem().isTicked, it.getItem().text == "Clean") << it.getItem().text;

    pick (9); // "Rock Twang": a second load, a second step
    EXPECT_EQ (shownName(), "Rock Twang");

    bar->undoStep (false);
    pump();
    EXPECT_EQ (shownName(), "Clean Breakup");
    EXPECT_FLOAT_EQ (get ("Channel-1-Gain"), cleanGain);
    EXPECT_TRUE (bar->undoButton.isEnabled());
    EXPECT_TRUE (bar->redoButton.isEnabled());

    bar->undoStep (false);
    pump();
    EXPECT_EQ (shownName(), "Default Preset"); // no "*": an undone load is no edit
    EXPECT_FALSE (bar->undoButton.isEnabled());
    EXPECT_TRUE (bar->redoButton.isEnabled());

    bar->undoStep (true);
    bar->undoStep (true);
    pump();
    EXPECT_EQ (shownName(), "Rock Twang");
    EXPECT_TRUE (bar->undoButton.isEnabled());
    EXPECT_FALSE (bar->redoButton.isEnabled());
}

TEST_F (PresetPicks, EditsAndLoadsShareOneHistory)
{
    pick (3);
    userEdit ("Channel-1-Gain", 9.5f);
    EXPECT_EQ (shownName(), "Clean Breakup*");
    EXPECT_TRUE (bar->undoButton.isEnabled());

    pick (4);
    EXPECT_EQ (shownName(), "Sweet Clean");

    bar->undoStep (false); // the load: the edited sound comes back with its "*"
    pump();
    EXPECT_EQ (shownName(), "Clean Breakup*");
    EXPECT_FLOAT_EQ (get ("Channel-1-Gain"), 9.5f);

    bar->undoStep (false); // the edit
    pump();
    EXPECT_NE (get ("Channel-1-Gain"), 9.5f);
    EXPECT_TRUE (bar->redoButton.isEnabled());
}

TEST_F (PresetPicks, TheDefaultAndResetEntriesLoadAsUndoableSteps)
{
    pick (5);
    bar->resetEverythingFromList();
    processor->parameters.copyState();
    pump();
    EXPECT_EQ (shownName(), "Reset Everything");
    EXPECT_EQ (manager().presetId, 2);
    EXPECT_TRUE (bar->undoButton.isEnabled());

    bar->loadDefaultPresetFromList();
    processor->parameters.copyState();
    pump();
    EXPECT_EQ (shownName(), "Default Preset");
    EXPECT_EQ (manager().presetId, 1);
    EXPECT_EQ (history().getUndoDescription(), "Load preset");
}

TEST_F (PresetPicks, TheMenuEntriesPickedByKeyDoTheirActionNotALoad)
{
    pick (3);
    list().setSelectedId (-3, juce::sendNotificationAsync); // "Open Folder"
    pump();
    EXPECT_EQ (openedFolders, juce::StringArray ({ presetsFolder().getFullPathName() }));
    EXPECT_EQ (shownName(), "Clean Breakup");
    EXPECT_EQ (manager().presetId, 3);
}

//==============================================================================
using PresetSteps = BarFixture;

TEST_F (PresetSteps, ArrowsAndKeysWrapThroughEveryPreset)
{
    const int last = bar->getLastPresetId();
    ASSERT_EQ (last, 29);

    bar->stepPreset (true); // from the default preset: the reset handler
    EXPECT_EQ (shownName(), "Reset Everything");
    bar->stepPreset (false); // and back: the default preset handler
    EXPECT_EQ (shownName(), "Default Preset");

    bar->stepPreset (false); // backwards from the default preset: the last factory preset
    pump();
    EXPECT_EQ (list().getSelectedId(), last);
    EXPECT_EQ (shownName(), "Hero Lead");
    EXPECT_EQ (manager().presetId, last);

    bar->stepPreset (true); // forwards from the last one: the default preset
    pump();
    EXPECT_EQ (shownName(), "Default Preset");

    // The keys of the list do the same.
    EXPECT_TRUE (list().keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (shownName(), "Reset Everything");
    EXPECT_TRUE (list().keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    pump();
    EXPECT_EQ (shownName(), "Clean Breakup");
    EXPECT_TRUE (list().keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_EQ (shownName(), "Reset Everything");
    EXPECT_TRUE (list().keyPressed (juce::KeyPress (juce::KeyPress::leftKey)));
    EXPECT_EQ (shownName(), "Default Preset");
    EXPECT_FALSE (list().keyPressed (juce::KeyPress ('a')));
}

TEST_F (PresetSteps, AModifiedPresetStepsFromItsId)
{
    pick (12); // "Rock Rhythm"
    userEdit ("Channel-1-Gain", 1.5f);
    ASSERT_EQ (shownName(), "Rock Rhythm*");
    EXPECT_EQ (list().getSelectedId(), 0);

    bar->stepPreset (true);
    pump();
    EXPECT_EQ (list().getSelectedId(), 13);
    EXPECT_EQ (shownName(), "Wet Rhythm");

    userEdit ("Channel-1-Gain", 1.5f);
    bar->stepPreset (false);
    pump();
    EXPECT_EQ (shownName(), "Rock Rhythm");
}

TEST_F (PresetSteps, TheArrowsClickAreasReachBeyondTheArrows)
{
    editor->setVisible (true);
    const auto area = bar->nextArea.getBounds();
    EXPECT_TRUE (area.contains (bar->nextArrow.getBounds()));
    EXPECT_GT (area.getWidth(), bar->nextArrow.getWidth());

    const auto inArea = area.getTopLeft().toFloat() + juce::Point<float> (1.0f, 1.0f);
    EXPECT_FALSE (bar->nextArrow.getBounds().toFloat().contains (inArea));
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const juce::MouseEvent down (source, {}, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f,
                                 0.0f, 0.0f, &bar->nextArea, &bar->nextArea, juce::Time::getCurrentTime(), {},
                                 juce::Time::getCurrentTime(), 1, false);
    bar->nextArea.mouseDown (down);
    bar->nextArea.mouseUp (down.withNewPosition (juce::Point<float> (1.0f, 1.0f)));
    EXPECT_EQ (shownName(), "Reset Everything");
}
