#pragma once

// Opening folders, documents and web pages with the desktop's own programs.
//
// Every target is handed to "xdg-open" as its one and only argument, never
// through a shell. Only what the program itself names is opened: folders and
// documents that exist (absolute paths, so a target can never read as an
// option), and https addresses with a host.

#include <juce_core/juce_core.h>

#include <functional>

namespace kx
{
/** Starts a program: command[0] is the program, the rest its arguments, one
    element each. Returns whether it started. */
using ProcessLauncher = std::function<bool (const juce::StringArray& command)>;

/** The launcher in use; by default it starts the program and reaps it later. */
ProcessLauncher& processLauncher();

/** Replaces the launcher for one scope (tests). */
class ScopedProcessLauncher
{
public:
    explicit ScopedProcessLauncher (ProcessLauncher replacement);
    ~ScopedProcessLauncher();

    ScopedProcessLauncher (const ScopedProcessLauncher&) = delete;
    ScopedProcessLauncher& operator= (const ScopedProcessLauncher&) = delete;

private:
    ProcessLauncher previous;
};

/** True for an address that may be opened: https, a host, no blanks or control characters. */
bool isOpenableWebAddress (const juce::URL& address);

/** Each returns false, and starts nothing, when the target does not qualify. */
bool openFolderInFileBrowser (const juce::File& folder);
bool openDocument (const juce::File& document);
bool openWebPage (const juce::URL& address);
} // namespace kx
