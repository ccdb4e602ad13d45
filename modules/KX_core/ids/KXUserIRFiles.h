#pragma once

// Where a user impulse-response file named by a state block or preset may be
// looked for. A preset carries the folder and the name (without ".wav") of
// each user IR; a preset from someone else may carry anything, so before the
// cabinet code lists or opens such a file the two texts are checked here:
//
//  - the name is one plain file name: not empty, no path separator, no "..",
//    no control character;
//  - the folder is an absolute path of an existing folder that lies, after
//    every link in it is resolved, inside one of the user-IR folders: the
//    user's home folder (documents included), the mount points of removable
//    and network drives, and any folder the caller adds (such as the folder
//    of a file the player has just chosen).
//
// Nothing here creates, opens or lists anything.

#include "modules/KX_core/ids/KXFiles.h"
#include "modules/KX_core/ids/KXFolders.h"

#include <juce_core/juce_core.h>

#include <filesystem>
#include <optional>
#include <string>

namespace kx::folders
{
/** The folders inside which a preset's user-IR folder must lie. */
inline juce::Array<juce::File> userIRFolders()
{
    return { juce::File::getSpecialLocation (juce::File::userHomeDirectory), userDocuments(),
             juce::File ("/media"), juce::File ("/mnt"), juce::File ("/run/media") };
}

/** A plain file name: no separators, no "..", no control characters. */
inline bool isPlainUserIRName (const juce::String& name)
{
    if (name.trim().isEmpty() || name.length() > 255 || name.contains ("..") || name.containsAnyOf ("/\\"))
        return false;

    for (auto c : name)
        if (c < 0x20 || c == 0x7f)
            return false;

    return true;
}

/** The folder with every link resolved, or nothing when it is no existing folder. */
inline std::optional<std::filesystem::path> realFolder (const juce::File& folder)
{
    std::error_code error;
    auto real = std::filesystem::canonical (std::filesystem::path (folder.getFullPathName().toStdString()), error);
    if (error || ! std::filesystem::is_directory (real, error) || error)
        return std::nullopt;
    return real;
}

/** True when the text is an absolute path of an existing folder inside one
    of userIRFolders() or of extraFolders. */
inline bool isAllowedUserIRFolder (const juce::String& folderText, const juce::Array<juce::File>& extraFolders = {})
{
    if (folderText.isEmpty() || ! juce::File::isAbsolutePath (folderText) || folderText.containsChar (0))
        return false;

    const auto real = realFolder (juce::File (folderText));
    if (! real)
        return false;

    auto allowed = userIRFolders();
    allowed.addArray (extraFolders);

    for (const auto& root : allowed)
        if (const auto realRoot = realFolder (root); realRoot && kx::files::liesInside (*real, *realRoot))
            return true;

    return false;
}

/** The file "<folder>/<name>.wav" named by a preset, when both texts pass the
    checks above; nothing otherwise. The file itself need not exist. */
inline std::optional<juce::File> userIRFileFromPreset (const juce::String& folderText, const juce::String& name,
                                                       const juce::Array<juce::File>& extraFolders = {})
{
    if (! isPlainUserIRName (name) || ! isAllowedUserIRFolder (folderText, extraFolders))
        return std::nullopt;

    return juce::File (folderText).getChildFile (name + ".wav");
}
} // namespace kx::folders
