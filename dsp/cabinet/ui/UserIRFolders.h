#pragma once

#include <juce_core/juce_core.h>

/** Where a user-IR folder named by a state or preset may be listed and its
    files opened.  A preset from someone else may name any folder; the
    editor-side IR code looks only into an absolute path of an existing folder
    that lies, with every link resolved, inside the user's home folder
    (documents included), the mount points of removable and network drives
    (/media, /mnt, /run/media) or a folder the player chose a file from. */
namespace UserIRFolders
{
/** The folders inside which a stored user-IR folder must lie. */
juce::Array<juce::File> allowedRoots();

/** True when the text names such a folder (extraRoots count as allowed roots). */
bool isAllowed (const juce::String& folderText, const juce::Array<juce::File>& extraRoots = {});
} // namespace UserIRFolders
