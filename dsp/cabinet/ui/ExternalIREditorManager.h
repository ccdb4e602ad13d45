#pragma once

#include "dsp/cabinet/ExternalIRProcessorManager.h"
#include "dsp/cabinet/ui/ExternalIRButtonsManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

/** Asks the player for one ".wav" file.  The editor uses the native dialog;
    tests put a chooser of their own in its place. */
class IRFileChooser
{
public:
    virtual ~IRFileChooser() = default;

    /** Shows the chooser starting in startFolder and later calls onResult on
        the message thread with the chosen file, or with File() when cancelled. */
    virtual void launch (const juce::File& startFolder, juce::Component* parent,
                         std::function<void (const juce::File&)> onResult) = 0;
};

/** The framework's file chooser: "Choose a file to open...", "*.wav", the
    native dialog, asynchronous, one file. */
class NativeIRFileChooser : public IRFileChooser
{
public:
    void launch (const juce::File& startFolder, juce::Component* parent,
                 std::function<void (const juce::File&)> onResult) override;

private:
    std::unique_ptr<juce::FileChooser> chooser;
};

/** The editor's end of the user-IR slots (slot 0 left cabinet, slot 1
    right): opens the file chooser from a slot's load button, hands the chosen
    file to the processor-side manager, keeps per slot the sorted list of the
    IR files in the file's folder for the previous and next buttons, and tells
    the editor what to show.  Never shown; the parent of the chooser.  Message
    thread only, but for the folder listing, which runs on a thread of its own
    (scanIRFolders).

    A file that cannot be used (no readable WAV, an unusable rate, too long,
    silent, not numbers) changes nothing: onIRFileRefused says why.  A folder
    named by a state or preset is listed, stepped through and opened in the
    chooser only when it lies inside the user's folders
    (kx::folders::isAllowedUserIRFolder) or is one the player chose a file
    from. */
class ExternalIREditorManager : public juce::Component
{
public:
    /** setExternalIRName: the state manager's record of the chosen file's full
        path (it marks the preset modified when the path changed). */
    ExternalIREditorManager (int numSlots,
                             ExternalIRButtonsManager& buttons,
                             ExternalIRProcessorManager& processorManager,
                             std::function<void (int slot, const juce::String& path)> setExternalIRName);
    ~ExternalIREditorManager() override;

    /** Switches the slot's cabinet to its user IR (installed by the editor). */
    std::function<void (int slot, bool fromBrowser)> setParameterValueForExternal = [] (int, bool) {};
    /** Shows the slot's file, folder list and position (installed by the editor). */
    std::function<void (int slot)> updateExternalIRInfo = [] (int) {};
    /** A chosen or stepped-to file was not loaded; the message says why. */
    std::function<void (int slot, const juce::String& message)> onIRFileRefused = [] (int, const juce::String&) {};

    void resetSlots();
    void openIRBrowser (int slot);
    /** The chooser's result: File() when cancelled. */
    void onIRFileChosen (int slot, const juce::File& file);
    void switchIRFile (int slot, bool next);
    /** Loads file n (clamped to the list) of the slot's folder list, as chosen
        in a cabinet's microphone list: the state records it, the processor
        loads it, the editor is told (updateExternalIRInfo, then
        setParameterValueForExternal without the browser flag) and the name
        button shows it. A file that is refused changes nothing of the slot
        and is reported through onIRFileRefused; the editor is still told, so
        the list shows the slot's file again. True when the file was loaded.
        With switchToExternal false the slot only takes the file back (an undo
        that returns to a stock microphone): setParameterValueForExternal is
        not called. */
    bool loadCustomIRFileNumber (int slot, int n, bool switchToExternal = true);
    /** Rebuilds the slots' folder lists on the folder-scan thread, so that a
        slow or hostile folder never holds the window.  Until a slot's new
        list arrives it keeps the list of its folder when that folder was the
        one listed last (else none).  When the lists arrive (message thread),
        a slot whose list or position changed is shown again through
        updateExternalIRInfo. */
    void scanIRFolders();
    /** A scan was asked for and its lists have not arrived yet. */
    bool isScanPending() const noexcept { return scansApplied != scansRequested; }
    juce::File chooserStartFolder (int slot) const;

    /** A folder's ".wav" files (any case) that are regular files, and the
        names (without extension, sorted without regard to case) of those that
        pass userir::inspect.  Opens no audio reader; any thread. */
    struct FolderListing
    {
        int wavFiles = 0;
        juce::StringArray names;
    };
    static FolderListing listIRFolder (const juce::File& folder);

    /** Replaces the file chooser (tests). */
    void setFileChooser (std::unique_ptr<IRFileChooser> newChooser) { chooser = std::move (newChooser); }

    const juce::Array<juce::StringArray>& getFolderFiles() const noexcept { return folderFiles; }
    int getCurrentFileIndex (int slot) const noexcept { return currentFileIndex[slot]; }

private:
    class FolderScanner;

    void setLambdas();
    void applyScan (int generation, const juce::StringArray& folders, const std::vector<FolderListing>& listings);
    bool isUsableFolder (const juce::String& folder) const;

    int numSlots;
    juce::Array<juce::StringArray> folderFiles;
    juce::Array<int> currentFileIndex;
    ExternalIRButtonsManager& buttons;
    ExternalIRProcessorManager& processorManager;
    std::function<void (int, const juce::String&)> setExternalIRName;
    std::unique_ptr<IRFileChooser> chooser;
    juce::Array<juce::File> chosenFolders; // folders the player took a file from
    juce::StringArray listedFolders;       // per slot, the folder of its list ("" when none)
    int scansRequested = 0, scansApplied = 0;
    std::unique_ptr<FolderScanner> scanner;

    JUCE_DECLARE_NON_COPYABLE (ExternalIREditorManager)
};
