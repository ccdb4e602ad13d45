#pragma once

// Names shared by the processor base, the state manager, the settings store
// and the editors.  Saved states, presets and "Settings.xml" contain these
// texts, so they must never change.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include "modules/KX_core/ids/KXFolders.h"

// Properties of the processor's "GuiState" tree.
namespace GuiStateIDs
{
inline const juce::Identifier isPresetBeingLoaded { "isPresetBeingLoaded" };
inline const juce::Identifier numInputChannels { "numInputChannels" };
inline const juce::Identifier numOutputChannels { "numOutputChannels" };
inline const juce::Identifier monoInputMode { "monoInputMode" };
// Kept as text; turned into an identifier where it is used.
inline const juce::String channelConfig { "channelConfig" };
inline const juce::Identifier inputPeakL { "inputPeakL" };
inline const juce::Identifier inputPeakR { "inputPeakR" };
} // namespace GuiStateIDs

// The processor base's own quality choice.  Version hint 3, unlike the
// product parameters, which all carry 1.
inline const juce::ParameterID dspQualityParameterID { "DSP-Quality", 3 };

// Attribute names of "Settings.xml".
namespace SettingsKeys
{
inline const juce::Identifier recOggFormat { "rec-ogg-format" };               // bool
inline const juce::Identifier recFolderDir { "rec-folder-dir" };               // text
inline const juce::Identifier dontShowTooltips { "dont-show-tooltips" };       // bool
inline const juce::Identifier tooltipsLanguage { "tooltips-language" };        // int
inline const juce::Identifier dontShowValuePopups { "dont-show-value-popups" }; // bool
} // namespace SettingsKeys

// Names used by the state block and the preset/snapshot manager.
namespace PresetStateIDs
{
inline const juce::Identifier parameters { "PARAMETERS" };
inline const juce::Identifier presetID { "PresetID" };
inline const juce::Identifier presetName { "PresetName" };
inline const juce::Identifier presetWasModified { "presetWasModified" };
inline const juce::Identifier aSnapshotPresetName { "aSnapshotPresetName" };
inline const juce::Identifier bSnapshotPresetName { "bSnapshotPresetName" };
inline const juce::Identifier aSnapshotWasModified { "aSnapshotWasModified" };
inline const juce::Identifier bSnapshotWasModified { "bSnapshotWasModified" };
} // namespace PresetStateIDs

// Documents / "Kastol Digital" / "QRT Mor_Vane 100" / "My Presets".
// Worked out once, on first use (so a test can point HOME elsewhere before
// asking); it is a path only and creates no folder.
inline const juce::File& presetsFolder()
{
    static const juce::File folder = kx::folders::makerDocuments()
                                         .getChildFile (kx::folders::product)
                                         .getChildFile ("My Presets");
    return folder;
}
