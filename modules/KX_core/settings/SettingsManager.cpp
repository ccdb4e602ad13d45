#include "modules/KX_core/settings/SettingsManager.h"
#include "modules/KX_core/ids/KXFolders.h"

#include "modules/KX_core/settings/XmlTextCheck.h"

#include <algorithm>

JUCE_IMPLEMENT_SINGLETON (SettingsManager)

namespace
{
const char* const rootElementName = "QRTMVane100";

void logLine (const juce::String& text)
{
    juce::Logger::writeToLog ("SettingsManager: " + text);
}

// The settings file has a single element; a hand-edited one may hold a few more.
constexpr int maxElements = 256;

// JUCE's parser stops after the root element and ignores whatever follows it; a
// well-formed document holds nothing after the root but blanks and comments.
bool holdsOnlyTheRootElement (const juce::String& text)
{
    auto body = text.trimStart();

    if (body.startsWith ("<?"))
        body = body.fromFirstOccurrenceOf ("?>", false, false);

    const auto wrapper = juce::XmlDocument ("<settings-document>" + body + "</settings-document>").getDocumentElement();

    if (wrapper == nullptr)
        return false;

    int elements = 0;

    for (auto* child : wrapper->getChildIterator())
    {
        if (! child->isTextElement())
            ++elements;
        else if (child->getText().trim().isNotEmpty())
            return false;
    }

    return elements == 1;
}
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

    if (! settingsFile.exists())
    {
        if (! juce::XmlElement (rootElementName).writeTo (settingsFile))
            logLine ("cannot create " + settingsFile.getFullPathName());
    }

    const auto text = settingsFile.loadFileAsString();
    auto error = kx::checkXmlTextBeforeParsing (text, maxElements);

    if (error.isEmpty())
    {
        juce::XmlDocument document (text);
        root = document.getDocumentElement();
        error = document.getLastParseError();
    }

    // JUCE's parser accepts a document that stops inside the root's start tag;
    // such a file was cut short and must not be rewritten from what was read.
    if (root != nullptr && ! text.trimEnd().endsWithChar ('>'))
    {
        root.reset();
        error = "document ends before the root element is complete";
    }

    if (root != nullptr && ! holdsOnlyTheRootElement (text))
    {
        root.reset();
        error = "content after the root element";
    }

    // An unreadable file is the player's: it is never overwritten, and the store
    // runs on defaults until the program is restarted.
    if (root == nullptr)
        logLine ("Settings manager xml error: " + settingsFile.getFullPathName() + ": " + error
                 + "; running on default settings, the file is left unchanged");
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
    // XmlElement::writeTo writes a temporary file beside the target and moves it
    // over the old one, so a failed write leaves the previous file intact.
    if (! root->writeTo (settingsFile))
        logLine ("cannot write " + settingsFile.getFullPathName());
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
