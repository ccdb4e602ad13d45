#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

// A new file written straight to the system, without a buffer of its own, that
// remembers whether any write or seek failed (a full disk, a removed drive),
// also those the caller never checks: the framework's audio writers and their
// background threads ignore most results.  Unlike the framework's file stream
// it keeps working after a failure, so that a header can still be rewritten in
// place (which needs no new room) once the disk is full.  The flag may be read
// on any thread.  It never replaces a file: one that exists is refused.
class CheckedFileOutputStream : public juce::OutputStream
{
public:
    CheckedFileOutputStream (const juce::File& file, std::atomic<bool>& failedFlag)
        : fd (::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644)), failed (failedFlag)
    {
        if (fd < 0)
            fail();
    }

    ~CheckedFileOutputStream() override
    {
        if (fd >= 0 && ::close (fd) != 0)
            fail();
    }

    bool failedToOpen() const noexcept { return fd < 0; }
    /** The system's words for the first failure, or empty. */
    juce::String getErrorMessage() const { return error != 0 ? juce::String (std::strerror (error)) : juce::String(); }

    void flush() override {}

    bool setPosition (juce::int64 newPosition) override
    {
        if (fd < 0 || ::lseek (fd, (off_t) newPosition, SEEK_SET) < 0)
            return fail();
        position = newPosition;
        return true;
    }

    juce::int64 getPosition() override { return position; }

    bool write (const void* data, size_t numBytes) override
    {
        if (fd < 0)
            return false;
        auto* bytes = static_cast<const char*> (data);
        while (numBytes > 0)
        {
            const auto done = ::write (fd, bytes, numBytes);
            if (done < 0 && errno == EINTR)
                continue;
            if (done <= 0)
                return fail();
            bytes += done;
            numBytes -= (size_t) done;
            position += done;
        }
        return true;
    }

private:
    bool fail()
    {
        if (error == 0)
            error = errno != 0 ? errno : EIO;
        failed.store (true);
        return false;
    }

    int fd = -1;
    int error = 0;
    juce::int64 position = 0;
    std::atomic<bool>& failed;

    JUCE_DECLARE_NON_COPYABLE (CheckedFileOutputStream)
};
