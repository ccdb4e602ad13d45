#include "app/KastolStateKeeper.h"

#include "modules/KX_core/ids/KXFiles.h"

#include <utility>

namespace juce
{

KastolStateKeeper::KastolStateKeeper (PropertiesFile& propertiesToKeep, std::function<void()> gatherValues)
    : properties (propertiesToKeep), gather (std::move (gatherValues))
{
    startTimer (checkIntervalMs);
}

KastolStateKeeper::~KastolStateKeeper()
{
    stopTimer();
}

void KastolStateKeeper::check()
{
    gather();

    const auto now = Time::getMillisecondCounter();
    auto seen = properties.getAllProperties();
    const bool changed = seen != lastSeen;
    lastSeen = std::move (seen);

    if (! properties.needsToBeSaved())
    {
        unsaved = false;
        return;
    }

    if (changed && ! unsaved)
    {
        unsaved = true;
        unsavedSince = now;
    }

    // Nothing new since a write that failed: the next change tries again.
    if (! unsaved)
        return;

    if (changed && now - unsavedSince < (uint32) maxDelayMs)
        return;

    write();
}

bool KastolStateKeeper::saveNow()
{
    gather();
    lastSeen = properties.getAllProperties();
    return ! properties.needsToBeSaved() || write();
}

bool KastolStateKeeper::write()
{
    unsaved = false;

    // PropertiesFile writes a file beside the old one, flushes it to disk and
    // renames it over the old one; the folder's entry is synced after that.
    if (properties.save())
    {
        kx::files::syncFolder (properties.getFile().getParentDirectory());
        return true;
    }

    const auto folder = properties.getFile().getParentDirectory().getFullPathName();
    Logger::writeToLog ("cannot write " + properties.getFile().getFullPathName());

    if (! std::exchange (failureTold, true) && onSaveFailed != nullptr)
        onSaveFailed ("Settings cannot be saved in " + folder + ": what changes now is lost when the program ends");

    return false;
}

} // namespace juce
