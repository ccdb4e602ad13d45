/*
 * Checks what happens to the live parameter values, snapshots A and B, the user IR slots and the
 * undo history when states are saved, loaded, switched, copied or reset. A typical test sets
 * values through the fixture, drives the manager, then reads the processor or the XML of a written
 * block. A change is noticed in two stages: copyState moves it into the parameter tree, and
 * dispatchPendingMessages delivers the undo manager's announcement, which can mark the preset
 * modified. FakeBar stands in for the preset bar and records what the manager tells it.
 */
#include "StateTestSupport.h"

#include <algorithm>
#include <random>

using namespace kxtest;

namespace
{
// Has no destructor of its own, so the detaching that PresetBarIsToldAndDetachesItself expects has
// to come from PresetBar.
struct FakeBar final : PresetBar
{
    using PresetBar::PresetBar;
    bool undoEnabled = false, redoEnabled = false, aEnabled = false, bEnabled = false;
    // -100 is no id that the tests select, so a later 20 proves that selectPresetListId was
    // called.
    int modifiedCalls = 0, rebuilds = 0, selectedId = -100;
    juce::String text;

    void setUndoRedoEnabled (bool u, bool r) override { undoEnabled = u; redoEnabled = r; }
    void modifiedCurrentPreset() override { ++modifiedCalls; }
    void rebuildPresetList (bool) override { ++rebuilds; }
    void setPresetListText (const juce::String& t) override { text = t; }
    void selectPresetListId (int id) override { selectedId = id; }
    void updateTickedItems() override {}
    void setPreviousNextEnabled (bool) override {}
    void setSnapshotButtonsEnabled (bool a, bool b) override { aEnabled = a; bEnabled = b; }
    void refreshSectionSwitches() override {}
    void presetNotLoaded (const juce::String& name, const juce::String& why) override { refusals.add (name + ": " + why); }
    juce::StringArray refusals;
};

// Passing true asks for the full state; false gives the preset form, which leaves out some
// parameters and the preset id.
juce::MemoryBlock fullState (StateAndPresetManager& m)
{
    juce::MemoryBlock b;
    m.getState (b, true);
    return b;
}

// The caller owns the returned tree, and child pointers taken from it die with it. It can be null
// for an unreadable block, so check before use.
std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& b)
{
    return kx::state::readBlock (b.getData(), b.getSize()).document;
}

// Looks at direct children only and compares ids exactly, so pass the PARAMETERS element and not
// the root.
bool hasParam (const juce::XmlElement& parametersXml, const juce::String& id)
{
    for (auto* c : parametersXml.getChildIterator())
        if (c->getStringAttribute ("id") == id)
            return true;
    return false;
}
} // namespace

using StateManager = ManagerFixture;

TEST_F (StateManager, DefaultStateFillsBothSnapshotsAndLeavesNoHistory)
{
    EXPECT_EQ (manager->aSnapshotPresetName, "Default Preset");
    EXPECT_EQ (manager->bSnapshotPresetName, "Default Preset");
    EXPECT_EQ (manager->getPresetDisplayName(), "Default Preset");
    EXPECT_FLOAT_EQ (get ("Channel-1-Gain"), 6.4f);
    EXPECT_FALSE (processor->undoManager.canUndo());
    // copyState first flushes pending parameter values into the tree, so the snapshots are
    // compared with current values and not with stale ones.
    const auto live = processor->parameters.copyState();
    EXPECT_TRUE (manager->snapshotA.isEquivalentTo (live));
    EXPECT_TRUE (manager->snapshotB.isEquivalentTo (live));
    EXPECT_FALSE ((bool) processor->guiState[GuiStateIDs::isPresetBeingLoaded]);
    EXPECT_TRUE (processor->presetLoad.peek().began);
    EXPECT_TRUE (processor->presetLoad.peek().ended);
    EXPECT_FALSE (processor->presetLoad.peek().loading);

    // The next change is the player's, even one that starts no step of its own
    // (a host's automation): no part of the default load.
    set ("Channel-1-Gain", 2.0f);
    // The flush and the dispatch do at once what the parameter tree's timer and the message thread
    // would do later. Without both, the name would be read before the change was announced.
    processor->parameters.copyState();
    processor->undoManager.dispatchPendingMessages();
    EXPECT_EQ (manager->getPresetDisplayName(), "Default Preset*");

    // A fresh manager that has loaded nothing shows "DEFAULT".
    FakeIRRecord* r = nullptr;
    // Declared before the manager that refers to it, so it is destroyed after that manager.
    TestProcessor p2;
    TestManager m2 (p2, r);
    EXPECT_EQ (m2.getPresetDisplayName(), "DEFAULT");
}

TEST_F (StateManager, ModifiedFlagFollowsUserEditsOnly)
{
    userEdit ("Channel-1-Gain", 3.0f);
    EXPECT_EQ (manager->getPresetDisplayName(), "Default Preset*");
    EXPECT_TRUE (manager->presetWasModified);

    // Switching shows the other snapshot's own name and flag.
    manager->switchSnapshot (true);
    EXPECT_EQ (manager->getPresetDisplayName(), "Default Preset");

    // Changes under "Load preset", while a preset is loading, or while a file
    // is applied never mark.
    manager->aSnapshotWasModified = manager->bSnapshotWasModified = manager->presetWasModified = false;
    // The announcement comes later than the change, so this transaction has to stay the current
    // one until the messages are dispatched below.
    processor->undoManager.beginNewTransaction ("Load preset");
    set ("Channel-1-Gain", 4.0f);
    processor->parameters.copyState();
    processor->undoManager.dispatchPendingMessages();
    // B has been live since the switch, so its flag is the one an edit would set.
    EXPECT_FALSE (manager->bSnapshotWasModified);

    processor->guiState.setProperty (GuiStateIDs::isPresetBeingLoaded, true, nullptr);
    // The gain takes a new value at each step (4, 5, 5.5, 7). Repeating a value would change
    // nothing in the tree, and the check would pass without testing the guard.
    userEdit ("Channel-1-Gain", 5.0f);
    EXPECT_FALSE (manager->bSnapshotWasModified);
    processor->guiState.setProperty (GuiStateIDs::isPresetBeingLoaded, false, nullptr);

    manager->isLoadingPresetFile = true;
    userEdit ("Channel-1-Gain", 5.5f);
    EXPECT_FALSE (manager->bSnapshotWasModified);
    manager->isLoadingPresetFile = false;

    // The counter-check: with the guards down again, the same kind of edit does mark B.
    userEdit ("Channel-1-Gain", 7.0f);
    EXPECT_TRUE (manager->bSnapshotWasModified);
}

TEST_F (StateManager, RegressionClearedHistoryDoesNotMarkThePresetModified)
{
    // The undo manager announces a cleared history asynchronously, after the
    // switch or load has finished; the last transaction was a user edit.
    const auto saved = fullState (*manager);
    userEdit ("Channel-1-Gain", 3.0f);
    ASSERT_EQ (manager->getPresetDisplayName(), "Default Preset*");

    // The flag is lowered again before the messages are dispatched, so it cannot be what keeps the
    // late announcement from marking the preset.
    manager->isSwitchingSnapshot = true;
    manager->switchSnapshot (true);
    manager->isSwitchingSnapshot = false;
    processor->undoManager.dispatchPendingMessages();
    EXPECT_EQ (manager->getPresetDisplayName(), "Default Preset");
    EXPECT_FALSE (manager->bSnapshotWasModified);

    userEdit ("Channel-1-Gain", 4.0f);
    juce::String name;
    // The block was taken before the first edit, with A live and unmodified, so loading it leaves
    // B's 4.0 edit and returns to A.
    ASSERT_TRUE (manager->setState (saved.getData(), saved.getSize(), true, name));
    processor->undoManager.dispatchPendingMessages();
    EXPECT_EQ (manager->getPresetDisplayName(), "Default Preset");
    EXPECT_FALSE (manager->aSnapshotWasModified);

    // An edit after the clear still marks.
    userEdit ("Channel-1-Gain", 5.0f);
    EXPECT_EQ (manager->getPresetDisplayName(), "Default Preset*");
}

TEST_F (StateManager, SwitchingAndCopyingSnapshots)
{
    set ("Channel-1-Gain", 2.0f);
    // Empties the record that the default load left behind; otherwise began and ended would
    // already be true before the switch.
    processor->presetLoad.take();
    manager->switchSnapshot (true); // A keeps 2.0, B (default 6.4) goes live
    EXPECT_FALSE (manager->currentSnapshotIsA);
    // The switch is a load for the processor, which fades around it.
    EXPECT_TRUE (processor->presetLoad.peek().began);
    EXPECT_TRUE (processor->presetLoad.peek().ended);
    EXPECT_FLOAT_EQ (get ("Channel-1-Gain"), 6.4f);
    set ("Channel-1-Gain", 9.0f);
    // Leaving a snapshot has to store its live values first: B's 9.0 is put away here and comes
    // back at the next switch, while A returns with its 2.0.
    manager->switchSnapshot (false);
    EXPECT_FLOAT_EQ (get ("Channel-1-Gain"), 2.0f);
    manager->switchSnapshot (true);
    EXPECT_FLOAT_EQ (get ("Channel-1-Gain"), 9.0f);

    // Copy with B live: A becomes B, with its name and flag.
    manager->bSnapshotPresetName = "Lead";
    manager->bSnapshotWasModified = true;
    manager->copySnapshot (true);
    EXPECT_EQ (manager->aSnapshotPresetName, "Lead");
    EXPECT_TRUE (manager->aSnapshotWasModified);
    // A held 2.0 before the copy, so reading 9.0 here shows that the values were copied along with
    // the name and flag.
    manager->switchSnapshot (false);
    EXPECT_FLOAT_EQ (get ("Channel-1-Gain"), 9.0f);
}

TEST_F (StateManager, FullStateRoundTripRestoresEverything)
{
    set ("Channel-1-Gain", 2.5f);
    // Leaves 2.5 in A and goes on with B. The two gains differ, so a load that mixed up the
    // snapshots would show.
    manager->switchSnapshot (true);
    set ("Channel-1-Gain", 10.0f);
    set ("Gate-Threshold", -40.0f);
    set ("Pan", 30.0f);
    set ("Input-Volume", -6.0f);
    manager->aSnapshotPresetName = "Alpha";
    manager->bSnapshotPresetName = "Beta";
    manager->bSnapshotWasModified = true;
    manager->presetId = 7;
    manager->lastUIWidth = 1600;
    processor->sectionEnabled[3] = false;
    processor->userIRBuffers[1].setSize (1, 300);
    for (int i = 0; i < 300; ++i)
        processor->userIRBuffers[1].setSample (0, i, (float) (i % 10) / 20.0f);
    // The rate is kept beside the samples, and a block stores it as text under the slot's number,
    // here "48000.0" for slot 1.
    irRecord->storeIRInfo (1, "MyCab", "/tmp/irs", 48000.0);

    const auto block = fullState (*manager);
    auto xml = xmlOf (block);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (hasParam (*xml->getChildByName ("PARAMETERS"), "Input-Volume"));
    EXPECT_EQ (xml->getStringAttribute ("irSampleRateID1"), "48000.0");
    // The number before the dot is the byte count, so "0." is a buffer without data. A reader must
    // not treat it like a missing attribute, as UserIRSlotsFromBlocks shows.
    EXPECT_EQ (xml->getStringAttribute ("irBufferID0"), "0.");

    // Starts null and is set through TestManager; the checks on names and rates below read through
    // it.
    FakeIRRecord* r2 = nullptr;
    TestProcessor p2;
    TestManager m2 (p2, r2);
    // Loads the defaults first, so the values checked below can only have come from the block.
    p2.initializeStateAndPresetManager (m2);
    juce::String name;
    auto result = m2.setState (block.getData(), block.getSize(), true, name);
    ASSERT_TRUE (result) << result.problems.joinIntoString ("; ");
    // A load can succeed and still report values it skipped, so success alone does not prove a
    // complete round trip.
    EXPECT_TRUE (result.problems.isEmpty()) << result.problems.joinIntoString ("; ");

    EXPECT_FLOAT_EQ (valueOf (p2.parameters, "Channel-1-Gain"), 10.0f);
    EXPECT_FLOAT_EQ (valueOf (p2.parameters, "Gate-Threshold"), -40.0f);
    EXPECT_FLOAT_EQ (valueOf (p2.parameters, "Pan"), 30.0f);
    EXPECT_FLOAT_EQ (valueOf (p2.parameters, "Input-Volume"), -6.0f);
    EXPECT_FALSE (m2.currentSnapshotIsA);
    EXPECT_EQ (m2.aSnapshotPresetName, "Alpha");
    EXPECT_EQ (m2.bSnapshotPresetName, "Beta");
    EXPECT_TRUE (m2.bSnapshotWasModified);
    EXPECT_FALSE (m2.aSnapshotWasModified);
    EXPECT_EQ (m2.presetId, 7);
    EXPECT_EQ (m2.lastUIWidth, 1600);
    EXPECT_FALSE (p2.sectionEnabled[3].load());
    // The neighbouring section stays on, which would catch flags shifted by one place.
    EXPECT_TRUE (p2.sectionEnabled[2].load());
    EXPECT_EQ (r2->names[1], "MyCab");
    EXPECT_EQ (r2->rates[1], 48000.0);
    ASSERT_EQ (p2.userIRBuffers[1].getNumSamples(), 300);
    // Sample 7 was written as 7 / 20 = 0.35; the tolerance allows for rounding on the way through
    // the block.
    EXPECT_NEAR (p2.userIRBuffers[1].getSample (0, 7), 0.35f, 1e-4);
    EXPECT_FALSE (p2.undoManager.canUndo());

    // The inactive snapshot (A) came from "aSnapshot".
    m2.switchSnapshot (false);
    EXPECT_FLOAT_EQ (valueOf (p2.parameters, "Channel-1-Gain"), 2.5f);
}

TEST_F (StateManager, PresetsLeaveOutAndKeepTheExcludedParameters)
{
    juce::MemoryBlock preset;
    manager->getState (preset, false);
    auto xml = xmlOf (preset);
    ASSERT_NE (xml, nullptr);
    auto* params = xml->getChildByName ("PARAMETERS");
    for (auto id : { "Input-Volume", "Gate-Threshold", "Pan" })
        EXPECT_FALSE (hasParam (*params, id)) << id;
    EXPECT_TRUE (hasParam (*params, "Channel-1-Gain"));
    EXPECT_EQ (params->getStringAttribute ("PresetName"), "Default Preset");
    EXPECT_FALSE (xml->hasAttribute ("PresetID"));
    // Pins the number of root attributes in the preset form. Adding one on purpose means changing
    // this count too.
    EXPECT_EQ (xml->getNumAttributes(), 8);

    set ("Gate-Threshold", -30.0f);
    set ("Pan", -20.0f);
    EXPECT_TRUE (manager->loadFactoryPreset ("Crunchy")); // holds Gate-Threshold and Pan
    // The value set just before the load survives, although the preset carries its own.
    EXPECT_FLOAT_EQ (get ("Gate-Threshold"), -30.0f);
    EXPECT_FLOAT_EQ (get ("Pan"), -20.0f);
    EXPECT_FLOAT_EQ (get ("Channel-1-Gain"), 8.0f);
    EXPECT_EQ (get ("Amp-Channel-Switch"), 2.0f);
    EXPECT_EQ (manager->getPresetDisplayName(), "Crunchy");

    // "Sparkle" lacks Delay-On: it stays as it was.
    set ("Delay-On", 1.0f);
    manager->loadFactoryPreset ("Sparkle");
    EXPECT_EQ (get ("Delay-On"), 1.0f);
}

TEST_F (StateManager, ResetKeepsGateAndPanAndIgnoresSnapshotChildren)
{
    set ("Gate-Threshold", -30.0f);
    set ("Pan", 40.0f);
    set ("Input-Volume", -12.0f);
    set ("Channel-1-Gain", 1.0f);
    // A ValueTree is a reference to shared data, so a plain assignment would compare the snapshot
    // with itself. createCopy makes a separate tree.
    const auto snapshotBefore = manager->snapshotB.createCopy();
    EXPECT_TRUE (manager->resetEverything());
    EXPECT_FLOAT_EQ (get ("Input-Volume"), 0.0f);
    // Reset gives 6.0 where the default preset gives 6.4, so the two are separate sets of values.
    EXPECT_FLOAT_EQ (get ("Channel-1-Gain"), 6.0f);
    EXPECT_FLOAT_EQ (get ("Gate-Threshold"), -30.0f);
    EXPECT_FLOAT_EQ (get ("Pan"), 40.0f);
    EXPECT_TRUE (manager->snapshotB.isEquivalentTo (snapshotBefore));
}

TEST_F (StateManager, FullStateActiveSnapshotAndAbsentParameters)
{
    // "currentSnapshotIsA" = 1: B comes from "bSnapshot", "aSnapshot" is ignored.
    juce::XmlElement state ("STATE");
    state.setAttribute ("currentSnapshotIsA", 1);
    auto* p = state.createNewChildElement ("PARAMETERS");
    auto* gain = p->createNewChildElement ("PARAM");
    gain->setAttribute ("id", "Channel-1-Gain");
    gain->setAttribute ("value", 3.0);
    // The three gains differ (3.0 live, 1.0 for A, 11.0 for B), so each result below names its
    // source. The elements belong to the state tree, which frees them.
    auto* a = state.createNewChildElement ("aSnapshot")->createNewChildElement ("PARAM");
    a->setAttribute ("id", "Channel-1-Gain");
    a->setAttribute ("value", 1.0);
    auto* b = state.createNewChildElement ("bSnapshot")->createNewChildElement ("PARAM");
    b->setAttribute ("id", "Channel-1-Gain");
    b->setAttribute ("value", 11.0);
    juce::MemoryBlock block;
    kx::state::writeBlock (state, block);

    set ("Delay-On", 1.0f);
    juce::String name;
    ASSERT_TRUE (manager->setState (block.getData(), block.getSize(), true, name));
    EXPECT_TRUE (manager->currentSnapshotIsA);
    EXPECT_FLOAT_EQ (get ("Channel-1-Gain"), 3.0f);
    EXPECT_EQ (get ("Delay-On"), 1.0f); // absent PARAM: unchanged
    // The block carries no width, and 1350 is the value expected in that case.
    EXPECT_EQ (manager->lastUIWidth, 1350);
    manager->switchSnapshot (true);
    EXPECT_FLOAT_EQ (get ("Channel-1-Gain"), 11.0f);
}

TEST_F (StateManager, UnreadableBlocksChangeNothingAndSayWhy)
{
    set ("Channel-1-Gain", 4.0f);
    const auto before = processor->parameters.copyState();
    // The bytes after the mark claim a length that the block does not have, so it must be refused
    // before its text is used.
    const char junk[] = "VC2!\xff\xff\xff\xff<STATE/>";
    juce::String name;
    auto r = manager->setState (junk, sizeof (junk), false, name);
    EXPECT_FALSE (r);
    EXPECT_FALSE (r.problems.isEmpty());
    // The name is filled in even when the block is refused.
    EXPECT_EQ (name, "Default");
    EXPECT_TRUE (processor->parameters.copyState().isEquivalentTo (before));
    // The flag must come down on the failing path too; left up, it would keep later edits from
    // marking the preset.
    EXPECT_FALSE ((bool) processor->guiState[GuiStateIDs::isPresetBeingLoaded]);

    // Values that are not numbers are skipped and reported; out-of-range values are clamped.
    juce::XmlElement state ("STATE");
    auto* params = state.createNewChildElement ("PARAMETERS");
    auto* g = params->createNewChildElement ("PARAM");
    g->setAttribute ("id", "Channel-1-Gain");
    g->setAttribute ("value", "nan");
    auto* c = params->createNewChildElement ("PARAM");
    c->setAttribute ("id", "Amp-Channel-Switch");
    // Finite as a double but far beyond a float, so it has to be clamped before it is narrowed. It
    // ends at 2.0.
    c->setAttribute ("value", "1e300");
    auto* d = params->createNewChildElement ("PARAM");
    d->setAttribute ("id", "Pan");
    d->setAttribute ("value", "1e99999999999"); // the exponent would overflow the number reader
    juce::MemoryBlock block;
    kx::state::writeBlock (state, block);
    r = manager->setState (block.getData(), block.getSize(), true, name);
    EXPECT_TRUE (r);
    EXPECT_FLOAT_EQ (get ("Channel-1-Gain"), 4.0f);
    EXPECT_EQ (get ("Amp-Channel-Switch"), 2.0f);
    EXPECT_EQ (get ("Pan"), 0.0f);
    // The two problems are the gain and Pan; the clamped channel switch is not reported.
    EXPECT_EQ (r.problems.size(), 2) << r.problems.joinIntoString ("; ");
}

TEST_F (StateManager, UserIRSlotsFromBlocks)
{
    processor->userIRBuffers[0].setSize (1, 50);
    // setSize does not clear new samples by itself, and the silence checks need known content.
    processor->userIRBuffers[0].clear();
    processor->userIRBuffers[0].setSample (0, 0, 1.0f);

    // Loads a preset-form block with an empty PARAMETERS element, so the IR attributes added by
    // edit are all that varies between calls.
    auto load = [this] (std::function<void (juce::XmlElement&)> edit)
    {
        juce::XmlElement state ("STATE");
        state.createNewChildElement ("PARAMETERS");
        edit (state);
        juce::MemoryBlock block;
        kx::state::writeBlock (state, block);
        juce::String name;
        return manager->setState (block.getData(), block.getSize(), false, name);
    };

    // "0." keeps the samples, and the rate they are at (the block's rate of 0
    // is for samples it does not have); an absent buffer silences the slot
    // (size kept).
    const auto rateBefore = irRecord->rates[0];
    ASSERT_EQ (rateBefore, 44100.0);
    load ([] (juce::XmlElement& s) { s.setAttribute ("irBufferID0", "0."); });
    EXPECT_EQ (processor->userIRBuffers[0].getSample (0, 0), 1.0f);
    EXPECT_EQ (irRecord->rates[0], rateBefore);
    load ([] (juce::XmlElement&) {});
    EXPECT_EQ (processor->userIRBuffers[0].getNumSamples(), 50);
    EXPECT_EQ (processor->userIRBuffers[0].getMagnitude (0, 50), 0.0f);

    // A WAV with a stored rate of 0 plays at the WAV's own rate.
    juce::AudioBuffer<float> ir (1, 256);
    ir.clear();
    ir.setSample (0, 3, 0.5f);
    const auto text = kx::state::encodeMemoryBlockText (kx::state::renderUserIRWav (ir, 96000.0));
    // Drops the updates logged by the loads above, so the list checked below belongs to this load
    // alone.
    irRecord->updates.clear();
    auto r = load ([&text] (juce::XmlElement& s)
    {
        s.setAttribute ("irBufferID1", text);
        s.setAttribute ("irSampleRateID1", 0.0);
        s.setAttribute ("irNameID1", "Room");
    });
    EXPECT_TRUE (r.problems.isEmpty()) << r.problems.joinIntoString ("; ");
    EXPECT_EQ (processor->userIRBuffers[1].getNumSamples(), 256);
    EXPECT_EQ (irRecord->rates[1], 96000.0);
    EXPECT_EQ (irRecord->names[1], "Room");
    // Slot 0 is updated as well, although the block says nothing about it, because an absent
    // buffer also changes its slot.
    EXPECT_EQ (irRecord->updates, (std::vector<int> { 0, 1 }));

    // A hostile byte count is refused, reported, and silences the slot.
    r = load ([] (juce::XmlElement& s) { s.setAttribute ("irBufferID1", "-1.AAAA"); });
    EXPECT_FALSE (r.problems.isEmpty());
    EXPECT_EQ (processor->userIRBuffers[1].getMagnitude (0, 256), 0.0f);
}

TEST_F (StateManager, PresetBarIsToldAndDetachesItself)
{
    auto bar = std::make_unique<FakeBar> (*manager);
    // The manager keeps a plain pointer and does not own the bar; the test does.
    manager->presetManagerComponent = bar.get();
    userEdit ("Channel-1-Gain", 2.0f);
    EXPECT_EQ (bar->modifiedCalls, 1);

    manager->startLoadPresetAction (20, "Crunchy");
    EXPECT_TRUE (bar->undoEnabled);
    EXPECT_EQ (bar->selectedId, 20);
    EXPECT_EQ (bar->text, "Crunchy");

    juce::MemoryBlock block;
    manager->getState (block, true);
    juce::String name;
    manager->setState (block.getData(), block.getSize(), true, name);
    // A full load clears the undo history, so the bar has to be told to switch off the undo that
    // the pick had enabled.
    EXPECT_FALSE (bar->undoEnabled);
    EXPECT_FALSE (bar->redoEnabled);
    // A is live, so only the button for the other snapshot is enabled.
    EXPECT_TRUE (bar->bEnabled);
    EXPECT_FALSE (bar->aEnabled);

    bar.reset();
    // If the pointer were not cleared here, the next edit would call into a destroyed bar.
    EXPECT_EQ (manager->presetManagerComponent, nullptr);
    userEdit ("Channel-1-Gain", 3.0f); // no bar to talk to: no crash
}
