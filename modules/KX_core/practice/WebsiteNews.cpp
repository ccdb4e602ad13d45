#include "modules/KX_core/practice/WebsiteNews.h"

#include "modules/KX_core/ids/KXText.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// One download: what its threads share. The threads own it together with the
// WebsiteNews object, so either side may end first.
struct WebsiteNews::Job
{
    Job (const juce::URL& address, std::chrono::steady_clock::time_point deadlineToUse)
        : url (address), deadline (deadlineToUse) {}

    const juce::URL url;
    const std::chrono::steady_clock::time_point deadline;

    std::mutex mutex;
    std::condition_variable wakeUp;
    bool finished = false;
    bool cancelled = false;
    juce::WebInputStream* activeStream = nullptr;

    bool isCancelled()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return cancelled || std::chrono::steady_clock::now() >= deadline;
    }

    void cancel()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            cancelled = true;
            if (activeStream != nullptr)
                activeStream->cancel();
        }
        wakeUp.notify_all();
    }

    // Makes the stream reachable for cancel(); false when already cancelled.
    bool publishStream (juce::WebInputStream* stream)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        if (cancelled && stream != nullptr)
            return false;
        activeStream = stream;
        return true;
    }

    std::optional<juce::String> fetchDocument();
    std::optional<juce::String> readLocalFile();
    std::optional<juce::String> fetchOverHttp();
};

WebsiteNews::WebsiteNews (const juce::URL& storeAddress, int deadline)
    : newsUrl (storeAddress), deadlineMs (std::max (1, deadline))
{
}

WebsiteNews::~WebsiteNews()
{
    cancel (true);
}

void WebsiteNews::cancel (bool waitBriefly)
{
    if (job == nullptr)
        return;

    job->cancel();

    if (waitBriefly)
    {
        std::unique_lock<std::mutex> lock (job->mutex);
        job->wakeUp.wait_for (lock, std::chrono::milliseconds (cancelWaitMs), [this] { return job->finished; });
    }

    job.reset();
}

std::future<WebsiteNews::WebsiteNewsInfo> WebsiteNews::requestLatestNewsAsync (int lastCheckedVersion)
{
    cancel (false);

    job = std::make_shared<Job> (newsUrl, std::chrono::steady_clock::now() + std::chrono::milliseconds (deadlineMs));

    std::promise<WebsiteNewsInfo> promise;
    auto future = promise.get_future();

    std::thread ([work = job, lastCheckedVersion, result = std::move (promise)]() mutable
    {
        WebsiteNewsInfo info;

        try
        {
            const auto text = work->fetchDocument();
            if (text.has_value() && ! work->isCancelled())
                info = parseDocument (*text, lastCheckedVersion, work->url);
        }
        catch (...)
        {
            info.reset();
        }

        result.set_value (info);

        {
            const std::lock_guard<std::mutex> lock (work->mutex);
            work->finished = true;
        }
        work->wakeUp.notify_all();
    }).detach();

    // The watchdog cancels a download that is still running at the deadline
    // (a connection or a read that blocks does not look at the clock).
    std::thread ([work = job]
    {
        std::unique_lock<std::mutex> lock (work->mutex);
        if (! work->wakeUp.wait_until (lock, work->deadline, [&work] { return work->finished || work->cancelled; }))
        {
            work->cancelled = true;
            if (work->activeStream != nullptr)
                work->activeStream->cancel();
        }
    }).detach();

    return future;
}

std::optional<juce::String> WebsiteNews::Job::fetchDocument()
{
    if (url.isLocalFile())
        return readLocalFile();

    const auto scheme = url.getScheme().toLowerCase();
    if (scheme == "https" || scheme == "http")
        return fetchOverHttp();

    return {};
}

// Only a regular file is read, and never more than the cap, whatever the file
// system says of its size: /dev/zero reports 0 bytes and never ends, a pipe
// blocks its reader until someone writes.
std::optional<juce::String> WebsiteNews::Job::readLocalFile()
{
    const int fd = ::open (url.getLocalFile().getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return {};

    struct stat info {};
    std::optional<juce::String> text;

    if (::fstat (fd, &info) == 0 && S_ISREG (info.st_mode))
    {
        juce::MemoryBlock bytes (maxDocumentBytes + 1);
        size_t total = 0;
        bool ok = true;

        while (total < bytes.getSize() && ! isCancelled())
        {
            const auto n = ::read (fd, static_cast<char*> (bytes.getData()) + total, bytes.getSize() - total);
            if (n == 0)
                break;
            if (n < 0)
            {
                ok = false;
                break;
            }
            total += (size_t) n;
        }

        if (ok && total <= maxDocumentBytes && ! isCancelled()
            && kx::text::isWellFormedUtf8 (static_cast<const char*> (bytes.getData()), total))
            text = juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) total);
    }

    ::close (fd);
    return text;
}

std::optional<juce::String> WebsiteNews::Job::fetchOverHttp()
{
    auto stream = std::make_unique<juce::WebInputStream> (url, false);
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

    // An empty body has no data pointer to read from.
    if (body.getDataSize() == 0)
        return juce::String();

    if (! kx::text::isWellFormedUtf8 (static_cast<const char*> (body.getData()), body.getDataSize()))
        return {};

    return juce::String::fromUTF8 (static_cast<const char*> (body.getData()), (int) body.getDataSize());
}

namespace
{
// JUCE's JSON reader takes whatever character follows a minus sign (after any
// white space) as the number's first digit, worth its code minus '0' ('?' is
// 15, a letter far more), and multiplies the digits after it up in an int64
// without looking at the overflow. True when the number it reads there fits.
bool numberAfterMinusFits (const char* afterMinus)
{
    auto p = juce::CharPointer_UTF8 (afterMinus).findEndOfWhitespace();
    juce::int64 value = (juce::int64) p.getAndAdvance() - '0';

    for (;;)
    {
        const auto digit = (int) *p - '0';
        if (digit < 0 || digit > 9)
            return true;
        if (__builtin_mul_overflow (value, (juce::int64) 10, &value) || __builtin_add_overflow (value, (juce::int64) digit, &value))
            return false;
        ++p;
    }
}
} // namespace

bool WebsiteNews::isNestedAtMost (const juce::String& text, int maxDepth)
{
    // Byte by byte: brackets and quotes are single bytes in UTF-8, and bytes
    // never step over the terminating zero the way a broken sequence can.
    // A run of more digits than a 64-bit integer holds counts as too deep as
    // well, and so does an exponent of more digits than a double needs: the
    // parser multiplies both up (the exponent in an int) without looking at
    // the overflow.
    int depth = 0, digits = 0;
    bool inString = false, escaped = false, inExponent = false;
    const char* const start = text.toRawUTF8();

    // Outside texts, digits after 'e' or 'E' and an optional sign are an exponent.
    auto startsAnExponent = [start] (const char* firstDigit)
    {
        auto q = firstDigit;
        if (q > start && (q[-1] == '+' || q[-1] == '-'))
            --q;
        return q > start && (q[-1] == 'e' || q[-1] == 'E');
    };

    for (const char* p = start; *p != 0; ++p)
    {
        const auto c = *p;

        digits = (! inString && c >= '0' && c <= '9') ? digits + 1 : 0;
        if (digits == 1)
            inExponent = startsAnExponent (p);
        if (digits > (inExponent ? maxExponentDigits : maxNumberDigits))
            return false;

        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        }
        else if (c == '"')
        {
            inString = true;
        }
        else if (c == '-' && ! numberAfterMinusFits (p + 1))
        {
            return false;
        }
        else if (c == '[' || c == '{')
        {
            if (++depth > maxDepth)
                return false;
        }
        else if (c == ']' || c == '}')
        {
            --depth;
        }
    }

    return true;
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
    // The parser recurses once per level: a deeply nested text would overflow the stack.
    if (! isNestedAtMost (text, maxDocumentDepth))
        return {};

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

    // The link is built in place: copy-assigning a juce::URL copies its empty
    // post data through memcpy with a null pointer.
    const auto linkValue = dynamicGlobal->getProperty ("Link");
    if (linkValue.isString())
    {
        juce::URL link (linkValue.toString());
        if (isSafeLink (link, storeAddress))
            return Announcement { *version, std::move (link) };
    }

    return Announcement { *version, {} };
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
