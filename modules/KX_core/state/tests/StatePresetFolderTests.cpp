#include "StateTestSupport.h"

#include "tests/support/ScopedTmpfs.h"

#include <algorithm>
#include <csignal>
#include <fstream>
#include <random>
#include <set>
#include <string>

#include <sys/resource.h>

using namespace kxtest;

namespace
{
juce::Array<juce::File> filesIn (const juce::File& folder)
{
    return folder.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no);
}

/** While it lives, the system refuses to write any file beyond `bytes` (EFBIG),
    as a quota or a file-size limit does. */
class ScopedFileSizeLimit
{
public:
    explicit ScopedFileSizeLimit (rlim_t bytes)
    {
        ::getrlimit (RLIMIT_FSIZE, &kept);
        previousHandler = std::signal (SIGXFSZ, SIG_IGN); // the write fails instead of ending the process
        const rlimit limit { std::min (bytes, kept.rlim_max), kept.rlim_max };
        armed = ::setrlimit (RLIMIT_FSIZE, &limit) == 0;
    }

    ~ScopedFileSizeLimit()
    {
        ::setrlimit (RLIMIT_FSIZE, &kept);
        std::signal (SIGXFSZ, previousHandler);
    }

    bool armed = false;

private:
    rlimit kept {};
    void (*previousHandler) (int) = SIG_DFL;
};
} // namespace

using PresetFolder = ManagerFixture;

TEST_F (PresetFolder, SaveListsTheNewPresetLastUntilTheNextScan)
{
    const auto folder = presetsFolder();
    EXPECT_TRUE (folder.isDirectory()); // the scan created it
    EXPECT_EQ (folder.getParentDirectory().getParentDirectory().getParentDirectory(),
               juce::File::getSpecialLocation (juce::File::userDocumentsDirectory));

    folder.getChildFile ("Older.XML").replaceWithText ("x"); // extension case does not matter
    manager->scanPresetFolder();
    ASSERT_EQ (manager->getUserPresetNames(), juce::StringArray ({ "Older" }));

    set ("Channel-1-Gain", 3.3f);
    ASSERT_TRUE (manager->saveUserPreset ("My Tone", false));
    const auto file = folder.getChildFile ("My Tone.xml");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (manager->getUserPresetNames(), juce::StringArray ({ "Older", "My Tone" }));
    EXPECT_EQ (manager->getPresetDisplayName(), "My Tone");
    EXPECT_EQ (filesIn (folder).size(), 2); // no temporary file left behind

    // Saved as a preset block: no Input-Volume, loads back.
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    auto xml = kx::state::readBlock (bytes.getData(), bytes.getSize()).document;
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getChildByName ("PARAMETERS")->getStringAttribute ("PresetName"), "My Tone");

    set ("Channel-1-Gain", 9.0f);
    EXPECT_TRUE (manager->loadUserPreset ("My Tone"));
    EXPECT_FLOAT_EQ (get ("Channel-1-Gain"), 3.3f);
    EXPECT_FALSE (manager->loadUserPreset ("Nobody"));

    // A later scan orders by creation time, newest first; "Older" was
    // created first or in the same second (then the path decides, and
    // "My Tone" sorts before "Older" as well).
    manager->scanPresetFolder();
    EXPECT_EQ (manager->getUserPresetNames(), juce::StringArray ({ "My Tone", "Older" }));
}

TEST_F (PresetFolder, SaveRefusesWhileModifiedAndWhenOnlyIfNewFindsTheName)
{
    manager->presetWasModified = true;
    EXPECT_FALSE (manager->saveUserPreset ("Blocked", false));
    EXPECT_FALSE (presetsFolder().getChildFile ("Blocked.xml").exists());

    manager->presetWasModified = false;
    ASSERT_TRUE (manager->saveUserPreset ("Twice", false));
    EXPECT_FALSE (manager->saveUserPreset ("Twice", true));
    set ("Channel-1-Gain", 2.0f);
    EXPECT_TRUE (manager->saveUserPreset ("Twice", false)); // overwrites in place
    EXPECT_EQ (manager->getUserPresetNames().size(), 1);
    set ("Channel-1-Gain", 9.0f);
    manager->loadUserPreset ("Twice");
    EXPECT_FLOAT_EQ (get ("Channel-1-Gain"), 2.0f);
}

TEST_F (PresetFolder, PresetNamesCannotLeaveThePresetsFolder)
{
    struct Case
    {
        const char* name;
        const char* expectedFile; // nullptr: refused
    };
    const Case cases[] = {
        { "../../escape", "escape.xml" },
        { "sub/dir\\name", "subdirname.xml" },
        { ".hidden", "hidden.xml" },
        { "..", nullptr },
        { "   ", nullptr },
        { "", nullptr },
        { "what?*:<>|\"", "what.xml" },
        { "Grüße Tone", "Grüße Tone.xml" },
    };

    const auto folder = presetsFolder();
    for (const auto& c : cases)
    {
        manager->presetWasModified = false;
        const juce::String name (juce::CharPointer_UTF8 (c.name));
        const bool saved = (bool) manager->saveUserPreset (name, false);
        EXPECT_EQ (saved, c.expectedFile != nullptr) << c.name;
        if (c.expectedFile != nullptr)
        {
            EXPECT_TRUE (folder.getChildFile (juce::CharPointer_UTF8 (c.expectedFile)).existsAsFile()) << c.name;
            EXPECT_TRUE (manager->loadUserPreset (name)) << c.name; // found under its legal name
        }
    }

    for (const auto& f : filesIn (folder.getParentDirectory().getParentDirectory().getParentDirectory()))
        EXPECT_TRUE (f.isAChildOf (folder)) << f.getFullPathName();
}

TEST_F (PresetFolder, FailedSavesAreReportedAndKeepTheOldFile)
{
    // A target whose folder cannot be made (a file stands in its way).
    const auto blocker = testHome().getChildFile ("not-a-folder");
    blocker.replaceWithText ("x");
    const auto keptA = manager->aSnapshotPresetName;
    EXPECT_FALSE (manager->saveStateToFile (blocker.getChildFile ("p.xml"), false));
    EXPECT_EQ (manager->aSnapshotPresetName, keptA);
    EXPECT_EQ (manager->presetId, 0);

    // A target that is a folder cannot be replaced: reported, and it survives.
    const auto dir = testHome().getChildFile ("dir.xml");
    dir.createDirectory();
    dir.getChildFile ("inside").replaceWithText ("keep");
    EXPECT_FALSE (manager->saveStateToFile (dir, false));
    EXPECT_EQ (dir.getChildFile ("inside").loadFileAsString(), "keep");
    // The same through "SAVE": a folder standing where the new preset's file
    // would go.  Reported, nothing listed, and the name shown stays the old one.
    presetsFolder().getChildFile ("Blocked.xml").createDirectory();
    presetsFolder().getChildFile ("Blocked.xml/inside").replaceWithText ("keep");
    manager->presetWasModified = false;
    EXPECT_FALSE (manager->saveUserPreset ("Blocked", false));
    EXPECT_EQ (manager->getPresetDisplayName(), keptA);
    EXPECT_FALSE (manager->getUserPresetNames().contains ("Blocked"));

    for (const auto& f : filesIn (testHome()))
        EXPECT_FALSE (f.getFileName().contains ("_temp")) << f.getFullPathName(); // no temporary file left behind
}

// A save over an existing preset that fails partway through its write must
// leave the old preset's file as it was, byte for byte.
TEST_F (PresetFolder, RegressionASaveThatFailsPartwayLeavesTheOldPresetWhole)
{
    struct Case
    {
        const char* name;
        bool fullDisk; // else the system refuses to write beyond a size
    };
    const Case cases[] = { { "the disk fills up", true }, { "the system refuses the write", false } };

    int ran = 0;
    for (const auto& c : cases)
    {
        // Mounted over the presets folder before the old preset is saved; mounting needs root.
        std::unique_ptr<ScopedTmpfs> disk;
        if (c.fullDisk && ! (disk = std::make_unique<ScopedTmpfs> (presetsFolder(), 256))->isMounted())
            continue;
        ++ran;
        manager->scanPresetFolder();

        processor->userIRBuffers[0].setSize (1, 0);
        set ("Channel-1-Gain", 3.3f);
        manager->presetWasModified = false;
        ASSERT_TRUE (manager->saveUserPreset ("Kept", false)) << c.name;
        const auto file = presetsFolder().getChildFile ("Kept.xml");
        juce::MemoryBlock before;
        ASSERT_TRUE (file.loadFileAsData (before)) << c.name;

        // The new version is far larger than the old one: it carries a user IR of 8192 samples.
        processor->userIRBuffers[0].setSize (1, 8192);
        for (int i = 0; i < 8192; ++i)
            processor->userIRBuffers[0].setSample (0, i, std::sin ((float) i * 0.37f) * 0.5f);
        irRecord->storeIRInfo (0, "Big Room", "/tmp/irs", 48000.0);
        set ("Channel-1-Gain", 9.0f);
        manager->presetWasModified = false;

        PresetSaveResult saved;
        if (c.fullDisk)
        {
            ASSERT_TRUE (disk->fillLeaving (8)) << c.name;
            saved = manager->saveUserPreset ("Kept", false);
        }
        else
        {
            ScopedFileSizeLimit limit ((rlim_t) before.getSize() + 4096);
            ASSERT_TRUE (limit.armed) << c.name;
            saved = manager->saveUserPreset ("Kept", false);
        }

        EXPECT_FALSE (saved) << c.name;
        EXPECT_TRUE (saved.error.isNotEmpty()) << c.name;
        juce::MemoryBlock after;
        ASSERT_TRUE (file.loadFileAsData (after)) << c.name;
        EXPECT_EQ (after.getSize(), before.getSize()) << c.name;
        EXPECT_TRUE (after == before) << c.name << ": the old preset was damaged";
        set ("Channel-1-Gain", 6.0f);
        EXPECT_TRUE (manager->loadUserPreset ("Kept")) << c.name;
        EXPECT_FLOAT_EQ (get ("Channel-1-Gain"), 3.3f) << c.name;
        for (const auto& f : filesIn (presetsFolder()))
            EXPECT_TRUE (f == file || f.getFileName() == "filler") << c.name << ": " << f.getFullPathName() << " left behind";

        disk = nullptr;
        presetsFolder().deleteRecursively();
    }
    EXPECT_GE (ran, 1);
}

TEST_F (PresetFolder, SaveStateToFileOutsideAndInsideThePresetsFolder)
{
    manager->presetId = 5;
    const auto outside = testHome().getChildFile ("Elsewhere/Gig.xml");
    ASSERT_TRUE (manager->saveStateToFile (outside, false));
    EXPECT_TRUE (outside.existsAsFile());
    EXPECT_EQ (manager->presetId, -1);
    EXPECT_EQ (manager->aSnapshotPresetName, "Default Preset");
    EXPECT_EQ (manager->bSnapshotPresetName, "Default Preset");

    manager->saveUserPreset ("First", false);
    const auto inside = presetsFolder().getChildFile ("Second.xml");
    ASSERT_TRUE (manager->saveStateToFile (inside, true));
    const auto names = manager->getUserPresetNames();
    ASSERT_TRUE (names.contains ("Second"));
    EXPECT_EQ (manager->presetId, 3 + names.indexOf ("Second"));
    EXPECT_EQ (manager->getPresetDisplayName(), "Second");
}

TEST_F (PresetFolder, SortIsNewestFirstAndTiesGoByPath)
{
    const auto dir = testHome().getChildFile ("sorting");
    dir.deleteRecursively();
    dir.createDirectory();
    juce::Array<juce::File> files;
    for (auto n : { "d", "b", "e", "a", "c" })
    {
        files.add (dir.getChildFile (juce::String (n) + ".xml"));
        files.getLast().replaceWithText (n);
    }

    auto reference = files;
    StateAndPresetManager::sortNewestFirst (reference);
    for (int i = 1; i < reference.size(); ++i)
    {
        const auto t0 = reference[i - 1].getCreationTime().toMilliseconds();
        const auto t1 = reference[i].getCreationTime().toMilliseconds();
        EXPECT_GE (t0, t1);
        if (t0 == t1)
        {
            EXPECT_LT (reference[i - 1].getFullPathName(), reference[i].getFullPathName());
        }
    }

    std::mt19937 rng (7);
    for (int round = 0; round < 10; ++round)
    {
        auto shuffled = files;
        std::shuffle (shuffled.begin(), shuffled.end(), rng);
        StateAndPresetManager::sortNewestFirst (shuffled);
        EXPECT_EQ (shuffled, reference) << "round " << round;
    }
}

TEST_F (PresetFolder, RegressionTiesAcrossFoldersGoByPresetName)
{
    // Creation times here have one-second steps: make the two files until
    // they share one.
    const auto dir = testHome().getChildFile ("ties");
    const auto deep = dir.getChildFile ("Zoo/Alpha.xml"), top = dir.getChildFile ("Beta.xml");
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        dir.deleteRecursively();
        deep.getParentDirectory().createDirectory();
        deep.create();
        top.create();
        if (deep.getCreationTime() == top.getCreationTime())
            break;
    }
    ASSERT_EQ (deep.getCreationTime(), top.getCreationTime());

    juce::Array<juce::File> files { top, deep };
    StateAndPresetManager::sortNewestFirst (files);
    EXPECT_EQ (files, (juce::Array<juce::File> { deep, top })); // "Alpha" before "Beta", wherever they lie
}

TEST_F (PresetFolder, SubfoldersAndSameNamesInTwoPlaces)
{
    const auto folder = presetsFolder();
    folder.getChildFile ("Band/Song.xml").create();
    folder.getChildFile ("Band/Deep/Other.xml").create();
    folder.getChildFile ("Band/readme.txt").create();
    manager->scanPresetFolder();
    const auto lists = StateAndPresetManager::getSharedPresetLists();
    ASSERT_EQ (lists.presetSubfolderNames, juce::StringArray ({ "Band" }));
    ASSERT_EQ (lists.presetSubfolderPresetNames.size(), 1u);
    EXPECT_EQ (lists.presetSubfolderPresetNames[0].size(), 2);
    EXPECT_EQ (manager->getUserPresetNames().size(), 2);

    // The same name in two folders: two entries, and loading takes the first
    // in list order (the newer one).
    set ("Channel-1-Gain", 2.0f);
    manager->saveStateToFile (folder.getChildFile ("Band/Twin.xml"), false);
    // Creation times have one-second steps here: the second file must be made
    // once the file system stamps new files with a later second than the first.
    const auto firstCreated = folder.getChildFile ("Band/Twin.xml").getCreationTime();
    const auto probe = testHome().getChildFile ("clock-probe");
    do
    {
        juce::Thread::sleep (10);
        probe.deleteFile();
        probe.create();
    } while (probe.getCreationTime() <= firstCreated);
    probe.deleteFile();
    set ("Channel-1-Gain", 4.0f);
    manager->saveStateToFile (folder.getChildFile ("Twin.xml"), false);
    manager->scanPresetFolder();
    EXPECT_EQ (manager->getUserPresetNames().indexOf ("Twin"), 0);
    set ("Channel-1-Gain", 9.0f);
    ASSERT_TRUE (manager->loadUserPreset ("Twin"));
    EXPECT_FLOAT_EQ (get ("Channel-1-Gain"), 4.0f);
}

TEST_F (PresetFolder, RegressionFolderLinkLoopsAndStaleTemporaryFilesInTheScan)
{
    const auto folder = presetsFolder();
    folder.getChildFile ("Top.xml").create();
    folder.getChildFile ("Band").createDirectory();
    folder.getChildFile ("Band/Song.xml").create();
    ASSERT_TRUE (folder.createSymbolicLink (folder.getChildFile ("Band/up"), false));
    ASSERT_TRUE (folder.createSymbolicLink (folder.getChildFile ("Band/again"), false));

    // A save's temporary file left behind by a crash is no preset.
    folder.getChildFile (".Top_temp1a2b3c.xml").create();

    manager->scanPresetFolder();
    auto names = manager->getUserPresetNames();
    names.sort (false);
    EXPECT_EQ (names, juce::StringArray ({ "Song", "Top" }));
    const auto lists = StateAndPresetManager::getSharedPresetLists();
    ASSERT_EQ (lists.presetSubfolderNames, juce::StringArray ({ "Band" }));
    auto bandNames = lists.presetSubfolderPresetNames[0];
    bandNames.sort (false);
    EXPECT_EQ (bandNames, juce::StringArray ({ "Song", "Top" })); // the linked parent once
}

TEST_F (PresetFolder, LinksOutOfThePresetsFolderAreNotFollowed)
{
    const auto folder = presetsFolder();
    const auto outside = testHome().getChildFile ("elsewhere");
    outside.getChildFile ("Foreign.xml").create();
    outside.getChildFile ("Deep/Deeper.xml").create();
    folder.getChildFile ("Mine.xml").create();
    folder.getChildFile ("Band/Song.xml").create();

    // Links out of the folder (to the whole disk, to a foreign tree, to a
    // foreign preset) and a loop inside it.
    ASSERT_TRUE (juce::File ("/").createSymbolicLink (folder.getChildFile ("Band/everything"), false));
    ASSERT_TRUE (outside.createSymbolicLink (folder.getChildFile ("Linked"), false));
    ASSERT_TRUE (outside.getChildFile ("Foreign.xml").createSymbolicLink (folder.getChildFile ("Alias.xml"), false));
    ASSERT_TRUE (folder.getChildFile ("Band").createSymbolicLink (folder.getChildFile ("Band/loop"), false));
    // A link that stays inside counts like the file it leads to.
    ASSERT_TRUE (folder.getChildFile ("Band/Song.xml").createSymbolicLink (folder.getChildFile ("Shortcut.xml"), false));

    manager->scanPresetFolder();
    auto names = manager->getUserPresetNames();
    names.sort (false);
    EXPECT_EQ (names, juce::StringArray ({ "Mine", "Shortcut", "Song" }));
    const auto lists = StateAndPresetManager::getSharedPresetLists();
    EXPECT_EQ (lists.presetSubfolderNames, juce::StringArray ({ "Band" })) << "a linked foreign folder is no category";
    outside.deleteRecursively();
}

TEST_F (PresetFolder, StaleTemporariesOfASaveAreRemovedAndNeverListed)
{
    const auto folder = presetsFolder();
    folder.getChildFile ("Kept.xml").create();
    const auto stale = folder.getChildFile (".Kept_temp1a2b3c4d.xml");
    const auto staleDeep = folder.getChildFile ("Band/.Song_tempdeadbeef.xml");
    const auto fresh = folder.getChildFile (".Kept_temp99.xml");       // a save in progress elsewhere
    const auto notOurs = folder.getChildFile (".hidden-notes.xml");   // hidden, but no temporary of ours
    for (const auto& f : { stale, staleDeep, fresh, notOurs })
        ASSERT_TRUE (f.create());
    const auto longAgo = juce::Time::getCurrentTime() - juce::RelativeTime::minutes (10);
    for (const auto& f : { stale, staleDeep, notOurs })
        ASSERT_TRUE (f.setLastModificationTime (longAgo));

    manager->scanPresetFolder();
    EXPECT_EQ (manager->getUserPresetNames(), juce::StringArray ({ "Kept" }));
    EXPECT_FALSE (stale.exists());
    EXPECT_FALSE (staleDeep.exists());
    EXPECT_TRUE (fresh.exists());
    EXPECT_TRUE (notOurs.exists());
}

TEST_F (PresetFolder, AllLiveManagersFollowTheSharedList)
{
    FakeIRRecord* r = nullptr;
    TestProcessor p2;
    TestManager m2 (p2, r);
    m2.scanPresetFolder();
    presetsFolder().getChildFile ("Shared.xml").create();
    manager->scanPresetFolder();
    EXPECT_EQ (m2.getUserPresetNames(), juce::StringArray ({ "Shared" }));
}

//==============================================================================
using PresetUndo = ManagerFixture;

TEST_F (PresetUndo, EachPickIsOneUndoStepAndRedoReloads)
{
    manager->startLoadPresetAction (10, "Crunchy");
    EXPECT_FLOAT_EQ (get ("Channel-1-Gain"), 8.0f);
    EXPECT_EQ (manager->presetId, 10);
    EXPECT_FALSE (manager->aSnapshotWasModified);
    EXPECT_TRUE (processor->undoManager.canUndo());
    EXPECT_FALSE ((bool) processor->guiState[GuiStateIDs::isPresetBeingLoaded]);

    manager->startLoadPresetAction (11, "Sparkle");
    manager->startLoadPresetAction (11, "Sparkle"); // the same pick twice: two actions
    EXPECT_FLOAT_EQ (get ("Channel-1-Gain"), 2.0f);

    ASSERT_TRUE (processor->undoManager.undo());
    EXPECT_FLOAT_EQ (get ("Channel-1-Gain"), 2.0f);
    EXPECT_EQ (manager->presetId, 11);
    ASSERT_TRUE (processor->undoManager.undo());
    EXPECT_FLOAT_EQ (get ("Channel-1-Gain"), 8.0f);
    EXPECT_EQ (manager->presetId, 10);
    EXPECT_EQ (manager->getPresetDisplayName(), "Crunchy");
    ASSERT_TRUE (processor->undoManager.undo()); // back to the start (id 0): stored state
    EXPECT_FLOAT_EQ (get ("Channel-1-Gain"), 6.4f);
    EXPECT_EQ (manager->presetId, 0);

    ASSERT_TRUE (processor->undoManager.redo());
    EXPECT_FLOAT_EQ (get ("Channel-1-Gain"), 8.0f);
    EXPECT_EQ (manager->presetId, 10);
}

TEST_F (PresetUndo, UndoBringsBackUnsavedEdits)
{
    manager->startLoadPresetAction (10, "Crunchy");
    userEdit ("Channel-1-Gain", 3.7f);
    userEdit ("Delay-On", 1.0f);
    ASSERT_EQ (manager->getPresetDisplayName(), "Crunchy*");

    manager->startLoadPresetAction (11, "Sparkle");
    EXPECT_EQ (manager->getPresetDisplayName(), "Sparkle");
    ASSERT_TRUE (processor->undoManager.undo());
    EXPECT_FLOAT_EQ (get ("Channel-1-Gain"), 3.7f);
    EXPECT_EQ (get ("Delay-On"), 1.0f);
    EXPECT_EQ (manager->presetId, 10);
    EXPECT_EQ (manager->getPresetDisplayName(), "Crunchy*");
}

TEST_F (PresetUndo, UndoDispatchesIdsToTheRightPresets)
{
    // id 2: "Reset Everything", whatever the user list holds.
    manager->startLoadPresetAction (2, manager->resetPresetName);
    EXPECT_FLOAT_EQ (get ("Channel-1-Gain"), 6.0f);
    manager->startLoadPresetAction (10, "Crunchy");
    ASSERT_TRUE (processor->undoManager.undo());
    EXPECT_FLOAT_EQ (get ("Channel-1-Gain"), 6.0f);
    EXPECT_EQ (manager->presetId, 2);

    // ids from 3: user presets.
    set ("Channel-1-Gain", 4.4f);
    manager->presetWasModified = false;
    ASSERT_TRUE (manager->saveUserPreset ("Mine", false));
    manager->startLoadPresetAction (3, "Mine");
    EXPECT_FLOAT_EQ (get ("Channel-1-Gain"), 4.4f);
    manager->startLoadPresetAction (10, "Crunchy");
    ASSERT_TRUE (processor->undoManager.undo());
    EXPECT_FLOAT_EQ (get ("Channel-1-Gain"), 4.4f);
    EXPECT_EQ (manager->presetId, 3);

    // id 1: the default preset through the factory lookup.
    manager->startLoadPresetAction (1, manager->defaultPresetName);
    manager->startLoadPresetAction (10, "Crunchy");
    ASSERT_TRUE (processor->undoManager.undo());
    EXPECT_FLOAT_EQ (get ("Channel-1-Gain"), 6.4f);
    EXPECT_EQ (manager->presetId, 1);
}

TEST_F (PresetUndo, RegressionUndoAfterSavingUnderANewNameBringsTheSavedSoundBack)
{
    // The preset bar's "SAVE": the id stays the factory pick's, the name is
    // the new user preset's, so reloading by id and name finds nothing.
    manager->startLoadPresetAction (10, "Crunchy");
    set ("Channel-1-Gain", 4.4f);
    manager->presetWasModified = false;
    ASSERT_TRUE (manager->saveUserPreset ("Mine", false));
    ASSERT_TRUE (manager->loadUserPreset ("Mine"));
    ASSERT_EQ (manager->presetId, 10);

    manager->startLoadPresetAction (11, "Sparkle");
    ASSERT_TRUE (processor->undoManager.undo());
    EXPECT_FLOAT_EQ (get ("Channel-1-Gain"), 4.4f);
    EXPECT_EQ (manager->getPresetDisplayName(), "Mine");

    // A user preset whose file has gone since it was picked comes back the same way.
    manager->startLoadPresetAction (3, "Mine");
    manager->startLoadPresetAction (11, "Sparkle");
    presetsFolder().getChildFile ("Mine.xml").deleteFile();
    ASSERT_TRUE (processor->undoManager.undo());
    EXPECT_FLOAT_EQ (get ("Channel-1-Gain"), 4.4f);
    EXPECT_EQ (manager->presetId, 3);
}

TEST_F (PresetUndo, FullStateLoadClearsTheHistory)
{
    manager->startLoadPresetAction (10, "Crunchy");
    juce::MemoryBlock block;
    manager->getState (block, true);
    juce::String name;
    manager->setState (block.getData(), block.getSize(), true, name);
    EXPECT_FALSE (processor->undoManager.canUndo());
    EXPECT_FALSE (processor->undoManager.canRedo());
}

// A full state given to a freshly built processor, as the program's start
// gives it, leaves nothing to undo also once the parameter tree has taken the
// applied values (on its timer, or at the next copy of the state): that is no
// step back to the values the processor was built with. And the next change,
// even one that starts no step of its own (a host's automation), is the
// player's: it marks the preset modified.
TEST_F (PresetUndo, RegressionAFullStateLoadLeavesNothingToUndoOnceTheTreeTakesTheValues)
{
    manager->startLoadPresetAction (10, "Crunchy");
    juce::MemoryBlock block;
    manager->getState (block, true);

    TestProcessor restarted;
    FakeIRRecord* record = nullptr;
    TestManager started (restarted, record);
    started.factory = manager->factory;
    started.scanPresetFolder();
    restarted.initializeStateAndPresetManager (started);

    juce::String name;
    started.setState (block.getData(), block.getSize(), true, name);
    juce::ignoreUnused (restarted.parameters.copyState());
    restarted.undoManager.dispatchPendingMessages();

    auto& history = restarted.undoManager;
    EXPECT_FALSE (history.canUndo()) << "\"" << history.getUndoDescription() << "\"";
    EXPECT_FALSE (history.canRedo());
    EXPECT_EQ (started.getPresetDisplayName(), "Crunchy");
    EXPECT_FLOAT_EQ (valueOf (restarted.parameters, "Channel-1-Gain"), 8.0f);
    EXPECT_FLOAT_EQ (valueOf (restarted.parameters, "Amp-Channel-Switch"), 2.0f);

    auto* gain = restarted.parameters.getParameter ("Channel-1-Gain");
    gain->setValueNotifyingHost (gain->convertTo0to1 (2.0f));
    juce::ignoreUnused (restarted.parameters.copyState());
    history.dispatchPendingMessages();
    EXPECT_EQ (started.getPresetDisplayName(), "Crunchy*");
    EXPECT_NE (history.getUndoDescription(), "Load preset");
}

// Preset files whose names are no UTF-8 text (Latin-1 bytes from another
// system): listed readably, with U+FFFD for each stray byte and a number for a
// second name that reads alike, and each loads and saves its own file.
TEST_F (PresetFolder, RegressionAPresetWhoseFileNameIsNoUtf8TextLoadsAndSavesItsOwnFile)
{
    const auto folder = presetsFolder();
    const auto rawFolder = folder.getFullPathName().toStdString();
    const float gains[] = { 1.5f, 2.5f };
    const std::string rawNames[] = { "Caf\xe9 tone.xml", "Caf\xe8 tone.xml" };
    for (int i = 0; i < 2; ++i)
    {
        set ("Channel-1-Gain", gains[i]);
        manager->presetWasModified = false;
        ASSERT_TRUE (manager->saveUserPreset ("source", false));
        juce::MemoryBlock block;
        ASSERT_TRUE (folder.getChildFile ("source.xml").loadFileAsData (block));
        std::ofstream (rawFolder + "/" + rawNames[i], std::ios::binary).write (static_cast<const char*> (block.getData()),
                                                                             (std::streamsize) block.getSize());
        ASSERT_TRUE (folder.getChildFile ("source.xml").deleteFile());
    }

    manager->scanPresetFolder();
    auto names = manager->getUserPresetNames();
    names.sort (false);
    const juce::String shown = juce::String::fromUTF8 ("Caf\xef\xbf\xbd tone");
    juce::StringArray expected { shown };
    expected.add (shown + " (2)");
    EXPECT_EQ (names, expected);

    std::set<float> loaded;
    for (const auto& name : names)
    {
        set ("Channel-1-Gain", 9.0f);
        juce::String whyNot;
        EXPECT_TRUE (manager->loadUserPreset (name, whyNot)) << whyNot;
        loaded.insert (get ("Channel-1-Gain"));
        EXPECT_EQ (manager->getPresetDisplayName(), name);
    }
    EXPECT_EQ (loaded, (std::set<float> { 1.5f, 2.5f })) << "each name loads its own file";

    // Saved again under its listed name: its own file is replaced, no other made.
    set ("Channel-1-Gain", 4.0f);
    manager->presetWasModified = false;
    ASSERT_TRUE (manager->saveUserPreset (shown, false));
    EXPECT_FALSE (folder.getChildFile (shown + ".xml").exists());
    EXPECT_EQ (filesIn (folder).size(), 2);
    set ("Channel-1-Gain", 9.0f);
    ASSERT_TRUE (manager->loadUserPreset (shown));
    EXPECT_FLOAT_EQ (get ("Channel-1-Gain"), 4.0f);
}
