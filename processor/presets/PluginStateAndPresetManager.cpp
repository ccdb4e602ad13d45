/*
 * Adds the product's own data to the saved and loaded state: section switches, user IR slots and a
 * few settings kept only in a full state. Embedded presets are found by a resource name and handed
 * to setState(). writeExtraState() and readExtraState() mirror each other, so attribute names and
 * the defaults for absent attributes must stay in step. The switches and flags are reached through
 * pointers that may be null, and each use tests for that first.
 */
#include "processor/presets/PluginStateAndPresetManager.h"

#include "modules/KX_core/ids/KXIdentifiers.h"
#include "modules/KX_core/ids/KXUserIRFiles.h"
#include "modules/KX_core/log/KXNotices.h"
#include "processor/presets/PluginPresetManagerComponent.h"

#include <FactoryPresetData.h>

#include <iostream>

namespace
{
const juce::Identifier ultraQualityAttribute { "Ultra-Quality" };
const juce::Identifier monoInputAttribute { "mono-input" };
const juce::Identifier firstLoadAttribute { "first-load-pro-tools" };
const juce::Identifier currentSectionAttribute { "current-section" };

constexpr int numScreens = 5; // SectionIndex: stomp, pre-amp, cabinet, EQ, effects
} // namespace

PluginStateAndPresetManager::PluginStateAndPresetManager (juce::AudioProcessor& processorToUse,
                                                          juce::AudioProcessorValueTreeState& parametersToUse,
                                                          juce::UndoManager& undoManagerToUse,
                                                          std::unique_ptr<UserIRSlotRecord> userIRManagerToUse,
                                                          juce::ValueTree guiStateToUse)
    : StateAndPresetManagerWithExternalIR (processorToUse, parametersToUse, undoManagerToUse,
                                           std::move (userIRManagerToUse), std::move (guiStateToUse)),
      presets (PluginPresets::getInstance())
{
    scanPresetFolder();
    excludedOnSave.addArray ({ "Ultra-Quality", "current-section", "mono-input", "currentSnapshotIsA",
                               "first-load-pro-tools", "Input-Volume", "Gate-Threshold", "Pan" });
    excludedOnLoad.add ("Pan");
    // From here on monoInputValue shares its source with the GUI state's property, so an
    // assignment to it changes the GUI state too; with a null undo manager that change cannot be
    // undone.
    monoInputValue.referTo (guiState.getPropertyAsValue (GuiStateIDs::monoInputMode, nullptr));
}

// The two overloads clear each other's pointer, so at most one flag is attached at a time. The
// flag is not owned and must outlive its use here.
void PluginStateAndPresetManager::setUltraQualityFlag (bool* flag) noexcept
{
    ultraQualityPlain = flag;
    ultraQualityAtomic = nullptr;
}

void PluginStateAndPresetManager::setUltraQualityFlag (std::atomic<bool>* flag) noexcept
{
    ultraQualityAtomic = flag;
    ultraQualityPlain = nullptr;
}

// Reads as false when no flag is attached.
bool PluginStateAndPresetManager::getUltraQuality() const noexcept
{
    return ultraQualityAtomic != nullptr ? ultraQualityAtomic->load() : (ultraQualityPlain != nullptr && *ultraQualityPlain);
}

void PluginStateAndPresetManager::setUltraQuality (bool on) noexcept
{
    if (ultraQualityAtomic != nullptr)
        ultraQualityAtomic->store (on);
    else if (ultraQualityPlain != nullptr)
        *ultraQualityPlain = on;
}

//==============================================================================
void PluginStateAndPresetManager::fillFactoryPresetNames()
{
    // Only appends, so a second call on a filled list would repeat the names. Factory names come
    // first, in category order, then those of the artists.
    for (const auto& names : presets->categoryPresets)
        factoryPresetNames.addArray (names);
    for (const auto& names : presets->artistPresets)
        factoryPresetNames.addArray (names);
}

juce::String PluginStateAndPresetManager::toResourceName (const juce::String& presetName)
{
    // "80's Rhythm" becomes "80's_Rhythm", then "80s_Rhythm"; the leading digit, which no C++
    // identifier may have, brings "_80s_Rhythm", and the result is "_80s_Rhythm_xml".
    auto r = presetName.replaceCharacter (' ', '_').removeCharacters ("-'");
    if (r.isNotEmpty() && juce::CharacterFunctions::isDigit (r[0]))
        r = "_" + r;
    return r + "_xml";
}

juce::StringArray PluginStateAndPresetManager::getEmbeddedResourceNames()
{
    juce::StringArray names;
    for (int i = 0; i < FactoryPresetData::namedResourceListSize; ++i)
        names.add (FactoryPresetData::namedResourceList[i]);
    return names;
}

std::optional<PluginStateAndPresetManager::EmbeddedBlock> PluginStateAndPresetManager::getFactoryPresetData (const juce::String& name)
{
    const auto resource = toResourceName (name);

    for (int i = 0; i < FactoryPresetData::namedResourceListSize; ++i)
    {
        if (resource == FactoryPresetData::namedResourceList[i])
        {
            int size = 0;
            if (const auto* data = FactoryPresetData::getNamedResource (FactoryPresetData::namedResourceList[i], size);
                data != nullptr && size > 0)
                return EmbeddedBlock { data, size };
            // A resource that matches by name but has no data leaves the loop here and ends in the
            // same error as an unknown name.
            break;
        }
    }

    std::cout << "Error, can't get file - " << resource << std::endl;
    return std::nullopt;
}

std::optional<PluginStateAndPresetManager::EmbeddedBlock> PluginStateAndPresetManager::getEmbeddedResource (const char* resourceName)
{
    int size = 0;
    const auto* data = FactoryPresetData::getNamedResource (resourceName, size);
    if (data == nullptr || size <= 0)
        return std::nullopt;
    return EmbeddedBlock { data, size };
}

bool PluginStateAndPresetManager::loadEmbedded (const char* resourceName, const juce::String& presetName)
{
    const auto block = getEmbeddedResource (resourceName);
    if (! block)
        return false;

    // setState() gets a local copy, so nothing it does to the name can reach the caller's string.
    auto name = presetName;
    return setState (block->data, (size_t) block->size, false, name).documentRead;
}

bool PluginStateAndPresetManager::loadFactoryPreset (const juce::String& name)
{
    // Held for the whole load; createPresetManagerComponent() takes the same lock before it
    // changes the bar pointer, so the pointer cannot be replaced there by another thread during a
    // load.
    const juce::ScopedLock sl (presetListLock);

    const auto block = getFactoryPresetData (name);
    if (! block)
        return false;

    // The earlier value is put back instead of false, so a load started inside another one does
    // not end the outer one's loading phase. An unknown name has already returned and leaves the
    // flag alone.
    const auto kept = isLoadingPresetFile;
    isLoadingPresetFile = true;
    auto presetName = name;
    setState (block->data, (size_t) block->size, false, presetName);
    isLoadingPresetFile = kept;
    return true;
}

bool PluginStateAndPresetManager::applyDefaultPreset()
{
    loadEmbedded ("Default_Preset_xml", defaultPresetName);
    return true;
}

bool PluginStateAndPresetManager::applyResetEverything()
{
    setParameterValue ("Input-Volume", 0.0f);
    loadEmbedded ("Zero_xml", resetPresetName);
    return true;
}

//==============================================================================
void PluginStateAndPresetManager::writeExtraState (juce::XmlElement& state, bool fullState)
{
    // The switches are stored on the parameters element in both full and partial states, as
    // section0, section1 and so on; with the third switch off, section2 is 0.
    if (auto* params = state.getChildByName (PresetStateIDs::parameters); params != nullptr && sectionSwitches != nullptr)
        for (int i = 0; i < numSections; ++i)
            params->setAttribute ("section" + juce::String (i), (*sectionSwitches)[(size_t) i].load() ? 1 : 0);

    if (fullState)
    {
        if (hasUltraQualityFlag())
            state.setAttribute (ultraQualityAttribute, getUltraQuality() ? 1 : 0);
        // A void value means that the GUI state has no such property; the attribute is then left
        // out, and reading keeps the current setting.
        if (! monoInputValue.getValue().isVoid())
            state.setAttribute (monoInputAttribute, (bool) monoInputValue.getValue() ? 1 : 0);
        if (firstLoadFlag != nullptr)
            state.setAttribute (firstLoadAttribute, *firstLoadFlag ? 1 : 0);
        // Section 1 is not written because readExtraState() takes 1 when the attribute is absent;
        // the two values must change together.
        if (! isStandalone && currentSection != nullptr && currentSection->load() != 1)
            state.setAttribute (currentSectionAttribute, currentSection->load());
    }

    for (int slot = 0; slot < numUserIRSlots; ++slot)
        writeUserIRSlot (state, slot);
}

void PluginStateAndPresetManager::readExtraState (const juce::XmlElement& state, bool fullState, StateLoadResult& result)
{
    const auto* params = state.getChildByName (PresetStateIDs::parameters);

    // A missing parameters element or attribute counts as on, so a state without these entries
    // switches every section on.
    if (sectionSwitches != nullptr)
        for (int i = 0; i < numSections; ++i)
            (*sectionSwitches)[(size_t) i].exchange (params == nullptr || params->getBoolAttribute ("section" + juce::String (i), true));

    // This must come before the next loop, which asks userIRManager for the folder and name of
    // each slot.
    for (int slot = 0; slot < numUserIRSlots; ++slot)
        readUserIRSlot (state, slot, result);

    // The folder and name come from the block as they were stored; only a
    // plain name in an existing user-IR folder makes a file path.
    for (int slot = 0; slot < numUserIRSlots; ++slot)
    {
        auto& entry = userIRFiles[(size_t) slot];
        // Cleared first, so that a slot without a usable file ends up empty and does not keep the
        // path of the preset before.
        entry.clear();

        if (userIRManager == nullptr)
            continue;

        const auto folder = userIRManager->getSlotFolder (slot);
        const auto name = userIRManager->getSlotName (slot);

        // A notice is given only if the stored folder exists on this machine; otherwise the slot
        // stays empty silently. The absolute path test comes first because juce::File asserts on
        // relative paths.
        if (const auto file = kx::folders::userIRFileFromPreset (folder, name))
            entry = file->getFullPathName();
        else if (folder.isNotEmpty() && juce::File::isAbsolutePath (folder) && juce::File (folder).isDirectory())
            kx::notice ("User IR " + juce::String (slot) + ": the file \"" + name + "\" in \"" + folder
                        + "\" is not looked for (no plain file name, or a folder outside the user's folders)");
    }

    // What follows belongs to full states only, so loading a partial one leaves these settings as
    // they are.
    if (! fullState)
        return;

    if (hasUltraQualityFlag())
        setUltraQuality (state.getBoolAttribute (ultraQualityAttribute, ultraQualityDefault));

    // Unlike the settings around it, this one has no fallback: without the attribute, or without
    // the property in the GUI state, nothing changes.
    if (state.hasAttribute (monoInputAttribute.toString()) && ! monoInputValue.getValue().isVoid())
        monoInputValue = state.getBoolAttribute (monoInputAttribute, false);

    if (firstLoadFlag != nullptr)
        *firstLoadFlag = state.getBoolAttribute (firstLoadAttribute, true);

    // The stored number is limited to the existing screens: 7 becomes 4 and -1 becomes 0.
    if (! isStandalone && currentSection != nullptr)
        currentSection->store (juce::jlimit (0, numScreens - 1, state.getIntAttribute (currentSectionAttribute, 1)));
}

//==============================================================================
void PluginStateAndPresetManager::setExternalIRName (int slot, const juce::String& path)
{
    if (! juce::isPositiveAndBelow (slot, numUserIRSlots))
        return;

    auto& entry = userIRFiles[(size_t) slot];
    // Setting the same path again does not mark the preset as modified.
    if (entry != path)
    {
        entry = path;
        markPresetModified();
    }
}

std::unique_ptr<PresetBar> PluginStateAndPresetManager::createPresetManagerComponent (juce::AudioProcessorEditor& editor, int flag)
{
    // The bar is built before the lock is taken. The caller owns it; only its address is kept
    // here.
    auto bar = std::make_unique<PluginPresetManagerComponent> (editor, *this, flag != 0);
    const juce::ScopedLock sl (presetListLock);
    presetManagerComponent = bar.get();
    return bar;
}

void PluginStateAndPresetManager::onSnapshotSwitched (bool toB)
{
    if (sectionSwitches == nullptr)
        return;

    // The live switches always belong to the active snapshot, so they are saved into the one being
    // left before the other's are loaded.
    auto& leaving = toB ? snapshotASections : snapshotBSections;
    const auto& entering = toB ? snapshotBSections : snapshotASections;

    for (int i = 0; i < numSections; ++i)
    {
        // The load must precede the exchange, or the snapshot being left would receive the new
        // value. Going to B with a switch on and B's entry off, A stores on and the live switch
        // turns off.
        leaving[(size_t) i] = (*sectionSwitches)[(size_t) i].load();
        (*sectionSwitches)[(size_t) i].exchange (entering[(size_t) i]);
    }
}

void PluginStateAndPresetManager::onSnapshotCopied (bool fromB)
{
    if (sectionSwitches == nullptr)
        return;

    // The source is the active snapshot, so its values are taken from the live switches and not
    // from its stored array, which is only refreshed on a switch away from it. With fromB true, A
    // receives them.
    auto& other = fromB ? snapshotASections : snapshotBSections;
    for (int i = 0; i < numSections; ++i)
        other[(size_t) i] = (*sectionSwitches)[(size_t) i].load();
}
