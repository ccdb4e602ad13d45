/*
 * Connects the user-IR buttons to the processor manager: it opens the file chooser, loads the
 * chosen file, and steps through the other files of its folder. A load goes through
 * processorManager first, and the buttons then show the name read back from there. Folders are
 * listed on a FolderScanner thread, and the results return to applyScan() on the message thread,
 * where the file lists and indices are changed. scanIRFolders() numbers its requests so that late
 * results can be told from current ones. Stepping and loading by number work on the last lists
 * applied.
 */
#include "dsp/cabinet/ui/ExternalIREditorManager.h"

#include "dsp/cabinet/UserIRFile.h"
#include "modules/KX_core/ids/KXUserIRFiles.h"

#include <algorithm>
#include <filesystem>
#include <utility>

// The chooser is kept in a member because a juce::FileChooser must stay alive while its
// asynchronous dialog is open. Launching again replaces the previous one.
void NativeIRFileChooser::launch (const juce::File& startFolder, juce::Component*,
                                  std::function<void (const juce::File&)> onResult)
{
    // No parent component: without a desktop dialog helper JUCE shows its own
    // dialog inside the parent, and this parent is never shown (a modal dialog
    // nobody sees would swallow every click). Parentless, it is a window of its own.
    chooser = std::make_unique<juce::FileChooser> ("Choose a file to open...", startFolder, "*.wav", true, false, nullptr);
    // A cancelled dialog yields an empty File, which onIRFileChosen() ignores.
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [onResult] (const juce::FileChooser& fc) { onResult (fc.getResult()); });
}

//==============================================================================
ExternalIREditorManager::ExternalIREditorManager (int numSlotsToUse,
                                                 ExternalIRButtonsManager& buttonsToUse,
                                                 ExternalIRProcessorManager& processorManagerToUse,
                                                 std::function<void (int, const juce::String&)> setExternalIRNameToUse)
    : numSlots (juce::jmax (0, numSlotsToUse)),
      buttons (buttonsToUse),
      processorManager (processorManagerToUse),
      setExternalIRName (std::move (setExternalIRNameToUse)),
      chooser (std::make_unique<NativeIRFileChooser>())
{
    resetSlots();
    setLambdas();
    // Created last, because its constructor starts a thread that is given this object.
    scanner = std::make_unique<FolderScanner> (*this);
}

ExternalIREditorManager::~ExternalIREditorManager()
{
    scanner.reset(); // before the lists it reports into
}

// folderFiles stays empty until scanIRFolders() fills it. Reading a slot past its end gives an
// empty list, so stepping before the first scan loads nothing.
void ExternalIREditorManager::resetSlots()
{
    folderFiles.clear();
    currentFileIndex.clear();
    for (int slot = 0; slot < numSlots; ++slot)
        currentFileIndex.add (0);
}

void ExternalIREditorManager::setLambdas()
{
    buttons.openBrowser = [this] (int slot) { openIRBrowser (slot); };
    buttons.switchIR = [this] (int slot, bool next) { switchIRFile (slot, next); };
}

bool ExternalIREditorManager::isUsableFolder (const juce::String& folder) const
{
    return kx::folders::isAllowedUserIRFolder (folder, chosenFolders);
}

juce::File ExternalIREditorManager::chooserStartFolder (int slot) const
{
    const auto& folders = processorManager.slotFolders;
    if (isUsableFolder (folders[slot]))
        return juce::File (folders[slot]);

    // Otherwise the last other slot (of the first four) that has a folder.
    juce::String other;
    // Later slots overwrite earlier ones: if slots 1 and 3 have usable folders, slot 0 starts in
    // the folder of slot 3.
    for (int s = 0; s < 4; ++s)
        if (s != slot && isUsableFolder (folders[s]))
            other = folders[s];
    if (other.isNotEmpty())
        return juce::File (other);

    return kx::folders::userDocuments();
}

void ExternalIREditorManager::openIRBrowser (int slot)
{
    // The dialog may answer after the editor has been closed, so the callback checks that the
    // manager still exists.
    juce::Component::SafePointer<ExternalIREditorManager> safe (this);
    chooser->launch (chooserStartFolder (slot), this, [safe, slot] (const juce::File& file) {
        if (safe != nullptr)
            safe->onIRFileChosen (slot, file);
    });
}

void ExternalIREditorManager::onIRFileChosen (int slot, const juce::File& file)
{
    if (file == juce::File())
        return;

    const auto result = processorManager.loadNewIRFile (slot, file, true);
    if (result.failed())
    {
        onIRFileRefused (slot, result.getErrorMessage());
        return;
    }

    // Has to come before scanIRFolders(), which asks isUsableFolder() and so consults
    // chosenFolders. A refused file returns earlier, so its folder is not added.
    chosenFolders.addIfNotAlreadyThere (file.getParentDirectory());
    setExternalIRName (slot, file.getFullPathName());
    buttons.setCustomIRButtonName (slot, processorManager.slotNames[slot]);
    scanIRFolders();
    updateExternalIRInfo (slot);
    setParameterValueForExternal (slot, true);
    buttons.clickIRButton (slot);
}

void ExternalIREditorManager::switchIRFile (int slot, bool next)
{
    if (! juce::isPositiveAndBelow (slot, numSlots))
        return;

    auto index = currentFileIndex[slot] + (next ? 1 : -1);
    const auto list = folderFiles[slot];
    // Wraps at both ends: with three files, next from 2 gives 3 and becomes 0, previous from 0
    // gives -1 and becomes 2. With an empty list previous leaves -1, for which the list returns an
    // empty string, so nothing is loaded.
    if (index < 0)
        index = list.size() - 1;
    else if (index >= list.size())
        index = 0;
    // Stored before the load, so a refused file is still stepped past and the next click tries the
    // one after it.
    currentFileIndex.set (slot, index);

    // Only a file of a listed folder is opened (the list is made by scanIRFolders).
    const auto folder = processorManager.slotFolders[slot];
    if (list[index].isNotEmpty() && isUsableFolder (folder))
    {
        const auto file = juce::File (folder).getChildFile (list[index] + ".wav");
        if (const auto result = processorManager.loadNewIRFile (slot, file, false); result.failed())
            onIRFileRefused (slot, result.getErrorMessage());
    }

    buttons.setCustomIRButtonName (slot, processorManager.slotNames[slot]);
}

bool ExternalIREditorManager::loadCustomIRFileNumber (int slot, int n, bool switchToExternal)
{
    if (! juce::isPositiveAndBelow (slot, numSlots))
        return false;

    const auto list = folderFiles[slot];
    // Clamps where switchIRFile() wraps: of four files, 9 selects index 3 and -1 selects index 0.
    // The inner jmax keeps the upper limit at 0 for an empty list.
    const int index = juce::jlimit (0, juce::jmax (0, list.size() - 1), n);
    // juce::Array::set appends when the index is past the end, so the array is grown first to put
    // the value at the right slot.
    while (currentFileIndex.size() <= slot)
        currentFileIndex.add (0);
    currentFileIndex.set (slot, index);

    // Only a file of a listed folder is opened (the list is made by scanIRFolders).
    const auto folder = processorManager.slotFolders[slot];
    // Starts as a failure, so an empty list or an unusable folder takes the same path below as a
    // refused file.
    auto result = juce::Result::fail ("There is no impulse response file to load.");
    if (list[index].isNotEmpty() && isUsableFolder (folder))
    {
        const auto file = juce::File (folder).getChildFile (list[index] + ".wav");
        result = processorManager.loadNewIRFile (slot, file, false);
        if (result.wasOk())
            setExternalIRName (slot, file.getFullPathName());
    }

    if (result.failed())
    {
        // The slot keeps its file: point the list back at it.
        for (int j = 0; j < list.size(); ++j)
            if (list[j] == processorManager.slotNames[slot])
                currentFileIndex.set (slot, j);
        onIRFileRefused (slot, result.getErrorMessage());
        updateExternalIRInfo (slot);
        return false;
    }

    updateExternalIRInfo (slot);
    if (switchToExternal)
        setParameterValueForExternal (slot, false);
    buttons.setCustomIRButtonName (slot, processorManager.slotNames[slot]);
    return true;
}

//==============================================================================
/** Lists the slots' folders away from the message thread, one request at a
    time; a newer request replaces one not yet started.  The lists go back to
    the manager through the message queue. */
class ExternalIREditorManager::FolderScanner : public juce::Thread
{
public:
    explicit FolderScanner (ExternalIREditorManager& ownerToUse) : juce::Thread ("IR folder scan"), owner (&ownerToUse)
    {
        startThread (juce::Thread::Priority::low);
    }

    // stopThread() sets the exit flag, wakes a waiting thread and allows it four seconds. run()
    // checks the flag between folders, so a scan can end early.
    ~FolderScanner() override { stopThread (4000); }

    void request (int generation, const juce::StringArray& folders)
    {
        {
            const juce::ScopedLock lock (requestLock);
            pending = { generation, folders };
            hasPending = true;
        }
        notify();
    }

    void run() override
    {
        while (! threadShouldExit())
        {
            Request job;
            {
                const juce::ScopedLock lock (requestLock);
                job = pending;
                // Clears the flag under the same lock that request() takes, so a request is run
                // once. The generation -1 marks that there was nothing to do.
                if (! std::exchange (hasPending, false))
                    job.generation = -1;
            }
            if (job.generation < 0)
            {
                // Sleeps until notify(). A notify() that arrives just before this call is
                // remembered by the thread's event, so the request is not missed.
                wait (-1);
                continue;
            }

            auto listings = std::make_shared<std::vector<FolderListing>>();
            for (const auto& folder : job.folders)
            {
                if (threadShouldExit())
                    return;
                // A slot without a folder still gets an entry, which keeps the listings aligned
                // with the slot numbers.
                listings->push_back (folder.isEmpty() ? FolderListing() : listIRFolder (juce::File (folder)));
            }

            juce::MessageManager::callAsync ([safe = owner, job, listings] {
                if (safe != nullptr)
                    safe->applyScan (job.generation, job.folders, *listings);
            });
        }
    }

private:
    struct Request
    {
        int generation = -1;
        juce::StringArray folders;
    };

    juce::Component::SafePointer<ExternalIREditorManager> owner;
    juce::CriticalSection requestLock;
    Request pending;
    bool hasPending = false;
};

// Runs on the scanner thread and works on local data. wavFiles counts the regular .wav files,
// names holds those that inspect() accepts: three files with one refused give a count of 3 and two
// names.
ExternalIREditorManager::FolderListing ExternalIREditorManager::listIRFolder (const juce::File& folder)
{
    FolderListing listing;
    // With an error code, a missing or unreadable folder ends the loop instead of throwing on the
    // scanner thread.
    std::error_code error;
    const std::filesystem::path path (folder.getFullPathName().toStdString());

    // ".wav" in any case: the file system's own matching is case-sensitive here.
    // Only regular files (after links) count; a FIFO or device is never opened.
    for (std::filesystem::directory_iterator it (path, error), end; ! error && it != end; it.increment (error))
    {
        const auto file = juce::File (juce::String (it->path().string()));
        // Kept apart from error, so that one entry that cannot be examined is skipped without
        // ending the loop.
        std::error_code statError;
        if (! file.hasFileExtension ("wav") || ! std::filesystem::is_regular_file (it->path(), statError))
            continue;

        ++listing.wavFiles;
        userir::Layout layout;
        if (userir::inspect (file, layout).wasOk())
            listing.names.add (file.getFileNameWithoutExtension());
    }

    // Directory order is unspecified, so the names are sorted without regard to case: b, A, c
    // becomes A, b, c. Stepping and file numbers follow this order.
    std::stable_sort (listing.names.begin(), listing.names.end(), [] (const juce::String& a, const juce::String& b) {
        return a.toLowerCase() < b.toLowerCase();
    });
    return listing;
}

void ExternalIREditorManager::scanIRFolders()
{
    juce::StringArray folders;
    while (folderFiles.size() < numSlots)
        folderFiles.add ({});
    while (listedFolders.size() < numSlots)
        listedFolders.add ({});

    for (int slot = 0; slot < numSlots; ++slot)
    {
        const auto folderText = processorManager.slotFolders[slot];
        const bool usable = isUsableFolder (folderText);
        // An unusable folder is sent as an empty string, which keeps its position and makes
        // applyScan() skip the slot.
        folders.add (usable ? folderText : juce::String());

        // Until the new list arrives, a slot keeps the list of its folder, if
        // that is the one listed last, pointed at its file.
        if (! usable || listedFolders[slot] != folderText)
        {
            folderFiles.set (slot, {});
            continue;
        }
        const auto& names = folderFiles.getReference (slot);
        for (int j = 0; j < names.size(); ++j)
            if (names[j] == processorManager.slotNames[slot])
                currentFileIndex.set (slot, j);
    }

    // Replaced after the loop, because the loop compares against the folders of the previous
    // request.
    listedFolders = folders;
    scanner->request (++scansRequested, folders);
}

void ExternalIREditorManager::applyScan (int generation, const juce::StringArray& folders,
                                         const std::vector<FolderListing>& listings)
{
    // If scans 4 and 5 were requested, the result of 4 is dropped when it arrives, as its folders
    // may be outdated.
    if (generation != scansRequested)
        return; // a newer scan is on its way
    scansApplied = generation;

    for (int slot = 0; slot < numSlots && slot < folders.size() && (size_t) slot < listings.size(); ++slot)
    {
        if (folders[slot].isEmpty())
            continue; // not usable: an empty list, index and buttons as they were

        const auto& names = listings[(size_t) slot].names;
        int index = 0;
        for (int j = 0; j < names.size(); ++j)
            if (names[j] == processorManager.slotNames[slot])
                index = j;

        buttons.setSwitchButtonsEnabled (slot, listings[(size_t) slot].wavFiles > 0);

        // Worked out before the two set calls, which would otherwise make both comparisons equal.
        // A rescan with the same result sends no update.
        const bool changed = folderFiles[slot] != names || currentFileIndex[slot] != index;
        folderFiles.set (slot, names);
        currentFileIndex.set (slot, index);
        if (changed)
            updateExternalIRInfo (slot);
    }
}
