#pragma once

#include "app/KastolQuitRequests.h"
#include "app/KastolSingleInstance.h"
#include "app/KastolStandaloneFilterWindow.h"
#include "app/KastolStateKeeper.h"
#include "app/KastolXEventPump.h"
#include "modules/KX_core/settings/XmlTextCheck.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

namespace juce
{

/** The desktop program: keeps the standalone properties file, shows the main
    window and turns a quit request into a saved processor state.

    While the window is up, the player's state (processor state, devices,
    window position) is kept on disk a few seconds after every change, and the
    program saves it on its way out however it is ended: its close button, a
    quit request, SIGTERM, SIGHUP or SIGINT, or the end of its X server. */
class KastolStandaloneFilterApp : public JUCEApplication
{
public:
    KastolStandaloneFilterApp();

    const String getApplicationName() override { return "QRT Mor_Vane 100"; }
    const String getApplicationVersion() override { return "1.0.1067"; }
    /** One copy runs per configuration folder, but through KastolSingleInstance
        (see there why JUCE's own handling is not used): JUCE is told that more
        are allowed. */
    bool moreThanOneInstanceAllowed() override { return true; }
    /** A second start: the running window comes to the front. */
    void anotherInstanceStarted (const String& commandLine) override;

    void initialise (const String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;

    virtual KastolStandaloneFilterWindow* createWindow();

    KastolStandaloneFilterWindow* getMainWindow() const noexcept { return mainWindow.get(); }

    /** Options of the standalone properties file "QRT Mor_Vane 100.settings". */
    static PropertiesFile::Options createPropertiesOptions (const String& applicationName);

    /** $XDG_CONFIG_HOME (default ~/.config)/Kastol Digital/QRT Mor_Vane 100 */
    static File getPropertiesFolder();

    /** The file to read and save the properties through. A link whose target
        lies in the file's own folder is followed; a link that leads anywhere
        else is renamed (the link itself, with ".link" appended) and logged, and
        the program starts as on a first run: it never moves or writes a file
        outside its own folder. What the player should be told about it is
        added to whatToTell. */
    static File choosePropertiesFile (const File& file, StringArray* whatToTell = nullptr);

    /** A properties file that does not load as a whole (text the XML parser would
        hang or overflow on, random bytes, a truncated or unreadable file, one
        larger than maxPropertiesFileBytes) is renamed with ".unreadable" appended
        (" (2).unreadable" and so on when that name is taken), so that the program
        starts as on a first run instead of overwriting it. A folder at the path
        is only reported. Returns true when the file was moved aside. What the
        player should be told about it is added to whatToTell. */
    static bool setAsideUnreadablePropertiesFile (const File& file, StringArray* whatToTell = nullptr);

    /** Why nothing can be saved in `folder` (created when missing), or empty
        when it can: a file is made there and removed again to find out. */
    static String whyNothingCanBeSavedIn (const File& folder);

    PropertiesFile* getUserSettings() const noexcept { return userSettings.get(); }

    /** Work of the program that may still run once the window has gone without
        waiting for it (the editor's picture tasks): shutdown waits for it after
        the state is saved, while a second start waits for this copy to end,
        before the framework's objects go. */
    std::function<void()> finishBackgroundWork;

    static constexpr int maxPropertiesFileElements = kx::maxPropertiesFileElements;
    static constexpr juce::int64 maxPropertiesFileBytes = kx::maxPropertiesFileBytes;

private:
    /** Another copy holds the lock: waits for it when it is ending (true once this
        copy holds the lock), else asks it to show its window or tells why this
        start ends (false). */
    bool startAfterEndingCopy (const String& commandLine);
    /** Tells the player, in a message box, why this start ends, then quits. */
    void quitTelling (const String& title, const String& text);
    /** Puts the window's position, the devices and the processor state into the properties. */
    void gatherState();
    /** The first thing said about settings that cannot be kept goes to the
        notification bar; everything is logged. */
    void tellAboutSettings (const String& text);

    std::unique_ptr<PropertiesFile> userSettings;
    std::unique_ptr<KastolQuitRequests> quitRequests;
    std::unique_ptr<KastolSingleInstance> singleInstance;
    std::unique_ptr<KastolStandaloneFilterWindow> mainWindow;
    std::unique_ptr<KastolStateKeeper> stateKeeper;
    std::unique_ptr<KastolXEventPump> xEventPump;
    StringArray settingsNotices; // found before the window exists
    bool settingsTold = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KastolStandaloneFilterApp)
};

} // namespace juce
