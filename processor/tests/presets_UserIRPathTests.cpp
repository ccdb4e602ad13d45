// A state block or preset names each user IR by folder and file name. Before
// anything lists or opens that file the two texts are checked: a plain name in
// an existing folder inside the user's folders, links resolved.

#include "modules/KX_core/ids/KXUserIRFiles.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
// Creates a folder for the length of a scope and deletes it with all its contents at the end, also
// when a failed assertion leaves the test early. A folder that existed before is deleted too, so
// it should only be given names that belong to the tests.
struct ScopedFolder
{
    explicit ScopedFolder (const juce::File& f) : folder (f) { folder.createDirectory(); }
    ~ScopedFolder() { folder.deleteRecursively(); }
    juce::File folder;
};

juce::File home() { return juce::File::getSpecialLocation (juce::File::userHomeDirectory); }

TEST (UserIRFileFromPreset, AcceptsOnlyPlainNamesInExistingUserFolders)
{
    const ScopedFolder irs (home().getChildFile ("Impulses"));
    const ScopedFolder nested (irs.folder.getChildFile ("Cab A"));
    // Lies beside the home, in the home's parent folder. The process id in the name keeps test
    // processes that run at the same time from deleting each other's folder.
    const ScopedFolder outside (home().getParentDirectory().getChildFile ("outside-" + juce::String (getpid())));
    ASSERT_TRUE (nested.folder.isDirectory());

    struct Case
    {
        const char* what;
        juce::String folder, name;
        bool accepted;
    };
    // Each refused row breaks one rule and keeps the rest intact. The last one begins with the
    // path of the home, yet its two parent steps lead from Impulses to the home and from there to
    // its parent, so comparing the start of the text would wrongly accept it.
    const Case cases[] {
        { "a plain name in a folder of the home", irs.folder.getFullPathName(), "V30 SM57", true },
        { "a nested folder", nested.folder.getFullPathName(), "Room", true },
        { "the home itself", home().getFullPathName(), "ir", true },
        { "a dot inside a name", irs.folder.getFullPathName(), "v1.2 cab", true },
        { "a separator in the name", irs.folder.getFullPathName(), "../../etc/passwd", false },
        { "a backslash in the name", irs.folder.getFullPathName(), "a\\b", false },
        { "a parent step as the name", irs.folder.getFullPathName(), "..", false },
        { "two dots inside the name", irs.folder.getFullPathName(), "x..y", false },
        { "an empty name", irs.folder.getFullPathName(), "", false },
        { "a control character", irs.folder.getFullPathName(), juce::String ("a") + juce::String::charToString (1), false },
        { "a folder that does not exist", irs.folder.getChildFile ("gone").getFullPathName(), "ir", false },
        { "a relative folder", "Impulses", "ir", false },
        { "an empty folder", "", "ir", false },
        { "a system folder", "/etc", "passwd", false },
        { "the device folder", "/dev", "zero", false },
        { "a folder beside the home", outside.folder.getFullPathName(), "ir", false },
        { "a parent step out of the home", irs.folder.getFullPathName() + "/../../" + outside.folder.getFileName(), "ir", false },
    };

    for (const auto& c : cases)
    {
        const auto file = kx::folders::userIRFileFromPreset (c.folder, c.name);
        EXPECT_EQ (file.has_value(), c.accepted) << c.what;
        // Both conditions are needed: a wrongly refused row has no file to dereference, and a
        // wrongly accepted one has already been reported above.
        if (file && c.accepted)
        {
            // The extension is appended to the whole name, so "v1.2 cab" becomes "v1.2 cab.wav"
            // and the part after the dot is not replaced.
            EXPECT_EQ (*file, juce::File (c.folder).getChildFile (c.name + ".wav")) << c.what;
        }
    }

    // A folder the caller trusts (the player chose a file there) is accepted.
    EXPECT_TRUE (kx::folders::userIRFileFromPreset (outside.folder.getFullPathName(), "ir", { outside.folder }).has_value());
}

// Uses two links in opposite directions. Their own places would give the reverse of both expected
// answers, so only a check of the resolved target passes.
TEST (UserIRFileFromPreset, LinksAreJudgedByWhereTheyLead)
{
    const ScopedFolder irs (home().getChildFile ("Impulses"));
    const ScopedFolder outside (home().getParentDirectory().getChildFile ("outside-link-" + juce::String (getpid())));
    const auto linkOut = irs.folder.getChildFile ("to-outside");
    const auto linkIn = outside.folder.getChildFile ("to-irs");
    // symlink returns 0 on success and fails if the link already exists, for example in a folder
    // left over from an aborted run. The links are removed with the folders that hold them.
    ASSERT_EQ (symlink (outside.folder.getFullPathName().toRawUTF8(), linkOut.getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (symlink (irs.folder.getFullPathName().toRawUTF8(), linkIn.getFullPathName().toRawUTF8()), 0);

    EXPECT_FALSE (kx::folders::userIRFileFromPreset (linkOut.getFullPathName(), "ir").has_value())
        << "a link inside the home that leads out of it";
    EXPECT_TRUE (kx::folders::userIRFileFromPreset (linkIn.getFullPathName(), "ir").has_value())
        << "a link outside that leads into the home";
}
} // namespace
