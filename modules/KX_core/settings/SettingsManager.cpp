#include "modules/KX_core/settings/SettingsManager.h"
#include "modules/KX_core/ids/KXFiles.h"
#include "modules/KX_core/ids/KXFolders.h"
#include "modules/KX_core/log/KXNotices.h"

#include "modules/KX_core/settings/XmlTextCheck.h"

#include <algorithm>

JUCE_IMPLEMENT_SINGLETON (SettingsManager)

namespace
{
const char* const rootElementName = "QRTMVane100";

void logLine (const juce::String& text)
{
    kx::notice ("SettingsManager: " + text);
}

// The settings file has a single element; a hand-edited one may hold a few more.
constexpr int maxElements = 256;
} // namespace

SettingsManager::SettingsManager() : SettingsManager (getDefaultSettingsFile()) {}

SettingsManager::SettingsManager (const juce::File& file) : settingsFile (file)
{
    const auto folder = settingsFile.getParentDirectory();

    if (! folder.isDirectory())
    {
        const auto result = folder.createDirectory();

        if (result.failed())
            logLine ("cannot create " + folder.getFullPathName() + ": " + result.getErrorMessage());
    }

    removeStaleTemporaries();

    auto reading = kx::readWholeXmlFile (settingsFile, maxFileBytes, maxElements);

    // A link is read and saved through only when it leads to settings of this
    // program. Anything else it leads to (someone's XML file, a folder, nothing)
    // is none of the program's business: the link itself is put aside and the
    // program starts on a file of its own, as on a first run.
    if (settingsFile.isSymbolicLink() && ! (reading.root != nullptr && reading.root->hasTagName (rootElementName)))
    {
        const auto target = kx::files::replacementTarget (settingsFile);
        const auto why = reading.root != nullptr ? "holds no settings of this program" : reading.error;
        const auto setAside = kx::files::freeSiblingName (settingsFile, ".link");

        if (! kx::files::renameEntry (settingsFile, setAside))
        {
            logLine (settingsFile.getFullPathName() + " is a link to " + target.getFullPathName() + ", which " + why
                     + "; the link could not be renamed: running on default settings, nothing is written");
            openingNotice = "Settings.xml is a link to " + target.getFullPathName() + ", which " + why
                            + ": default preferences are used and not kept";
            return;
        }

        logLine (settingsFile.getFullPathName() + " is a link to " + target.getFullPathName() + ", which " + why
                 + "; the link was renamed to " + setAside.getFullPathName() + ", starting with default settings");
        openingNotice = "Settings.xml was a link to " + target.getFullPathName() + ", which " + why
                        + ": the link was renamed \"" + setAside.getFileName() + "\" and default preferences are used";
        reading = {};
    }

    if (! reading.exists)
    {
        root = std::make_unique<juce::XmlElement> (rootElementName);
        writeFile();
        return;
    }

    root = std::move (reading.root);

    // An unreadable file is the player's: it is never overwritten, and the store
    // runs on defaults until the program is restarted.
    if (root == nullptr)
        logLine ("Settings manager xml error: " + settingsFile.getFullPathName() + " " + reading.error
                 + "; running on default settings, the file is left unchanged");
}

// What a save that was interrupted (a crash, a kill) left beside the file. Only
// the program's own folder is looked into: temporaries beside a file that a
// link leads to elsewhere may be anyone's.
void SettingsManager::removeStaleTemporaries() const
{
    kx::files::removeStaleTemporaries (settingsFile);

    const auto target = kx::files::replacementTarget (settingsFile);
    const auto ownFolder = settingsFile.getParentDirectory();
    if (target != settingsFile && target.getParentDirectory() != ownFolder
        && kx::files::liesInside (kx::files::withoutLinks (target), kx::files::withoutLinks (ownFolder)))
        kx::files::removeStaleTemporaries (target);
}

SettingsManager::~SettingsManager()
{
    clearSingletonInstance();
}

juce::File SettingsManager::getDefaultSettingsFile()
{
    return kx::folders::productConfig().getChildFile ("Settings.xml");
}

bool SettingsManager::hasValue (juce::StringRef key) const
{
    return root != nullptr && root->hasAttribute (key);
}

int SettingsManager::getIntValue (juce::StringRef key) const
{
    return root != nullptr ? root->getIntAttribute (key, 0) : 0;
}

bool SettingsManager::getBoolValue (juce::StringRef key) const
{
    return root != nullptr && root->getBoolAttribute (key, false);
}

juce::String SettingsManager::getStringValue (juce::StringRef key) const
{
    return root != nullptr ? root->getStringAttribute (key) : juce::String();
}

void SettingsManager::setIntValue (juce::StringRef key, int value)
{
    setAttribute (key, juce::String (value));
}

void SettingsManager::setBoolValue (juce::StringRef key, bool value)
{
    setAttribute (key, value ? "1" : "0");
}

void SettingsManager::setStringValue (juce::StringRef key, const juce::String& value)
{
    setAttribute (key, value);
}

void SettingsManager::setAttribute (juce::StringRef key, const juce::String& text)
{
    if (root == nullptr)
        return;

    // A key that is no XML name would make the whole file unreadable at the next start.
    if (! juce::XmlElement::isValidXmlName (key))
    {
        logLine ("refused setting with invalid key \"" + key + "\"");
        return;
    }

    root->setAttribute (juce::Identifier (juce::String (key)), text);
    writeFile();

    const auto found = listeners.find (juce::String (key));

    if (found == listeners.end())
        return;

    // Walk the list as it stood when the notification started.
    const auto entries = found->second;

    for (const auto& entry : entries)
        entry.callback();
}

void SettingsManager::removeValue (juce::StringRef key)
{
    if (root == nullptr || ! root->hasAttribute (key))
        return;

    root->removeAttribute (juce::Identifier (juce::String (key)));
    writeFile();
}

void SettingsManager::writeFile() const
{
    // XmlElement::writeTo writes a temporary file beside the target, flushes it
    // to disk and moves it over the old one, so a failed write leaves the
    // previous file intact. A settings file that is a link (to settings of
    // ours; see the constructor) is saved through the link, which stays a link.
    const auto target = kx::files::replacementTarget (settingsFile);

    if (! root->writeTo (target))
        logLine ("cannot write " + settingsFile.getFullPathName());
    else
        kx::files::syncFolder (target.getParentDirectory());
}

void SettingsManager::addListener (Listener* listener, juce::StringRef key, std::function<void()> callback)
{
    jassert (callback != nullptr);

    if (callback != nullptr)
        listeners[juce::String (key)].push_back ({ listener, std::move (callback) });
}

void SettingsManager::removeListener (Listener* listener)
{
    for (auto& [key, entries] : listeners)
        entries.erase (std::remove_if (entries.begin(), entries.end(),
                                       [listener] (const Entry& e) { return e.listener == listener; }),
                       entries.end());
}

void SettingsManager::refreshListener (Listener* listener)
{
    for (const auto& [key, entries] : listeners)
        for (const auto& entry : entries)
            if (entry.listener == listener)
                entry.callback();
}
