// Folders, documents and web pages reach xdg-open as one argument each, and only
// when the program may open them.

#include "modules/KX_core/editor/ExternalOpener.h"

#include "tests/support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include <unistd.h>

namespace
{
// Checks what is handed to xdg-open and what is refused. Most tests create a Launches, whose
// scoped launcher records each command and reports success, so no program starts. The last two
// leave the real launcher in place and put a small xdg-open script first in PATH: one writes down
// its arguments, the other exits at once so that its process can be followed in /proc. Both have
// to poll, because the opener runs as a separate process.
struct Launches
{
    std::vector<juce::StringArray> commands;
    // Declared after commands, so the launcher is gone before the vector it writes to.
    kx::ScopedProcessLauncher scope { [this] (const juce::StringArray& c) {
        commands.push_back (c);
        return true;
    } };
};

juce::File home()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}
} // namespace

TEST (ExternalOpener, OnlyHttpsAddressesWithAHostAreOpened)
{
    struct Case
    {
        const char* address;
        bool opens;
    };
    // What is refused: other schemes, a missing host, blanks or line breaks inside the address,
    // and text that xdg-open could read as an option.
    const Case cases[] = {
        { "https://www.kastol-digital.com/products?utm_source=App&utm_id=QRTMVane100", true },
        { "https://storage.kastol-digital.com/a/b.html", true },
        { "http://www.kastol-digital.com/", false },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "https://", false },
        { "https://host/with space", false },
        { "https://host/line\nbreak", false },
        { "--help", false },
        { "", false },
    };
    for (const auto& c : cases)
    {
        // A fresh recorder for each address, so the expected count is 1 or 0 and not a running
        // total.
        Launches launches;
        EXPECT_EQ (kx::openWebPage (juce::URL (c.address)), c.opens) << c.address;
        ASSERT_EQ (launches.commands.size(), c.opens ? 1u : 0u) << c.address;
        if (c.opens)
        {
            // The query belongs to the same single argument; its ampersand must not split the
            // address.
            EXPECT_EQ (launches.commands[0], (juce::StringArray { "xdg-open", juce::URL (c.address).toString (true) }));
        }
    }
}

TEST (ExternalOpener, FoldersAndDocumentsMustExist)
{
    Launches launches;
    // Blanks, quotes and a command substitution in the name would change the command if it passed
    // through a shell.
    const auto folder = home().getChildFile ("riffs $(touch x) 'quoted'");
    const auto document = home().getChildFile ("manual.pdf");

    // Neither path exists yet, so both calls must refuse; the same calls succeed further down,
    // once the two are created.
    EXPECT_FALSE (kx::openFolderInFileBrowser (folder));
    EXPECT_FALSE (kx::openDocument (document));
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (document.replaceWithText ("%PDF"));

    EXPECT_FALSE (kx::openFolderInFileBrowser (document)); // a file is no folder
    EXPECT_FALSE (kx::openDocument (folder));              // nor a folder a document
    EXPECT_TRUE (kx::openFolderInFileBrowser (folder));
    EXPECT_TRUE (kx::openDocument (document));
    // Six calls but two commands: the four refusals launched nothing.
    ASSERT_EQ (launches.commands.size(), 2u);
    EXPECT_EQ (launches.commands[0], (juce::StringArray { "xdg-open", folder.getFullPathName() }));
    EXPECT_EQ (launches.commands[1], (juce::StringArray { "xdg-open", document.getFullPathName() }));
}

TEST (ExternalOpener, RealLauncherPassesTheTargetAsOneArgument)
{

    // An xdg-open of our own that writes down its arguments.
    const auto bin = home().getChildFile ("bin");
    const auto log = home().getChildFile ("xdg-open.log");
    ASSERT_TRUE (bin.createDirectory());
    const auto script = bin.getChildFile ("xdg-open");
    // Writes the argument count, then each argument on its own line. The text goes to a .tmp file
    // that is then renamed, so the loop below cannot see a half-written log.
    ASSERT_TRUE (script.replaceWithText ("#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > \"" + log.getFullPathName()
                                         + ".tmp\"\nmv \"" + log.getFullPathName() + ".tmp\" \"" + log.getFullPathName() + "\"\n",
                                         false, false, "\n"));
    ASSERT_TRUE (script.setExecutePermission (true));
    // The script's folder comes first so that it is found before an installed xdg-open; the system
    // folders stay because the script needs mv.
    const kxtest::ScopedEnvironment path ("PATH", (bin.getFullPathName() + ":/usr/bin:/bin").toRawUTF8());

    const auto folder = home().getChildFile ("two words; $(echo injected) \"quoted\"");
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (kx::openFolderInFileBrowser (folder));

    // Waits at most 500 x 10 ms, about 5 seconds, for the script to finish its log.
    for (int i = 0; i < 500 && ! log.existsAsFile(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    ASSERT_TRUE (log.existsAsFile());
    juce::StringArray lines;
    lines.addLines (log.loadFileAsString());
    lines.removeEmptyStrings();
    // A name split at its blanks would give a count above 1, and an expanded substitution would
    // change the second line.
    EXPECT_EQ (lines, (juce::StringArray { "1", folder.getFullPathName() }));
}

namespace
{
struct Children
{
    int alive = 0, defunct = 0;
};

/** This process's children: those still running, and those that have ended but
    were never waited for. */
Children children()
{
    Children found;
    const auto self = juce::String ((int) getpid());
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        // Empty if the process has ended in the meantime or the folder is not a process; the size
        // check below then skips it.
        const auto stat = entry.getFile().getChildFile ("stat").loadFileAsString();
        // pid (command) state ppid ...: the command may hold blanks, so read after its ')'.
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), " ", "");
        // The text after the bracket starts with a blank, so field 0 is empty, field 1 the state
        // and field 2 the parent. For 42 (sh) Z 7 they are empty, Z and 7, which counts as defunct
        // if this process is 7.
        if (fields.size() > 2 && fields[2] == self)
            ++(fields[1] == "Z" ? found.defunct : found.alive);
    }
    return found;
}

// Polls for about 5 seconds at most, then asks once more, so the result is the state at the end of
// the wait.
bool waitFor (const std::function<bool()>& done)
{
    for (int i = 0; i < 500 && ! done(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    return done();
}
} // namespace

TEST (ExternalOpener, AnOpenerThatEndsIsReaped)
{
    // A folder of its own, so the logging script of the test above is not overwritten.
    const auto bin = home().getChildFile ("quick-bin");
    ASSERT_TRUE (bin.createDirectory());
    const auto script = bin.getChildFile ("xdg-open");
    ASSERT_TRUE (script.replaceWithText ("#!/bin/sh\nexit 0\n", false, false, "\n"));
    ASSERT_TRUE (script.setExecutePermission (true));
    const kxtest::ScopedEnvironment path ("PATH", (bin.getFullPathName() + ":/usr/bin:/bin").toRawUTF8());

    // Children that other tests of this process left are not the opener's.
    const auto before = children();
    ASSERT_TRUE (kx::openWebPage (juce::URL ("https://www.kastol-digital.com/products")));
    // A defunct child no longer counts as alive, so this proves that the opener ended, not that it
    // was reaped. It is an ASSERT because the check below means nothing while the opener still
    // runs.
    ASSERT_TRUE (waitFor ([&] { return children().alive <= before.alive; })) << "the opener never ended";

    // Nothing else is launched, yet the ended opener must not stay defunct.
    EXPECT_TRUE (waitFor ([&] { return children().defunct <= before.defunct; }));
}
