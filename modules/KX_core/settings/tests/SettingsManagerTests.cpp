/*
 * Exercises the settings store against real files in a throwaway folder, together with the text
 * checks and temporary-file rules it depends on. Most tests prepare a file, build a store on it,
 * change values and then look at the disk again, because what the file holds afterwards matters as
 * much as what the store answers. Problems are observed through captured stderr, so the capture
 * has to begin before the action that reports. The later tests cover files that must be left
 * untouched: malformed ones, special files and links to foreign data.
 */
#include "modules/KX_core/settings/SettingsManager.h"
#include "modules/KX_core/settings/XmlTextCheck.h"
#include "modules/KX_core/ids/KXXmlReferences.h"
#include "modules/KX_core/ids/KXFiles.h"
#include "modules/KX_core/ids/KXText.h"
#include "tests/support/CapturedStderr.h"
#include "tests/support/ScopedEnvironment.h"

#include "modules/KX_core/ids/KXIdentifiers.h"

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace
{
// Used to show that a new store holds none of these keys and answers with defaults.
const char* const allKeys[] = { "rec-ogg-format", "rec-folder-dir", "dont-show-tooltips", "tooltips-language",
                                "dont-show-value-popups", "Ultra-Quality", "last_store_version_checked" };

using ScopedEnv = kxtest::ScopedEnvironment;

// The bytes of a block (comparing two empty blocks with == hands memcmp null pointers).
std::string bytesOf (const juce::MemoryBlock& block)
{
    return block.isEmpty() ? std::string() : std::string (static_cast<const char*> (block.getData()), block.getSize());
}

// Adds nothing to the base, since callbacks are passed as lambdas. An object of it only tells the
// store whose callbacks to refresh or remove.
struct Owner : SettingsManager::Listener
{
};

// Gives each test its own folder path. The settings file lies three levels below, and nothing on
// that path exists until a test or a store creates it. Stores built as locals of a test body are
// gone before TearDown deletes the folder.
class SettingsManagerTest : public ::testing::Test
{
protected:
    void TearDown() override { folder.deleteRecursively(); }

    // A random name: test processes run side by side and must not share (or delete) each other's folder.
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("kx-settings-test-" + juce::Uuid().toString());
    // Initialised from folder, so it has to be declared after it.
    juce::File file = folder.getChildFile ("Kastol Digital").getChildFile ("QRT Mor_Vane 100").getChildFile ("Settings.xml");

    // Reads from disk rather than from the store, so a value held only in memory does not pass.
    // Gives null when the file does not parse.
    std::unique_ptr<juce::XmlElement> parseFile() const { return juce::XmlDocument::parse (file); }
};

TEST_F (SettingsManagerTest, FirstRunCreatesFolderChainAndEmptyRoot)
{
    // Building the store is enough to create the folders and the file; no value has been set yet.
    SettingsManager store (file);

    ASSERT_TRUE (file.existsAsFile());
    // Compared as raw text, because the parsed tree would show neither the declaration nor the CR
    // LF line end.
    EXPECT_TRUE (file.loadFileAsString().startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    const auto root = parseFile();
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getTagName(), "QRTMVane100");
    EXPECT_EQ (root->getNumAttributes(), 0);
    EXPECT_EQ (root->getNumChildElements(), 0);

    EXPECT_TRUE (store.isAvailable());
    for (auto* key : allKeys)
    {
        // A key that was not set is reported as absent, yet the getters still answer with 0, false
        // and an empty string.
        EXPECT_FALSE (store.hasValue (key)) << key;
        EXPECT_EQ (store.getIntValue (key), 0) << key;
        EXPECT_FALSE (store.getBoolValue (key)) << key;
        EXPECT_TRUE (store.getStringValue (key).isEmpty()) << key;
    }
}

TEST_F (SettingsManagerTest, DefaultFileFollowsXdgConfigHomeThenHome)
{
    const auto configHome = folder.getChildFile ("config");
    const auto home = folder.getChildFile ("home");
    const auto tail = juce::String ("Kastol Digital/QRT Mor_Vane 100/Settings.xml");

    {
        // Has to be in place before getInstance, otherwise the shared instance would create its
        // file in the real configuration folder of whoever runs the tests.
        ScopedEnv xdg ("XDG_CONFIG_HOME", configHome.getFullPathName().toRawUTF8());
        EXPECT_EQ (SettingsManager::getDefaultSettingsFile(), configHome.getChildFile (tail));

        auto* instance = SettingsManager::getInstance();
        ASSERT_NE (instance, nullptr);
        EXPECT_EQ (SettingsManager::getInstance(), instance);
        EXPECT_TRUE (configHome.getChildFile (tail).existsAsFile());
        instance->setIntValue ("tooltips-language", 3);
        // Dropping the instance forces the next getInstance to build a new one, so the 3 read
        // below comes from the file and not from memory.
        SettingsManager::deleteInstance();

        // A fresh instance reads the file again.
        EXPECT_EQ (SettingsManager::getInstance()->getIntValue ("tooltips-language"), 3);
        // The instance must not outlive this block, as it belongs to the folder named by the
        // variable that ends here.
        SettingsManager::deleteInstance();
    }

    ScopedEnv homeEnv ("HOME", home.getFullPathName().toRawUTF8());
    // The cast gives the list a single element type; a bare nullptr beside string literals would
    // not let the compiler deduce one. All three values count as not set, so the path falls back
    // to .config below HOME.
    for (const char* xdgValue : { (const char*) nullptr, "", "relative/config" })
    {
        ScopedEnv xdg ("XDG_CONFIG_HOME", xdgValue);
        EXPECT_EQ (SettingsManager::getDefaultSettingsFile(), home.getChildFile (".config").getChildFile (tail))
            << (xdgValue == nullptr ? "unset" : xdgValue);
    }
}

TEST_F (SettingsManagerTest, ValuesAreAttributesAndSurviveReopening)
{
    // Holds a two-byte UTF-8 letter and the characters <, &, > and the double quote, so the round
    // trip fails if either encoding or attribute escaping goes wrong.
    const auto text = juce::String::fromUTF8 ("/home/p\xc3\xa4r/Riffs <a & \"b\">");
    {
        // The inner block ends the first store before the file is read, so the values have to be
        // on disk by then.
        SettingsManager store (file);
        store.setIntValue (SettingsKeys::tooltipsLanguage, -5);
        store.setBoolValue (SettingsKeys::recOggFormat, true);
        store.setBoolValue (SettingsKeys::dontShowTooltips, false);
        store.setStringValue (SettingsKeys::recFolderDir, text);
    }

    const auto root = parseFile();
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getStringAttribute ("tooltips-language"), "-5");
    // Booleans are written as "1" and "0", which lets the integer getter read them as well.
    EXPECT_EQ (root->getStringAttribute ("rec-ogg-format"), "1");
    EXPECT_EQ (root->getStringAttribute ("dont-show-tooltips"), "0");
    EXPECT_EQ (root->getNumChildElements(), 0);

    SettingsManager reopened (file);
    EXPECT_EQ (reopened.getIntValue ("tooltips-language"), -5);
    EXPECT_TRUE (reopened.getBoolValue ("rec-ogg-format"));
    // A stored false is still a value. Without this check, false could not be told from a key that
    // was not set.
    EXPECT_TRUE (reopened.hasValue ("dont-show-tooltips"));
    EXPECT_FALSE (reopened.getBoolValue ("dont-show-tooltips"));
    EXPECT_EQ (reopened.getStringValue ("rec-folder-dir"), text);
}

TEST_F (SettingsManagerTest, HandEditedFileWithOtherRootIsReadAndKeepsItsRoot)
{
    struct Case
    {
        const char* attribute;
        const char* text;
        bool asBool;
        int asInt;
    };
    // The two readings of one text are independent. A boolean is true when the first character
    // after blanks is 1, t or y in either case, while an integer takes the leading number: "12abc"
    // gives true and 12, "true" gives true and 0, "-7" gives false and -7.
    const Case cases[] = {
        { "t1", "true", true, 0 },     { "t2", "yes", true, 0 },    { "t3", "  1", true, 1 },
        { "t4", "Y", true, 0 },        { "f1", "false", false, 0 }, { "f2", "no", false, 0 },
        { "f3", "", false, 0 },        { "i1", "12abc", true, 12 }, { "i2", "abc", false, 0 },
        { "i3", "-7", false, -7 },
    };

    juce::XmlElement handEdited ("MyOwnRoot");
    for (const auto& c : cases)
        handEdited.setAttribute (c.attribute, c.text);
    // No store has been built yet, so the folder has to be made by hand before writing.
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (handEdited.writeTo (file));

    SettingsManager store (file);
    for (const auto& c : cases)
    {
        EXPECT_EQ (store.getBoolValue (c.attribute), c.asBool) << c.attribute << "=\"" << c.text << "\"";
        EXPECT_EQ (store.getIntValue (c.attribute), c.asInt) << c.attribute << "=\"" << c.text << "\"";
    }

    // One set rewrites the whole file. It must carry over the foreign root name and the attributes
    // this program does not know, or a hand-edited file would lose data.
    store.setIntValue ("last_store_version_checked", 42);
    const auto root = parseFile();
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getTagName(), "MyOwnRoot");
    EXPECT_EQ (root->getStringAttribute ("i1"), "12abc");
    EXPECT_EQ (root->getIntAttribute ("last_store_version_checked"), 42);
}

TEST_F (SettingsManagerTest, EverySetWritesAndNotifiesOnlyItsKey)
{
    SettingsManager store (file);
    Owner a, b;
    std::vector<std::string> calls;
    // Reads the store from inside the callback, which shows that the new value is already in place
    // when listeners run. The same owner also listens to a second key, so notifications can be
    // told apart by key.
    store.addListener (&a, "tooltips-language", [&] { calls.push_back ("a:lang=" + std::to_string (store.getIntValue ("tooltips-language"))); });
    store.addListener (&b, "tooltips-language", [&] { calls.push_back ("b:lang"); });
    store.addListener (&a, "dont-show-tooltips", [&] { calls.push_back ("a:tips"); });

    store.setIntValue ("tooltips-language", 2);
    // With the file gone, its presence after the next set proves that an unchanged value is
    // written too.
    ASSERT_TRUE (file.deleteFile());
    store.setIntValue ("tooltips-language", 2); // same value: written and notified again
    EXPECT_TRUE (file.existsAsFile());
    // For one key the listeners run in the order they were added, a before b, once per set.
    EXPECT_EQ (calls, (std::vector<std::string> { "a:lang=2", "b:lang", "a:lang=2", "b:lang" }));

    calls.clear();
    store.setIntValue ("rec-ogg-format", 1); // nobody listens
    EXPECT_TRUE (calls.empty());

    // refresh: only a's callbacks, key by key in key order ("dont-show-tooltips" < "tooltips-language").
    store.refreshListener (&a);
    EXPECT_EQ (calls, (std::vector<std::string> { "a:tips", "a:lang=2" }));

    calls.clear();
    // Removes both of a's callbacks at once. Of the two sets that follow only b's key still has a
    // listener, and refreshing an owner that is no longer known does nothing.
    store.removeListener (&a);
    store.setIntValue ("tooltips-language", 4);
    store.setBoolValue ("dont-show-tooltips", true);
    store.refreshListener (&a);
    EXPECT_EQ (calls, (std::vector<std::string> { "b:lang" }));
}

TEST_F (SettingsManagerTest, RemoveValueWritesOnlyWhenPresentAndNotifiesNobody)
{
    SettingsManager store (file);
    Owner owner;
    int calls = 0;
    store.addListener (&owner, "rec-folder-dir", [&] { ++calls; });
    store.setStringValue ("rec-folder-dir", "/tmp/x");
    // The set above has notified once, so the count starts again from zero before the removals.
    calls = 0;

    // The deleted file serves as a marker: removing an absent key must not bring it back, while
    // removing a present one must.
    ASSERT_TRUE (file.deleteFile());
    store.removeValue ("tooltips-language");
    EXPECT_FALSE (file.exists());

    // The value is still in memory although the file is gone, so there is something to remove and
    // the file is written anew.
    store.removeValue ("rec-folder-dir");
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_FALSE (store.hasValue ("rec-folder-dir"));
    EXPECT_FALSE (parseFile()->hasAttribute ("rec-folder-dir"));
    EXPECT_EQ (calls, 0);
}

TEST_F (SettingsManagerTest, CommentsAroundTheRootAndChildElementsAreRead)
{
    // The first text has comments on both sides of the root, the second a child element with text.
    // Neither puts a second element or loose text beside the root, so both are accepted and the
    // attribute is read.
    const char* const contents[] = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- mine -->\r\n<QRTMVane100 tooltips-language=\"4\"/>\r\n<!-- end -->\r\n",
        "<QRTMVane100 tooltips-language=\"4\"><note>kept</note></QRTMVane100>",
    };

    for (auto* content : contents)
    {
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithText (content));
        SettingsManager store (file);
        EXPECT_TRUE (store.isAvailable()) << content;
        EXPECT_EQ (store.getIntValue ("tooltips-language"), 4) << content;
    }
}

TEST_F (SettingsManagerTest, MalformedFileIsNeverOverwritten)
{
    // The parser would recurse once per level of this.
    std::string deeplyNested = "<QRTMVane100>";
    // Adds 100,000 open tags, far more than a parser that recurses per level could be given. It
    // has to be refused by counting, before parsing starts.
    for (int i = 0; i < 100000; ++i)
        deeplyNested += "<a>";

    // Several entries differ by one detail that a simpler check would let through. The "trailing>"
    // text ends in '>', so looking at the last character does not catch it; only parsing the text
    // inside a wrapper does. In the entity example b stands for ten times a, that is 100
    // characters, so the attribute would expand to 200.
    const char* const contents[] = { "",
                                     "<QRTMVane100 tooltips-language=\"3\"",
                                     "<QRTMVane100 tooltips-language=\"3\" rec-folder-dir=\"/ho",
                                     "<QRTMVane100 tooltips-language=\"3\"><child>",
                                     "<QRTMVane100 tooltips-language=\"3\"/>trailing",
                                     "<QRTMVane100 tooltips-language=\"3\"/><QRTMVane100/>",
                                     "<QRTMVane100 tooltips-language=\"3\"/>trailing>",
                                     "<QRTMVane100 tooltips-language=\"3\" va\x01<?xml version=\"1.0\" encoding=\"UTF-8\"?> ASTlue=\"5.0\"/>",
                                     "<QRTMVane100>text<?pi x?>more</QRTMVane100>",
                                     "<QRTMVane100 tooltips-language=\"3\">&#xC",
                                     "<QRTMVane100 tooltips-language=\"&#x",
                                     "<!DOCTYPE QRTMVane100 [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
                                     "<QRTMVane100 rec-folder-dir=\"&b;&b;\"/>",
                                     deeplyNested.c_str(),
                                     "not xml at all",
                                     "\xff\xfe<" };

    for (auto* content : contents)
    {
        file.getParentDirectory().createDirectory();
        {
            juce::FileOutputStream out (file); // (replaceWithData would delete the file for empty content)
            ASSERT_TRUE (out.openedOk());
            // The stream opens an existing file at its end, and the file of the previous pass is
            // still there. Going back to the start and truncating leaves only the new content.
            out.setPosition (0);
            out.truncate();
            out.write (content, std::strlen (content));
        }
        juce::MemoryBlock before;
        file.loadFileAsData (before);

        // Must come before the store, whose constructor reports the problem.
        kxtest::CapturedStderr caught;
        SettingsManager store (file);
        Owner owner;
        int calls = 0;
        store.addListener (&owner, "tooltips-language", [&] { ++calls; });

        EXPECT_FALSE (store.isAvailable()) << content;
        // One report per file, and it names the path so that the player can find it.
        EXPECT_EQ (caught.lines().size(), 1) << content;
        EXPECT_TRUE (caught.lines()[0].contains (file.getFullPathName())) << content;

        // With the store unavailable, the setters and removeValue have no effect: nothing is kept
        // in memory, nobody is notified and the file stays as it is. The checks below confirm this
        // one by one.
        store.setIntValue ("tooltips-language", 5);
        store.setBoolValue ("rec-ogg-format", true);
        store.setStringValue ("rec-folder-dir", "/x");
        store.removeValue ("tooltips-language");

        EXPECT_FALSE (store.hasValue ("tooltips-language")) << content;
        EXPECT_EQ (store.getIntValue ("tooltips-language"), 0) << content;
        EXPECT_FALSE (store.getBoolValue ("rec-ogg-format")) << content;
        EXPECT_TRUE (store.getStringValue ("rec-folder-dir").isEmpty()) << content;
        EXPECT_EQ (calls, 0) << content;
        store.refreshListener (&owner); // a refresh still hands the defaults to the owner
        EXPECT_EQ (calls, 1) << content;

        juce::MemoryBlock after;
        file.loadFileAsData (after);
        EXPECT_EQ (bytesOf (before), bytesOf (after)) << content;
        // The settings file is the only entry in its folder, so no temporary or backup was left
        // beside it.
        EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << content;
    }
}

// Whatever stands at the path and cannot be read as a whole is named for what
// it is, never read beyond the cap, and left as it is.
TEST_F (SettingsManagerTest, RegressionUnreadableFilesAreReportedForWhatTheyAre)
{
    file.getParentDirectory().createDirectory();

    struct Case
    {
        const char* name;
        std::function<void()> make;
        const char* reason;
    };
    // Each entry puts something different at the path and names the words its report must contain.
    // The pipe has no writer, so a blocking open would hang here instead of failing.
    const Case cases[] {
        { "a folder", [this] { file.createDirectory(); }, "is a folder" },
        { "a pipe", [this] { mkfifo (file.getFullPathName().toRawUTF8(), 0600); }, "is not a regular file" },
        { "too large", [this] {
              juce::FileOutputStream out (file);
              out.writeText ("<QRTMVane100 rec-folder-dir=\"", false, false, nullptr);
              // The run of x alone reaches the cap; the 29 bytes before it and the 3 after it take
              // the file 32 bytes over.
              out.writeRepeatedByte ('x', (size_t) SettingsManager::maxFileBytes);
              out.writeText ("\"/>", false, false, nullptr);
          }, "too large" },
        { "empty", [this] { file.create(); }, "is empty" },
        { "a cut-off UTF-8 sequence", [this] {
              juce::FileOutputStream out (file);
              // Of the 31 bytes, 29 are the tag up to the opening quote and 2 begin a three-byte
              // character whose last byte is not there.
              out.write ("<QRTMVane100 rec-folder-dir=\"\xe2\x82", 31);
          }, "is no UTF-8 text" },
    };

    for (const auto& c : cases)
    {
        // Works for a folder as well as for a file, either of which the previous case may have
        // left.
        file.deleteRecursively();
        c.make();
        // A folder gives -1, so the comparison at the end also notices a folder that was replaced
        // by a file.
        const auto sizeBefore = file.existsAsFile() ? file.getSize() : -1;

        kxtest::CapturedStderr caught;
        SettingsManager store (file);
        EXPECT_FALSE (store.isAvailable()) << c.name;
        // Asserted rather than expected, because the next lines index the first entry.
        ASSERT_EQ (caught.lines().size(), 1) << c.name;
        EXPECT_TRUE (caught.lines()[0].contains (c.reason)) << c.name << ": " << caught.lines()[0];
        // This is the parser's own vague wording; seeing it would mean the specific reason was
        // lost.
        EXPECT_FALSE (caught.lines()[0].contains ("not enough input")) << c.name;
        store.setIntValue ("tooltips-language", 2); // ignored: nothing is written over it
        EXPECT_EQ (file.existsAsFile() ? file.getSize() : -1, sizeBefore) << c.name;
    }
    file.deleteRecursively();
}

TEST (WellFormedUtf8, RefusesWhatJuceWouldReadPastTheEndOf)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        bool wellFormed;
    };
    // The two entries with a zero byte pass their length, since a string built from the literal
    // alone would stop at the zero. The refused sequences sit right at the limits: C0 AF is '/'
    // spread over two bytes, ED A0 80 is U+D800, the first surrogate, and F4 90 80 80 is U+110000,
    // one past the last code point.
    const Case cases[] {
        { "ASCII", "<a b=\"c\"/>", true },
        { "two, three and four bytes", "\xc3\xa4 \xe2\x82\xac \xf0\x9f\x8e\xb8", true },
        { "cut off at the end", "ok \xe2\x82", false },
        { "a lead byte before a zero", std::string ("\xe2\x00\x41\x42", 4), false },
        { "a zero", std::string ("a\0b", 3), false },
        { "a stray continuation byte", "\x80", false },
        { "overlong", "\xc0\xaf", false },
        { "a surrogate", "\xed\xa0\x80", false },
        { "beyond U+10FFFF", "\xf4\x90\x80\x80", false },
        { "a five-byte lead", "\xf8\x88\x80\x80\x80", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (kx::text::isWellFormedUtf8 (c.bytes.data(), c.bytes.size()), c.wellFormed) << c.name;
}

// The parser steps past the end of a character reference cut off there (found
// by fuzzing the properties file); every reference not closed, or not one a
// document without a document type may hold, is refused before it parses.
TEST (XmlTextCheck, RegressionReferencesTheParserWouldReadPastTheEndOfAreRefused)
{
    struct Case
    {
        const char* text;
        bool refused;
    };
    // Numeric references are tested at their edges: 55296 is 0xD800, the first surrogate, and
    // 0x110000 lies one past the highest code point, while 0x10FFFF is accepted. Length counts
    // too: 41 padded to eight hex digits passes, padded to nine it is refused. By name only the
    // five references predefined by XML are accepted, so "&name;" is not.
    const Case cases[] {
        { "<PR><AVOUE:&#xC", true },
        { "<PR>&#x", true },
        { "<PR>&#12", true },
        { "<PR>&", true },
        { "<PR>&am", true },
        { "<PR a=\"&#x", true },
        { "<PR a=\"&#xC\"/>", true },
        { "<PR>&#x41 and more text, but no semicolon</PR>", true },
        { "<PR>&lt<a/></PR>", true },
        { "<PR>&<a/>;</PR>", true },
        { "<PR>&name;</PR>", true },
        { "<PR>&#x110000;</PR>", true },
        { "<PR>&#55296;</PR>", true },
        { "<PR>&#0;</PR>", true },
        { "<PR>&#;</PR>", true },
        { "<PR>&#x000000041;</PR>", true },
        { "<!-- a & b --><PR/>", true }, // well-formed, but never in a file of ours
        { "<PR a=\"&amp;&lt;&gt;&quot;&apos;\">&#233;&#xE9;&#X10FFFF;&#x00000041;</PR>", false },
        { "<PR>no references at all</PR>", false },
    };
    for (const auto& c : cases)
    {
        // The limit of 100 elements is far above what these texts hold, so a refusal here comes
        // from the reference and not from the count. The line after it asks the reference check
        // directly, which must agree.
        EXPECT_EQ (kx::checkXmlTextBeforeParsing (c.text, 100).isNotEmpty(), c.refused) << c.text;
        EXPECT_EQ (kx::xml::findBadReference (c.text, std::strlen (c.text)) != nullptr, c.refused) << c.text;
    }
}

// A link to settings of ours (kept with the player's other configuration files)
// is read and written through, and stays a link.
TEST_F (SettingsManagerTest, RegressionALinkedSettingsFileStaysALink)
{
    const auto target = folder.getChildFile ("dotfiles/kx-settings.xml");
    target.getParentDirectory().createDirectory();
    ASSERT_TRUE (target.replaceWithText ("<QRTMVane100 tooltips-language=\"2\"/>"));
    file.getParentDirectory().createDirectory();
    // Creates the link at the settings path, pointing to the target in another folder.
    ASSERT_TRUE (target.createSymbolicLink (file, true));

    {
        SettingsManager store (file);
        EXPECT_EQ (store.getIntValue ("tooltips-language"), 2);
        store.setIntValue ("tooltips-language", 7);
    }

    // A save that simply renamed a temporary over the settings path would replace the link with a
    // plain file and leave the target at its old value.
    EXPECT_TRUE (file.isSymbolicLink());
    EXPECT_EQ (file.getLinkedTarget(), target);
    // A new store reads through the link, so the 7 must have reached the target.
    EXPECT_EQ (SettingsManager (file).getIntValue ("tooltips-language"), 7);
    EXPECT_EQ (target.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles, "*"), 1) << "no temporary left";
}

// A Settings.xml that is a link to a file that holds no settings of ours (the
// player's own XML file with its comments, a text file, a folder, nothing): a
// start that sets values as the editor does leaves that file byte for byte as
// it was, and leaves alone a stale temporary beside it that merely looks like
// one of ours; the link is kept under another name and the store runs on a
// file of its own.
TEST_F (SettingsManagerTest, RegressionALinkToAFileOfSomeoneElsesIsSetAsideAndTheFileNeverWritten)
{
    const auto elsewhere = folder.getChildFile ("dotfiles");
    const struct
    {
        const char* name;
        const char* target;  // below elsewhere
        const char* text;    // nullptr: nothing there; "/": a folder
        const char* reason;  // what the log line says of it
    } cases[] = {
        { "someone's XML file", "config.xml",
          "<?xml version=\"1.0\"?>\n<!-- hand-written, keep the comments -->\n<config theme=\"dark\">\n  <!-- empty -->\n</config>\n",
          "holds no settings of this program" },
        { "a text file", "notes.txt", "my notes\n", "is no XML document" },
        { "a folder", "a folder", "/", "is a folder" },
        { "a link to nothing", "none.xml", nullptr, "is a link to nothing" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The previous case leaves a renamed link and a settings file of the program's own, so
        // everything is cleared before the next one.
        folder.deleteRecursively();
        ASSERT_TRUE (elsewhere.createDirectory());
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        const auto target = elsewhere.getChildFile (c.target);
        if (c.text != nullptr && juce::String (c.text) == "/")
            ASSERT_TRUE (target.createDirectory());
        else if (c.text != nullptr)
            ASSERT_TRUE (target.replaceWithText (c.text, false, false, nullptr));
        ASSERT_TRUE (target.createSymbolicLink (file, true));

        // Looks like what an interrupted save of the target would leave, long ago.
        const auto lookalike = target.getSiblingFile (target.getFileNameWithoutExtension() + "_temp1a2b3c4d.xml");
        ASSERT_TRUE (lookalike.replaceWithText ("<config/>"));
        ASSERT_TRUE (lookalike.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::minutes (5)));

        {
            kxtest::CapturedStderr caught;
            SettingsManager store (file);
            // Unlike a malformed file standing at the path itself, a link to something foreign
            // leaves the store usable, because the link can be moved aside without touching any
            // data.
            EXPECT_TRUE (store.isAvailable());
            store.setIntValue ("tooltips-language", 2);
            store.setStringValue ("rec-folder-dir", "/home/player/Riffs");
            // The two sets add no line of their own; the one report tells both what was found and
            // what was done with the link.
            EXPECT_EQ (caught.lines().size(), 1);
            EXPECT_TRUE (caught.lines()[0].contains (c.reason)) << caught.lines()[0];
            EXPECT_TRUE (caught.lines()[0].contains ("the link was renamed to")) << caught.lines()[0];
        }

        if (c.text != nullptr && juce::String (c.text) != "/")
            EXPECT_EQ (target.loadFileAsString(), c.text) << "the file it leads to is untouched";
        // For the link to nothing this also shows that saving did not create the file the link
        // points to.
        EXPECT_EQ (target.exists(), c.text != nullptr);
        EXPECT_TRUE (lookalike.existsAsFile()) << "a temporary outside the program's folder is not ours to remove";
        // Two entries are the target and the lookalike; where the target does not exist, only the
        // lookalike remains.
        EXPECT_EQ (elsewhere.getNumberOfChildFiles (juce::File::findFilesAndDirectories), c.text != nullptr ? 2 : 1)
            << "nothing was added beside it";

        const auto setAside = file.getSiblingFile ("Settings.xml.link");
        EXPECT_TRUE (setAside.isSymbolicLink());
        // The renamed link still leads to the same target, so the player can restore it by
        // renaming it back.
        EXPECT_EQ (setAside.getLinkedTarget(), target);
        EXPECT_FALSE (file.isSymbolicLink());
        EXPECT_EQ (SettingsManager (file).getIntValue ("tooltips-language"), 2) << "the program keeps its settings in a file of its own";
    }
}

TEST_F (SettingsManagerTest, RegressionStaleTemporariesOfAnInterruptedSaveAreRemoved)
{
    file.getParentDirectory().createDirectory();
    // Removal needs both a matching name and enough age, and each of the three files tests one
    // combination: this one meets both, the next is too young, and the last is old but its name
    // only resembles a temporary.
    const auto stale = file.getSiblingFile ("Settings_temp1a2b3c4d.xml");
    const auto fresh = file.getSiblingFile ("Settings_temp77.xml");     // another instance saving right now
    const auto other = file.getSiblingFile ("Settings_template.xml");  // not ours
    for (const auto& f : { stale, fresh, other })
        ASSERT_TRUE (f.replaceWithText ("<QRTMVane100/>"));
    const auto longAgo = juce::Time::getCurrentTime() - juce::RelativeTime::minutes (5);
    // Set after writing, since writing the file gives it the current time.
    ASSERT_TRUE (stale.setLastModificationTime (longAgo));
    ASSERT_TRUE (other.setLastModificationTime (longAgo));

    // The same rule serves the standalone properties file and the presets.
    EXPECT_TRUE (kx::files::isTemporaryFor ("QRT Mor_Vane 100_temp7f3e.settings", "QRT Mor_Vane 100", ".settings"));
    // This check takes only the extension and no base name, so it can recognise a temporary of a
    // preset whatever the preset is called.
    EXPECT_TRUE (kx::files::isAnyTemporary (".My Tone_temp0a1b2c3d.xml", ".xml"));
    EXPECT_FALSE (kx::files::isAnyTemporary ("My Tone.xml", ".xml"));
    // Without characters after "_temp" a name does not count as a temporary.
    EXPECT_FALSE (kx::files::isTemporaryFor ("QRT Mor_Vane 100_temp.settings", "QRT Mor_Vane 100", ".settings"));

    // The cleanup happens while the store is being built, so the three files had to be ready
    // before this line.
    SettingsManager store (file);
    EXPECT_TRUE (store.isAvailable());
    EXPECT_FALSE (stale.exists());
    EXPECT_TRUE (fresh.exists());
    EXPECT_TRUE (other.exists());
}

TEST_F (SettingsManagerTest, FailedWriteIsLoggedAndStillNotifies)
{
    SettingsManager store (file);
    Owner owner;
    int calls = 0;
    store.addListener (&owner, "tooltips-language", [&] { ++calls; });

    // The folder vanishes and a plain file takes its place: no write can succeed.
    const auto productFolder = file.getParentDirectory();
    ASSERT_TRUE (productFolder.deleteRecursively());
    // A plain file where the folder should be also stops the store from simply creating the folder
    // again, as it does on a first run.
    ASSERT_TRUE (productFolder.replaceWithText ("in the way"));

    kxtest::CapturedStderr caught;
    store.setIntValue ("tooltips-language", 6);
    // The value stays in memory and listeners hear of it even though it could not be saved, so the
    // running program keeps working with the new setting.
    EXPECT_EQ (store.getIntValue ("tooltips-language"), 6);
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (caught.lines().size(), 1);
    // The failed save must not clear its way by removing what stands there.
    EXPECT_EQ (productFolder.loadFileAsString(), "in the way");
}

TEST_F (SettingsManagerTest, KeyThatIsNoXmlNameIsRefusedSoTheFileStaysReadable)
{
    SettingsManager store (file);
    kxtest::CapturedStderr caught;
    // Keys become attribute names, and neither a name with a space nor an empty one is valid XML.
    // Writing one would make the whole file unreadable at the next start, so the key is refused
    // before it is stored.
    store.setIntValue ("two words", 1);
    store.setIntValue ("", 1);

    EXPECT_FALSE (store.hasValue ("two words"));
    // One line for each of the two refused keys.
    EXPECT_EQ (caught.lines().size(), 2);
    // The file created when the store was built still parses.
    EXPECT_NE (parseFile(), nullptr);
}
} // namespace
