#pragma once

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

// Fetches the maker's store-version document in the background:
//
//   { "KastolDigital": { "Global": { "StoreVersion": 5, "Link": "https://..." } } }
//
// The download runs on a thread owned by this object and is joined by its
// destructor; a watchdog cancels it at a deadline, so neither a slow server nor the
// destruction of the processor can leave a thread behind that reads freed state.
// Only a 200 answer of at most maxDocumentBytes is read, no redirect is followed, and
// only a non-negative integer version is accepted.
class WebsiteNews
{
public:
    struct Announcement
    {
        int storeVersion = 0;
        juce::URL link;     // empty unless https on the host of the store address
    };

    // Empty: no newer version, or any failure.
    using WebsiteNewsInfo = std::optional<Announcement>;

    // Default of the store-address setting.
    static constexpr const char* defaultStoreAddress = "https://storage.kastol-digital.com/public/kx.json";
    static constexpr int connectionTimeoutMs = 1000;
    static constexpr int defaultDeadlineMs = 2500;
    static constexpr size_t maxDocumentBytes = 64 * 1024;

    explicit WebsiteNews (const juce::URL& storeAddress = juce::URL (defaultStoreAddress),
                          int deadlineMs = defaultDeadlineMs);
    ~WebsiteNews();

    // Starts the download (ending any earlier one) and returns the future of its
    // result.  The processor keeps the future in latestNews for the editor.
    std::future<WebsiteNewsInfo> requestLatestNewsAsync (int lastCheckedVersion);

    std::future<WebsiteNewsInfo> latestNews;

    const juce::URL& getNewsUrl() const noexcept    { return newsUrl; }

    // The document's announcement when its version is above lastCheckedVersion.
    static WebsiteNewsInfo parseDocument (const juce::String& text, int lastCheckedVersion, const juce::URL& storeAddress);

    // An announced link may be opened only when it is https and on the store's host.
    static bool isSafeLink (const juce::URL& link, const juce::URL& storeAddress);

private:
    WebsiteNewsInfo downloadLatestNews (int lastCheckedVersion);
    std::optional<juce::String> fetchDocument();
    std::optional<juce::String> fetchOverHttp();
    bool publishStream (juce::WebInputStream* stream);
    bool isCancelled();
    void cancelAndJoin();

    const juce::URL newsUrl;
    const int deadlineMs;

    std::mutex mutex;
    std::condition_variable wakeUp;
    bool finished = true;
    bool cancelled = false;
    juce::WebInputStream* activeStream = nullptr;
    std::thread worker, watchdog;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WebsiteNews)
};
