#pragma once

// Small file operations shared by the settings store, the state manager and
// the standalone shell: how a file is replaced safely, and how the leftovers
// of an interrupted replacement are cleared away.
//
// Every file the program rewrites is written beside its target as a temporary
// file ("<name>_temp<hex>.<ext>", hidden with a leading dot for presets; the
// form of juce::TemporaryFile), flushed to disk and then renamed over the
// target. A process killed in between leaves that temporary behind.

#include <juce_core/juce_core.h>

#include <filesystem>

#include <fcntl.h>
#include <unistd.h>

namespace kx::files
{
/** True when the path `inner` is `outer` or lies below it (both without links). */
inline bool liesInside (const std::filesystem::path& inner, const std::filesystem::path& outer)
{
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i)
        if (i == inner.end() || *i != *o)
            return false;
    return true;
}

/** The path with every link resolved (as far as it exists; the rest as written). */
inline std::filesystem::path withoutLinks (const juce::File& file)
{
    std::error_code error;
    auto path = std::filesystem::weakly_canonical (file.getFullPathName().toStdString(), error);
    return error ? std::filesystem::path (file.getFullPathName().toStdString()).lexically_normal() : path;
}

/** A free name beside the file for setting it aside: "<name><suffix>", then
    "<name> (2)<suffix>" and so on; a link there, even a broken one, counts as
    taken, so nothing set aside earlier is ever replaced. */
inline juce::File freeSiblingName (const juce::File& file, const juce::String& suffix)
{
    auto candidate = file.getSiblingFile (file.getFileName() + suffix);
    for (int n = 2; candidate.exists() || candidate.isSymbolicLink(); ++n)
        candidate = file.getSiblingFile (file.getFileName() + " (" + juce::String (n) + ")" + suffix);
    return candidate;
}

/** Renames the entry itself (a link stays a link; its target is not touched). */
inline bool renameEntry (const juce::File& from, const juce::File& to)
{
    std::error_code error;
    std::filesystem::rename (from.getFullPathName().toStdString(), to.getFullPathName().toStdString(), error);
    return ! error;
}

/** Writes the folder's entry table to disk (after a rename into it), so a
    power loss leaves either the old or the new file under the name. */
inline bool syncFolder (const juce::File& folder)
{
    const int fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync (fd) == 0;
    ::close (fd);
    return ok;
}

/** The file that writing to `file` should replace: the target of a symbolic
    link (followed to its end), so that a save goes through the link instead
    of replacing it with a regular file; the file itself otherwise. */
inline juce::File replacementTarget (const juce::File& file)
{
    auto target = file;
    for (int hops = 0; hops < 16 && target.isSymbolicLink(); ++hops)
    {
        const auto next = target.getLinkedTarget();
        if (next == target)
            break;
        target = next;
    }
    return target;
}

/** True for the name of a temporary that juce::TemporaryFile makes for a
    target called baseName + extension (extension with its dot), hidden or not. */
inline bool isTemporaryFor (const juce::String& fileName, const juce::String& baseName, const juce::String& extension)
{
    auto name = fileName;
    if (name.startsWithChar ('.'))
        name = name.substring (1);

    if (! name.endsWithIgnoreCase (extension))
        return false;

    const auto stem = name.dropLastCharacters (extension.length());
    const auto prefix = baseName + "_temp";
    if (! stem.startsWith (prefix))
        return false;

    const auto hex = stem.substring (prefix.length());
    return hex.isNotEmpty() && hex.length() <= 8 && hex.containsOnly ("0123456789abcdef");
}

/** True for any temporary of that form, whatever its target's name. */
inline bool isAnyTemporary (const juce::String& fileName, const juce::String& extension)
{
    const auto at = fileName.lastIndexOf ("_temp");
    if (at < 0)
        return false;
    const auto baseName = fileName.substring (fileName.startsWithChar ('.') ? 1 : 0, at);
    return isTemporaryFor (fileName, baseName, extension);
}

/** A temporary older than this is a leftover; a younger one may belong to a
    save that another instance is making right now. */
inline constexpr int staleTemporaryAgeSeconds = 60;

inline bool isStale (const juce::File& file)
{
    return (juce::Time::getCurrentTime() - file.getLastModificationTime()).inSeconds() > staleTemporaryAgeSeconds;
}

/** Removes the stale temporaries that saving `target` leaves when it is
    interrupted. Returns how many it removed. */
inline int removeStaleTemporaries (const juce::File& target)
{
    int removed = 0;
    const auto baseName = target.getFileNameWithoutExtension();
    const auto extension = target.getFileExtension();

    for (const auto& entry : juce::RangedDirectoryIterator (target.getParentDirectory(), false, "*", juce::File::findFiles))
    {
        const auto& file = entry.getFile();
        if (isTemporaryFor (file.getFileName(), baseName, extension) && isStale (file) && file.deleteFile())
            ++removed;
    }

    return removed;
}
} // namespace kx::files
