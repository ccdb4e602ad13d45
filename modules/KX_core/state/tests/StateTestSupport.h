/*
 * Gives each test a small audio processor with six parameters and a preset manager whose factory
 * presets live in a map in memory. The fixture first redirects the home folder, then builds the
 * processor, then the manager that refers to it, and only then fills the map and connects the two.
 * Preset blocks are made as XML by makePresetBlock, looked up by name and handed to setState. The
 * fake IR record belongs to the manager, while the fixture keeps a plain pointer to it so that
 * tests can inspect what was stored.
 */
#pragma once

// A small processor with a handful of parameters and a manager around it, for
// testing the state manager without the product's parameter set.

#include <gtest/gtest.h>

#include "modules/KX_core/base/KastolProcessorBase.h"
#include "modules/KX_core/ids/KXIdentifiers.h"
#include "modules/KX_core/state/StateAndPresetManagerWithExternalIR.h"
#include "modules/KX_core/state/StateBlock.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <map>

#include "tests/support/OfflineSettings.h"

namespace kxtest
{
/** Points HOME and the XDG folders at a fresh temporary folder before JUCE
    looks them up (the presets folder is worked out on first use). */
inline const juce::File& testHome()
{
    // A function-local static, so the folder is created and the environment changed once per
    // process, on the first call; later calls return the same folder.
    static const juce::File home = []
    {
        // mkdtemp replaces the X characters in place, so this must be a writable array. `dir`
        // points into it and dies with the lambda, which is why the folder name is copied below.
        char pattern[] = "/tmp/kx_state_tests_XXXXXX";
        const char* dir = mkdtemp (pattern);
        setenv ("HOME", dir, 1);
        setenv ("XDG_CONFIG_HOME", (std::string (dir) + "/.config").c_str(), 1);
        setenv ("XDG_DOCUMENTS_DIR", (std::string (dir) + "/Documents").c_str(), 1);
        mkdir ((std::string (dir) + "/.config").c_str(), 0700);
        writeOfflineSettings (std::string (dir) + "/.config", dir);
        // Static because a handler for atexit cannot capture. It is constructed before the handler
        // is registered, so it is still alive when the handler runs.
        static std::string toRemove = dir;
        std::atexit ([] { std::filesystem::remove_all (toRemove); });
        return juce::File (dir);
    }();
    return home;
}

struct FakeIRRecord final : UserIRSlotRecord
{
    // Two slots, 0 and 1, start with empty names and folders and a rate of 44100.
    juce::StringArray names { "", "" }, folders { "", "" };
    juce::Array<double> rates { 44100.0, 44100.0 };
    // Slot numbers in the order of the update calls, repeats included, so a test can check both
    // how often and for which slot an update came.
    std::vector<int> updates;

    juce::String getSlotName (int slot) const override { return names[slot]; }
    juce::String getSlotFolder (int slot) const override { return folders[slot]; }
    double getSlotSampleRate (int slot) const override { return juce::isPositiveAndBelow (slot, rates.size()) ? rates[slot] : 0.0; }
    void storeIRInfo (int slot, const juce::String& name, const juce::String& folder, double rate) override
    {
        names.set (slot, name);
        folders.set (slot, folder);
        // Slots 0 and 1 are overwritten; an index past the end appends, as StringArray::set does
        // for the names and folders above.
        if (slot < rates.size())
            rates.set (slot, rate);
        else
            rates.add (rate);
    }
    void updateProcessorAfterIRChange (int slot) override { updates.push_back (slot); }
};

inline juce::AudioProcessorValueTreeState::ParameterLayout makeLayout()
{
    using namespace juce;
    AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<AudioParameterFloat> (ParameterID { "Input-Volume", 1 }, "Input Volume", NormalisableRange<float> (-24.0f, 12.0f, 0.1f, 0.71f), 0.0f));
    layout.add (std::make_unique<AudioParameterFloat> (ParameterID { "Pan", 1 }, "Pan", NormalisableRange<float> (-100.0f, 100.0f, 1.0f), 0.0f));
    layout.add (std::make_unique<AudioParameterFloat> (ParameterID { "Gate-Threshold", 1 }, "Gate Threshold", NormalisableRange<float> (-127.0f, 20.0f, 0.5f), -53.5f));
    layout.add (std::make_unique<AudioParameterFloat> (ParameterID { "Channel-1-Gain", 1 }, "Ch 1 Gain", NormalisableRange<float> (1.0f, 11.0f, 0.1f), 6.0f));
    layout.add (std::make_unique<AudioParameterBool> (ParameterID { "Delay-On", 1 }, "Delay On", false));
    // The last argument is an index, so the default 1 selects "Channel 2". Presets store the same
    // index: 2 stands for "Channel 3".
    layout.add (std::make_unique<AudioParameterChoice> (ParameterID { "Amp-Channel-Switch", 1 }, "Amp Channel Switch", StringArray { "Channel 1", "Channel 2", "Channel 3" }, 1));
    return layout;
}

struct TestProcessor final : KastolProcessorBase
{
    // The base is constructed before `parameters`, so at this point only the member's address may
    // be used, not the object behind it.
    TestProcessor() : KastolProcessorBase (&parameters) {}
    void prepareToPlay (double, int) override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }

    // Relies on `undoManager` already existing, which holds because it is inherited and bases are
    // constructed before members.
    juce::AudioProcessorValueTreeState parameters { *this, &undoManager, "PARAMETERS", makeLayout() };
};

/** Factory presets are blocks kept by name; extras are the section switches
    and both user-IR slots, as the product writes them. */
struct TestManager final : StateAndPresetManagerWithExternalIR
{
    TestManager (TestProcessor& p, FakeIRRecord*& recordOut)
        : StateAndPresetManagerWithExternalIR (p, p.parameters, p.undoManager, makeRecord (recordOut), p.guiState)
    {
        excludedOnSave.addArray ({ "Input-Volume", "Gate-Threshold", "Pan" });
        excludedOnLoad.add ("Pan");
    }

    // Static because it runs while the base class arguments are being evaluated, before there is a
    // manager object. Ownership leaves through the returned pointer; `out` only observes.
    static std::unique_ptr<UserIRSlotRecord> makeRecord (FakeIRRecord*& out)
    {
        auto r = std::make_unique<FakeIRRecord>();
        out = r.get();
        return r;
    }

    std::map<juce::String, juce::MemoryBlock> factory;

    bool loadFactoryPreset (const juce::String& name) override
    {
        // Held until the function returns, so the entry found in the map stays under the lock
        // while setState reads its bytes.
        const juce::ScopedLock sl (presetListLock);
        auto it = factory.find (name);
        if (it == factory.end())
            return false;
        // The earlier value is put back rather than false, so a load made inside another one does
        // not end the outer load's flag early.
        const auto kept = isLoadingPresetFile;
        isLoadingPresetFile = true;
        auto n = name;
        setState (it->second.getData(), it->second.getSize(), false, n);
        isLoadingPresetFile = kept;
        return true;
    }

    bool applyDefaultPreset() override { return loadFactoryPreset (defaultPresetName); }
    bool applyResetEverything() override
    {
        // Set separately because the "Zero" block that the fixture registers has no Input-Volume
        // entry.
        setParameterValue ("Input-Volume", 0.0f);
        return loadFactoryPreset ("Zero");
    }

    void writeExtraState (juce::XmlElement& state, bool) override
    {
        // Switches become attributes "section0", "section1" and so on, each 1 or 0. Without a
        // PARAMETERS child or a switch array they are skipped, but the IR slots are still written.
        if (auto* p = state.getChildByName ("PARAMETERS"); p != nullptr && sectionSwitches != nullptr)
            for (int i = 0; i < numSections; ++i)
                p->setAttribute ("section" + juce::String (i), (*sectionSwitches)[(size_t) i].load() ? 1 : 0);
        writeUserIRSlot (state, 0);
        writeUserIRSlot (state, 1);
    }

    void readExtraState (const juce::XmlElement& state, bool, StateLoadResult& result) override
    {
        // A missing attribute reads as true. Blocks from makePresetBlock carry no section
        // attributes, so loading one turns every section on.
        if (auto* p = state.getChildByName ("PARAMETERS"); p != nullptr && sectionSwitches != nullptr)
            for (int i = 0; i < numSections; ++i)
                (*sectionSwitches)[(size_t) i].exchange (p->getBoolAttribute ("section" + juce::String (i), true));
        readUserIRSlot (state, 0, result);
        readUserIRSlot (state, 1, result);
    }

    using StateAndPresetManager::snapshotA;
    using StateAndPresetManager::snapshotB;
};

/** A preset block with the given parameter values (plus name and empty IR slots). */
inline juce::MemoryBlock makePresetBlock (const juce::String& name, std::initializer_list<std::pair<const char*, double>> values,
                                          bool withSnapshots = false)
{
    juce::XmlElement state ("STATE");
    auto* params = state.createNewChildElement ("PARAMETERS");
    params->setAttribute ("PresetName", name);
    for (auto& [id, v] : values)
    {
        auto* p = params->createNewChildElement ("PARAM");
        p->setAttribute ("id", id);
        // Values are in the parameter's own units, not normalised: a gain of 6.4 is stored as 6.4.
        p->setAttribute ("value", v);
    }
    if (withSnapshots)
    {
        // Snapshot A gets one PARAM with an id but no value, and snapshot B stays empty, so a load
        // meets incomplete snapshots.
        state.createNewChildElement ("aSnapshot")->createNewChildElement ("PARAM")->setAttribute ("id", "Channel-1-Gain");
        state.createNewChildElement ("bSnapshot");
    }
    // The IR attributes sit on the root element, not on PARAMETERS, with the slot number as
    // suffix, such as "irNameID0" and "irNameID1".
    for (int k = 0; k < 2; ++k)
    {
        state.setAttribute ("irNameID" + juce::String (k), "");
        state.setAttribute ("irDirectoryID" + juce::String (k), "");
        state.setAttribute ("irSampleRateID" + juce::String (k), 0.0);
        state.setAttribute ("irBufferID" + juce::String (k), "0.");
    }
    juce::MemoryBlock block;
    kx::state::writeBlock (state, block);
    return block;
}

inline float valueOf (juce::AudioProcessorValueTreeState& params, const char* id)
{
    // Returns the plain value, not the 0 to 1 one. The id must be one from makeLayout, since an
    // unknown id yields a null pointer here.
    return params.getRawParameterValue (id)->load();
}

/** One processor with its manager, wired as the product wires them. */
struct ManagerFixture : ::testing::Test
{
    ManagerFixture()
    {
        // Must precede presetsFolder(): that path is settled on first use, and the next line
        // deletes it with all its contents, so it has to lie under the temporary home. The
        // deletion keeps presets saved by one test from reaching the next.
        testHome();
        presetsFolder().deleteRecursively();
    }

    void SetUp() override
    {
        // Created first because the manager's constructor takes references to its parameters, undo
        // manager and GUI state.
        processor = std::make_unique<TestProcessor>();
        manager = std::make_unique<TestManager> (*processor, irRecord);
        manager->factory["Default Preset"] = makePresetBlock ("Default Preset", { { "Channel-1-Gain", 6.4 }, { "Gate-Threshold", -68.5 }, { "Pan", 0 }, { "Delay-On", 0 } });
        // The map key and the stored PresetName differ here: the block is looked up as "Zero" but
        // names itself "Reset Everything".
        manager->factory["Zero"] = makePresetBlock ("Reset Everything", { { "Channel-1-Gain", 6.0 }, { "Gate-Threshold", -53.5 }, { "Pan", 0 } }, true);
        manager->factory["Crunchy"] = makePresetBlock ("Crunchy", { { "Channel-1-Gain", 8.0 }, { "Amp-Channel-Switch", 2 }, { "Pan", 50 }, { "Gate-Threshold", -20 } });
        // Leaves out Pan and Gate-Threshold, unlike "Crunchy", so tests have a preset that lacks
        // some parameters.
        manager->factory["Sparkle"] = makePresetBlock ("Sparkle", { { "Channel-1-Gain", 2.0 }, { "Amp-Channel-Switch", 0 } });
        manager->scanPresetFolder();
        processor->initializeStateAndPresetManager (*manager);
    }

    void TearDown() override
    {
        // The manager goes first, as it was built on references into the processor.
        manager.reset();
        processor.reset();
    }

    void set (const char* id, float plainValue)
    {
        auto* p = processor->parameters.getParameter (id);
        // The host-facing setter expects 0 to 1. For Channel-1-Gain, with range 1 to 11, a plain 8
        // becomes (8 - 1) / 10 = 0.7.
        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
    }

    float get (const char* id) { return valueOf (processor->parameters, id); }

    /** A user edit as an editor control makes it: its own transaction, then the
        tree flush and the undo manager's change message. */
    void userEdit (const char* id, float plainValue)
    {
        // Without a new transaction the edit would join the previous one, and a single undo would
        // revert both.
        processor->undoManager.beginNewTransaction();
        set (id, plainValue);
        processor->parameters.copyState(); // flushes the parameters into the tree
        // Delivers the change message at once, so the test need not run a message loop before
        // checking the result.
        processor->undoManager.dispatchPendingMessages();
    }

    // Declared first so that JUCE is initialised before the other members exist and shut down
    // after they are destroyed.
    juce::ScopedJuceInitialiser_GUI juceInit;
    std::unique_ptr<TestProcessor> processor;
    // Not owned; filled in while SetUp constructs the manager, and null before that.
    FakeIRRecord* irRecord = nullptr;
    std::unique_ptr<TestManager> manager;
};
} // namespace kxtest
