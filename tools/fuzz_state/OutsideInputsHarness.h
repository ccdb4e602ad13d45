#pragma once

// The other files and documents that reach the program from outside, each
// read the way the program reads it, for one libFuzzer target each (built from
// FuzzOutsideInputs.cpp):
//   store document:  the store-version JSON document (WebsiteNews::parseDocument)
//   settings:        "Settings.xml" through SettingsManager
//   properties:      the standalone properties file: the start-up check, then
//                    JUCE's PropertiesFile as the shell uses it
//   preset file:     a file in the presets folder, loaded as the preset bar does
// Each returns a broken invariant, or an empty text.

#include "modules/KX_core/ids/KXText.h"
#include "modules/KX_core/practice/WebsiteNews.h"
#include "modules/KX_core/settings/SettingsManager.h"
#include "modules/KX_core/settings/XmlTextCheck.h"
#include "modules/KX_core/ids/KXIdentifiers.h"
#include "tools/fuzz_state/StateFuzzHarness.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>
#include <cstring>

namespace kxfuzz
{
/** A folder of its own for the run's files, below the current HOME. */
inline const juce::File& scratchFolder()
{
    static const juce::File folder = []
    {
        auto f = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("fuzz-scratch");
        f.createDirectory();
        return f;
    }();
    return folder;
}

inline bool writeInput (const juce::File& file, const std::uint8_t* data, size_t size)
{
    juce::FileOutputStream out (file);
    if (! out.openedOk())
        return false;
    out.setPosition (0);
    out.truncate();
    return out.write (data, size);
}

inline juce::String runStoreDocument (const std::uint8_t* data, size_t size)
{
    static const juce::URL store ("https://storage.kastol-digital.com/public/kx.json");
    // The download hands on only well-formed UTF-8.
    if (! kx::text::isWellFormedUtf8 (reinterpret_cast<const char*> (data), size))
        return {};
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);
    const auto info = WebsiteNews::parseDocument (text, 0, store);

    if (info && info->storeVersion <= 0)
        return "an announcement without a newer version";
    if (info && ! info->link.isEmpty() && ! WebsiteNews::isSafeLink (info->link, store))
        return "an unsafe link was kept";
    return {};
}

inline juce::String runSettingsFile (const std::uint8_t* data, size_t size)
{
    const auto file = scratchFolder().getChildFile ("Settings.xml");
    if (! writeInput (file, data, size))
        return {};

    juce::MemoryBlock before;
    file.loadFileAsData (before);
    bool wasAvailable = false;
    {
        SettingsManager store (file);
        wasAvailable = store.isAvailable();
        store.getIntValue ("tooltips-language");
        store.getStringValue ("rec-folder-dir");
        store.setStringValue ("rec-folder-dir", "/fuzz <&\">");
    }

    if (! wasAvailable)
    {
        juce::MemoryBlock after;
        file.loadFileAsData (after);
        // (compared by hand: MemoryBlock's own comparison of two empty blocks
        // hands memcmp a null pointer)
        const bool unchanged = before.getSize() == after.getSize()
                            && (before.isEmpty() || std::memcmp (before.getData(), after.getData(), before.getSize()) == 0);
        return unchanged ? juce::String() : "an unreadable settings file was written over";
    }

    // What the store wrote, it reads back.
    SettingsManager again (file);
    if (! again.isAvailable() || again.getStringValue ("rec-folder-dir") != "/fuzz <&\">")
        return "a saved settings file does not read back";
    return {};
}

inline juce::String runPropertiesFile (const std::uint8_t* data, size_t size)
{
    const auto file = scratchFolder().getChildFile ("QRT Mor_Vane 100.settings");
    if (! writeInput (file, data, size))
        return {};

    if (kx::readPropertiesFile (file).root == nullptr)
        return {}; // the shell sets such a file aside and starts without it

    juce::PropertiesFile::Options options;
    options.applicationName = "QRT Mor_Vane 100";
    options.filenameSuffix = ".settings";
    options.millisecondsBeforeSaving = -1;
    {
        juce::PropertiesFile properties (file, options);
        properties.getValue ("filterState");
        properties.getXmlValue ("audioSetup");
        properties.setValue ("windowX", 17);
        if (! properties.save())
            return {};
    }

    if (kx::readWholeXmlFile (file, kx::maxPropertiesFileBytes, kx::maxPropertiesFileElements, "PROPERTIES").root == nullptr)
        return "a saved properties file does not read back as a whole";
    return {};
}

inline juce::String runPresetFile (HarnessProcessor& processor, const std::uint8_t* data, size_t size)
{
    const auto file = presetsFolder().getChildFile ("Fuzzed.xml");
    const bool listed = file.existsAsFile();
    if (! writeInput (file, data, size))
        return {};
    if (! listed)
        processor.manager->scanPresetFolder();

    processor.manager->loadUserPreset ("Fuzzed");
    return checkInvariants (processor);
}
} // namespace kxfuzz
