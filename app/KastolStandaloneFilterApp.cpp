#include "app/KastolStandaloneFilterApp.h"

#include "modules/KX_core/ids/KXFiles.h"
#include "modules/KX_core/ids/KXFolders.h"


namespace juce
{

namespace
{
    constexpr int quitRetryDelayMs = 100;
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

    // A properties file that is a link is read and saved through the link.
    const auto file = kx::files::replacementTarget (options.getDefaultFile());
    kx::files::removeStaleTemporaries (file);
    setAsideUnreadablePropertiesFile (file);
    userSettings = std::make_unique<PropertiesFile> (file, options);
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
    const auto setAside = file.getSiblingFile (file.getFileName() + ".unreadable");
    const auto moved = file.moveFileTo (setAside);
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

void KastolStandaloneFilterApp::initialise (const String&)
{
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
