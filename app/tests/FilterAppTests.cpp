/*
 * Checks where the standalone program keeps its settings file, what becomes of a file or link it
 * cannot use, and how a quit request runs. The file tests work in temporary folders:
 * XDG_CONFIG_HOME is replaced first, because the settings path is worked out from it, and only
 * then are the options or the app made. They then act through the app's static helpers or a live
 * app and compare what lies on disk. The two quit scenarios return a number as their result, which
 * the death tests at the end turn into the exit status of a child process.
 */
#include "ShellTestSupport.h"

#include "app/KastolStandaloneFilterApp.h"
#include "tests/support/CapturedStderr.h"
#include "tests/support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace shelltest;

namespace
{

using ScopedEnv = kxtest::ScopedEnvironment;

TEST (FilterAppTest, RegressionPropertiesFileThatWouldHangTheParserIsSetAside)
{
    juce::TemporaryFile tempFolder;
    tempFolder.getFile().createDirectory();
    const auto file = tempFolder.getFile().getChildFile ("QRT Mor_Vane 100.settings");
    const auto setAside = file.getSiblingFile ("QRT Mor_Vane 100.settings.unreadable");

    // Opens 20000 elements inside the root and closes none, so a parser that recurses once for
    // each level would go 20000 calls deep.
    juce::String deeplyNested = "<PROPERTIES>";
    for (int i = 0; i < 20000; ++i)
        deeplyNested << "<a>";

    const struct
    {
        const char* name;
        juce::String text;
        // Used twice for each case: it is the return value expected from the call, and it selects
        // which of the two files must hold the text afterwards.
        bool movedAside;
    } cases[] = {
        { "ordinary file", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"windowX\" val=\"300\"/>\n</PROPERTIES>\n", false },
        { "processing instruction in a tag", "<PROPERTIES><VALUE name=\"windowX\" v\x01<?xml version=\"1.0\"?> x=\"1\"/></PROPERTIES>", true },
        { "deep nesting", deeplyNested, true },
        { "truncated", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"windowX\" val=\"3", true },
        { "random bytes", juce::String ("\x01\x13 PROP \x7f\x02 gar<ba>ge"), true },
        { "another program's XML", "<settings><VALUE name=\"windowX\" val=\"300\"/></settings>", true },
        { "content after the root", "<PROPERTIES/><PROPERTIES/>", true },
        { "a character reference cut off at the end", "<PROPERTIES><VALUE name=\"windowX\" val=\"300\"/>&#xC", true },
        { "the same in an attribute", "<PROPERTIES><VALUE name=\"windowX\" val=\"&#x", true },
        { "an element after text (JUCE's single-line writer crashes on it)",
          "<PROPERTIES><VALUE name=\"audioSetup\"><DEVICESETUP>text<A><B/></A></DEVICESETUP></VALUE></PROPERTIES>", true },
        { "an element value with children", "<PROPERTIES><VALUE name=\"audioSetup\">\n  <DEVICESETUP deviceType=\"JACK\">\n    <A/>\n  </DEVICESETUP>\n</VALUE></PROPERTIES>", false },
        { "larger than the cap", "<PROPERTIES><VALUE name=\"x\" val=\"" + juce::String::repeatedString ("y", (int) juce::KastolStandaloneFilterApp::maxPropertiesFileBytes) + "\"/></PROPERTIES>", true },
    };

    for (const auto& c : cases)
    {
        // Frees the plain .unreadable name. While it is taken, the next file set aside gets a
        // numbered name instead, and the text check below, which reads only the plain name, would
        // see the previous case's text.
        setAside.deleteFile();
        // The "\n" argument keeps the line ends as they are in the text; with JUCE's default of
        // "\r\n" the comparison after loading would fail for the cases of several lines.
        ASSERT_TRUE (file.replaceWithText (c.text, false, false, "\n")) << c.name;

        EXPECT_EQ (juce::KastolStandaloneFilterApp::setAsideUnreadablePropertiesFile (file), c.movedAside) << c.name;
        EXPECT_EQ (file.existsAsFile(), ! c.movedAside) << c.name;
        EXPECT_EQ ((c.movedAside ? setAside : file).loadFileAsString(), c.text) << c.name << ": the player's text is kept";
    }

    // A missing file is the normal state at a first start, so it must give false, the same answer
    // as for a file that can stay where it is.
    EXPECT_FALSE (juce::KastolStandaloneFilterApp::setAsideUnreadablePropertiesFile (tempFolder.getFile().getChildFile ("none"))) << "no file yet";

    // A folder in the file's place cannot be saved over: it is reported, not moved.
    file.deleteFile();
    setAside.deleteFile();
    ASSERT_TRUE (file.createDirectory());
    // Has to exist before the call below, since it can only hold what is written to stderr during
    // its lifetime. The false result alone would not tell a folder from an ordinary file; the
    // message does.
    kxtest::CapturedStderr caught;
    EXPECT_FALSE (juce::KastolStandaloneFilterApp::setAsideUnreadablePropertiesFile (file));
    EXPECT_TRUE (file.isDirectory());
    EXPECT_TRUE (caught.text().contains ("is a folder")) << caught.text();
}

// A properties file that is a link: one into the program's own folder is saved
// through and stays a link; one to a file of the player's anywhere else is set
// aside itself, and that file is neither moved nor written.
TEST (FilterAppTest, RegressionALinkedPropertiesFileNeverWritesOutsideTheProgramsFolder)
{
    juce::TemporaryFile tempFolder;
    const auto config = tempFolder.getFile().getChildFile ("config");
    const auto documents = tempFolder.getFile().getChildFile ("docs");
    ScopedEnv xdg ("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8());
    // Worked out after the environment is replaced, so path and folder lie below the temporary
    // config folder and not in the real one of whoever runs the test.
    const auto path = juce::KastolStandaloneFilterApp::createPropertiesOptions ("QRT Mor_Vane 100").getDefaultFile();
    const auto folder = path.getParentDirectory();
    const juce::String settings = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"windowX\" val=\"300\"/>\n</PROPERTIES>\n";

    const struct
    {
        const char* name;
        juce::File target;
        juce::String text; // empty: the link leads nowhere
        // True when the target lies inside the program's own folder. It decides which checks run:
        // the link is still in place and its target was written, or the link was set aside and its
        // target left alone.
        bool followed;
    } cases[] = {
        { "a text file of the player's", documents.getChildFile ("notes.txt"), "my notes\n", false },
        { "a settings file of the player's", documents.getChildFile ("mine.settings"), settings, false },
        { "a link that leads nowhere", documents.getChildFile ("none.settings"), {}, false },
        { "a file in the program's own folder", folder.getChildFile ("kept/real.settings"), settings, true },
    };

    for (const auto& c : cases)
    {
        // Each case starts with both trees empty. A file left in documents would upset the count
        // of entries below, and a link set aside by the case before would already hold the .link
        // name.
        config.deleteRecursively();
        documents.deleteRecursively();
        ASSERT_TRUE (documents.createDirectory());
        ASSERT_TRUE (folder.createDirectory());
        ASSERT_TRUE (c.target.getParentDirectory().createDirectory());
        if (c.text.isNotEmpty())
            ASSERT_TRUE (c.target.replaceWithText (c.text, false, false, "\n"));
        // The link is made at path and points to the target, not the other way round. The target
        // need not exist, which is how the case that leads nowhere is built.
        ASSERT_TRUE (c.target.createSymbolicLink (path, true)) << c.name;

        {
            // The app is only constructed, not initialised: the settings can be reached without a
            // window. The inner block ends its life before the files are examined, so nothing it
            // still does on destruction can come after the checks.
            juce::KastolStandaloneFilterApp app;
            app.getUserSettings()->setValue ("windowY", 77);
            ASSERT_TRUE (app.getUserSettings()->save()) << c.name;
        }

        const auto setAsideLink = folder.getChildFile ("QRT Mor_Vane 100.settings.link");
        if (c.followed)
        {
            EXPECT_TRUE (path.isSymbolicLink()) << c.name;
            EXPECT_TRUE (c.target.loadFileAsString().contains ("77")) << c.name;
            // 300 was in the target before the app started and 77 was set by the app. Finding both
            // shows that the old values were read through the link and saved again, not replaced
            // by a new file.
            EXPECT_TRUE (c.target.loadFileAsString().contains ("300")) << c.name;
            EXPECT_FALSE (setAsideLink.isSymbolicLink()) << c.name;
            continue;
        }

        // The player's file is where it was, as it was, and nothing was added beside it.
        EXPECT_EQ (c.target.existsAsFile(), c.text.isNotEmpty()) << c.name;
        // Holds for the link that leads nowhere too: loading a missing file gives an empty string,
        // which equals the empty text of that case.
        EXPECT_EQ (c.target.loadFileAsString(), c.text) << c.name;
        // Counts folders as well as files. One entry is the player's own file; a second would be a
        // copy or a renamed file left beside it, and for the link that leads nowhere even one
        // would mean that the target had been created.
        EXPECT_EQ (documents.getNumberOfChildFiles (juce::File::findFilesAndDirectories), c.text.isNotEmpty() ? 1 : 0) << c.name;

        // The link is kept under another name; the program saved a file of its own.
        EXPECT_TRUE (setAsideLink.isSymbolicLink()) << c.name;
        EXPECT_EQ (setAsideLink.getLinkedTarget(), c.target) << c.name;
        EXPECT_FALSE (path.isSymbolicLink()) << c.name;
        EXPECT_TRUE (path.loadFileAsString().contains ("77")) << c.name;
    }

    tempFolder.getFile().deleteRecursively();
}

// Each unreadable properties file is kept: a later one never replaces one set aside before.
TEST (FilterAppTest, RegressionEveryUnreadablePropertiesFileIsKept)
{
    juce::TemporaryFile tempFolder;
    ASSERT_TRUE (tempFolder.getFile().createDirectory());
    const auto file = tempFolder.getFile().getChildFile ("QRT Mor_Vane 100.settings");
    const juce::StringArray texts { "first <broken", "second <broken", "third <broken" };

    for (const auto& text : texts)
    {
        ASSERT_TRUE (file.replaceWithText (text, false, false, "\n"));
        EXPECT_TRUE (juce::KastolStandaloneFilterApp::setAsideUnreadablePropertiesFile (file)) << text;
    }

    EXPECT_EQ (file.getSiblingFile ("QRT Mor_Vane 100.settings.unreadable").loadFileAsString(), texts[0]);
    // The number goes before the last extension, so the second file is "settings (2).unreadable"
    // and not "settings.unreadable (2)". The first text stays under the plain name, and the
    // numbering starts at 2.
    EXPECT_EQ (file.getSiblingFile ("QRT Mor_Vane 100.settings (2).unreadable").loadFileAsString(), texts[1]);
    EXPECT_EQ (file.getSiblingFile ("QRT Mor_Vane 100.settings (3).unreadable").loadFileAsString(), texts[2]);
    tempFolder.getFile().deleteRecursively();
}

TEST (FilterAppTest, PropertiesFileLivesInTheConfigFolderNotInHome)
{
    juce::TemporaryFile tempFolder;
    const auto home = tempFolder.getFile().getChildFile ("home");
    const auto config = tempFolder.getFile().getChildFile ("config");
    home.createDirectory();
    // Stays replaced for the whole test, since two of the cases fall back to .config below the
    // home folder. XDG_CONFIG_HOME changes with each case and is therefore set inside the loop.
    ScopedEnv homeEnv ("HOME", home.getFullPathName().toRawUTF8());

    struct Case
    {
        const char* name;
        const char* xdgConfigHome;
        juce::File expectedFolder;
    };

    // The raw pointer in the first case stays valid because getFullPathName returns a reference to
    // the string inside config, and config outlives the array.
    const Case cases[] = {
        { "XDG_CONFIG_HOME set", config.getFullPathName().toRawUTF8(), config },
        { "XDG_CONFIG_HOME unset", nullptr, home.getChildFile (".config") },
        { "relative XDG_CONFIG_HOME ignored", "relative/config", home.getChildFile (".config") },
    };

    for (const auto& c : cases)
    {
        ScopedEnv xdg ("XDG_CONFIG_HOME", c.xdgConfigHome);
        const auto options = juce::KastolStandaloneFilterApp::createPropertiesOptions ("QRT Mor_Vane 100");
        const auto file = options.getDefaultFile();

        EXPECT_EQ (file, c.expectedFolder.getChildFile ("Kastol Digital/QRT Mor_Vane 100/QRT Mor_Vane 100.settings")) << c.name;

        // The test itself makes only the home folder. The nested product folders have to exist by
        // the time save returns, or the save fails.
        juce::PropertiesFile props (options);
        props.setValue ("windowX", 5);
        ASSERT_TRUE (props.save()) << c.name;
        EXPECT_TRUE (file.existsAsFile()) << c.name;

        // Nothing visible lands in the home folder.
        for (const auto& entry : juce::RangedDirectoryIterator (home, false, "*", juce::File::findFilesAndDirectories))
            EXPECT_TRUE (entry.getFile().getFileName().startsWithChar ('.')) << c.name << ": " << entry.getFile().getFullPathName();
    }

    tempFolder.getFile().deleteRecursively();
}

TEST (FilterAppTest, ApplicationIdentityAndWindow)
{
    juce::TemporaryFile tempFolder;
    ScopedEnv xdg ("XDG_CONFIG_HOME", tempFolder.getFile().getFullPathName().toRawUTF8());
    // Put back to its default value, so that nothing an earlier test stored there carries over
    // into this one.
    nextProcessorConfig() = {};

    {
        juce::KastolStandaloneFilterApp app;
        EXPECT_EQ (app.getApplicationName(), "QRT Mor_Vane 100");
        EXPECT_EQ (app.getApplicationVersion(), "1.0.1067");
        // JUCE's own single-instance lock lies in the machine-wide /var/tmp: the
        // program keeps one of its own in its configuration folder instead.
        EXPECT_TRUE (app.moreThanOneInstanceAllowed());
        EXPECT_EQ (juce::PluginHostType::getPluginLoadedAs(), juce::AudioProcessor::wrapperType_Standalone);

        // The caller owns the window that createWindow returns; it is a separate one from the main
        // window that initialise makes further down.
        std::unique_ptr<juce::KastolStandaloneFilterWindow> window (app.createWindow());
        EXPECT_EQ (window->getName(), "QRT Mor_Vane 100");
        ASSERT_NE (window->getPluginHolder(), nullptr);
        EXPECT_NE (window->getPluginHolder()->settings.get(), nullptr);
        // The settings object belongs to the app and is only lent to the holder. If the holder
        // deleted it, the app would be left with a dangling pointer when this window goes.
        EXPECT_FALSE (window->getPluginHolder()->settings.willDeleteObject());
        // Destroyed before initialise makes the main window, so that two plugin holders do not
        // work on the same settings at once.
        window = nullptr;

        app.initialise ({});
        auto* shown = app.getMainWindow();
        ASSERT_NE (shown, nullptr);
        EXPECT_TRUE (shown->isVisible());
        EXPECT_TRUE (shown->isUsingNativeTitleBar());
        auto* content = shown->getMainContent();
        ASSERT_NE (content, nullptr);
        // withZeroOrigin drops the position, so only the size of 600 by 400 is compared.
        EXPECT_EQ (content->getEditor()->getBounds().withZeroOrigin(), juce::Rectangle<int> (600, 400))
            << "the editor keeps its size when the title bar switches";
        EXPECT_FALSE (juce::KastolSingleInstance (juce::KastolStandaloneFilterApp::getPropertiesFolder()).acquire())
            << "the running program holds the lock of its configuration folder";

        app.shutdown();
        // The same attempt that failed while the program ran now succeeds although the app object
        // is still alive: shutdown itself gives the lock up, not the destructor.
        EXPECT_TRUE (juce::KastolSingleInstance (juce::KastolStandaloneFilterApp::getPropertiesFolder()).acquire());
        EXPECT_EQ (app.getMainWindow(), nullptr);
        const auto file = juce::KastolStandaloneFilterApp::createPropertiesOptions ("QRT Mor_Vane 100").getDefaultFile();
        // A second PropertiesFile on the same path reads what is on disk, so the keys below were
        // really written and are not just in the app's memory.
        juce::PropertiesFile saved (file, {});
        EXPECT_TRUE (saved.containsKey ("windowX"));
        EXPECT_TRUE (saved.containsKey ("audioSetup"));
    }

    tempFolder.getFile().deleteRecursively();
}

// A quit runs the framework's shutdown of the message loop, after which this
// program could pump no more messages: each scenario runs in a fresh copy of the
// test program and reports through its exit status (leaving at once, without
// the static clean-up that the framework still alive would not survive).
int quitWithOpenPopupScenario()
{
    juce::TemporaryFile tempFolder;
    ScopedEnv xdg ("XDG_CONFIG_HOME", tempFolder.getFile().getFullPathName().toRawUTF8());
    nextProcessorConfig() = {};

    juce::KastolStandaloneFilterApp app;
    app.initialise ({});
    auto* settings = app.getMainWindow()->getPluginHolder()->settings.get();

    // A popup that stays open until it is cancelled (a menu would close itself
    // when another program on the same display takes the focus).
    auto* popup = new juce::Component ("popup");
    // The last argument makes the component delete itself when it is dismissed, which is why the
    // plain new above has no matching delete. Without focus taken and without a callback, only a
    // cancel from the code under test ends it.
    popup->enterModalState (false, nullptr, true);

    // Taken before the request, so the time measured includes the request itself and can only come
    // out longer than the wait for the retry, never shorter.
    const auto requested = juce::Time::getMillisecondCounterHiRes();
    app.systemRequestedQuit();
    auto* messages = juce::MessageManager::getInstance();

    if (! settings->containsKey ("filterState") || messages->hasStopMessageBeenSent())
        return 1; // the first attempt saves the state and waits

    if (juce::ModalComponentManager::getInstance()->getNumModalComponents() != 0)
        return 2; // the menu was closed

    // Erases the trace of the first save. If the key is there again later, the retry must have
    // written it. The 40 ms of pumping that follow are well inside the wait of about 100 ms, so it
    // should still be absent then.
    settings->removeValue ("filterState");
    pumpMessages (40);

    // On a busy machine the pump may overrun; only a retry that came too early counts.
    if (settings->containsKey ("filterState") && juce::Time::getMillisecondCounterHiRes() - requested < 90.0)
        return 3; // not retried before about 100 ms

    // Only a guard against a hang: the loop ends as soon as the quit is posted, and after 10 s at
    // the latest, when the check below reports 4.
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;
    while (! messages->hasStopMessageBeenSent() && juce::Time::getMillisecondCounter() < deadline)
        messages->runDispatchLoopUntil (10);

    if (! messages->hasStopMessageBeenSent() || ! settings->containsKey ("filterState"))
        return 4; // the retry saved the state again and quit

    app.shutdown();
    tempFolder.getFile().deleteRecursively();
    return 0;
}

// With no initialise there is no window and no state to save. No messages are pumped before the
// check, so the quit has to be posted within the call itself and not by a later retry.
int quitBeforeTheWindowExistsScenario()
{
    juce::KastolStandaloneFilterApp app;
    app.systemRequestedQuit();
    return juce::MessageManager::getInstance()->hasStopMessageBeenSent() ? 0 : 1;
}

TEST (FilterAppDeathTest, QuitRequestWithAnOpenPopupClosesItSavesTwiceAndQuits)
{
    // In this style the child process runs the test program anew instead of going on from a fork,
    // so it has no message manager or threads left over from other tests. It must be set before
    // EXPECT_EXIT.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    // A failure shows the scenario's own number as the exit status, 1 to 4, which names the step
    // that went wrong. The empty pattern accepts whatever the child writes to stderr.
    EXPECT_EXIT (std::_Exit (quitWithOpenPopupScenario()), ::testing::ExitedWithCode (0), "");
}

TEST (FilterAppDeathTest, QuitRequestBeforeTheWindowExistsJustQuits)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (std::_Exit (quitBeforeTheWindowExistsScenario()), ::testing::ExitedWithCode (0), "");
}

} // namespace
