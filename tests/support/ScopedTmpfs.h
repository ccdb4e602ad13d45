#pragma once

// Test helper: a small tmpfs mounted on a fresh folder for one scope, to see
// what the program does when a disk fills up.  Mounting needs root; without it
// (or where the kernel refuses) isMounted() is false and the test skips.

#include <juce_core/juce_core.h>

#include <sys/mount.h>
#include <unistd.h>

namespace kxtest
{
class ScopedTmpfs
{
public:
    ScopedTmpfs (const juce::File& folderToUse, int kilobytes) : folder (folderToUse)
    {
        if (::geteuid() != 0 || ! folder.createDirectory().wasOk())
            return;
        const auto options = "size=" + juce::String (kilobytes) + "k";
        mounted = ::mount ("tmpfs", folder.getFullPathName().toRawUTF8(), "tmpfs", MS_NOSUID | MS_NODEV,
                           options.toRawUTF8()) == 0;
    }

    ~ScopedTmpfs()
    {
        if (mounted)
            ::umount2 (folder.getFullPathName().toRawUTF8(), MNT_DETACH);
        folder.deleteRecursively();
    }

    bool isMounted() const noexcept { return mounted; }

    /** Fills the disk up to about keepFreeKilobytes free. */
    bool fillLeaving (int keepFreeKilobytes) const
    {
        const auto free = folder.getBytesFreeOnVolume() - (juce::int64) keepFreeKilobytes * 1024;
        if (free <= 0)
            return true;
        juce::MemoryBlock filler ((size_t) free, true);
        return folder.getChildFile ("filler").replaceWithData (filler.getData(), filler.getSize());
    }

    const juce::File folder;

private:
    bool mounted = false;

    JUCE_DECLARE_NON_COPYABLE (ScopedTmpfs)
};
} // namespace kxtest
