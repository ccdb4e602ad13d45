/*
 * Waits for the store-version download without blocking: a delayed call starts the clock, and
 * poll() then looks at the future and either finishes or books another look through
 * scheduleNextPoll(). A result goes to handleResult(), which shows the dots or, with no
 * acknowledged version yet, stores the new one. The delayed calls hold a weak pointer, so a
 * waiting one does not keep the manager alive.
 */
#include "modules/KX_core/practice/WebsiteNewsManager.h"

#include <juce_events/juce_events.h>

void WebsiteNewsManager::checkWebsiteNewsAsync (const std::shared_ptr<WebsiteNewsManager>& manager)
{
    if (manager == nullptr)
        return;

    std::weak_ptr<WebsiteNewsManager> weak = manager;

    juce::Timer::callAfterDelay (checkDelayMs, [weak]
    {
        if (auto self = weak.lock())
        {
            // The clock starts here, so the 500 ms delay does not use up the wait. The counter is
            // unsigned, which keeps the later subtraction right across a wrap.
            self->waitStartedMs = juce::Time::getMillisecondCounter();
            self->poll();
        }
    });
}

void WebsiteNewsManager::scheduleNextPoll()
{
    std::weak_ptr<WebsiteNewsManager> weak = weak_from_this();

    juce::Timer::callAfterDelay (pollIntervalMs, [weak]
    {
        if (auto self = weak.lock())
            self->poll();
    });
}

void WebsiteNewsManager::poll()
{
    if (websiteNews == nullptr || ! websiteNews->latestNews.valid())
    {
        checkDone = true;
        return;
    }

    if (websiteNews->latestNews.wait_for (std::chrono::milliseconds (0)) == std::future_status::ready)
    {
        checkDone = true;
        handleResult (websiteNews->latestNews.get());
        return;
    }

    // A result later than the wait is left alone until the next start.
    if (juce::Time::getMillisecondCounter() - waitStartedMs >= (juce::uint32) maxWaitMs)
    {
        checkDone = true;
        return;
    }

    scheduleNextPoll();
}

void WebsiteNewsManager::handleResult (const WebsiteNews::WebsiteNewsInfo& info)
{
    if (! info.has_value())
        return;

    if (hasAcknowledgedVersion())
    {
        // No versions are compared here: whatever version arrives becomes the pending one.
        pendingStoreVersion = info->storeVersion;
        setNotificationDotsVisible (true);
    }
    else
    {
        // First run: the version current now counts as acknowledged.
        storeAcknowledgedVersion (info->storeVersion);
    }
}

void WebsiteNewsManager::markStoreVersionSeen()
{
    // The pending version keeps its value afterwards, so a second call stores the same number
    // again.
    if (pendingStoreVersion.has_value())
        storeAcknowledgedVersion (*pendingStoreVersion);

    setNotificationDotsVisible (false);
}
