/*
 * Runs the editor-side IR manager against a real processor-side manager, a real button row and
 * real files, with only the file dialog scripted. EditorSide joins them and writes each callback
 * into one list of strings, so a test can check both what was reported and in which order. A file
 * choice is handled within the call, but folder lists come from another thread: a test that needs
 * a list calls settle first. Tests then compare the list, the slot's name and the buffer's sample
 * count, and often clear calls after the setup so that only the step under test is recorded.
 */
#include <gtest/gtest.h>

#include "dsp/cabinet/tests/HostileWavFiles.h"
#include "dsp/cabinet/ui/ExternalIREditorManager.h"
#include "modules/KX_core/ids/KXFolders.h"

#include <atomic>
#include <fcntl.h>
#include <thread>

namespace
{
/** The managers' log lines go nowhere, as in the product. */
struct QuietLog : juce::Logger
{
    // The logger is not owned by JUCE, so it must be taken out before this object is destroyed.
    QuietLog() { juce::Logger::setCurrentLogger (this); }
    ~QuietLog() override { juce::Logger::setCurrentLogger (nullptr); }
    void logMessage (const juce::String&) override {}
};

juce::File fixture (const char* name)
{
    return juce::File (KX_CAB_FIXTURES).getChildFile (name);
}

/** A chooser that answers at once with the file the test set (File() = cancel). */
struct ScriptedChooser : IRFileChooser
{
    // Calls onResult before it returns, unlike a dialog. When openIRBrowser comes back, the file
    // has therefore been loaded or refused, and only the folder scan can still be pending.
    void launch (const juce::File& startFolder, juce::Component*, std::function<void (const juce::File&)> onResult) override
    {
        startFolders.add (startFolder);
        onResult (answer);
    }

    juce::File answer;
    juce::Array<juce::File> startFolders;
};

/** The processor-side slots, the button row and the editor-side manager, with
    folders of IR files inside the test's home. */
struct EditorSide
{
    EditorSide()
    {
        // Loaded samples end up in these buffers, so a test tells from getNumSamples which file a
        // slot holds; 0 means that nothing was loaded.
        processor.setBuffer (0, &buffers[0]);
        processor.setBuffer (1, &buffers[1]);
        processor.setExternalIRParameter = [this] (int slot) { calls.add ("switch on " + juce::String (slot)); };

        for (int slot = 0; slot < 2; ++slot)
        {
            nameButtons.add (&name[slot]);
            loadButtons.add (&load[slot]);
            previousButtons.add (&prev[slot]);
            nextButtons.add (&next[slot]);
        }
        row = std::make_unique<ExternalIRButtonsManager> (2, nameButtons, loadButtons, previousButtons, nextButtons);
        // With a cabinet off its buttons are disabled, and JUCE ignores triggerClick on a disabled
        // button.
        row->setCabEnabled (0, true);
        row->setCabEnabled (1, true);

        manager = std::make_unique<ExternalIREditorManager> (2, *row, processor, [this] (int slot, const juce::String& path) {
            calls.add ("name " + juce::String (slot) + " " + path);
        });
        auto scripted = std::make_unique<ScriptedChooser>();
        // The raw pointer is taken before ownership moves to the manager. It stays valid as long
        // as the manager keeps this chooser, and lets a test change the answer later.
        chooser = scripted.get();
        manager->setFileChooser (std::move (scripted));
        manager->setParameterValueForExternal = [this] (int slot, bool fromBrowser) {
            calls.add ("external " + juce::String (slot) + (fromBrowser ? " browser" : ""));
        };
        manager->updateExternalIRInfo = [this] (int slot) { calls.add ("info " + juce::String (slot)); };
        manager->onIRFileRefused = [this] (int slot, const juce::String& message) {
            calls.add ("refused " + juce::String (slot) + ": " + message);
        };
    }

    ~EditorSide() { home.deleteRecursively(); }

    /** Runs the message loop until the folder lists asked for have arrived. */
    void settle()
    {
        // Waits at most 1000 rounds of 10 ms, about ten seconds. The message loop has to run here
        // because the lists are applied on the message thread.
        for (int i = 0; i < 1000 && manager->isScanPending(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        ASSERT_FALSE (manager->isScanPending());
    }

    /** A folder in the home holding copies of fixtures under new names. */
    juce::File folder (const char* folderName, std::initializer_list<std::pair<const char*, const char*>> files)
    {
        // Giving a fixture a new name lets a test choose the sort order and the extension freely,
        // as with "c.WAV" or a script copied to "notes.txt".
        auto dir = home.getChildFile (folderName);
        dir.createDirectory();
        for (const auto& [target, source] : files)
            fixture (source).copyFileTo (dir.getChildFile (target));
        return dir;
    }

    // Must stay the first member: the buttons and managers below need JUCE's message system from
    // their construction to their destruction.
    juce::ScopedJuceInitialiser_GUI gui;
    QuietLog quiet;
    // Lies in the user's home, so folders in it pass the check on stored folders. The random
    // number keeps runs from sharing files.
    juce::File home = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("irs-" + juce::String (juce::Random::getSystemRandom().nextInt64()));
    ExternalIRProcessorManager processor { 2 };
    std::array<QuorelBuffer, 2> buffers;
    juce::TextButton name[2], load[2], prev[2], next[2];
    juce::Array<juce::Button*> nameButtons, loadButtons, previousButtons, nextButtons;
    std::unique_ptr<ExternalIRButtonsManager> row;
    // Declared after the processor and the button row it holds references to, so it is destroyed
    // before them.
    std::unique_ptr<ExternalIREditorManager> manager;
    ScriptedChooser* chooser = nullptr;
    juce::StringArray calls;
};
} // namespace

TEST (ExternalIREditorManager, ChoosingAFileLoadsItListsItsFolderAndSwitchesTheCabinet)
{
    EditorSide side;
    const auto dir = side.folder ("cabs", { { "b.wav", "ir_16bit_mono_44100.wav" },
                                             { "A.wav", "ir_24bit_stereo_48000.wav" },
                                             { "c.WAV", "ir_float_mono_96000.wav" },
                                             { "notes.txt", "make_fixtures.py" } });
    // Going through the load button instead of openIRBrowser also covers the wiring from the row
    // to the manager.
    side.chooser->answer = dir.getChildFile ("b.wav");
    side.load[0].triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    side.settle();

    // The folder's list arrives from the scan thread and is shown when it does.
    EXPECT_EQ (side.calls, (juce::StringArray { "switch on 0", "name 0 " + dir.getChildFile ("b.wav").getFullPathName(),
                                                "info 0", "external 0 browser", "info 0" }));
    // The first three fixtures differ in length or format, and the copy named b.wav is the one
    // with 4096 samples at 44100 Hz.
    EXPECT_EQ (side.buffers[0].getNumSamples(), 4096);
    EXPECT_EQ (side.processor.slotNames[0], "b");
    EXPECT_EQ (side.name[0].getButtonText(), "b");
    // Sorted without regard to case, ".WAV" included.
    EXPECT_EQ (side.manager->getFolderFiles()[0], (juce::StringArray { "A", "b", "c" }));
    // Position of "b" in the list A, b, c, counted from 0.
    EXPECT_EQ (side.manager->getCurrentFileIndex (0), 1);
    EXPECT_TRUE (side.prev[0].isEnabled());
}

TEST (ExternalIREditorManager, NextOnTheLastFileLoadsTheFirstAndPreviousOnTheFirstTheLast)
{
    EditorSide side;
    const auto dir = side.folder ("cabs", { { "A.wav", "ir_16bit_mono_44100.wav" },
                                             { "b.wav", "ir_16bit_mono_short_22050.wav" },
                                             { "c.wav", "ir_float_mono_96000.wav" } });
    side.chooser->answer = dir.getChildFile ("c.wav");
    side.manager->openIRBrowser (1);
    side.settle();
    // Choosing c.wav has logged a "switch on 1"; without this clear the check at the end would
    // find it.
    side.calls.clear();

    struct Step
    {
        bool next;
        const char* name;
        int samples;
    };
    // Starting at c (2), the steps go to A (0) by wrapping, b (1), A (0), c (2) by wrapping back,
    // and b (1). The three files have 4096, 3000 and 8192 samples, so the buffer length alone
    // shows which one was loaded.
    for (const auto& step : { Step { true, "A", 4096 }, Step { true, "b", 3000 }, Step { false, "A", 4096 },
                              Step { false, "c", 8192 }, Step { false, "b", 3000 } })
    {
        (step.next ? side.next[1] : side.prev[1]).triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        EXPECT_EQ (side.processor.slotNames[1], step.name);
        EXPECT_EQ (side.buffers[1].getNumSamples(), step.samples) << step.name;
        EXPECT_EQ (side.name[1].getButtonText(), step.name);
    }
    // Stepping never touches the External-IR switch.
    EXPECT_FALSE (side.calls.joinIntoString (";").contains ("switch on"));
}

TEST (ExternalIREditorManager, ARefusedFileChangesNothingAndSaysWhy)
{
    EditorSide side;
    const auto dir = side.folder ("cabs", { { "good.wav", "ir_16bit_mono_short_22050.wav" },
                                             { "silent.wav", "bad_silent.wav" },
                                             { "text.wav", "bad_not_audio.wav" } });
    // Gives the slot a loaded file first, so that the loop can see its name and its 3000 samples
    // survive each refusal.
    side.chooser->answer = dir.getChildFile ("good.wav");
    side.manager->openIRBrowser (0);
    side.settle();
    side.calls.clear();

    for (const char* bad : { "silent.wav", "text.wav" })
    {
        side.chooser->answer = dir.getChildFile (bad);
        side.manager->openIRBrowser (0);
        // Exactly one entry: a refusal from the chooser records no path, shows no new info and
        // does not switch the cabinet. It is complete when openIRBrowser returns, so no settle is
        // needed.
        ASSERT_EQ (side.calls.size(), 1) << bad;
        EXPECT_TRUE (side.calls[0].startsWith ("refused 0: \"" + juce::String (bad) + "\"")) << side.calls[0];
        EXPECT_EQ (side.processor.slotNames[0], "good");
        EXPECT_EQ (side.buffers[0].getNumSamples(), 3000);
        side.calls.clear();
    }

    // The unreadable file is not listed; the silent one is, and stepping onto it is refused.
    EXPECT_EQ (side.manager->getFolderFiles()[0], (juce::StringArray { "good", "silent" }));
    // The slot is on "good" (0), so next asks for "silent" (1). The refusal leaves the 3000
    // samples of good.wav in the buffer.
    side.manager->switchIRFile (0, true);
    EXPECT_TRUE (side.calls.joinIntoString (";").contains ("is silent"));
    EXPECT_EQ (side.buffers[0].getNumSamples(), 3000);

    // A cancelled chooser changes nothing and says nothing.
    side.calls.clear();
    side.chooser->answer = juce::File();
    side.manager->openIRBrowser (0);
    EXPECT_TRUE (side.calls.isEmpty());
}

TEST (ExternalIREditorManager, TheChooserOpensInTheSlotsFolderTheOtherSlotsOrDocuments)
{
    EditorSide side;
    const auto documents = kx::folders::userDocuments();
    EXPECT_EQ (side.manager->chooserStartFolder (1), documents);

    const auto left = side.folder ("left", { { "x.wav", "ir_16bit_mono_44100.wav" } });
    // Stores the folder as a state or preset would: nothing is chosen in a dialog and no file is
    // loaded.
    side.processor.storeIRInfo (0, "x", left.getFullPathName(), 44100.0);
    // Slot 1 has no folder of its own yet and borrows the one of slot 0.
    EXPECT_EQ (side.manager->chooserStartFolder (1), left);
    EXPECT_EQ (side.manager->chooserStartFolder (0), left);

    // An empty folder is enough here, since a start folder need not hold IR files. Once slot 1 has
    // it, it goes before the other slot's.
    const auto right = side.folder ("right", {});
    side.processor.storeIRInfo (1, "y", right.getFullPathName(), 44100.0);
    EXPECT_EQ (side.manager->chooserStartFolder (1), right);
}

TEST (ExternalIREditorManager, FoldersWithoutIRFilesAndMissingFolders)
{
    EditorSide side;
    // This folder holds no ".wav" file at all, while "broken" below holds one that cannot be read.
    // The two cases differ in whether next and previous are enabled.
    const auto empty = side.folder ("empty", { { "readme.txt", "make_fixtures.py" } });
    const auto full = side.folder ("full", { { "one.wav", "ir_16bit_mono_44100.wav" } });
    const auto unreadable = side.folder ("broken", { { "x.wav", "bad_not_audio.wav" } });

    side.processor.storeIRInfo (0, "none", empty.getFullPathName(), 44100.0);
    side.processor.storeIRInfo (1, "one", full.getFullPathName(), 44100.0);
    side.manager->scanIRFolders();
    side.settle();
    EXPECT_TRUE (side.manager->getFolderFiles()[0].isEmpty());
    EXPECT_FALSE (side.next[0].isEnabled());
    EXPECT_EQ (side.manager->getFolderFiles()[1], juce::StringArray { "one" });
    EXPECT_TRUE (side.next[1].isEnabled());

    // Only unreadable ".wav" files: next and previous are enabled, but stepping loads nothing.
    side.processor.storeIRInfo (0, "x", unreadable.getFullPathName(), 44100.0);
    side.manager->scanIRFolders();
    side.settle();
    // A listing counts the ".wav" files apart from the usable names, so the buttons can be enabled
    // while the list is empty.
    EXPECT_TRUE (side.next[0].isEnabled());
    side.manager->switchIRFile (0, true);
    EXPECT_EQ (side.buffers[0].getNumSamples(), 0);

    // A folder that was deleted: an empty list, the buttons as they were.
    side.processor.storeIRInfo (1, "one", full.getChildFile ("gone").getFullPathName(), 44100.0);
    side.manager->scanIRFolders();
    side.settle();
    EXPECT_TRUE (side.manager->getFolderFiles()[1].isEmpty());
    // The lists are indexed by slot, so a slot without files keeps an empty entry instead of being
    // removed.
    EXPECT_EQ (side.manager->getFolderFiles().size(), 2);
}

TEST (ExternalIREditorManager, AFolderFromAPresetOutsideTheUsersFoldersIsNotLookedInto)
{
    // The fixtures folder lies outside the test's home: a preset naming it gets no list.
    EditorSide side;
    side.processor.storeIRInfo (0, "ir_16bit_mono_44100", juce::File (KX_CAB_FIXTURES).getFullPathName(), 44100.0);
    // This folder exists on the system, so the empty list below comes from where it lies and not
    // from its absence.
    side.processor.storeIRInfo (1, "passwd", "/etc", 44100.0);
    side.manager->scanIRFolders();
    side.settle();
    EXPECT_TRUE (side.manager->getFolderFiles()[0].isEmpty());
    EXPECT_TRUE (side.manager->getFolderFiles()[1].isEmpty());
    // The chooser obeys the same rule as the listing: it skips the folders stored in both slots
    // and falls back to the documents.
    EXPECT_EQ (side.manager->chooserStartFolder (1), kx::folders::userDocuments());
    side.manager->switchIRFile (1, true);
    EXPECT_EQ (side.buffers[1].getNumSamples(), 0);

    // Once the player chooses a file there, the folder is theirs for this session.
    side.chooser->answer = fixture ("ir_16bit_mono_44100.wav");
    side.manager->openIRBrowser (0);
    side.settle();
    EXPECT_FALSE (side.manager->getFolderFiles()[0].isEmpty());
}

TEST (ExternalIREditorManager, AFileNumberOfTheListLoadsThatFileAndSwitchesTheCabinet)
{
    EditorSide side;
    const auto dir = side.folder ("cabs", { { "A.wav", "ir_16bit_mono_44100.wav" },
                                             { "b.wav", "ir_16bit_mono_short_22050.wav" },
                                             { "c.wav", "bad_silent.wav" } });
    side.chooser->answer = dir.getChildFile ("A.wav");
    side.manager->openIRBrowser (0);
    side.settle();
    side.calls.clear();

    // File 1 of the list A, b, c is b.wav. Unlike a choice in the dialog, this logs no "switch on
    // 0", and "external 0" comes without the browser flag.
    EXPECT_TRUE (side.manager->loadCustomIRFileNumber (0, 1));
    EXPECT_EQ (side.calls, (juce::StringArray { "name 0 " + dir.getChildFile ("b.wav").getFullPathName(), "info 0", "external 0" }));
    EXPECT_EQ (side.processor.slotNames[0], "b");
    EXPECT_EQ (side.name[0].getButtonText(), "b");
    EXPECT_EQ (side.manager->getCurrentFileIndex (0), 1);

    // Past the end: the last file, refused here (silent): nothing of the slot changes,
    // the reason is told and the editor shown the slot's file again.
    side.calls.clear();
    // The list has three files, so 7 is clamped to 2, which is c.wav.
    EXPECT_FALSE (side.manager->loadCustomIRFileNumber (0, 7));
    ASSERT_EQ (side.calls.size(), 2);
    EXPECT_TRUE (side.calls[0].startsWith ("refused 0:") && side.calls[0].contains ("is silent")) << side.calls[0];
    EXPECT_EQ (side.calls[1], "info 0");
    EXPECT_EQ (side.processor.slotNames[0], "b");
    EXPECT_EQ (side.buffers[0].getNumSamples(), 3000);
    EXPECT_EQ (side.manager->getCurrentFileIndex (0), 1);

    // Putting a file back into the slot without switching the cabinet to it.
    side.calls.clear();
    EXPECT_TRUE (side.manager->loadCustomIRFileNumber (0, 0, false));
    EXPECT_EQ (side.processor.slotNames[0], "A");
    EXPECT_FALSE (side.calls.joinIntoString (";").contains ("external"));

    // A slot without a listed folder loads nothing.
    side.calls.clear();
    // Slot 1 never had a folder, so its list is empty and there is no last file to clamp to.
    EXPECT_FALSE (side.manager->loadCustomIRFileNumber (1, 0));
    EXPECT_EQ (side.processor.slotNames[1], "");
}

TEST (ExternalIREditorManager, AHostileFolderNeitherHoldsTheWindowNorReachesTheReader)
{
    using namespace hostilewav;
    EditorSide side;
    // Of the seven ".wav" entries made here three are listed. wide.wav has too many channels,
    // one.wav holds a single sample, and b.wav and folder.wav are not regular files; the link
    // counts because it leads to one.
    const auto dir = side.folder ("irs", { { "good.wav", "ir_16bit_mono_short_22050.wav" } });
    ASSERT_TRUE (write (dir.getChildFile ("cue.wav"), cueBomb()));              // 268 M cue points claimed
    ASSERT_TRUE (write (dir.getChildFile ("wide.wav"), manyChannels (32001)));  // a read loop without end
    ASSERT_TRUE (write (dir.getChildFile ("one.wav"), riff ({ fmt (1, 1, 44100, 16), chunk ("data", pcm16 (1)) })));
    ASSERT_TRUE (makeFifo (dir.getChildFile ("b.wav")));                        // open() waits for a writer
    ASSERT_TRUE (dir.getChildFile ("folder.wav").createDirectory().wasOk());
    ASSERT_TRUE (dir.getChildFile ("good.wav").createSymbolicLink (dir.getChildFile ("link.wav"), true));
    side.processor.storeIRInfo (0, "good", dir.getFullPathName(), 22050.0);

    // Should anything open the FIFO, a writer comes after a while so that the test ends.
    std::atomic<bool> scanned { false }, fifoWasWaitedOn { false };
    // Waits up to 2000 times 10 ms, twice as long as settle, but stops as soon as scanned is set.
    // A listing stuck on the FIFO would thus first fail settle and then be released here.
    std::thread rescue ([&] {
        for (int i = 0; i < 2000 && ! scanned; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        // Opening a FIFO for writing with O_NONBLOCK fails when nobody has it open for reading. A
        // valid descriptor therefore proves that something tried to read b.wav; in a good run the
        // open fails and the flag stays false.
        if (const int fd = ::open (dir.getChildFile ("b.wav").getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK); fd >= 0)
        {
            fifoWasWaitedOn = true; // a reader held it open
            ::close (fd);
        }
    });

    side.manager->scanIRFolders(); // returns at once: the listing runs on its own thread
    // Read before settle: had scanIRFolders listed the folder on this thread, it would have hung
    // on the FIFO until the rescue thread set the flag.
    const bool returned = ! fifoWasWaitedOn;
    side.settle();
    scanned = true;
    // Joined before the checks, so the flag has its final value, and because destroying a joinable
    // std::thread ends the program. A failed assertion in settle leaves only settle, so this line
    // is still reached.
    rescue.join();

    EXPECT_TRUE (returned);
    EXPECT_FALSE (fifoWasWaitedOn);
    EXPECT_EQ (side.manager->getFolderFiles()[0], (juce::StringArray { "cue", "good", "link" }));
    // Found by the stored name "good", which comes after "cue" in the sorted list.
    EXPECT_EQ (side.manager->getCurrentFileIndex (0), 1);
    EXPECT_TRUE (side.next[0].isEnabled());
    EXPECT_TRUE (side.calls.contains ("info 0"));

    // Stepping lands on the listed files only; the cue chunk never reaches the reader.
    side.manager->switchIRFile (0, false);
    // One step back from index 1 is index 0. The file is loaded although its cue chunk claims far
    // more points than it could hold.
    EXPECT_EQ (side.processor.slotNames[0], "cue");
    EXPECT_EQ (side.buffers[0].getNumSamples(), 44);
}

TEST (ExternalIREditorManager, ChosenHostileFilesAreRefusedWithTheirReason)
{
    using namespace hostilewav;
    EditorSide side;
    // Starts empty, with the hostile files written straight into it, so the slot has no name or
    // samples before the first choice.
    const auto dir = side.folder ("irs", {});
    ASSERT_TRUE (write (dir.getChildFile ("wide.wav"), manyChannels (32001)));
    ASSERT_TRUE (write (dir.getChildFile ("one.wav"), riff ({ fmt (1, 1, 44100, 16), chunk ("data", pcm16 (1)) })));
    ASSERT_TRUE (makeFifo (dir.getChildFile ("b.wav")));

    // Each pair is a file and a part of the message it must cause. The message opens with the
    // quoted file name, so the player can tell which file was meant.
    for (const auto& [file, reason] : { std::pair { "wide.wav", "32001 channels" }, std::pair { "one.wav", "too short" },
                                        std::pair { "b.wav", "not a regular file" } })
    {
        side.calls.clear();
        side.chooser->answer = dir.getChildFile (file);
        side.manager->openIRBrowser (0);
        ASSERT_EQ (side.calls.size(), 1) << file;
        EXPECT_TRUE (side.calls[0].startsWith ("refused 0: \"" + juce::String (file) + "\"")) << side.calls[0];
        EXPECT_TRUE (side.calls[0].contains (reason)) << side.calls[0];
        EXPECT_TRUE (side.processor.slotNames[0].isEmpty()) << file; // never named
    }
}
