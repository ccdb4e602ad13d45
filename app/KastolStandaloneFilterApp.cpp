#include "app/KastolStandaloneFilterApp.h"

#include "modules/KX_core/ids/KXFiles.h"
#include "modules/KX_core/ids/KXFolders.h"

#include <filesystem>


namespace juce
{

namespace
{
    constexpr int quitRetryDelayMs = 100;

    using kx::files::freeSiblingName;
    using kx::files::renameEntry;
    using kx::files::withoutLinks;
} // namespace

File KastolStandaloneFilterApp::getPropertiesFolder()
{
    return kx::folders::productConfig();
}

PropertiesFile::Options KastolStandaloneFilterApp::createPropertiesOptions (const String& applicationName)
{
    PropertiesFile::Options options;
    options.applicationName = applicationName;
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";

    // On Linux JUCE puts folderName below the home folder unless it is absolute:
    // an absolute path keeps the file in the per-user configuration folder.
    options.folderName = getPropertiesFolder().getFullPathName();
    return options;
}

KastolStandaloneFilterApp::KastolStandaloneFilterApp()
{
    PluginHostType::jucePlugInClientCurrentWrapperType = AudioProcessor::wrapperType_Standalone;

    const auto options = createPropertiesOptions (getApplicationName());
    const auto file = choosePropertiesFile (options.getDefaultFile());
    kx::files::removeStaleTemporaries (file);
    setAsideUnreadablePropertiesFile (file);
    userSettings = std::make_unique<PropertiesFile> (file, options);
}

File KastolStandaloneFilterApp::choosePropertiesFile (const File& file)
{
    if (! file.isSymbolicLink())
        return file;

    // A link into the program's own folder is read and saved through the link.
    const auto target = kx::files::replacementTarget (file);
    if (kx::files::liesInside (withoutLinks (target), withoutLinks (file.getParentDirectory())))
        return target;

    // Anywhere else it would have the program rewrite (or move aside) a file
    // of the player's that is none of its business: the link itself is put
    // aside, and the program starts as on a first run.
    const auto setAside = freeSiblingName (file, ".link");
    const auto moved = renameEntry (file, setAside);
    Logger::writeToLog (file.getFullPathName() + " is a link to " + target.getFullPathName()
                        + ", outside the program's folder, where it never writes"
                        + (moved ? "; the link was renamed to " + setAside.getFullPathName() + ", starting without saved settings"
                                 : "; the link could not be renamed"));
    return file;
}

bool KastolStandaloneFilterApp::setAsideUnreadablePropertiesFile (const File& file)
{
    const auto reading = kx::readPropertiesFile (file);

    if (! reading.exists || reading.error.isEmpty())
        return false;

    if (file.isDirectory())
    {
        Logger::writeToLog (file.getFullPathName() + " " + reading.error
                            + ": the program starts without saved settings and cannot save them until it is removed");
        return false;
    }

    // Whatever does not load as a whole would be written over by the first save:
    // the player's file is kept beside the new one instead.
    const auto setAside = freeSiblingName (file, ".unreadable");
    const auto moved = renameEntry (file, setAside);
    Logger::writeToLog (file.getFullPathName() + " " + reading.error
                        + (moved ? "; moved to " + setAside.getFullPathName() + ", starting without saved settings"
                                 : "; could not be moved aside"));
    return moved;
}

KastolStandaloneFilterWindow* KastolStandaloneFilterApp::createWindow()
{
    return new KastolStandaloneFilterWindow (getApplicationName(),
                                             LookAndFeel::getDefaultLookAndFeel().findColour (ResizableWindow::backgroundColourId),
                                             userSettings.get(),
                                             false,
                                             {},
                                             nullptr,
                                             {},
                                             false);
}

void KastolStandaloneFilterApp::initialise (const String& commandLine)
{
    singleInstance = std::make_unique<KastolSingleInstance> (getPropertiesFolder());

    if (! singleInstance->acquire())
    {
        const bool shown = singleInstance->askRunningCopyToShow (commandLine);
        Logger::writeToLog ("The program already runs with the settings in " + getPropertiesFolder().getFullPathName()
                            + (shown ? "; its window was brought to the front" : "; it did not answer"));
        singleInstance = nullptr;
        quit();
        return;
    }

    singleInstance->onSecondStart = [this] (const String& secondCommandLine) { anotherInstanceStarted (secondCommandLine); };

    mainWindow.reset (createWindow());

    // Switching the title bar re-lays the window out at its old outer size, which
    // would hand the editor the room of the old title bar and borders: give the
    // editor back the size it asked for, and the window follows it.
    auto* content = mainWindow->getMainContent();
    auto* editor = content != nullptr ? content->getEditor() : nullptr;
    const auto editorSize = editor != nullptr ? editor->getBounds() : Rectangle<int>();

    mainWindow->setUsingNativeTitleBar (true);

    if (editor != nullptr)
        editor->setSize (editorSize.getWidth(), editorSize.getHeight());

    mainWindow->setVisible (true);
}

void KastolStandaloneFilterApp::shutdown()
{
    mainWindow = nullptr;

    if (userSettings != nullptr && userSettings->saveIfNeeded())
        kx::files::syncFolder (userSettings->getFile().getParentDirectory());

    singleInstance = nullptr;
}

void KastolStandaloneFilterApp::anotherInstanceStarted (const String&)
{
    if (mainWindow == nullptr)
        return;

    if (mainWindow->isMinimised())
        mainWindow->setMinimised (false);

    mainWindow->setVisible (true);
    mainWindow->toFront (true);
}

void KastolStandaloneFilterApp::systemRequestedQuit()
{
    if (mainWindow != nullptr)
        mainWindow->getPluginHolder()->savePluginState();

    if (ModalComponentManager::getInstance()->cancelAllModalComponents())
    {
        Timer::callAfterDelay (quitRetryDelayMs, []
        {
            if (auto* app = JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        });
        return;
    }

    quit();
}

} // namespace juce
