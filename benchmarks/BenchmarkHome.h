#pragma once

// A fresh home folder for a benchmark that writes presets or settings: HOME and
// the XDG folders point at a new folder below $TMPDIR (or /tmp), so the user's
// own files are never touched. Call it before anything asks for those folders.

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <string>

namespace kxbench
{
inline juce::File makeBenchmarkHome (const char* name)
{
    const char* base = std::getenv ("TMPDIR");
    std::string pattern = std::string (base != nullptr && *base != '\0' ? base : "/tmp") + "/" + name + "-XXXXXX";
    if (mkdtemp (pattern.data()) == nullptr)
        std::abort();
    setenv ("HOME", pattern.c_str(), 1);
    setenv ("XDG_CONFIG_HOME", (pattern + "/config").c_str(), 1);
    setenv ("XDG_DOCUMENTS_DIR", (pattern + "/Documents").c_str(), 1);
    return juce::File (pattern);
}
} // namespace kxbench
