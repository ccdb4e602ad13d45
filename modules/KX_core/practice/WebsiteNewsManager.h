#pragma once

#include "modules/KX_core/practice/WebsiteNews.h"

#include <functional>
#include <memory>
#include <optional>

// Editor side of the store-version check.  Half a second after the editor opens it
// looks for the processor's download result, polling on the message thread (never
// blocking it) for at most two seconds.  A newer version than the acknowledged one
// shows the notification dots; on the very first run the announced version is
// stored as acknowledged instead.
//
// The acknowledged version lives in the settings ("last_store_version_checked");
// the editor wires the two settings functions below to the settings store.
class WebsiteNewsManager : public std::enable_shared_from_this<WebsiteNewsManager>
{
public:
    static constexpr int checkDelayMs = 500;
    static constexpr int maxWaitMs = 2000;
    static constexpr int pollIntervalMs = 50;

    std::function<void (bool visible)> setNotificationDotsVisible = [] (bool) {};
    std::function<bool()> hasAcknowledgedVersion = [] { return false; };
    std::function<void (int version)> storeAcknowledgedVersion = [] (int) {};

    std::optional<int> pendingStoreVersion;
    WebsiteNews* websiteNews = nullptr;     // the processor's, not owned

    // Schedules the check on the message thread; the scheduled task holds the
    // manager only weakly and does nothing once it is gone.
    static void checkWebsiteNewsAsync (const std::shared_ptr<WebsiteNewsManager>& manager);

    // The player chose "See Our Products": acknowledges the pending version.
    void markStoreVersionSeen();

    // Acts on a download result (message thread).
    void handleResult (const WebsiteNews::WebsiteNewsInfo& info);

    // True once the check has taken the result or given up waiting.
    bool isCheckDone() const noexcept           { return checkDone; }

private:
    void poll();
    void scheduleNextPoll();

    juce::uint32 waitStartedMs = 0;
    bool checkDone = false;
};
