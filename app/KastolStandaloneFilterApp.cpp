#include "app/KastolStandaloneFilterApp.h"

#include "modules/KX_core/ids/KXFiles.h"
#include "modules/KX_core/ids/KXFolders.h"
#include "modules/KX_core/gui/MessageBoxes.h"
#include "modules/KX_core/log/KXNotices.h"
#include "modules/KX_core/settings/SettingsManager.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

#include <fcntl.h>
#include <unistd.h>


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
    const auto file = choosePropertiesFile (options.getDefaultFile(), &settingsNotices);
    kx::files::removeStaleTemporaries (file);
    setAsideUnreadablePropertiesFile (file, &settingsNotices);
    userSettings = std::make_unique<PropertiesFile> (file, options);
}

File KastolStandaloneFilterApp::choosePropertiesFile (const File& file, StringArray* whatToTell)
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
    kx::notice (file.getFullPathName() + " is a link to " + target.getFullPathName()
                + ", outside the program's folder, where it never writes"
                + (moved ? "; the link was renamed to " + setAside.getFullPathName() + ", starting without saved settings"
                         : "; the link could not be renamed"));
    if (whatToTell != nullptr)
        whatToTell->add ("The settings file was a link to " + target.getFullPathName() + ", outside the program's folder: "
                         + (moved ? "the link was renamed \"" + setAside.getFileName() + "\" and default settings are used"
                                  : String ("default settings are used")));
    return file;
}

bool KastolStandaloneFilterApp::setAsideUnreadablePropertiesFile (const File& file, StringArray* whatToTell)
{
    const auto reading = kx::readPropertiesFile (file);

    if (! reading.exists || reading.error.isEmpty())
        return false;

    if (file.isDirectory())
    {
        kx::notice (file.getFullPathName() + " " + reading.error
                    + ": the program starts without saved settings and cannot save them until it is removed");
        if (whatToTell != nullptr)
            whatToTell->add ("The settings file " + file.getFullPathName() + " is a folder: settings will not be kept until it is removed");
        return false;
    }

    // Whatever does not load as a whole would be written over by the first save:
    // the player's file is kept beside the new one instead.
    const auto setAside = freeSiblingName (file, ".unreadable");
    const auto moved = renameEntry (file, setAside);
    kx::notice (file.getFullPathName() + " " + reading.error
                + (moved ? "; moved to " + setAside.getFullPathName() + ", starting without saved settings"
                         : "; could not be moved aside"));
    if (whatToTell != nullptr)
        whatToTell->add (moved ? "The settings file could not be read: it was kept as \"" + setAside.getFileName() + "\" and default settings are used"
                               : "The settings file " + file.getFullPathName() + " could not be read: default settings are used");
    return moved;
}

String KastolStandaloneFilterApp::whyNothingCanBeSavedIn (const File& folder)
{
    if (! folder.isDirectory())
        if (const auto made = folder.createDirectory(); made.failed())
            return folder.getFullPathName() + " cannot be made (" + made.getErrorMessage() + ")";

    // Writing is what counts (permissions, a read-only file system, quotas):
    // a file of the program's own is made and removed again.
    const auto probe = folder.getChildFile (".write-test-" + String ((int) ::getpid()));
    const int fd = ::open (probe.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return folder.getFullPathName() + " cannot be written (" + String (std::strerror (errno)) + ")";

    ::close (fd);
    ::unlink (probe.getFullPathName().toRawUTF8());
    return {};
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

    if (! singleInstance->acquire() && ! startAfterEndingCopy (commandLine))
        return;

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
    singleInstance->markRunning();
    xEventPump = std::make_unique<KastolXEventPump>();

    stateKeeper = std::make_unique<KastolStateKeeper> (*userSettings, [this] { gatherState(); });
    stateKeeper->onSaveFailed = [this] (const String& text) { tellAboutSettings (text); };

    // After the window: the X server's connection exists only from then on.
    quitRequests = std::make_unique<KastolQuitRequests>();
    quitRequests->onQuitRequest = [this] (int signalNumber)
    {
        kx::notice ("Quitting on " + String (::strsignal (signalNumber)) + " (signal " + String (signalNumber) + ")");
        systemRequestedQuit();
    };
    quitRequests->onDisplayLost = [this]
    {
        kx::notice ("The connection to the X server is lost: the program ends after saving the state");
        if (stateKeeper != nullptr)
            stateKeeper->saveNow();
    };

    for (const auto& notice : settingsNotices)
        tellAboutSettings (notice);

    if (const auto why = whyNothingCanBeSavedIn (userSettings->getFile().getParentDirectory()); why.isNotEmpty())
    {
        kx::notice ("Settings will not be kept: " + why);
        tellAboutSettings ("Settings will not be kept: " + why);
    }

    // The processor has opened the preferences by now (a processor without
    // them has them opened here).
    if (auto* store = SettingsManager::getInstance())
    {
        if (store->getOpeningNotice().isNotEmpty())
            tellAboutSettings (store->getOpeningNotice());
        else if (! store->isAvailable())
            tellAboutSettings ("Settings.xml could not be read: preferences will not be kept until it is repaired or removed");
    }
}

bool KastolStandaloneFilterApp::startAfterEndingCopy (const String& commandLine)
{
    const auto where = getApplicationName() + " is already running with the settings in " + getPropertiesFolder().getFullPathName();

    // A copy that is ending is waited for, and this one starts once it has ended;
    // a living copy is asked to show its window instead. A third copy may take the
    // lock while this one waits: it is asked in turn.
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        const auto problem = singleInstance->whyNoLock();
        if (problem.isNotEmpty())
        {
            singleInstance = nullptr;
            quitTelling (getApplicationName() + " cannot start", getApplicationName() + " cannot start: " + problem);
            return false;
        }

        const auto answer = singleInstance->isRunningCopyEnding() ? KastolSingleInstance::Answer::ending
                                                                  : singleInstance->askRunningCopyToShow (commandLine);

        if (answer == KastolSingleInstance::Answer::ending)
        {
            kx::notice (where + " and is ending: waiting for it to end");
            if (singleInstance->acquireOnceEnded())
                return true;
            if (singleInstance->isRunningCopyEnding())
            {
                singleInstance = nullptr;
                quitTelling (getApplicationName() + " is already running",
                             where + ", and it has not ended within " + String (KastolSingleInstance::endWaitMs / 1000)
                                 + " s. If it stays so, end it and start the program again.");
                return false;
            }
            continue;
        }

        singleInstance = nullptr;

        if (answer == KastolSingleInstance::Answer::shown)
        {
            kx::notice (where + "; its window was brought to the front");
            quit();
            return false;
        }

        quitTelling (getApplicationName() + " is already running",
                     answer == KastolSingleInstance::Answer::notAnswering
                         ? where + ", but it does not answer. If it stays so, end it and start the program again."
                         : where + ", but its window could not be brought to the front.");
        return false;
    }

    singleInstance = nullptr;
    quitTelling (getApplicationName() + " is already running", where + ", but its window could not be brought to the front.");
    return false;
}

void KastolStandaloneFilterApp::shutdown()
{
    // From here on this copy answers no second start: one that comes waits for it
    // to end and then opens its own window.
    if (singleInstance != nullptr)
        singleInstance->markEnding();

    stateKeeper = nullptr;
    xEventPump = nullptr;
    mainWindow = nullptr;

    if (userSettings != nullptr && userSettings->saveIfNeeded())
        kx::files::syncFolder (userSettings->getFile().getParentDirectory());

    // The window has gone without waiting for work whose result nobody will see;
    // what of it still runs ends before the framework's objects go.
    if (finishBackgroundWork != nullptr)
        finishBackgroundWork();

    singleInstance = nullptr;
    quitRequests = nullptr; // last: a signal during the shut-down only asks for what is happening
}

void KastolStandaloneFilterApp::quitTelling (const String& title, const String& text)
{
    kx::notice (text);
    kx::showMessageBox (MessageBoxOptions().withIconType (MessageBoxIconType::WarningIcon)
                                           .withTitle (title)
                                           .withMessage (text)
                                           .withButton ("OK"),
                        [] (int) { JUCEApplicationBase::quit(); });
}

void KastolStandaloneFilterApp::gatherState()
{
    if (mainWindow == nullptr)
        return;

    mainWindow->saveWindowPosition();

    if (auto* holder = mainWindow->getPluginHolder())
    {
        holder->saveAudioDeviceState();
        holder->savePluginState();
    }
}

void KastolStandaloneFilterApp::tellAboutSettings (const String& text)
{
    if (mainWindow == nullptr || std::exchange (settingsTold, true))
        return;

    mainWindow->settingsNotice = text;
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
