#include "modules/KX_core/practice/WebsiteNews.h"

#include <chrono>
#include <cmath>
#include <limits>

WebsiteNews::WebsiteNews (const juce::URL& storeAddress, int deadline)
    : newsUrl (storeAddress), deadlineMs (std::max (1, deadline))
{
}

WebsiteNews::~WebsiteNews()
{
    cancelAndJoin();
}

void WebsiteNews::cancelAndJoin()
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        cancelled = true;
        if (activeStream != nullptr)
            activeStream->cancel();
    }

    wakeUp.notify_all();

    if (worker.joinable())
        worker.join();
    if (watchdog.joinable())
        watchdog.join();
}

std::future<WebsiteNews::WebsiteNewsInfo> WebsiteNews::requestLatestNewsAsync (int lastCheckedVersion)
{
    cancelAndJoin();

    {
        const std::lock_guard<std::mutex> lock (mutex);
        finished = false;
        cancelled = false;
    }

    std::promise<WebsiteNewsInfo> promise;
    auto future = promise.get_future();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (deadlineMs);

    worker = std::thread ([this, lastCheckedVersion, result = std::move (promise)]() mutable
    {
        WebsiteNewsInfo info;

        try
        {
            info = downloadLatestNews (lastCheckedVersion);
        }
        catch (...)
        {
            info.reset();
        }

        {
            const std::lock_guard<std::mutex> lock (mutex);
            finished = true;
        }

        wakeUp.notify_all();
        result.set_value (info);
    });

    watchdog = std::thread ([this, deadline]
    {
        std::unique_lock<std::mutex> lock (mutex);

        if (! wakeUp.wait_until (lock, deadline, [this] { return finished || cancelled; }))
        {
            cancelled = true;
            if (activeStream != nullptr)
                activeStream->cancel();
        }
    });

    return future;
}

bool WebsiteNews::isCancelled()
{
    const std::lock_guard<std::mutex> lock (mutex);
    return cancelled;
}

bool WebsiteNews::publishStream (juce::WebInputStream* stream)
{
    const std::lock_guard<std::mutex> lock (mutex);
    if (cancelled && stream != nullptr)
        return false;

    activeStream = stream;
    return true;
}

WebsiteNews::WebsiteNewsInfo WebsiteNews::downloadLatestNews (int lastCheckedVersion)
{
    const auto text = fetchDocument();
    if (! text.has_value() || isCancelled())
        return {};

    return parseDocument (*text, lastCheckedVersion, newsUrl);
}

std::optional<juce::String> WebsiteNews::fetchDocument()
{
    if (newsUrl.isLocalFile())
    {
        const auto file = newsUrl.getLocalFile();
        if (! file.existsAsFile() || file.getSize() > (juce::int64) maxDocumentBytes)
            return {};

        return file.loadFileAsString();
    }

    const auto scheme = newsUrl.getScheme().toLowerCase();
    if (scheme == "https" || scheme == "http")
        return fetchOverHttp();

    return {};
}

std::optional<juce::String> WebsiteNews::fetchOverHttp()
{
    auto stream = std::make_unique<juce::WebInputStream> (newsUrl, false);
    stream->withConnectionTimeout (connectionTimeoutMs).withNumRedirectsToFollow (0);

    if (! publishStream (stream.get()))
        return {};

    juce::MemoryOutputStream body;
    bool ok = stream->connect (nullptr) && stream->getStatusCode() == 200;

    if (ok)
    {
        char chunk[4096];

        for (;;)
        {
            const int n = stream->read (chunk, (int) sizeof (chunk));
            if (n <= 0)
                break;

            body.write (chunk, (size_t) n);

            if (body.getDataSize() > maxDocumentBytes || isCancelled())
            {
                ok = false;
                break;
            }
        }

        const auto announced = stream->getTotalLength();
        if (announced >= 0 && (juce::int64) body.getDataSize() != announced)
            ok = false;     // cut short
    }

    publishStream (nullptr);

    if (! ok || isCancelled())
        return {};

    return juce::String::fromUTF8 (static_cast<const char*> (body.getData()), (int) body.getDataSize());
}

namespace
{
// A non-negative whole number that fits an int: a JSON integer, an integral JSON
// number, or a text of digits.
std::optional<int> parseVersion (const juce::var& value)
{
    constexpr auto maxVersion = (juce::int64) std::numeric_limits<int>::max();

    if (value.isInt() || value.isInt64())
    {
        const auto v = (juce::int64) value;
        return v >= 0 && v <= maxVersion ? std::optional<int> ((int) v) : std::nullopt;
    }

    if (value.isDouble())
    {
        const double v = value;
        if (std::isfinite (v) && v >= 0.0 && v <= (double) maxVersion && v == std::floor (v))
            return (int) v;
        return {};
    }

    if (value.isString())
    {
        const auto text = value.toString().trim();
        if (text.isEmpty() || text.length() > 10 || ! text.containsOnly ("0123456789"))
            return {};

        const auto v = text.getLargeIntValue();
        return v <= maxVersion ? std::optional<int> ((int) v) : std::nullopt;
    }

    return {};
}
} // namespace

WebsiteNews::WebsiteNewsInfo WebsiteNews::parseDocument (const juce::String& text, int lastCheckedVersion,
                                                         const juce::URL& storeAddress)
{
    juce::var document;
    if (juce::JSON::parse (text, document).failed() || ! document.isObject())
        return {};

    const auto maker = document.getProperty ("KastolDigital", {});
    if (! maker.isObject())
        return {};

    const auto global = maker.getProperty ("Global", {});
    if (! global.isObject())
        return {};

    // A missing version counts as the one already acknowledged.
    const auto* dynamicGlobal = global.getDynamicObject();
    if (! dynamicGlobal->hasProperty ("StoreVersion"))
        return {};

    const auto version = parseVersion (dynamicGlobal->getProperty ("StoreVersion"));
    if (! version.has_value() || *version <= lastCheckedVersion)
        return {};

    Announcement announcement;
    announcement.storeVersion = *version;

    const auto linkValue = dynamicGlobal->getProperty ("Link");
    if (linkValue.isString())
    {
        const juce::URL link (linkValue.toString());
        if (isSafeLink (link, storeAddress))
            announcement.link = link;
    }

    return announcement;
}

namespace
{
// The host of an absolute "scheme://host[:port]/..." address, lower case; empty when
// the address has user information, a port that is not a number, or characters that
// browsers read differently (backslashes, white space, control characters).
juce::String hostOf (const juce::URL& url)
{
    const auto text = url.toString (false);

    for (auto c : text)
        if (c == '\\' || c <= ' ' || c == 0x7f)
            return {};

    const int schemeEnd = text.indexOf ("://");
    if (schemeEnd <= 0)
        return {};

    auto authority = text.substring (schemeEnd + 3);
    if (const int end = authority.indexOfAnyOf ("/?#"); end >= 0)
        authority = authority.substring (0, end);

    if (authority.containsChar ('@'))
        return {};

    if (const int colon = authority.lastIndexOfChar (':'); colon >= 0)
    {
        const auto port = authority.substring (colon + 1);
        if (port.isEmpty() || ! port.containsOnly ("0123456789"))
            return {};
        authority = authority.substring (0, colon);
    }

    return authority.toLowerCase();
}
} // namespace

bool WebsiteNews::isSafeLink (const juce::URL& link, const juce::URL& storeAddress)
{
    const auto host = hostOf (link);

    return link.getScheme().equalsIgnoreCase ("https")
        && host.isNotEmpty()
        && host == hostOf (storeAddress);
}
