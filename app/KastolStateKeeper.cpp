#include "app/KastolStateKeeper.h"

#include "modules/KX_core/ids/KXFiles.h"
#include "modules/KX_core/log/KXNotices.h"

#include <utility>

namespace juce
{

KastolStateKeeper::KastolStateKeeper (PropertiesFile& propertiesToKeep, std::function<void()> gatherValues,
                                      std::function<uint32()> clock)
    : properties (propertiesToKeep),
      gather (std::move (gatherValues)),
      now (clock != nullptr ? std::move (clock) : [] { return Time::getMillisecondCounter(); }),
      lastLook (now())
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

    const auto time = now();
    const auto previousLook = std::exchange (lastLook, time);
    auto seen = properties.getAllProperties();
    const bool changed = seen != lastSeen;
    lastSeen = std::move (seen);

    if (! properties.needsToBeSaved())
    {
        unsaved = false;
        lookAgainAfter (checkIntervalMs);
        return;
    }

    // The change came after the previous look at the earliest.
    if (changed && ! unsaved)
    {
        unsaved = true;
        writeBy = previousLook + (uint32) maxDelayMs;
    }

    // Written once the values have settled, or by the time they must be while
    // they keep changing. After a write that failed, the next change tries again.
    const auto left = (int) (writeBy - time) - writeAllowanceMs;
    if (unsaved && (! changed || left <= 0))
        write();

    lookAgainAfter (unsaved ? jlimit (1, (int) checkIntervalMs, left) : checkIntervalMs);
}

void KastolStateKeeper::lookAgainAfter (int delayMs)
{
    nextLookDelayMs = delayMs;
    if (getTimerInterval() != delayMs)
        startTimer (delayMs);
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
    kx::notice ("cannot write " + properties.getFile().getFullPathName());

    if (! std::exchange (failureTold, true) && onSaveFailed != nullptr)
        onSaveFailed ("Settings cannot be saved in " + folder + ": what changes now is lost when the program ends");

    return false;
}

} // namespace juce
