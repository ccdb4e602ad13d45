#include "dsp/cabinet/ui/ExternalIREditorManager.h"

#include "modules/KX_core/ids/KXUserIRFiles.h"

#include <algorithm>

void NativeIRFileChooser::launch (const juce::File& startFolder, juce::Component*,
                                  std::function<void (const juce::File&)> onResult)
{
    // No parent component: without a desktop dialog helper JUCE shows its own
    // dialog inside the parent, and this parent is never shown (a modal dialog
    // nobody sees would swallow every click). Parentless, it is a window of its own.
    chooser = std::make_unique<juce::FileChooser> ("Choose a file to open...", startFolder, "*.wav", true, false, nullptr);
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
    formatManager.registerBasicFormats();
    resetSlots();
    setLambdas();
}

ExternalIREditorManager::~ExternalIREditorManager() = default;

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
    for (int s = 0; s < 4; ++s)
        if (s != slot && isUsableFolder (folders[s]))
            other = folders[s];
    if (other.isNotEmpty())
        return juce::File (other);

    return kx::folders::userDocuments();
}

void ExternalIREditorManager::openIRBrowser (int slot)
{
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
    if (index < 0)
        index = list.size() - 1;
    else if (index >= list.size())
        index = 0;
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
    const int index = juce::jlimit (0, juce::jmax (0, list.size() - 1), n);
    while (currentFileIndex.size() <= slot)
        currentFileIndex.add (0);
    currentFileIndex.set (slot, index);

    // Only a file of a listed folder is opened (the list is made by scanIRFolders).
    const auto folder = processorManager.slotFolders[slot];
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

void ExternalIREditorManager::scanIRFolders()
{
    folderFiles.clear();

    for (int slot = 0; slot < numSlots; ++slot)
    {
        const auto folderText = processorManager.slotFolders[slot];
        if (! isUsableFolder (folderText))
        {
            folderFiles.add ({});
            continue;
        }

        currentFileIndex.set (slot, 0);
        const juce::File folder (folderText);

        // ".wav" in any case: the file system's own matching is case-sensitive here.
        juce::Array<juce::File> matches;
        for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::yes))
            if (file.hasFileExtension ("wav"))
                matches.add (file);

        buttons.setSwitchButtonsEnabled (slot, ! matches.isEmpty());

        juce::StringArray names;
        for (const auto& file : matches)
        {
            if (! file.existsAsFile())
                continue;
            std::unique_ptr<juce::AudioFormatReader> reader (formatManager.createReaderFor (file));
            if (reader != nullptr)
                names.add (file.getFileNameWithoutExtension());
        }
        std::stable_sort (names.begin(), names.end(), [] (const juce::String& a, const juce::String& b) {
            return a.toLowerCase() < b.toLowerCase();
        });
        folderFiles.add (names);

        for (int j = 0; j < names.size(); ++j)
            if (names[j] == processorManager.slotNames[slot])
                currentFileIndex.set (slot, j);
    }
}
