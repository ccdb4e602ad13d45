/*
 * Tests the embedded presets and the preset and state manager of the product against a real
 * processor. The fixture builds a processor on an emptied presets folder, and the tests then drive
 * its manager and read the result back from parameters, IR slots, section switches or the XML
 * inside a state block. State blocks are written by getState and read by setState, whose flag
 * selects a full state or just a preset. Exact counts and values are tabled here, so a changed
 * parameter set or preset has to be matched in these tests.
 */
#include <gtest/gtest.h>

#include "modules/KX_core/state/StateBlock.h"
#include "modules/KX_core/state/tests/StateTestSupport.h"
#include "processor/parameters/MorvaneParameters.h"
#include "processor/presets/PluginStateAndPresetManager.h"
#include "tools/fuzz_state/StateFuzzHarness.h"

namespace
{
using ProductProcessor = kxfuzz::HarnessProcessor;

// The base of the tests below. The JUCE initialiser is declared before the processor, so it is
// built first and destroyed after it; swapping the two members would let the processor outlive the
// message thread setup.
struct ProductPresets : ::testing::Test
{
    ProductPresets()
    {
        // The test home has to be set up before the presets folder is looked up and deleted.
        // Deleting it before the processor is built keeps user presets of an earlier test out of
        // the new manager.
        kxtest::testHome();
        presetsFolder().deleteRecursively();
        processor = std::make_unique<ProductProcessor>();
        processor->ultraQuality = false;
    }

    float get (const char* id) { return processor->parameters.getRawParameterValue (id)->load(); }
    // Takes a plain value such as -30 dB. The host-facing setter wants 0 to 1, so the value goes
    // through the parameter's own range first, and listeners are notified as for a change by the
    // user.
    void set (const char* id, float v)
    {
        auto* p = processor->parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (v));
    }
    PluginStateAndPresetManager& manager() { return *processor->manager; }

    juce::ScopedJuceInitialiser_GUI juceInit;
    std::unique_ptr<ProductProcessor> processor;
};

// Unpacks a block down to its XML document. The result can be null, so callers assert on it before
// they use it.
std::unique_ptr<juce::XmlElement> documentOf (const void* data, size_t size)
{
    return kx::state::readBlock (data, size).document;
}

// Joins the category lists in category order. The order matters because a test below compares the
// result with the manager's own list.
juce::StringArray allFactoryNames()
{
    juce::StringArray names;
    for (const auto& c : PluginPresets::getInstance()->categoryPresets)
        names.addArray (c);
    return names;
}
} // namespace

TEST_F (ProductPresets, EveryEmbeddedBlockIsAWellFormedPresetOfTheParameterSet)
{
    auto names = allFactoryNames();
    ASSERT_EQ (names.size(), 27);
    names.add ("Default Preset");
    // The 27 factory presets and the default preset make 28; the reset document Zero_xml, read at
    // the end of this test, is the 29th.
    EXPECT_EQ (PluginStateAndPresetManager::getEmbeddedResourceNames().size(), 29);

    for (const auto& name : names)
    {
        const auto block = PluginStateAndPresetManager::getFactoryPresetData (name);
        ASSERT_TRUE (block.has_value()) << name;
        const auto* bytes = static_cast<const juce::uint8*> (block->data);
        // A block is four marker bytes, a four-byte little-endian text length, the XML text and a
        // closing zero byte. The length therefore is the block size less 8 + 1: a block of 1009
        // bytes must store 1000.
        EXPECT_EQ (0, memcmp (bytes, "VC2!", 4)) << name;
        EXPECT_EQ ((int) juce::ByteOrder::littleEndianInt (bytes + 4), block->size - 9) << name;
        EXPECT_EQ (bytes[block->size - 1], 0) << name;

        auto xml = documentOf (block->data, (size_t) block->size);
        ASSERT_NE (xml, nullptr) << name;
        auto* params = xml->getChildByName ("PARAMETERS");
        ASSERT_NE (params, nullptr) << name;
        EXPECT_EQ (params->getStringAttribute ("PresetName"), name);
        // One fewer than the 89 parameters of a full state, because Input-Volume is left out, as
        // checked after the loop.
        EXPECT_EQ (params->getNumChildElements(), 88) << name;
        // The fallback is false, so a missing section attribute fails just like one that is
        // switched off.
        for (int i = 0; i < 5; ++i)
            EXPECT_TRUE (params->getBoolAttribute ("section" + juce::String (i), false)) << name;
        // The default preset carries an IR in each slot; the factory presets carry none.
        const bool isDefault = name == "Default Preset";
        for (auto k : { "0", "1" })
        {
            // The text "0." stands for an empty buffer. The comparison demands it of the factory
            // presets and forbids it for the default preset in one line.
            EXPECT_EQ (xml->getStringAttribute (juce::String ("irBufferID") + k) == "0.", ! isDefault) << name;
            EXPECT_EQ (xml->getStringAttribute (juce::String ("irNameID") + k), "") << name;
            EXPECT_EQ (xml->getStringAttribute (juce::String ("irDirectoryID") + k), "") << name;
            EXPECT_EQ (xml->getDoubleAttribute (juce::String ("irSampleRateID") + k), isDefault ? 44100.0 : 0.0) << name;
        }

        juce::StringArray ids;
        for (auto* p : params->getChildIterator())
        {
            const auto id = p->getStringAttribute ("id");
            ids.add (id);
            auto* parameter = processor->parameters.getParameter (id);
            ASSERT_NE (parameter, nullptr) << name << " " << id;
            const auto value = (float) p->getDoubleAttribute ("value");
            const auto& range = parameter->getNormalisableRange();
            EXPECT_TRUE (value >= range.start && value <= range.end) << name << " " << id << " = " << value;
            // A stored value has to lie on a step of its range, or loading it would shift it. The
            // tolerance grows with the value to allow for float rounding: 1e-4 up to 1, but 0.033
            // at 330.
            EXPECT_NEAR (range.snapToLegalValue (value), value, 1e-4f * juce::jmax (1.0f, std::abs (value))) << name << " " << id;
        }
        EXPECT_FALSE (ids.contains ("Input-Volume")) << name;
        EXPECT_TRUE (std::is_sorted (ids.begin(), ids.end())) << name;
    }

    const auto zero = PluginStateAndPresetManager::getEmbeddedResource ("Zero_xml");
    ASSERT_TRUE (zero.has_value());
    auto xml = documentOf (zero->data, (size_t) zero->size);
    ASSERT_NE (xml, nullptr);
    // The reset document has its own parameter count and, unlike what is asked of the presets
    // above, must hold both snapshots.
    EXPECT_EQ (xml->getChildByName ("PARAMETERS")->getNumChildElements(), 87);
    EXPECT_NE (xml->getChildByName ("aSnapshot"), nullptr);
    EXPECT_NE (xml->getChildByName ("bSnapshot"), nullptr);
}

// Loading the default preset puts its two 4096-sample IRs at 44.1 kHz into the
// user-IR slots (and so into the cabinet), without a name or a folder.
TEST_F (ProductPresets, DefaultPresetFillsBothUserIRSlots)
{
    // Building the processor has already loaded the default preset, so the slots are emptied
    // first. Otherwise the checks would pass even if the load below did nothing.
    processor->userIRBuffers[0].setSize (1, 0);
    processor->userIRBuffers[1].setSize (1, 0);
    ASSERT_TRUE (manager().loadDefaultPreset());
    for (int slot = 0; slot < 2; ++slot)
    {
        ASSERT_EQ (processor->userIRBuffers[(size_t) slot].getNumSamples(), 4096) << slot;
        // The right length alone could be a buffer of zeros, so a minimum level is asked for as
        // well.
        EXPECT_GT (processor->userIRBuffers[(size_t) slot].getMagnitude (0, 0, 4096), 0.01f) << slot;
        EXPECT_EQ (processor->irRecord.slotSampleRates[slot], 44100.0) << slot;
    }
}

TEST_F (ProductPresets, LookupByNameFollowsTheResourceRule)
{
    // The rule shows in this example: the apostrophe is dropped, the space becomes an underscore,
    // a name that starts with a digit gets a leading underscore, and _xml is appended.
    EXPECT_EQ (PluginStateAndPresetManager::toResourceName ("80's Rhythm"), "_80s_Rhythm_xml");
    EXPECT_EQ (PluginStateAndPresetManager::toResourceName ("Metal Rhythm 2"), "Metal_Rhythm_2_xml");
    EXPECT_TRUE (PluginStateAndPresetManager::getFactoryPresetData ("80's Rhythm").has_value());
    EXPECT_TRUE (PluginStateAndPresetManager::getFactoryPresetData ("Default Preset").has_value());
    // "Reset Everything" is a display name set by resetEverything, not a preset that can be looked
    // up by name.
    EXPECT_FALSE (PluginStateAndPresetManager::getFactoryPresetData ("Reset Everything").has_value());

    // A marker value shows that a load refused for an unknown name leaves the parameters alone.
    set ("Channel-2-Gain", 1.0f);
    EXPECT_FALSE (manager().loadFactoryPreset ("No Such Preset"));
    EXPECT_FLOAT_EQ (get ("Channel-2-Gain"), 1.0f);

    for (const auto& name : allFactoryNames())
    {
        ASSERT_TRUE (manager().loadFactoryPreset (name)) << name;
        EXPECT_EQ (manager().getPresetDisplayName(), name);
    }
    // This compares order as well as content, since both sides are string lists.
    EXPECT_EQ (manager().factoryPresetNames, allFactoryNames());
}

TEST_F (ProductPresets, DefaultPresetHoldsItsTabledValues)
{
    struct Case
    {
        const char* id;
        float value;
    };
    // Gate-Threshold and Pan are in the block but a preset load never applies them.
    const Case cases[] = {
        { "Amp-Channel-Switch", 1 }, { "Channel-1-Depth", 0.4f }, { "Channel-1-Gain", 6.4f }, { "Channel-2-Treble", -0.9f },
        { "Channel-3-Tube-Model", 0 }, { "Channel-2-Tube-Model", 1 }, { "Delay-Feedback", 36 }, { "Delay-Ping-Pong", 1 },
        { "Reverb-Low-Cut", 190 }, { "Reverb-Pre-Delay", 15 }, { "Reverb-Size", 6.3f }, { "Speaker-Left-Mic-Angle", 16 },
        { "Speaker-Left-Mic-X-Position", 0.85f }, { "Speaker-Right-Mic-Distance", 0.13f }, { "Speaker-Mix", 61 },
        { "Speaker-Left-Microphone", 1 }, { "OVD1-Drive", 2.1f }, { "Saffrel-Sky-Drive", 1.8f }, { "Gate-Threshold", -53.5f },
    };
    // The test loads nothing itself, so these are the values the processor has right after it is
    // built. The tolerance absorbs the conversion through the 0 to 1 range.
    for (const auto& c : cases)
        EXPECT_NEAR (get (c.id), c.value, 1e-4) << c.id;
    EXPECT_EQ (manager().getPresetDisplayName(), "Default Preset");
    // The load made at start-up must not leave an undo step, or the user's first undo would go
    // back to a state from before the default preset.
    EXPECT_FALSE (processor->undoManager.canUndo());
}

TEST_F (ProductPresets, ResetEverythingZeroesInputAndKeepsGateAndPan)
{
    // Each of the four is moved away from its resting value, so that a value which is kept can be
    // told from one that is reset.
    set ("Input-Volume", -10.0f);
    set ("Gate-Threshold", -30.0f);
    set ("Pan", 25.0f);
    set ("Output-Volume", 3.0f);
    EXPECT_TRUE (manager().resetEverything());
    EXPECT_FLOAT_EQ (get ("Input-Volume"), 0.0f);
    EXPECT_FLOAT_EQ (get ("Gate-Threshold"), -30.0f);
    EXPECT_FLOAT_EQ (get ("Pan"), 25.0f);
    EXPECT_FLOAT_EQ (get ("Output-Volume"), 3.0f); // not in the reset block
    // The default preset has 6.4 here, so 6.0 shows that the reset document was applied and not
    // the default preset.
    EXPECT_FLOAT_EQ (get ("Channel-1-Gain"), 6.0f);
    EXPECT_EQ (get ("Amp-Channel-Switch"), 0.0f);
    EXPECT_EQ (manager().getPresetDisplayName(), "Reset Everything");
}

TEST_F (ProductPresets, AuthoredVoicingsMatchTheirCategories)
{
    // Active channel: Clean on channel 1, Crunch on channel 2, High Gain on
    // channel 3; more gain comes with less channel volume so levels stay close.
    const auto presets = PluginPresets::getInstance();
    // Indexed by category. The fourth category takes part in the balance and power checks, but it
    // has no fixed channel and is left out of the comparison of means.
    std::array<float, 4> meanVolume {}, meanGain {};

    for (size_t c = 0; c < 4; ++c)
    {
        for (const auto& name : presets->categoryPresets[c])
        {
            ASSERT_TRUE (manager().loadFactoryPreset (name));
            // The switch counts from 0 and the ids count from 1, so a switch value of 2 leads to
            // Channel-3-Gain and Channel-3-Volume.
            const int channel = (int) get ("Amp-Channel-Switch") + 1;
            const auto prefix = "Channel-" + juce::String (channel) + "-";
            // The joined string is a temporary that lives until the end of this statement, which
            // is long enough for the call. Keeping the raw pointer in a variable would leave it
            // dangling.
            const auto gain = get ((prefix + "Gain").toRawUTF8());
            const auto volume = get ((prefix + "Volume").toRawUTF8());
            // Each preset adds its value divided by the category size, so the sum is the mean once
            // the inner loop ends.
            meanGain[c] += gain / (float) presets->categoryPresets[c].size();
            meanVolume[c] += volume / (float) presets->categoryPresets[c].size();

            if (c == 0)
            {
                EXPECT_EQ (channel, 1) << name;
                EXPECT_LE (gain, 9.0f) << name;
            }
            if (c == 1)
            {
                EXPECT_EQ (channel, 2) << name;
            }
            if (c == 2)
            {
                EXPECT_EQ (channel, 3) << name;
                EXPECT_GE (gain, 8.0f) << name;
            }
            // The weighted sum must lie between 14.5 and 22.5. With a gain of 8 that allows a
            // volume from about 2.95 to 6.59; a higher gain moves this window down.
            EXPECT_NEAR (gain + 2.2f * volume, 18.5f, 4.0f) << name << ": gain and volume out of balance";
            EXPECT_EQ (get ("Amp-Power"), 1.0f) << name;
        }
    }
    // Gain has to rise and volume has to fall strictly from Clean over Crunch to High Gain, on
    // average and not for each preset.
    EXPECT_LT (meanGain[0], meanGain[1]);
    EXPECT_LT (meanGain[1], meanGain[2]);
    EXPECT_GT (meanVolume[0], meanVolume[1]);
    EXPECT_GT (meanVolume[1], meanVolume[2]);
}

TEST_F (ProductPresets, PresetTableIsSharedWhileHeld)
{
    auto a = PluginPresets::getInstance();
    auto b = PluginPresets::getInstance();
    EXPECT_EQ (a.get(), b.get());
    EXPECT_EQ (a.get(), manager().presets.get());

    // Other holders may live in this process (the corpus replay's processor).
    std::weak_ptr<const PluginPresets> watch = a;
    // Three of the owners belong to this test: a, b and the manager's pointer. With a use count of
    // 4, one other holder remains, and the count must be back at 1 after the three resets. A weak
    // pointer does not count as an owner.
    const auto othersHolding = watch.use_count() - 3;
    a.reset();
    b.reset();
    // This destroys the manager and with it its share of the table. The fixture's helpers
    // dereference the processor and must not be called after this point.
    processor.reset();
    EXPECT_EQ (watch.use_count(), othersHolding);
    EXPECT_EQ (watch.expired(), othersHolding == 0);
    // Works in both cases: the table is shared again if another holder kept it alive and is built
    // anew if not.
    auto fresh = PluginPresets::getInstance();
    EXPECT_EQ (fresh->categoryNames[2], "High Gain");
    EXPECT_EQ (fresh->factoryHeading, "Factory Presets");
}

TEST_F (ProductPresets, StateBlockItemsOfTheProduct)
{
    juce::MemoryBlock preset;
    // With the flag false the block is a preset, which holds three parameters fewer than the 89 of
    // a full state.
    manager().getState (preset, false);
    auto xml = documentOf (preset.getData(), preset.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getChildByName ("PARAMETERS")->getNumChildElements(), 86);

    // The standalone build: quality and input mode, never the screen.
    manager().setIsStandalone (true);
    // The screen is moved off 1 so that its absence below is due to the standalone setting and not
    // to the rule that screen 1 is not written.
    processor->currentSection = 3;
    processor->ultraQuality = true;
    juce::MemoryBlock full;
    manager().getState (full, true);
    xml = documentOf (full.getData(), full.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getChildByName ("PARAMETERS")->getNumChildElements(), 89);
    EXPECT_EQ (xml->getStringAttribute ("Ultra-Quality"), "1");
    EXPECT_EQ (xml->getStringAttribute ("mono-input"), "1");
    EXPECT_EQ (xml->getStringAttribute ("first-load-pro-tools"), "1");
    EXPECT_FALSE (xml->hasAttribute ("current-section"));

    // A plug-in build writes the screen when it is not 1, and reads it back.
    manager().setIsStandalone (false);
    manager().getState (full, true);
    xml = documentOf (full.getData(), full.getSize());
    EXPECT_EQ (xml->getIntAttribute ("current-section"), 3);

    // Three values are changed away from what was saved, so that they can only be right again if
    // setState restores them.
    processor->currentSection = 1;
    processor->ultraQuality = false;
    processor->guiState.setProperty (GuiStateIDs::monoInputMode, false, nullptr);
    juce::String name;
    ASSERT_TRUE (manager().setState (full.getData(), full.getSize(), true, name));
    EXPECT_EQ (processor->currentSection.load(), 3);
    EXPECT_TRUE (processor->ultraQuality.load());
    EXPECT_TRUE ((bool) processor->guiState[GuiStateIDs::monoInputMode]);
    // The processor's own view of the input mode is checked apart from the stored property,
    // because it has to follow the property after a load.
    EXPECT_TRUE (processor->isMonoInputMode());

    // A full state without "Ultra-Quality" takes the product default; a screen
    // index out of range is held to the five screens.
    xml->removeAttribute ("Ultra-Quality");
    // The screens are numbered 0 to 4, so 99 is held to 4.
    xml->setAttribute ("current-section", 99);
    kx::state::writeBlock (*xml, full);
    // The default and the current value are set to opposites. That shows that a missing attribute
    // takes the default and does not keep the current value.
    manager().ultraQualityDefault = true;
    processor->ultraQuality = false;
    manager().setState (full.getData(), full.getSize(), true, name);
    EXPECT_TRUE (processor->ultraQuality.load());
    EXPECT_EQ (processor->currentSection.load(), 4);
}

TEST_F (ProductPresets, ChoosingTheSameUserIRFileAgainIsNoChange)
{
    manager().setExternalIRName (0, "/irs/room.wav");
    // The first choice of a file is a change, which the trailing asterisk of the display name
    // shows.
    EXPECT_EQ (manager().getPresetDisplayName(), "Default Preset*");
    // Both flags are cleared so that the next call alone decides them. The same path must leave
    // the snapshot flag down, and a different path must raise it again.
    manager().presetWasModified = manager().aSnapshotWasModified = false;
    manager().setExternalIRName (0, "/irs/room.wav");
    EXPECT_FALSE (manager().aSnapshotWasModified);
    manager().setExternalIRName (0, "/irs/hall.wav");
    EXPECT_TRUE (manager().aSnapshotWasModified);

    // A state naming an existing folder gives the slot's full path; a vanished folder clears it.
    const auto folder = kxtest::testHome().getChildFile ("irs");
    folder.createDirectory();
    // The name is stored without its extension; the path expected below is the folder, then the
    // name, then .wav.
    processor->irRecord.storeIRInfo (1, "Cab", folder.getFullPathName(), 48000.0);
    juce::MemoryBlock full;
    manager().getState (full, true);
    juce::String name;
    manager().setState (full.getData(), full.getSize(), true, name);
    EXPECT_EQ (manager().getUserIRFile (1), folder.getChildFile ("Cab.wav").getFullPathName());
    // The same block is loaded a second time with the folder gone. The folder is looked at when a
    // state is loaded, so the slot's path from the first load must not linger.
    folder.deleteRecursively();
    manager().setState (full.getData(), full.getSize(), true, name);
    EXPECT_TRUE (manager().getUserIRFile (1).isEmpty());
}

TEST_F (ProductPresets, AUserIRPathFromAStateIsLookedForOnlyInsideTheUserFolders)
{
    struct Case
    {
        const char* name;
        juce::String folder;
    };
    // The first case names a folder outside the user's folders. The second names an accepted
    // folder but puts the way out of it into the file name.
    const Case cases[] { { "passwd", "/etc" }, { "../../etc/passwd", kxtest::testHome().getFullPathName() } };

    for (const auto& c : cases)
    {
        processor->irRecord.storeIRInfo (0, c.name, c.folder, 48000.0);
        juce::MemoryBlock full;
        manager().getState (full, true);
        juce::String name;
        // A refused IR path does not fail the load: the rest of the state is still taken, and the
        // slot just has no file.
        EXPECT_TRUE (manager().setState (full.getData(), full.getSize(), true, name)) << c.name;
        EXPECT_TRUE (manager().getUserIRFile (0).isEmpty()) << c.name;
        // The texts stay as stored, so saving the state again loses nothing.
        EXPECT_EQ (processor->irRecord.slotFolders[0], c.folder);
    }
}

TEST_F (ProductPresets, SectionSwitchesTravelWithTheirSnapshot)
{
    auto& sections = processor->sectionEnabled;
    sections[1] = false;
    sections[4] = false;
    // Sections 1 and 4 are off at the time of the copy, so both snapshots hold them off. Section 1
    // is then switched on for A only, which tells the two apart after each switch.
    manager().copySnapshot (false);
    manager().onSnapshotCopied (false);
    sections[1] = true; // A changes after the copy
    manager().switchSnapshot (true);
    EXPECT_FALSE (sections[1].load());
    EXPECT_FALSE (sections[4].load());
    EXPECT_TRUE (sections[0].load());
    manager().switchSnapshot (false);
    EXPECT_TRUE (sections[1].load());
    EXPECT_FALSE (sections[4].load());

    // A fresh manager that loaded a full state: the inactive snapshot's switches are all on.
    juce::MemoryBlock full;
    manager().getState (full, true);
    // In the first manager section 4 was off in both snapshots. Here the active one gets it from
    // the state, while the other comes up with each section on, so the state carries the switches
    // of the active snapshot only.
    ProductProcessor other;
    juce::String name;
    other.manager->setState (full.getData(), full.getSize(), true, name);
    EXPECT_FALSE (other.sectionEnabled[4].load());
    other.manager->switchSnapshot (true);
    for (auto& s : other.sectionEnabled)
        EXPECT_TRUE (s.load());
}

// Traces two loads and two undo steps: Default Preset, Mega Metal, Sweet Clean, then back in
// reverse. An undo step has to bring back the parameters, the display name and the preset id
// together.
TEST_F (ProductPresets, PickedFactoryPresetsUndoToThePreviousOne)
{
    const int id = 40; // factory ids lie above the user presets
    manager().startLoadPresetAction (id, "Mega Metal");
    EXPECT_EQ (get ("Amp-Channel-Switch"), 2.0f);
    manager().startLoadPresetAction (id + 1, "Sweet Clean");
    EXPECT_EQ (get ("Amp-Channel-Switch"), 0.0f);
    ASSERT_TRUE (processor->undoManager.undo());
    EXPECT_EQ (get ("Amp-Channel-Switch"), 2.0f);
    EXPECT_EQ (manager().getPresetDisplayName(), "Mega Metal");
    EXPECT_EQ (manager().presetId, id);
    ASSERT_TRUE (processor->undoManager.undo());
    EXPECT_EQ (manager().getPresetDisplayName(), "Default Preset");
    // 6.4 is the default preset's gain on channel 1, so the second undo restored its values and
    // not just its name.
    EXPECT_NEAR (get ("Channel-1-Gain"), 6.4f, 1e-4);
}
