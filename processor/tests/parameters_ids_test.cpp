/*
 * Pins the literal texts and list orders that the rest of the program relies on: state and
 * settings keys, parameter identifiers, display names, choice entries and control names. Expected
 * values are written out by hand rather than taken from the constants, so a renamed key or a moved
 * entry fails here before it can break a stored session. The tests read constants and tables only,
 * need no processor and can run in any order.
 */
#include "modules/KX_core/ids/KXIdentifiers.h"
#include "processor/parameters/MorvaneParameterIDs.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
struct NamedText
{
    // Held as a juce::String so that Identifier texts, parameter IDs and looked-up display names
    // can share one comparison.
    juce::String actual;
    const char* expected;
};

void expectTexts (const std::vector<NamedText>& cases)
{
    for (const auto& c : cases)
        EXPECT_EQ (c.actual, juce::String (c.expected)) << "expected " << c.expected;
}
} // namespace

// These texts live in stored states, presets and "Settings.xml".
TEST (SharedIdentifiers, StoredTextsAreExact)
{
    expectTexts ({
        { GuiStateIDs::isPresetBeingLoaded.toString(), "isPresetBeingLoaded" },
        { GuiStateIDs::numInputChannels.toString(), "numInputChannels" },
        { GuiStateIDs::numOutputChannels.toString(), "numOutputChannels" },
        { GuiStateIDs::monoInputMode.toString(), "monoInputMode" },
        { GuiStateIDs::channelConfig, "channelConfig" },
        { GuiStateIDs::inputPeakL.toString(), "inputPeakL" },
        { GuiStateIDs::inputPeakR.toString(), "inputPeakR" },
        { SettingsKeys::recOggFormat.toString(), "rec-ogg-format" },
        { SettingsKeys::recFolderDir.toString(), "rec-folder-dir" },
        { SettingsKeys::dontShowTooltips.toString(), "dont-show-tooltips" },
        { SettingsKeys::tooltipsLanguage.toString(), "tooltips-language" },
        { SettingsKeys::dontShowValuePopups.toString(), "dont-show-value-popups" },
        { PresetStateIDs::parameters.toString(), "PARAMETERS" },
        { PresetStateIDs::presetID.toString(), "PresetID" },
        { PresetStateIDs::presetName.toString(), "PresetName" },
        { PresetStateIDs::presetWasModified.toString(), "presetWasModified" },
        { PresetStateIDs::aSnapshotPresetName.toString(), "aSnapshotPresetName" },
        { PresetStateIDs::bSnapshotPresetName.toString(), "bSnapshotPresetName" },
        { PresetStateIDs::aSnapshotWasModified.toString(), "aSnapshotWasModified" },
        { PresetStateIDs::bSnapshotWasModified.toString(), "bSnapshotWasModified" },
    });

    // This parameter stands apart from the shared table below: its version hint is 3, while each
    // table entry must have 1.
    EXPECT_EQ (dspQualityParameterID.getParamID(), "DSP-Quality");
    EXPECT_EQ (dspQualityParameterID.getVersionHint(), 3);
}

TEST (SharedIdentifiers, PresetsFolderIsThreeLevelsBelowDocumentsAndOnlyAPath)
{
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    const auto& folder = presetsFolder();

    EXPECT_EQ (folder.getFileName(), "My Presets");
    EXPECT_EQ (folder.getParentDirectory().getFileName(), "QRT Mor_Vane 100");
    EXPECT_EQ (folder.getParentDirectory().getParentDirectory().getFileName(), "Kastol Digital");
    EXPECT_EQ (folder.getParentDirectory().getParentDirectory().getParentDirectory(), documents);
    // Comparing addresses, not paths, shows that both calls return the same object instead of
    // building an equal path twice.
    EXPECT_EQ (&folder, &presetsFolder()) << "worked out once";

    // If the outer folder already exists, the presets folder may be there for reasons unrelated to
    // this call, so its absence proves something only on a machine without that outer folder.
    if (! documents.getChildFile ("Kastol Digital").exists())
    {
        EXPECT_FALSE (folder.exists()) << "asking for the path must not create it";
    }
}

TEST (ParameterIdentifierTable, HoldsEightySixNamedOfEightyNineUniqueIDsAllVersionOne)
{
    const auto& table = MorvaneParameterIDs::table();
    // Stops the test on a wrong size, because the fixed index 14 further down must lie inside the
    // table.
    ASSERT_EQ (table.size(), 89u);

    std::set<juce::String> ids;
    int named = 0;

    for (const auto& entry : table)
    {
        EXPECT_EQ (entry.id.getVersionHint(), 1) << entry.id.getParamID();
        // The set drops repeats, so two entries sharing an identifier would leave fewer than 89
        // here even though the table size is right.
        ids.insert (entry.id.getParamID());
        named += entry.displayName.isNotEmpty() ? 1 : 0;
    }

    EXPECT_EQ (ids.size(), 89u);
    EXPECT_EQ (named, 86);
    // A position in this table is not the processor's parameter index: the gate is entry 14 here,
    // but the layout test expects it at index 3.
    EXPECT_EQ (table[14].id.getParamID(), "Gate-Threshold") << "the shared table keeps the gate after Amp-Master";
}

TEST (ParameterIdentifierTable, IrregularTextsAreKeptAsStored)
{
    using namespace MorvaneParameterIDs;

    // The spelling is uneven on purpose of storage: "EQ-500-Hz" has a hyphen before the unit and
    // "EQ-1kHz" has none. The lookup is exact and answers with an empty string in two situations:
    // a real parameter without a table name, such as "Gate-Threshold", and an unknown text, such
    // as "amp-master" or "EQ-1-kHz".
    expectTexts ({
        { eq31Hz.getParamID(), "EQ-31-Hz" },
        { eq500Hz.getParamID(), "EQ-500-Hz" },
        { eq1kHz.getParamID(), "EQ-1kHz" },
        { eq16kHz.getParamID(), "EQ-16kHz" },
        { ovd1Tone.getParamID(), "OVD1-Tone" },
        { channel1LoEQSwitch.getParamID(), "Channel-1-Lo-EQ-Switch" },
        { speakerLeftMicXPosition.getParamID(), "Speaker-Left-Mic-X-Position" },
        { delayPingPong.getParamID(), "Delay-Ping-Pong" },
        { displayNameFor ("Amp-Master"), "Amp Master Volume" },
        { displayNameFor ("Delay-Ping-Pong"), "Delay Ping-Pong" },
        { displayNameFor ("EQ-1kHz"), "EQ 1 kHz" },
        { displayNameFor ("Speaker-Left-Mic-X-Position"), "Spk L Mic X Position" },
        { displayNameFor ("Gate-Threshold"), "" },
        { displayNameFor ("Speaker-Right-External-IR"), "" },
        { displayNameFor ("amp-master"), "" },
        { displayNameFor ("EQ-1-kHz"), "" },
    });
}

TEST (ChoiceLists, EntriesInIndexOrder)
{
    EXPECT_EQ (ampChannelChoices, juce::StringArray ({ "Channel 1", "Channel 2", "Channel 3" }));
    EXPECT_EQ (tubeModelChoices, juce::StringArray ({ "6L6", "EL34" }));
    EXPECT_EQ (brightSwitchChoices, juce::StringArray ({ "I", "OFF", "II" }));

    // A choice parameter's raw value is its index, so inserting or reordering entries would change
    // what a stored number selects. The checked Vintage entries sit five places after their Modern
    // namesakes (0 and 5, 4 and 9), with "External IR" last at 10.
    ASSERT_EQ (microphoneChoices.size(), 11);
    EXPECT_EQ (microphoneChoices[0], "Modern: Dynamic 57");
    EXPECT_EQ (microphoneChoices[4], "Modern: Dynamic R20");
    EXPECT_EQ (microphoneChoices[5], "Vintage: Dynamic 57");
    EXPECT_EQ (microphoneChoices[9], "Vintage: Dynamic R20");
    EXPECT_EQ (microphoneChoices[10], "External IR");

    ASSERT_EQ (delayNoteChoices.size(), 13);
    EXPECT_EQ (delayNoteChoices[0], "1/16");
    EXPECT_EQ (delayNoteChoices[4], "1/8D");
    EXPECT_EQ (delayNoteChoices[12], "1/1");
}

TEST (ControlNameTable, SeventyEightUniqueNamesWithTheirOwnSpelling)
{
    // Repeated names collapse in the set, so a duplicate would lower the count.
    std::set<juce::String> names (std::begin (controlNameTable), std::end (controlNameTable));
    EXPECT_EQ (names.size(), 78u);

    const std::vector<std::pair<int, const char*>> cases {
        { 0, "Input Volume" },        { 2, "Stereo Pan" },           { 3, "Gate Knob" },
        { 9, "VAZ-1 Power Button" },  { 12, "VAZ-1 Tone Slider" },   { 18, "Channel 1 Feedback Switch" },
        { 24, "Channel 1 Lo Eq Switch" }, { 48, "Channel 3 Tube Model Switch" }, { 49, "Cab On" },
        { 51, "Mic Angle knob" },     { 53, "ZOLT On/off Switch" },  { 55, "EQ on" },
        { 56, "31 Hz Fader" },        { 61, "1 kHz Fader" },         { 72, "Delay Ping Pong Button" },
        { 77, "Reverb Pre-Delay Knob" },
    };

    // EXPECT_STREQ compares characters, not pointers, and minds case: "Mic Angle knob" and "EQ on"
    // must keep their small letters.
    for (const auto& [index, expected] : cases)
        EXPECT_STREQ (controlNameTable[index], expected) << "index " << index;
}
