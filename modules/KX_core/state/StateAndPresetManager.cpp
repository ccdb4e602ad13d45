// The state manager's construction, its preset-bar link and the state block
// it writes and reads (getState, setState).  The A/B snapshots and the undoable
// preset loads are in StateSnapshots.cpp, the user presets in PresetLibrary.cpp.

#include "modules/KX_core/state/StateAndPresetManager.h"

#include "modules/KX_core/ids/KXIdentifiers.h"
#include "modules/KX_core/state/StateBlock.h"
#include "modules/KX_core/state/StateManagerShared.h"

#include <cmath>

using kx::state::detail::sharedFolder;

namespace
{
// These names are both written by getState and looked up by setState, so changing one makes blocks
// already stored lose that part. "id" and "value" also name the properties of the live parameter
// tree's children.
const juce::Identifier stateTag { "STATE" };
const juce::Identifier paramTag { "PARAM" };
const juce::Identifier idAttribute { "id" };
const juce::Identifier valueAttribute { "value" };
const juce::Identifier aSnapshotTag { "aSnapshot" };
const juce::Identifier bSnapshotTag { "bSnapshot" };
const juce::Identifier lastUIWidthAttribute { "lastUIWidth" };
const juce::Identifier currentSnapshotIsAAttribute { "currentSnapshotIsA" };
// Left out whenever a preset is applied (see applyParametersFrom); only a full state sets it.
const juce::String gateThresholdId { "Gate-Threshold" };

// The editor's resize limits; a width outside them cannot be one we wrote.
constexpr int minUIWidth = 700;
constexpr int maxUIWidth = 5000;

// The factory is a function-local static, built on first use, so it can be set during start-up in
// whatever order the files are initialised. All managers in the process share it.
StateAndPresetManager::PresetBarFactory& presetBarFactory()
{
    static StateAndPresetManager::PresetBarFactory factory;
    return factory;
}

/** A snapshot tree read from a block, reduced to what a snapshot may hold:
    one "PARAM" per live parameter that the block gives a finite value. */
juce::ValueTree sanitisedSnapshotTree (const juce::XmlElement& xml, juce::AudioProcessorValueTreeState& parameters)
{
    // Same type as the live tree, so the result can stand in for a copy of the parameters' state.
    juce::ValueTree tree (parameters.state.getType());

    for (auto* child : xml.getChildWithTagNameIterator (paramTag.toString()))
    {
        const auto id = child->getStringAttribute (idAttribute);
        auto* parameter = parameters.getParameter (id);
        // Duplicates are checked against what was already accepted: if the first "PARAM" of an id
        // has an infinite value, a later one with a finite value is still taken.
        if (parameter == nullptr || ! child->hasAttribute (valueAttribute.toString()) || tree.getChildWithProperty (idAttribute, id).isValid())
            continue;

        const auto value = kx::state::readRealAttribute (*child, valueAttribute, 0.0);
        if (! std::isfinite (value))
            continue;

        // Clamped as a double, then narrowed: with a range of 0 to 1, a stored 3.5 becomes 1, and
        // 1e300 does too instead of overflowing the float.
        const auto& range = parameter->getNormalisableRange();
        const auto clamped = (float) juce::jlimit ((double) range.start, (double) range.end, value);
        tree.appendChild (juce::ValueTree (paramTag, { { idAttribute, id }, { valueAttribute, clamped } }), nullptr);
    }

    return tree;
}
} // namespace

//==============================================================================
PresetBar::PresetBar (StateAndPresetManager& managerToUse) : manager (managerToUse) {}

PresetBar::~PresetBar()
{
    manager.detachPresetBar (this);
}

void StateAndPresetManager::detachPresetBar (PresetBar* bar)
{
    const juce::ScopedLock sl (presetListLock);
    // Another bar may have been registered since; then the pointer is no longer this bar's to
    // clear.
    if (presetManagerComponent == bar)
        presetManagerComponent = nullptr;
    // A function that does nothing, not an empty one, because setState calls it without a check.
    refreshSnapshotButtons = [] {};
}

//==============================================================================
StateAndPresetManager::StateAndPresetManager (juce::AudioProcessor& processorToUse,
                                              juce::AudioProcessorValueTreeState& parametersToUse,
                                              juce::UndoManager& undoManagerToUse,
                                              juce::ValueTree guiStateToUse)
    : guiState (std::move (guiStateToUse)),
      processor (&processorToUse),
      undoManager (&undoManagerToUse),
      parameters (&parametersToUse)
{
    // copyState returns a deep copy, so the two snapshots start with equal values but share
    // nothing with each other or the live tree.
    snapshotA = parameters->copyState();
    snapshotB = parameters->copyState();
    guiState.setProperty (GuiStateIDs::isPresetBeingLoaded, false, nullptr);
    undoManager->addChangeListener (this);
}

StateAndPresetManager::~StateAndPresetManager()
{
    // The listener goes first, because clearing the history sends a change message, which must not
    // reach a manager being destroyed.
    undoManager->removeChangeListener (this);
    // The history holds preset-load actions that call back into this manager.
    undoManager->clearUndoHistory();

    auto& shared = sharedFolder();
    const juce::ScopedLock sl (shared.lock);
    // Scans by other managers pick the managers to rebuild from this list.
    shared.liveManagers.removeAllInstancesOf (this);
}

void StateAndPresetManager::setPresetBarFactory (PresetBarFactory factory)
{
    presetBarFactory() = std::move (factory);
}

// Returns null when no factory is set. The caller owns the bar; the manager keeps only a plain
// pointer, which the bar's destructor clears through detachPresetBar.
std::unique_ptr<PresetBar> StateAndPresetManager::createPresetManagerComponent (juce::AudioProcessorEditor& editor, int flag)
{
    std::unique_ptr<PresetBar> bar;
    if (auto& factory = presetBarFactory())
        bar = factory (*this, editor, flag);

    const juce::ScopedLock sl (presetListLock);
    presetManagerComponent = bar.get();
    return bar;
}

void StateAndPresetManager::setPresetBeingLoaded (bool loading)
{
    // Set without an undo manager, so undo never toggles the flag.
    guiState.setProperty (GuiStateIDs::isPresetBeingLoaded, loading, nullptr);
}

//==============================================================================
void StateAndPresetManager::getState (juce::MemoryBlock& destination, bool fullState)
{
    // Only the copying needs the state lock; from there on the method edits its own copy, so the
    // renaming and removals below never touch the live parameters.
    juce::ValueTree live;
    {
        const juce::ScopedLock sl (stateLock);
        live = parameters->copyState();
    }

    live.setProperty (PresetStateIDs::presetName, liveSnapshotName(), nullptr);

    // Walked from the last child down, since a removal shifts the ones after it: removing index 2
    // of 5 moves only 3 and 4, which were already visited.
    if (! fullState)
        for (int i = live.getNumChildren(); --i >= 0;)
        {
            const auto child = live.getChild (i);
            if (child.hasProperty (idAttribute) && excludedOnSave.contains (child[idAttribute].toString()))
                live.removeChild (i, nullptr);
        }

    juce::XmlElement state (stateTag);

    if (auto xml = live.createXml())
    {
        // The tree's own type name is replaced by the tag that setState looks for.
        xml->setTagName (PresetStateIDs::parameters.toString());
        state.addChildElement (xml.release());
    }

    if (fullState)
    {
        // Both snapshots are written, though setState takes back only the one that is not live.
        for (auto [tree, tag] : { std::pair { &snapshotA, &aSnapshotTag }, std::pair { &snapshotB, &bSnapshotTag } })
            if (auto xml = tree->createXml())
            {
                xml->setTagName (tag->toString());
                state.addChildElement (xml.release());
            }

        state.setAttribute (PresetStateIDs::presetID, presetId);
        state.setAttribute (lastUIWidthAttribute, lastUIWidth);
        state.setAttribute (PresetStateIDs::presetWasModified, presetWasModified ? 1 : 0);
        state.setAttribute (currentSnapshotIsAAttribute, currentSnapshotIsA ? 1 : 0);
        state.setAttribute (PresetStateIDs::aSnapshotPresetName, aSnapshotPresetName);
        state.setAttribute (PresetStateIDs::bSnapshotPresetName, bSnapshotPresetName);
        state.setAttribute (PresetStateIDs::aSnapshotWasModified, aSnapshotWasModified ? 1 : 0);
        state.setAttribute (PresetStateIDs::bSnapshotWasModified, bSnapshotWasModified ? 1 : 0);
    }

    writeExtraState (state, fullState);
    kx::state::writeBlock (state, destination);
}

// Loads a full state or a single preset. documentRead becomes true once the block parses, even if
// it holds no parameters; values that can't be used are only listed in the problems. The closing
// steps (flags, bar, undo history or loading end) run for an unreadable block too.
StateLoadResult StateAndPresetManager::setState (const void* data, size_t sizeInBytes, bool fullState, juce::String& presetName)
{
    StateLoadResult result;

    // The name is passed by reference, so the caller sees "Default" as well.
    if (presetName.isEmpty())
        presetName = "Default";

    auto block = kx::state::readBlock (data, sizeInBytes);

    if (block)
    {
        result.documentRead = true;
        isLoadingFullState = fullState;
        const juce::ScopedLock sl (stateLock);
        const auto& xml = *block.document;

        if (fullState)
        {
            currentSnapshotIsA = xml.getBoolAttribute (currentSnapshotIsAAttribute, true);
            refreshSnapshotButtons();

            // Only the snapshot that is not live is restored: the live one's values are the
            // parameters themselves, applied further down. If the block lacks the other snapshot,
            // the present one stays.
            if (currentSnapshotIsA)
            {
                if (auto* b = xml.getChildByName (bSnapshotTag))
                    snapshotB = sanitisedSnapshotTree (*b, *parameters);
            }
            else if (auto* a = xml.getChildByName (aSnapshotTag))
            {
                snapshotA = sanitisedSnapshotTree (*a, *parameters);
            }
        }

        if (auto* parametersXml = xml.getChildByName (PresetStateIDs::parameters))
        {
            isLoadingPreset = ! fullState;

            if (! fullState)
            {
                onStateLoadingStart();
                setPresetBeingLoaded (true);
            }

            readExtraState (xml, fullState, result);

            if (fullState)
            {
                // A missing width gives 1350, while a stored 300 becomes 700 and 9000 becomes
                // 5000.
                lastUIWidth = juce::jlimit (minUIWidth, maxUIWidth, xml.getIntAttribute (lastUIWidthAttribute, 1350));
                if (xml.hasAttribute (PresetStateIDs::aSnapshotPresetName.toString()))
                    aSnapshotPresetName = xml.getStringAttribute (PresetStateIDs::aSnapshotPresetName);
                if (xml.hasAttribute (PresetStateIDs::bSnapshotPresetName.toString()))
                    bSnapshotPresetName = xml.getStringAttribute (PresetStateIDs::bSnapshotPresetName);
                // Unlike the names above, which stay as they are when missing, these fall back to
                // false, and the preset id to 0.
                aSnapshotWasModified = xml.getBoolAttribute (PresetStateIDs::aSnapshotWasModified, false);
                bSnapshotWasModified = xml.getBoolAttribute (PresetStateIDs::bSnapshotWasModified, false);
                presetId = xml.getIntAttribute (PresetStateIDs::presetID, 0);
            }
            else
            {
                // A preset takes the name the caller passed, for a user preset its file's name,
                // not the one stored in the block.
                liveSnapshotName() = presetName;
                presetWasModified = false;
                liveSnapshotModified() = false;
            }

            applyParametersFrom (*parametersXml, ! fullState, true, result);

            // The enabled button is the one to switch to: with A live, A is disabled and B
            // enabled.
            if (fullState && presetManagerComponent != nullptr)
                presetManagerComponent->setSnapshotButtonsEnabled (! currentSnapshotIsA, currentSnapshotIsA);
        }
    }
    else
    {
        result.problems.add (block.error);
    }

    isLoadingFullState = false;
    isLoadingPreset = false;

    if (presetManagerComponent != nullptr)
    {
        presetManagerComponent->refreshSectionSwitches();
        presetManagerComponent->setPreviousNextEnabled (true);
        presetManagerComponent->setPresetListText (getPresetDisplayName());
        presetManagerComponent->updateTickedItems();
    }

    if (fullState)
    {
        // The applied values reach the parameter tree, which records its changes
        // in the undo history, only on the tree's next flush. Made later (by its
        // timer, or by the next copy of the state), that flush would be an undo
        // step back to the values before the load: it is made now, and cleared.
        juce::ignoreUnused (parameters->copyState());
        undoManager->clearUndoHistory();
        // No transaction stays open either: the next change is the player's own
        // step, not one more part of the preset load that came before.
        undoManager->beginNewTransaction();
        updateUndoRedoButtons();
    }
    else
    {
        // Reached on every preset load, so the loading flag is also lowered when the block had no
        // parameters or could not be read.
        onStateLoadingEnd();
        setPresetBeingLoaded (false);
    }

    return result;
}

// Goes through the live parameters, not the block's: ids the program doesn't know are ignored, and
// parameters the block doesn't mention keep their current values. applyExclusions has an effect
// only together with presetVariant.
void StateAndPresetManager::applyParametersFrom (const juce::XmlElement& parametersXml, bool presetVariant,
                                                 bool applyExclusions, StateLoadResult& result)
{
    // First "PARAM" of each id, as a tree lookup by property would find it.
    juce::HashMap<juce::String, const juce::XmlElement*> loaded;
    for (auto* child : parametersXml.getChildIterator())
    {
        const auto id = child->getStringAttribute (idAttribute);
        if (child->hasAttribute (idAttribute.toString()) && ! loaded.contains (id))
            loaded.set (id, child);
    }

    // Removed from the map itself, so it is skipped even when applyExclusions is false.
    if (presetVariant)
        loaded.remove (gateThresholdId);

    for (const auto& liveChild : parameters->state)
    {
        const auto id = liveChild[idAttribute].toString();

        if (presetVariant && applyExclusions && excludedOnLoad.contains (id))
            continue;
        if (! loaded.contains (id))
            continue;

        const auto* element = loaded[id];
        // A missing value is skipped silently; one that is present but not finite is reported as a
        // problem below.
        if (! element->hasAttribute (valueAttribute.toString()))
            continue;

        if (auto* parameter = parameters->getParameter (id))
            if (! applyParameter (*parameter, kx::state::readRealAttribute (*element, valueAttribute, 0.0)))
                result.problems.add ("\"" + id + "\" has no usable value");
    }
}

// Takes a value in the parameter's own units and returns false, leaving the parameter untouched,
// when it is infinite or not a number.
bool StateAndPresetManager::applyParameter (juce::RangedAudioParameter& parameter, double value)
{
    if (! std::isfinite (value))
        return false;

    // Held to the range before narrowing: a double beyond float's range has no float.
    const auto& range = parameter.getNormalisableRange();
    const auto plain = (float) juce::jlimit ((double) range.start, (double) range.end, value);
    // In a linear range of -60 to 0, a value of 12 is first held to 0 and then becomes 1.0. The
    // second limit catches a conversion that lands slightly outside 0 to 1.
    const auto normalised = juce::jlimit (0.0f, 1.0f, parameter.convertTo0to1 (plain));
    // Each begin needs its matching end, so nothing may return between the two; hosts take what
    // lies between as one edit.
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (normalised);
    parameter.endChangeGesture();
    return true;
}

// The value is in the parameter's own units, not 0 to 1. False means an unknown identifier or a
// value that is not finite; one outside the range is clamped and still counts as set.
bool StateAndPresetManager::setParameterValue (const juce::String& identifier, float value)
{
    if (auto* parameter = parameters->getParameter (identifier))
        return applyParameter (*parameter, value);
    return false;
}
