#pragma once

#include <juce_core/juce_core.h>

#include <future>
#include <memory>
#include <optional>

// Fetches the maker's store-version document in the background:
//
//   { "KastolDigital": { "Global": { "StoreVersion": 5, "Link": "https://..." } } }
//
// The download runs on a background thread that works on a job of its own (its
// copy of the address, its cancel flag); a watchdog cancels it at a deadline.
// Destroying this object cancels the job and waits for it only briefly: a
// download that does not stop at once is left to end by itself, so quitting
// never waits for the network. Only a 200 answer of at most maxDocumentBytes
// is read, no redirect is followed, a local document must be a regular file
// (never a device or a pipe), and only a document nested at most
// maxDocumentDepth levels deep is parsed.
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
    // The document needs three levels; anything far deeper is no document of ours.
    static constexpr int maxDocumentDepth = 16;
    // How long destruction waits for a cancelled download to stop.
    static constexpr int cancelWaitMs = 250;

    explicit WebsiteNews (const juce::URL& storeAddress = juce::URL (defaultStoreAddress),
                          int deadlineMs = defaultDeadlineMs);
    ~WebsiteNews();

    // Starts the download (cancelling any earlier one) and returns the future of
    // its result.  The processor keeps the future in latestNews for the editor.
    std::future<WebsiteNewsInfo> requestLatestNewsAsync (int lastCheckedVersion);

    std::future<WebsiteNewsInfo> latestNews;

    const juce::URL& getNewsUrl() const noexcept    { return newsUrl; }

    // The document's announcement when its version is above lastCheckedVersion.
    static WebsiteNewsInfo parseDocument (const juce::String& text, int lastCheckedVersion, const juce::URL& storeAddress);

    // True when no array or object in the JSON text lies more than maxDepth
    // levels deep, no number has more than maxNumberDigits digits in a row,
    // no exponent more than maxExponentDigits and no number after a minus sign
    // overflows the way JUCE's reader reads it (see numberAfterMinusFits).
    static bool isNestedAtMost (const juce::String& text, int maxDepth);
    static constexpr int maxNumberDigits = 18;
    static constexpr int maxExponentDigits = 3;

    // An announced link may be opened only when it is https and on the store's host.
    static bool isSafeLink (const juce::URL& link, const juce::URL& storeAddress);

    struct Job;

private:
    void cancel (bool waitBriefly);

    const juce::URL newsUrl;
    const int deadlineMs;
    std::shared_ptr<Job> job;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WebsiteNews)
};
