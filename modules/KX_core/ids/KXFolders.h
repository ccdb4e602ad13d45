#pragma once

// The product's folders on Linux.  JUCE's own lookups ignore the XDG
// environment variables (it reads only ~/.config/user-dirs.dirs), so they are
// honoured here first.  An XDG variable counts only when it holds an absolute
// path.  These are paths only: nothing here creates a folder.

#include <juce_core/juce_core.h>

#include <cstdlib>

namespace kx::folders
{
inline constexpr const char* maker = "Kastol Digital";
inline constexpr const char* product = "QRT Mor_Vane 100";

inline juce::File fromXdgVariable (const char* variable, const juce::File& fallback)
{
    if (const char* value = std::getenv (variable); value != nullptr && juce::File::isAbsolutePath (value))
        return juce::File (juce::CharPointer_UTF8 (value));

    return fallback;
}

/** $XDG_CONFIG_HOME, default ~/.config. */
inline juce::File userConfig()
{
    return fromXdgVariable ("XDG_CONFIG_HOME", juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config"));
}

/** $XDG_DOCUMENTS_DIR, default the documents folder of user-dirs.dirs (~/Documents). */
inline juce::File userDocuments()
{
    return fromXdgVariable ("XDG_DOCUMENTS_DIR", juce::File::getSpecialLocation (juce::File::userDocumentsDirectory));
}

/** Settings, properties file and the recording in progress:
    <config>/Kastol Digital/QRT Mor_Vane 100 */
inline juce::File productConfig()
{
    return userConfig().getChildFile (maker).getChildFile (product);
}

/** <documents>/Kastol Digital */
inline juce::File makerDocuments()
{
    return userDocuments().getChildFile (maker);
}
} // namespace kx::folders
