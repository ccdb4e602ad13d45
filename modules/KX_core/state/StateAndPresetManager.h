#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "modules/KX_core/state/PresetBar.h"

/** What a state or preset load did.  A load that read no document changed
    nothing; problems lists what was refused or skipped on the way (a user IR
    that broke its bounds, a value that was not a number). */
struct StateLoadResult
{
    bool documentRead = false;
    juce::StringArray problems;

    explicit operator bool() const noexcept { return documentRead; }
};

/** What a save did: saved, or why nothing was saved (a sentence for the player). */
struct PresetSaveResult
{
    bool saved = false;
    juce::String error;

    explicit operator bool() const noexcept { return saved; }
};

/** The processor's librarian of state: writes and reads the "VC2!" state block
    for the host or standalone shell and for preset files, keeps the two A/B
    snapshots with their names and modified flags, lists and saves the user
    presets, and turns preset loads into undoable actions.

    Runs on the message thread.  The audio thread never calls it; the section
    switches it writes are atomics of the processor base. */
class StateAndPresetManager : private juce::ChangeListener
{
public:
    static constexpr int numSections = 5;
    using SectionSwitches = std::array<std::atomic<bool>, numSections>;
    using UserIRBuffers = std::array<juce::AudioBuffer<float>*, 2>;

    StateAndPresetManager (juce::AudioProcessor& processor,
                           juce::AudioProcessorValueTreeState& parameters,
                           juce::UndoManager& undoManager,
                           juce::ValueTree guiState);
    ~StateAndPresetManager() override;

    //==============================================================================
    void getState (juce::MemoryBlock& destination, bool fullState);
    /** presetName is in-out: an empty name becomes "Default". */
    StateLoadResult setState (const void* data, size_t sizeInBytes, bool fullState, juce::String& presetName);

    void loadDefaultState();

    virtual void fillFactoryPresetNames() {}
    virtual bool loadDefaultPreset();
    virtual bool resetEverything();
    virtual bool loadFactoryPreset (const juce::String& name) = 0;

    /** Builds the editor's preset bar through the installed factory, keeps it
        as presetManagerComponent and hands it to the caller. */
    virtual std::unique_ptr<PresetBar> createPresetManagerComponent (juce::AudioProcessorEditor& editor, int flag);
    using PresetBarFactory = std::function<std::unique_ptr<PresetBar> (StateAndPresetManager&, juce::AudioProcessorEditor&, int)>;
    /** Installed once by the editor library, which owns the bar's class. */
    static void setPresetBarFactory (PresetBarFactory factory);

    /** What the product keeps per snapshot besides the parameters follows a
        switch; switchSnapshot calls it while the entered values load. */
    virtual void onSnapshotSwitched (bool /*toB*/) {}
    virtual void onSnapshotCopied (bool /*fromB*/) {}

    /** Makes the other snapshot live: the live values are kept in the one
        left, the entered one's values replace them, and onSnapshotSwitched
        follows, all inside one state load (the processor lands every switch
        of the entered snapshot under the load's silence). */
    void switchSnapshot (bool toB);
    void copySnapshot (bool fromB);
    juce::String getPresetDisplayName() const;
    void markPresetModified();

    //==============================================================================
    void scanPresetFolder();
    void rebuildPresetList();
    juce::StringArray getUserPresetNames() const;
    bool loadUserPreset (const juce::String& name);
    /** The same; when nothing was loaded, whyNot says why (for the player). */
    bool loadUserPreset (const juce::String& name, juce::String& whyNot);
    /** Saves nothing when presetWasModified is set, when the name gives no legal
        file name, or when the file could not be written; the result says why. */
    PresetSaveResult saveUserPreset (const juce::String& name, bool onlyIfNew);
    /** "Save As": the same, for a file the player chose. A file name that is
        empty or starts with a dot (a hidden file no folder scan lists) is refused. */
    PresetSaveResult saveStateToFile (const juce::File& file, bool addToList);

    /** A preset name made into a file name that stays inside the presets
        folder: no path separators or characters the file system refuses, no
        leading dots or blanks.  Empty when nothing usable is left. */
    static juce::String makeLegalPresetFileName (const juce::String& name);

    //==============================================================================
    void startLoadPresetAction (int id, const juce::String& name);
    StateLoadResult restoreLastState (const void* data, size_t sizeInBytes);

    /** Enables the bar's Undo and Redo buttons from the undo manager. */
    void updateUndoRedoButtons();

    //==============================================================================
    void setIsStandalone (bool standalone) noexcept { isStandalone = standalone; }
    void setSectionSwitches (SectionSwitches* switches) noexcept { sectionSwitches = switches; }
    void setCurrentSectionPointer (std::atomic<int>* section) noexcept { currentSection = section; }
    void setUserIRBuffers (const UserIRBuffers& buffers) noexcept { userIRSlotBuffers = buffers; }
    void setFirstLoadFlag (bool* flag) noexcept { firstLoadFlag = flag; }

    /** One host-visible change of a parameter given in its own units. */
    bool setParameterValue (const juce::String& identifier, float value);

    //==============================================================================
    // Read and written directly by the preset bar and the editor.
    bool isLoadingFullState = false;
    bool isLoadingPreset = false;
    bool isSwitchingSnapshot = false;
    /** Set by the preset bar while it walks the undo history. */
    bool isUndoRedoInProgress = false;
    juce::StringArray factoryPresetNames;
    int lastUIWidth = 1350;
    PresetBar* presetManagerComponent = nullptr;
    juce::CriticalSection presetListLock;
    juce::ValueTree guiState;
    int presetId = 0;
    juce::String aSnapshotPresetName { "DEFAULT" }, bSnapshotPresetName { "DEFAULT" };
    bool presetWasModified = false;
    bool aSnapshotWasModified = false, bSnapshotWasModified = false;
    juce::StringArray excludedOnSave, excludedOnLoad;
    bool isLoadingPresetFile = false;

    std::function<void()> onStateLoadingStart = [] {};
    std::function<void()> onStateLoadingEnd = [] {};
    std::function<void()> refreshSnapshotButtons = [] {};

    std::atomic<bool> currentSnapshotIsA { true };
    juce::String defaultPresetName { "Default Preset" };
    juce::String resetPresetName { "Reset Everything" };

    /** The preset bar drives undo and redo through it. */
    juce::UndoManager& getUndoManager() noexcept { return *undoManager; }
    std::array<bool, numSections> snapshotASections { true, true, true, true, true };
    std::array<bool, numSections> snapshotBSections { true, true, true, true, true };

    struct UserPreset
    {
        juce::String name;
        juce::File file;
    };
    std::vector<UserPreset> getUserPresets() const;

    //==============================================================================
    /** The presets folder lists shared by every manager of the process. */
    struct SharedPresetLists
    {
        juce::Array<juce::File> presetFiles;
        juce::Array<juce::File> presetSubfolders;
        juce::StringArray presetSubfolderNames;
        std::vector<juce::StringArray> presetSubfolderPresetNames;
    };
    static SharedPresetLists getSharedPresetLists();
    static juce::CriticalSection& getPresetFilesLock();
    /** Newest creation time first; files created in the same millisecond by
        preset name (file name without extension), then by full path, so the
        order never depends on the directory listing. */
    static void sortNewestFirst (juce::Array<juce::File>& files);

    /** The undoable preset load. */
    class LoadNewPresetAction : public juce::UndoableAction
    {
    public:
        bool perform() override;
        bool undo() override;
        int getSizeInUnits() override { return 10; }

        /** Returns whether a preset of that id and name was found. */
        std::function<bool (int, const juce::String&)> loadPreset = [] (int, const juce::String&) { return true; };
        std::function<void (const juce::MemoryBlock&, int, const juce::String&, bool)> loadLastState =
            [] (const juce::MemoryBlock&, int, const juce::String&, bool) {};
        int newPresetId = 0;
        int previousPresetId = 0;
        /** The first perform is the pick itself: when it loads nothing, the
            undo manager keeps no step for it. A redo always counts. */
        bool performedBefore = false;
        juce::String newPresetName;
        juce::String previousPresetName;
        /** Whether the live snapshot held unsaved edits before the load. */
        bool previousWasModified = false;
        juce::MemoryBlock previousState;
    };

protected:
    virtual void writeExtraState (juce::XmlElement& /*state*/, bool /*fullState*/) {}
    virtual void readExtraState (const juce::XmlElement& /*state*/, bool /*fullState*/, StateLoadResult& /*result*/) {}

    /** The body of resetEverything without its undo transaction, so that an
        undo or redo can run it. */
    virtual bool applyResetEverything() { return false; }
    /** The body of loadDefaultPreset without its undo transaction. */
    virtual bool applyDefaultPreset() { return false; }

    /** Loads a preset by id and name. When nothing loads, the current preset
        id and the bar's list stay as they were and presetLoadRefusal says why. */
    bool loadPresetForAction (int id, const juce::String& name);
    juce::String presetLoadRefusal;
    void restoreStateForAction (const juce::MemoryBlock& state, int id, const juce::String& name, bool wasModified);

    bool applyParameter (juce::RangedAudioParameter& parameter, double value);

    juce::AudioProcessor* processor;
    juce::UndoManager* undoManager;
    juce::AudioProcessorValueTreeState* parameters;
    juce::CriticalSection stateLock;

    UserIRBuffers userIRSlotBuffers { nullptr, nullptr };
    bool* firstLoadFlag = nullptr;
    std::atomic<int>* currentSection = nullptr;
    bool isStandalone = false;
    SectionSwitches* sectionSwitches = nullptr;

    juce::ValueTree snapshotA, snapshotB;

private:
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    juce::Result writeBlockToFile (const juce::MemoryBlock& block, const juce::File& file);
    void applyParametersFrom (const juce::XmlElement& parametersXml, bool presetVariant, bool applyExclusions,
                              StateLoadResult& result);
    juce::String& liveSnapshotName() noexcept { return currentSnapshotIsA ? aSnapshotPresetName : bSnapshotPresetName; }
    bool& liveSnapshotModified() noexcept { return currentSnapshotIsA ? aSnapshotWasModified : bSnapshotWasModified; }
    void setPresetBeingLoaded (bool loading);
    friend class PresetBar;
    void detachPresetBar (PresetBar* bar);

    std::vector<UserPreset> userPresets;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StateAndPresetManager)
};
