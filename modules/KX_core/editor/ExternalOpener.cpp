#include "modules/KX_core/editor/ExternalOpener.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace kx
{
namespace
{
constexpr const char* opener = "xdg-open";

// xdg-open returns once the target's program runs; the finished processes are
// reaped at the next launch, so none is left a zombie for long.
bool launchAndForget (const juce::StringArray& command)
{
    static std::mutex mutex;
    static std::vector<std::unique_ptr<juce::ChildProcess>> running;

    const std::lock_guard<std::mutex> lock (mutex);
    running.erase (std::remove_if (running.begin(), running.end(), [] (const auto& p) { return ! p->isRunning(); }),
                   running.end());

    auto process = std::make_unique<juce::ChildProcess>();
    if (! process->start (command, 0))
        return false;

    running.push_back (std::move (process));
    return true;
}

bool hasNoControlCharacters (const juce::String& text)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p < 0x20 || *p == 0x7f)
            return false;

    return true;
}

bool openWithDesktop (const juce::String& target)
{
    if (target.isEmpty() || target.startsWithChar ('-') || ! hasNoControlCharacters (target))
        return false;

    auto& launcher = processLauncher();
    return launcher != nullptr && launcher (juce::StringArray { opener, target });
}
} // namespace

ProcessLauncher& processLauncher()
{
    static ProcessLauncher launcher = launchAndForget;
    return launcher;
}

ScopedProcessLauncher::ScopedProcessLauncher (ProcessLauncher replacement)
    : previous (std::exchange (processLauncher(), std::move (replacement)))
{
}

ScopedProcessLauncher::~ScopedProcessLauncher()
{
    processLauncher() = std::move (previous);
}

bool isOpenableWebAddress (const juce::URL& address)
{
    const auto text = address.toString (true);
    return address.isWellFormed() && address.getScheme() == "https" && address.getDomain().isNotEmpty()
        && ! text.containsAnyOf (" \t") && hasNoControlCharacters (text);
}

bool openFolderInFileBrowser (const juce::File& folder)
{
    return folder.getFullPathName().startsWithChar ('/') && folder.isDirectory()
        && openWithDesktop (folder.getFullPathName());
}

bool openDocument (const juce::File& document)
{
    return document.getFullPathName().startsWithChar ('/') && document.existsAsFile()
        && openWithDesktop (document.getFullPathName());
}

bool openWebPage (const juce::URL& address)
{
    return isOpenableWebAddress (address) && openWithDesktop (address.toString (true));
}
} // namespace kx
