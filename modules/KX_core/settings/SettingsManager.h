#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

/** Per-user preferences kept in "Settings.xml": one root element whose attributes are
    the settings (integers in decimal, booleans as 1/0, texts). Every change rewrites
    the whole file and then calls the callbacks registered under the changed key.

    A file that cannot be read as a whole (a folder, unreadable, larger than
    maxFileBytes, not one XML element) is left untouched: the store then reports
    defaults (0, false, empty), logs why, and ignores changes for the rest of its
    life. A file that is a link is read and written through the link when it
    leads to settings of this program (root element "QRTMVane100"); a link to
    anything else is renamed to "Settings.xml.link" and the store starts on a
    file of its own, so the file it leads to is never written. Temporaries
    that an interrupted save left behind are removed from the program's own
    folder only.

    Use from the message thread only; callbacks run synchronously inside the set call.
*/
class SettingsManager : public juce::DeletedAtShutdown
{
public:
    /** Owner identity of registered callbacks: derive from it and pass `this`. */
    class Listener
    {
    protected:
        Listener() = default;
        ~Listener() = default;
    };

    /** The settings file holds a few lines; a larger one is not read at all. */
    static constexpr juce::int64 maxFileBytes = 4 * 1024 * 1024;

    /** The store over the platform's per-user file (see getDefaultSettingsFile). */
    SettingsManager();

    /** The store over an explicit file; its folder is created when missing. */
    explicit SettingsManager (const juce::File& settingsFile);

    ~SettingsManager() override;

    /** $XDG_CONFIG_HOME (default ~/.config)/Kastol Digital/QRT Mor_Vane 100/Settings.xml */
    static juce::File getDefaultSettingsFile();

    const juce::File& getSettingsFile() const noexcept { return settingsFile; }

    /** False when the file could not be read at construction. */
    bool isAvailable() const noexcept { return root != nullptr; }

    /** What the player should be told about how the file was opened (a link to
        a file of someone else's, set aside); empty when there is nothing to tell. */
    const juce::String& getOpeningNotice() const noexcept { return openingNotice; }

    bool hasValue (juce::StringRef key) const;
    int getIntValue (juce::StringRef key) const;
    bool getBoolValue (juce::StringRef key) const;
    juce::String getStringValue (juce::StringRef key) const;

    void setIntValue (juce::StringRef key, int value);
    void setBoolValue (juce::StringRef key, bool value);
    void setStringValue (juce::StringRef key, const juce::String& value);

    /** Removes the setting and rewrites the file; calls no callback. */
    void removeValue (juce::StringRef key);

    void addListener (Listener* listener, juce::StringRef key, std::function<void()> callback);

    /** Removes every callback of this listener under every key. */
    void removeListener (Listener* listener);

    /** Calls every callback of this listener, key by key in key order. */
    void refreshListener (Listener* listener);

    JUCE_DECLARE_SINGLETON (SettingsManager, false)

private:
    struct Entry
    {
        Listener* listener;
        std::function<void()> callback;
    };

    void setAttribute (juce::StringRef key, const juce::String& text);
    void writeFile() const;
    void removeStaleTemporaries() const;

    juce::File settingsFile;
    std::unique_ptr<juce::XmlElement> root;
    juce::String openingNotice;
    std::map<juce::String, std::vector<Entry>> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsManager)
};
