/*
 * Decides whether a folder named by text may be looked into: it and the roots are resolved to real
 * directories, then compared path component by component.
 */
#include "dsp/cabinet/ui/UserIRFolders.h"

#include <filesystem>
#include <optional>

namespace
{
std::optional<std::filesystem::path> realFolder (const juce::File& folder)
{
    // A missing folder or an unmounted root is reported through error instead of an exception, and
    // the caller gets nullopt.
    std::error_code error;
    auto real = std::filesystem::canonical (std::filesystem::path (folder.getFullPathName().toStdString()), error);
    if (error || ! std::filesystem::is_directory (real, error) || error)
        return std::nullopt;
    return real;
}

// Whole components are compared, so /home/ann/irs lies inside /home/ann but /home/annex does not.
// A folder lies inside itself.
bool liesInside (const std::filesystem::path& inner, const std::filesystem::path& outer)
{
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i)
        if (i == inner.end() || *i != *o)
            return false;
    return true;
}
} // namespace

juce::Array<juce::File> UserIRFolders::allowedRoots()
{
    return { juce::File::getSpecialLocation (juce::File::userHomeDirectory),
             juce::File::getSpecialLocation (juce::File::userDocumentsDirectory),
             juce::File ("/media"), juce::File ("/mnt"), juce::File ("/run/media") };
}

bool UserIRFolders::isAllowed (const juce::String& folderText, const juce::Array<juce::File>& extraRoots)
{
    if (folderText.isEmpty() || ! juce::File::isAbsolutePath (folderText))
        return false;

    const auto real = realFolder (juce::File (folderText));
    if (! real)
        return false;

    auto roots = allowedRoots();
    roots.addArray (extraRoots);
    for (const auto& root : roots)
        if (const auto realRoot = realFolder (root); realRoot && liesInside (*real, *realRoot))
            return true;
    return false;
}
