/*
 * Polls the engine on a timer and passes its take-once flags on as callbacks; taps and ticks share
 * one counter, which ends tap mode after a pause.
 */
#include "modules/KX_core/practice/MetronomeManager.h"

MetronomeManager::MetronomeManager()
{
    startTimerHz (timerHz);
}

MetronomeManager::~MetronomeManager()
{
    stopTimer();
}

void MetronomeManager::registerTap()
{
    if (engine == nullptr)
        return;

    engine->registerTap();
    tapTimeoutTicks = 0;
}

void MetronomeManager::timerCallback()
{
    if (engine == nullptr)
        return;

    if (engine->isPlaying())
    {
        if (engine->takeClickEvent() && onMetronomeClick)
            onMetronomeClick (engine->getLastBeat());

        if (engine->takeAccentEvent() && onMetronomeClickAccent)
            onMetronomeClickAccent (engine->getLastBeat());
    }

    if (engine->isTapTempoActive())
    {
        // The counter is compared before it grows, so the 120th tick after the latest tap (119 >=
        // 119) ends tap mode.
        if (tapTimeoutTicks++ >= tapTimeoutTickCount - 1)
        {
            engine->resetTapTempo();
            tapTimeoutTicks = 0;
        }
    }

    if (engine->takeBpmChanged() && onBpmUpdate)
        onBpmUpdate (engine->getBpm());
}
