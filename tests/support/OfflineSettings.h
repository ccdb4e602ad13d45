#pragma once

// Test helper: writes a "Settings.xml" into a test's configuration folder that
// points the store-version check at a local document that does not exist, so
// a processor built by a test checks quietly and never goes to the network.
// Plain C++: the test main uses it before JUCE starts.

#include <sys/stat.h>

#include <cstdio>
#include <string>

namespace kxtest
{
inline std::string escapedForXml (const std::string& text)
{
    std::string out;
    for (char c : text)
    {
        switch (c)
        {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c; break;
        }
    }
    return out;
}

/** configHome: the folder that XDG_CONFIG_HOME names; documentFolder: where the
    (absent) store-version document would lie. An existing file is kept. */
inline bool writeOfflineSettings (const std::string& configHome, const std::string& documentFolder)
{
    std::string folder = configHome;
    for (const char* part : { "/Kastol Digital", "/QRT Mor_Vane 100" })
    {
        folder += part;
        mkdir (folder.c_str(), 0700);
    }

    const auto path = folder + "/Settings.xml";
    struct stat info {};
    if (stat (path.c_str(), &info) == 0)
        return true;

    FILE* file = std::fopen (path.c_str(), "w");
    if (file == nullptr)
        return false;

    const auto address = "file://" + documentFolder + "/no-store-version.json";
    std::fprintf (file, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<QRTMVane100 store-version-address=\"%s\"/>\n",
                  escapedForXml (address).c_str());
    return std::fclose (file) == 0;
}
} // namespace kxtest
