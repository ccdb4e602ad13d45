#include "modules/KX_core/state/StateAndPresetManager.h"

#include "modules/KX_core/base/KastolProcessorBase.h"
#include "modules/KX_core/ids/KXIdentifiers.h"
#include "modules/KX_core/state/StateBlock.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <string>

namespace
{
const juce::Identifier stateTag { "STATE" };
const juce::Identifier paramTag { "PARAM" };
const juce::Identifier idAttribute { "id" };
const juce::Identifier valueAttribute { "value" };
const juce::Identifier aSnapshotTag { "aSnapshot" };
const juce::Identifier bSnapshotTag { "bSnapshot" };
const juce::Identifier lastUIWidthAttribute { "lastUIWidth" };
const juce::Identifier currentSnapshotIsAAttribute { "currentSnapshotIsA" };
const juce::String loadPresetTransaction { "Load preset" };
const juce::String gateThresholdId { "Gate-Threshold" };

// The editor's resize limits; a width outside them cannot be one we wrote.
constexpr int minUIWidth = 700;
constexpr int maxUIWidth = 5000;

struct SharedPresetFolder
{
    juce::CriticalSection lock;
    StateAndPresetManager::SharedPresetLists lists;
    juce::Array<StateAndPresetManager*> liveManagers;
};

SharedPresetFolder& sharedFolder()
{
    static SharedPresetFolder folder;
    return folder;
}

StateAndPresetManager::PresetBarFactory& presetBarFactory()
{
    static StateAndPresetManager::PresetBarFactory factory;
    return factory;
}

void collectPresetFiles (const juce::File& folder, std::set<std::string>& walked, juce::Array<juce::File>& result)
{
    // Each real folder is walked once, so a link back to a parent folder
    // cannot list its presets over and over or walk without end.
    std::error_code error;
    const auto real = std::filesystem::canonical (folder.getFullPathName().toStdString(), error);
    if (error || ! walked.insert (real.string()).second)
        return;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
    {
        const auto& f = entry.getFile();
        if (entry.isDirectory())
            collectPresetFiles (f, walked, result);
        else if (f.hasFileExtension ("xml") && ! entry.isHidden()) // hidden: a save's temporary file
            result.add (f);
    }
}

juce::Array<juce::File> findPresetFiles (const juce::File& folder)
{
    juce::Array<juce::File> result;
    std::set<std::string> walked;
    collectPresetFiles (folder, walked, result);
    return result;
}

/** A snapshot tree read from a block, reduced to what a snapshot may hold:
    one "PARAM" per live parameter that the block gives a finite value. */
juce::ValueTree sanitisedSnapshotTree (const juce::XmlElement& xml, juce::AudioProcessorValueTreeState& parameters)
{
    juce::ValueTree tree (parameters.state.getType());

    for (auto* child : xml.getChildWithTagNameIterator (paramTag.toString()))
    {
        const auto id = child->getStringAttribute (idAttribute);
        auto* parameter = parameters.getParameter (id);
        if (parameter == nullptr || ! child->hasAttribute (valueAttribute.toString()) || tree.getChildWithProperty (idAttribute, id).isValid())
            continue;

        const auto value = kx::state::readRealAttribute (*child, valueAttribute, 0.0);
        if (! std::isfinite (value))
            continue;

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
    if (presetManagerComponent == bar)
        presetManagerComponent = nullptr;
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
    snapshotA = parameters->copyState();
    snapshotB = parameters->copyState();
    guiState.setProperty (GuiStateIDs::isPresetBeingLoaded, false, nullptr);
    undoManager->addChangeListener (this);
}

StateAndPresetManager::~StateAndPresetManager()
{
    undoManager->removeChangeListener (this);
    // The history holds preset-load actions that call back into this manager.
    undoManager->clearUndoHistory();

    auto& shared = sharedFolder();
    const juce::ScopedLock sl (shared.lock);
    shared.liveManagers.removeAllInstancesOf (this);
}

void StateAndPresetManager::setPresetBarFactory (PresetBarFactory factory)
{
    presetBarFactory() = std::move (factory);
}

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
    guiState.setProperty (GuiStateIDs::isPresetBeingLoaded, loading, nullptr);
}

//==============================================================================
void StateAndPresetManager::getState (juce::MemoryBlock& destination, bool fullState)
{
    juce::ValueTree live;
    {
        const juce::ScopedLock sl (stateLock);
        live = parameters->copyState();
    }

    live.setProperty (PresetStateIDs::presetName, liveSnapshotName(), nullptr);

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
        xml->setTagName (PresetStateIDs::parameters.toString());
        state.addChildElement (xml.release());
    }

    if (fullState)
    {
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

StateLoadResult StateAndPresetManager::setState (const void* data, size_t sizeInBytes, bool fullState, juce::String& presetName)
{
    StateLoadResult result;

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
                lastUIWidth = juce::jlimit (minUIWidth, maxUIWidth, xml.getIntAttribute (lastUIWidthAttribute, 1350));
                if (xml.hasAttribute (PresetStateIDs::aSnapshotPresetName.toString()))
                    aSnapshotPresetName = xml.getStringAttribute (PresetStateIDs::aSnapshotPresetName);
                if (xml.hasAttribute (PresetStateIDs::bSnapshotPresetName.toString()))
                    bSnapshotPresetName = xml.getStringAttribute (PresetStateIDs::bSnapshotPresetName);
                aSnapshotWasModified = xml.getBoolAttribute (PresetStateIDs::aSnapshotWasModified, false);
                bSnapshotWasModified = xml.getBoolAttribute (PresetStateIDs::bSnapshotWasModified, false);
                presetId = xml.getIntAttribute (PresetStateIDs::presetID, 0);
            }
            else
            {
                liveSnapshotName() = presetName;
                presetWasModified = false;
                liveSnapshotModified() = false;
            }

            applyParametersFrom (*parametersXml, ! fullState, true, result);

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
        undoManager->clearUndoHistory();
        updateUndoRedoButtons();
    }
    else
    {
        onStateLoadingEnd();
        setPresetBeingLoaded (false);
    }

    return result;
}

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
        if (! element->hasAttribute (valueAttribute.toString()))
            continue;

        if (auto* parameter = parameters->getParameter (id))
            if (! applyParameter (*parameter, kx::state::readRealAttribute (*element, valueAttribute, 0.0)))
                result.problems.add ("\"" + id + "\" has no usable value");
    }
}

bool StateAndPresetManager::applyParameter (juce::RangedAudioParameter& parameter, double value)
{
    if (! std::isfinite (value))
        return false;

    // Held to the range before narrowing: a double beyond float's range has no float.
    const auto& range = parameter.getNormalisableRange();
    const auto plain = (float) juce::jlimit ((double) range.start, (double) range.end, value);
    const auto normalised = juce::jlimit (0.0f, 1.0f, parameter.convertTo0to1 (plain));
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (normalised);
    parameter.endChangeGesture();
    return true;
}

bool StateAndPresetManager::setParameterValue (const juce::String& identifier, float value)
{
    if (auto* parameter = parameters->getParameter (identifier))
        return applyParameter (*parameter, value);
    return false;
}

//==============================================================================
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

void StateAndPresetManager::switchSnapshot (bool toB)
{
    {
        const juce::ScopedLock sl (stateLock);
        (toB ? snapshotA : snapshotB) = parameters->copyState();
    }
    {
        const juce::ScopedLock sl (stateLock);
        parameters->replaceState ((toB ? snapshotB : snapshotA).createCopy());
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
    const bool busy = isSwitchingSnapshot || isLoadingFullState || isLoadingPreset;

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

//==============================================================================
StateAndPresetManager::SharedPresetLists StateAndPresetManager::getSharedPresetLists()
{
    auto& shared = sharedFolder();
    const juce::ScopedLock sl (shared.lock);
    return shared.lists;
}

juce::CriticalSection& StateAndPresetManager::getPresetFilesLock()
{
    return sharedFolder().lock;
}

void StateAndPresetManager::sortNewestFirst (juce::Array<juce::File>& files)
{
    std::vector<std::pair<juce::int64, juce::File>> keyed;
    keyed.reserve ((size_t) files.size());
    for (const auto& f : files)
        keyed.emplace_back (f.getCreationTime().toMilliseconds(), f);

    std::stable_sort (keyed.begin(), keyed.end(), [] (const auto& x, const auto& y)
    {
        if (x.first != y.first)
            return x.first > y.first;
        if (const auto byName = x.second.getFileNameWithoutExtension().compare (y.second.getFileNameWithoutExtension()); byName != 0)
            return byName < 0;
        return x.second.getFullPathName().compare (y.second.getFullPathName()) < 0;
    });

    files.clearQuick();
    for (auto& [time, f] : keyed)
        files.add (f);
}

void StateAndPresetManager::scanPresetFolder()
{
    factoryPresetNames.clear();
    fillFactoryPresetNames();

    const auto& folder = presetsFolder();
    if (! folder.isDirectory())
        folder.createDirectory();

    SharedPresetLists fresh;
    fresh.presetSubfolders = folder.findChildFiles (juce::File::findDirectories, false, "*");
    sortNewestFirst (fresh.presetSubfolders);

    for (const auto& sub : fresh.presetSubfolders)
    {
        fresh.presetSubfolderNames.add (sub.getFileName());
        auto files = findPresetFiles (sub);
        sortNewestFirst (files);
        juce::StringArray names;
        for (const auto& f : files)
            names.add (f.getFileNameWithoutExtension());
        fresh.presetSubfolderPresetNames.push_back (names);
    }

    auto allFiles = findPresetFiles (folder);
    sortNewestFirst (allFiles);

    auto& shared = sharedFolder();
    const juce::ScopedLock sl (shared.lock);
    shared.lists.presetSubfolders = fresh.presetSubfolders;
    shared.lists.presetSubfolderNames = fresh.presetSubfolderNames;
    shared.lists.presetSubfolderPresetNames = fresh.presetSubfolderPresetNames;

    if (allFiles != shared.lists.presetFiles)
    {
        shared.lists.presetFiles = allFiles;
        for (auto* manager : shared.liveManagers)
            if (manager != this)
                manager->rebuildPresetList();
    }

    shared.liveManagers.addIfNotAlreadyThere (this);
    rebuildPresetList();
}

void StateAndPresetManager::rebuildPresetList()
{
    juce::Array<juce::File> files;
    {
        auto& shared = sharedFolder();
        const juce::ScopedLock sl (shared.lock);
        files = shared.lists.presetFiles;
    }

    const juce::ScopedLock sl (presetListLock);
    userPresets.clear();
    for (const auto& f : files)
        userPresets.push_back ({ f.getFileNameWithoutExtension(), f });

    if (presetManagerComponent != nullptr)
        presetManagerComponent->rebuildPresetList (false);
}

juce::StringArray StateAndPresetManager::getUserPresetNames() const
{
    const juce::ScopedLock sl (presetListLock);
    juce::StringArray names;
    for (const auto& p : userPresets)
        names.add (p.name);
    return names;
}

std::vector<StateAndPresetManager::UserPreset> StateAndPresetManager::getUserPresets() const
{
    const juce::ScopedLock sl (presetListLock);
    return userPresets;
}

juce::String StateAndPresetManager::makeLegalPresetFileName (const juce::String& name)
{
    auto legal = juce::File::createLegalFileName (name.removeCharacters ("/\\").replaceCharacters ("\t\r\n", "   "));
    legal = legal.trimStart();
    while (legal.startsWithChar ('.'))
        legal = legal.substring (1).trimStart();
    return legal.trimEnd();
}

bool StateAndPresetManager::loadUserPreset (const juce::String& name)
{
    const juce::ScopedLock sl (presetListLock);

    auto find = [this] (const juce::String& n)
    {
        return std::find_if (userPresets.begin(), userPresets.end(), [&n] (const UserPreset& p) { return p.name == n; });
    };

    auto it = find (name);
    if (it == userPresets.end())
        it = find (makeLegalPresetFileName (name));
    if (it == userPresets.end() || ! it->file.existsAsFile())
        return false;

    const auto size = it->file.getSize();
    if (size <= 0 || size > (juce::int64) kx::state::maxBlockBytes)
        return false;

    juce::MemoryBlock bytes;
    if (! it->file.loadFileAsData (bytes))
        return false;

    const auto kept = isLoadingPresetFile;
    isLoadingPresetFile = true;
    auto presetName = it->name;
    const auto result = setState (bytes.getData(), bytes.getSize(), false, presetName);
    isLoadingPresetFile = kept;
    return result.documentRead;
}

bool StateAndPresetManager::writeBlockToFile (const juce::MemoryBlock& block, const juce::File& file)
{
    const auto parent = file.getParentDirectory();
    if (! parent.isDirectory() && ! parent.createDirectory())
        return false;

    // Written beside the target as a hidden file, then moved over it, so a
    // failed or interrupted write leaves the old file whole (and the folder
    // scan never lists the half-written one).
    juce::TemporaryFile temp (file, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out (temp.getFile(), 16384);
        if (! out.openedOk())
            return false;
        if (! out.write (block.getData(), block.getSize()))
            return false;
        out.flush();
        if (out.getStatus().failed())
            return false;
    }

    return temp.overwriteTargetFileWithTemporary();
}

bool StateAndPresetManager::saveUserPreset (const juce::String& name, bool onlyIfNew)
{
    const juce::ScopedLock sl (presetListLock);

    if (presetWasModified)
        return false;

    const auto legalName = makeLegalPresetFileName (name);
    if (legalName.isEmpty())
        return false;

    const auto existing = std::find_if (userPresets.begin(), userPresets.end(),
                                        [&legalName] (const UserPreset& p) { return p.name == legalName; });
    const bool isNew = existing == userPresets.end();

    if (! isNew && onlyIfNew)
        return false;

    const auto& folder = presetsFolder();
    const auto file = isNew ? folder.getChildFile (legalName + ".xml") : existing->file;
    if (isNew && file.getParentDirectory() != folder)
        return false;

    const auto keptName = liveSnapshotName();
    liveSnapshotName() = legalName;
    juce::MemoryBlock block;
    getState (block, false);

    if (! writeBlockToFile (block, file))
    {
        // Nothing was saved: the snapshot keeps the name it had.
        liveSnapshotName() = keptName;
        return false;
    }

    if (isNew)
    {
        {
            auto& shared = sharedFolder();
            const juce::ScopedLock fl (shared.lock);
            shared.lists.presetFiles.add (file);
        }
        rebuildPresetList();
    }

    return true;
}

bool StateAndPresetManager::saveStateToFile (const juce::File& file, bool addToList)
{
    const juce::ScopedLock sl (presetListLock);

    if (presetWasModified)
        return false;

    const auto keptA = aSnapshotPresetName, keptB = bSnapshotPresetName;
    const auto keptId = presetId;
    const auto name = file.getFileNameWithoutExtension();

    liveSnapshotName() = name;
    juce::MemoryBlock block;
    getState (block, false);
    presetId = -1;

    const auto nameWasListed = std::any_of (userPresets.begin(), userPresets.end(),
                                            [&name] (const UserPreset& p) { return p.name == name; });

    if (! writeBlockToFile (block, file))
    {
        aSnapshotPresetName = keptA;
        bSnapshotPresetName = keptB;
        presetId = keptId;
        return false;
    }

    if (addToList && ! nameWasListed)
    {
        {
            auto& shared = sharedFolder();
            const juce::ScopedLock fl (shared.lock);
            shared.lists.presetFiles.add (file);
        }
        scanPresetFolder();

        for (int i = (int) userPresets.size(); --i >= 0;)
            if (userPresets[(size_t) i].name == name)
            {
                presetId = 3 + i;
                break;
            }
    }
    else if (! addToList)
    {
        aSnapshotPresetName = keptA;
        bSnapshotPresetName = keptB;
    }

    return true;
}

//==============================================================================
bool StateAndPresetManager::LoadNewPresetAction::perform()
{
    loadPreset (newPresetId, newPresetName);
    return true;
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
    undoManager->perform (action.release());
    updateUndoRedoButtons();
}

bool StateAndPresetManager::loadPresetForAction (int id, const juce::String& name)
{
    setPresetBeingLoaded (true);
    presetId = id;

    const auto numUsers = (int) getUserPresets().size();
    bool found = false;

    if (id == 2)
        found = applyResetEverything();
    else if (id >= 3 && id <= numUsers + 2)
        found = loadUserPreset (name);
    else
        found = loadFactoryPreset (name);

    if (presetManagerComponent != nullptr)
        presetManagerComponent->selectPresetListId (id);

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

//==============================================================================
void KastolProcessorBase::initializeStateAndPresetManager (StateAndPresetManager& manager)
{
    stateManager = &manager;

    manager.onStateLoadingStart = [this] { presetLoadStarted.exchange (true); };
    manager.onStateLoadingEnd = [this] { presetLoadEnded.exchange (true); };

    if (wrapperType == wrapperType_Standalone)
        manager.setIsStandalone (true);

    manager.setUserIRBuffers (userIRBufferPointers);
    manager.setSectionSwitches (&sectionEnabled);
    manager.setFirstLoadFlag (&firstLoadInProTools);
    manager.setCurrentSectionPointer (&currentSection);

    stateHooks.getFullState = [&manager] (juce::MemoryBlock& destination) { manager.getState (destination, true); };
    stateHooks.setFullState = [&manager] (const void* data, int size)
    {
        juce::String name;
        manager.setState (data, size > 0 ? (size_t) size : 0, true, name);
    };
    stateHooks.loadDefaultState = [&manager] { manager.loadDefaultState(); };

    // An AAX plug-in inside Pro Tools loads its default on the first restore.
    const bool isProToolsAAX = juce::PluginHostType().isProTools() && wrapperType == wrapperType_AAX;
    if (! isProToolsAAX)
    {
        manager.loadDefaultState();
        undoManager.clearUndoHistory();
    }
}
