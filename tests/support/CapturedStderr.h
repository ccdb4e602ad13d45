#pragma once

// The standard error stream of the test process, caught in a file while an
// object of this class lives: what the program writes there (its notices, the
// framework's default log route) can then be read back.

#include "modules/KX_core/log/KXNotices.h"

#include <juce_core/juce_core.h>

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace kxtest
{
class CapturedStderr
{
public:
    CapturedStderr()
    {
        std::fflush (stderr);
        saved = ::dup (STDERR_FILENO);
        file.getFile().create();
        caught = ::open (file.getFile().getFullPathName().toRawUTF8(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        ::dup2 (caught, STDERR_FILENO);
    }

    ~CapturedStderr()
    {
        kx::flushNotices();
        std::fflush (stderr);
        ::dup2 (saved, STDERR_FILENO);
        ::close (saved);
        ::close (caught);
    }

    /** Everything written so far, the notices given so far included. */
    juce::String text() const
    {
        kx::flushNotices();
        std::fflush (stderr);
        return file.getFile().loadFileAsString();
    }

    /** The lines written so far, empty ones left out. */
    juce::StringArray lines() const
    {
        auto all = juce::StringArray::fromLines (text());
        all.removeEmptyStrings();
        return all;
    }

private:
    juce::TemporaryFile file;
    int saved = -1, caught = -1;

    JUCE_DECLARE_NON_COPYABLE (CapturedStderr)
};
} // namespace kxtest
