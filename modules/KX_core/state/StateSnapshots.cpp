// Snapshots A and B, the preset-modified mark and the undoable preset loads.

#include "modules/KX_core/state/StateAndPresetManager.h"

#include "modules/KX_core/ids/KXIdentifiers.h"
#include "modules/KX_core/state/StateBlock.h"

#include <utility>

namespace
{
const juce::String loadPresetTransaction { "Load preset" };
} // namespace

bool StateAndPresetManager::loadDefaultPreset()
{
    undoManager->beginNewTransaction (loadPresetTransaction);
    return applyDefaultPreset();
}

bool StateAndPresetManager::resetEverything()
{
    undoManager->beginNewTransaction (loadPresetTransaction);
    return applyResetEverything();
}

void StateAndPresetManager::loadDefaultState()
{
    undoManager->beginNewTransaction (loadPresetTransaction);
    loadDefaultPreset();

    {
        const juce::ScopedLock sl (stateLock);
        snapshotA = parameters->copyState();
    }
    {
        const juce::ScopedLock sl (stateLock);
        snapshotB = parameters->copyState();
    }

    aSnapshotPresetName = defaultPresetName;
    bSnapshotPresetName = defaultPresetName;
}

// The entered snapshot replaces every value at once, as a preset load does,
// so the processor fades around it as around a load; what the product keeps
// per snapshot (the section switches) changes inside the same load.
void StateAndPresetManager::switchSnapshot (bool toB)
{
    {
        const juce::ScopedLock sl (stateLock);
        (toB ? snapshotA : snapshotB) = parameters->copyState();
    }
    {
        const juce::ScopedLock sl (stateLock);
        onStateLoadingStart();
        parameters->replaceState ((toB ? snapshotB : snapshotA).createCopy());
        onSnapshotSwitched (toB);
        onStateLoadingEnd();
    }
    currentSnapshotIsA.exchange (! toB);
}

void StateAndPresetManager::copySnapshot (bool fromB)
{
    auto& live = fromB ? snapshotB : snapshotA;
    {
        const juce::ScopedLock sl (stateLock);
        live = parameters->copyState();
    }

    (fromB ? snapshotA : snapshotB) = live.createCopy();
    (fromB ? aSnapshotPresetName : bSnapshotPresetName) = fromB ? bSnapshotPresetName : aSnapshotPresetName;
    (fromB ? aSnapshotWasModified : bSnapshotWasModified) = fromB ? bSnapshotWasModified : aSnapshotWasModified;
}

juce::String StateAndPresetManager::getPresetDisplayName() const
{
    const bool a = currentSnapshotIsA;
    return (a ? aSnapshotPresetName : bSnapshotPresetName) + ((a ? aSnapshotWasModified : bSnapshotWasModified) ? "*" : "");
}

void StateAndPresetManager::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != undoManager || isLoadingPresetFile || (bool) guiState[GuiStateIDs::isPresetBeingLoaded])
        return;

    // An empty history only announces that it was cleared (a full-state load,
    // a snapshot switch), which arrives after the load or switch has finished
    // and is no edit; every edit leaves something to undo or redo.
    if (! undoManager->canUndo() && ! undoManager->canRedo())
        return;

    if (undoManager->getCurrentTransactionName() != loadPresetTransaction)
        markPresetModified();
}

void StateAndPresetManager::markPresetModified()
{
    const bool busy = isSwitchingSnapshot || isLoadingFullState || isLoadingPreset || isUndoRedoInProgress;

    if (presetWasModified && ! busy && presetManagerComponent != nullptr)
        updateUndoRedoButtons();

    if ((liveSnapshotModified() && presetWasModified) || busy)
        return;

    presetWasModified = true;
    liveSnapshotModified() = true;

    if (presetManagerComponent != nullptr)
        presetManagerComponent->modifiedCurrentPreset();
}

void StateAndPresetManager::updateUndoRedoButtons()
{
    if (presetManagerComponent != nullptr)
        presetManagerComponent->setUndoRedoEnabled (undoManager->canUndo(), undoManager->canRedo());
}

bool StateAndPresetManager::LoadNewPresetAction::perform()
{
    const bool loaded = loadPreset (newPresetId, newPresetName);
    const bool isRedo = std::exchange (performedBefore, true);
    return loaded || isRedo;
}

bool StateAndPresetManager::LoadNewPresetAction::undo()
{
    // Unsaved edits, or a state that no list entry can reproduce (nothing
    // chosen yet, saved to a file outside the presets folder, or an id and
    // name that no longer lead to a preset, as after saving under a new name
    // or when the file has gone), come back from the state stored before the
    // load; a preset as it was chosen is reloaded from its source.
    if (previousWasModified || previousPresetId <= 0 || ! loadPreset (previousPresetId, previousPresetName))
        loadLastState (previousState, previousPresetId, previousPresetName, previousWasModified);
    return true;
}

void StateAndPresetManager::startLoadPresetAction (int id, const juce::String& name)
{
    auto action = std::make_unique<LoadNewPresetAction>();
    action->newPresetId = id;
    action->previousPresetId = presetId;
    action->newPresetName = name;
    action->previousPresetName = liveSnapshotName();
    action->previousWasModified = liveSnapshotModified();
    getState (action->previousState, true);

    action->loadPreset = [this] (int i, const juce::String& n) { return loadPresetForAction (i, n); };
    action->loadLastState = [this] (const juce::MemoryBlock& s, int i, const juce::String& n, bool modified)
    {
        restoreStateForAction (s, i, n, modified);
    };

    undoManager->beginNewTransaction (loadPresetTransaction);
    if (! undoManager->perform (action.release()))
    {
        // Nothing was loaded and nothing is recorded; the next edit must not
        // join a transaction named after a load.
        undoManager->beginNewTransaction();
        if (presetManagerComponent != nullptr)
            presetManagerComponent->presetNotLoaded (name, presetLoadRefusal);
    }
    updateUndoRedoButtons();
}

bool StateAndPresetManager::loadPresetForAction (int id, const juce::String& name)
{
    setPresetBeingLoaded (true);
    const auto keptId = presetId;
    presetId = id;
    presetLoadRefusal.clear();

    const auto numUsers = (int) getUserPresets().size();
    bool found = false;

    if (id == 2)
        found = applyResetEverything();
    else if (id >= 3 && id <= numUsers + 2)
        found = loadUserPreset (name, presetLoadRefusal);
    else
        found = loadFactoryPreset (name);

    if (! found)
    {
        // The sound did not change: neither does what the bar shows.
        presetId = keptId;
        if (presetLoadRefusal.isEmpty())
            presetLoadRefusal = "there is no preset of that name";
    }

    if (presetManagerComponent != nullptr)
    {
        presetManagerComponent->selectPresetListId (presetId);
        if (! found)
            presetManagerComponent->setPresetListText (getPresetDisplayName());
    }

    setPresetBeingLoaded (false);
    return found;
}

void StateAndPresetManager::restoreStateForAction (const juce::MemoryBlock& state, int id, const juce::String& name, bool wasModified)
{
    setPresetBeingLoaded (true);
    restoreLastState (state.getData(), state.getSize());
    presetId = id;
    liveSnapshotName() = name;
    if (wasModified)
    {
        presetWasModified = true;
        liveSnapshotModified() = true;
    }

    if (presetManagerComponent != nullptr)
    {
        presetManagerComponent->selectPresetListId (id);
        presetManagerComponent->setPresetListText (getPresetDisplayName());
    }

    setPresetBeingLoaded (false);
}

StateLoadResult StateAndPresetManager::restoreLastState (const void* data, size_t sizeInBytes)
{
    StateLoadResult result;
    const juce::ScopedLock listLock (presetListLock);
    const auto kept = isLoadingPresetFile;
    isLoadingPresetFile = true;

    auto block = kx::state::readBlock (data, sizeInBytes);
    if (block)
    {
        result.documentRead = true;
        const juce::ScopedLock sl (stateLock);
        onStateLoadingStart();
        readExtraState (*block.document, true, result);

        if (auto* parametersXml = block.document->getChildByName (PresetStateIDs::parameters))
            applyParametersFrom (*parametersXml, false, false, result);

        isLoadingFullState = false;
        isLoadingPreset = false;

        if (presetManagerComponent != nullptr)
        {
            presetManagerComponent->refreshSectionSwitches();
            presetManagerComponent->setPreviousNextEnabled (true);
        }

        onStateLoadingEnd();
        updateUndoRedoButtons();
    }
    else
    {
        result.problems.add (block.error);
    }

    isLoadingPresetFile = kept;
    return result;
}
