/*
 * Checks a folder, document or web address and hands it to the desktop's opener. The public
 * functions check the kind of target, openWithDesktop checks its text, and the replaceable
 * launcher receives the finished command. By default that launcher passes it to one static Reaper,
 * which starts the process and keeps it in a list until its thread finds it finished. The list and
 * the stop flag are shared between threads and guarded by one mutex.
 */
#include "modules/KX_core/editor/ExternalOpener.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace kx
{
namespace
{
constexpr const char* opener = "xdg-open";

// xdg-open returns once the target's program runs (or, with some desktops, when
// it ends). A reaper thread collects every finished opener, so none is left
// defunct: it looks a few times a second while openers run and sleeps otherwise.
class Reaper
{
public:
    ~Reaper()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            stopping = true;
        }
        // The join comes after the lock is released, because run() needs the mutex to wake up and
        // see the flag.
        wake.notify_all();
        if (thread.joinable())
            thread.join();
    }

    bool launch (const juce::StringArray& command)
    {
        auto process = std::make_unique<juce::ChildProcess>();
        // Flags of 0 capture neither output stream, as nothing here would read them.
        if (! process->start (command, 0))
            return false;

        {
            const std::lock_guard<std::mutex> lock (mutex);
            running.push_back (std::move (process));
            // The thread starts with the first successful launch; the process is already in the
            // list, so the first pass of run() finds it.
            if (! thread.joinable())
                thread = std::thread ([this] { run(); });
        }
        wake.notify_all();
        return true;
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> lock (mutex);
        while (! stopping)
        {
            // isRunning() waits for a finished child without blocking.
            running.erase (std::remove_if (running.begin(), running.end(), [] (const auto& p) { return ! p->isRunning(); }),
                           running.end());
            if (running.empty())
                wake.wait (lock, [this] { return stopping || ! running.empty(); });
            else
                wake.wait_for (lock, std::chrono::milliseconds (100), [this] { return stopping; });
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    std::vector<std::unique_ptr<juce::ChildProcess>> running;
    bool stopping = false;
    std::thread thread;
};

bool launchAndForget (const juce::StringArray& command)
{
    static Reaper reaper;
    return reaper.launch (command);
}

bool hasNoControlCharacters (const juce::String& text)
{
    // A newline (0x0a) or DEL (0x7f) fails; an empty text passes, so openWithDesktop tests for
    // that separately.
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p < 0x20 || *p == 0x7f)
            return false;

    return true;
}

bool openWithDesktop (const juce::String& target)
{
    if (target.isEmpty() || target.startsWithChar ('-') || ! hasNoControlCharacters (target))
        return false;

    // An empty launcher makes opening fail here instead of throwing std::bad_function_call.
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
    // Includes the query parameters, so the text checked is the text openWebPage launches.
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
