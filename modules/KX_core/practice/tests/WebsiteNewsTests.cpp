#include "modules/KX_core/practice/WebsiteNews.h"
#include "modules/KX_core/practice/WebsiteNewsManager.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <csignal>
#include <cstdlib>

#include <sys/stat.h>

namespace
{
// A one-answer-per-connection HTTP server on 127.0.0.1, started and stopped by the
// test itself.
class LoopbackServer : private juce::Thread
{
public:
    LoopbackServer() : juce::Thread ("loopback http")
    {
        listener.createListener (0, "127.0.0.1");
        startThread();
    }

    ~LoopbackServer() override
    {
        release();
        signalThreadShouldExit();
        listener.close();
        stopThread (5000);
    }

    void respond (int status, const juce::String& body, int delayMs = 0, juce::String extraHeaders = {})
    {
        const juce::ScopedLock lock (answerLock);
        answerStatus = status;
        answerBody = body;
        answerDelayMs = delayMs;
        answerHeaders = extraHeaders;
        answerTrickles = false;
    }

    // Answers 200 with a long body of which it sends 50 bytes every 100 ms
    // until released: never idle, never done.
    void respondTrickling (const juce::String& body)
    {
        respond (200, body);
        const juce::ScopedLock lock (answerLock);
        answerTrickles = true;
    }

    // Holds every answer (or its trickle) until release.
    void holdAnswers() { released.reset(); held = true; }
    void release() { held = false; released.signal(); }
    // Whether an answer has been sent whole since the server started.
    bool hasAnswered() const { return answers.load() > 0; }

    juce::URL url (const juce::String& path = "/kx.json") const
    {
        return juce::URL ("http://127.0.0.1:" + juce::String (listener.getBoundPort()) + path);
    }

    int requestCount() const { return requests.load(); }

private:
    void run() override
    {
        while (! threadShouldExit())
        {
            std::unique_ptr<juce::StreamingSocket> client (listener.waitForNextConnection());
            if (client == nullptr)
                break;

            ++requests;
            juce::String request;
            char buffer[1024];
            while (! request.contains ("\r\n\r\n") && client->waitUntilReady (true, 2000) == 1)
            {
                const int n = client->read (buffer, sizeof (buffer), false);
                if (n <= 0)
                    break;
                request += juce::String (buffer, (size_t) n);
            }

            int status, delayMs;
            bool trickles;
            juce::String body, headers;
            {
                const juce::ScopedLock lock (answerLock);
                status = answerStatus;
                body = answerBody;
                delayMs = answerDelayMs;
                headers = answerHeaders;
                trickles = answerTrickles;
            }

            if (trickles)
            {
                const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 60000\r\nConnection: close\r\n\r\n";
                client->write (head.data(), (int) head.size());
                const std::string pad (50, ' ');
                while (held && ! threadShouldExit())
                {
                    if (client->write (pad.data(), (int) pad.size()) < 0)
                        break;
                    released.wait (100);
                }
                client->close();
                continue;
            }

            for (int waited = 0; waited < delayMs && ! threadShouldExit(); waited += 10)
                juce::Thread::sleep (10);
            while (held && ! threadShouldExit())
                released.wait (100);
            if (threadShouldExit())
                break;

            const auto utf8 = body.toStdString();
            juce::String head;
            head << "HTTP/1.1 " << status << " Answer\r\n"
                 << "Content-Type: application/json\r\n"
                 << "Content-Length: " << (int) utf8.size() << "\r\n"
                 << headers
                 << "Connection: close\r\n\r\n";
            const auto headUtf8 = head.toStdString();
            client->write (headUtf8.data(), (int) headUtf8.size());
            client->write (utf8.data(), (int) utf8.size());
            client->close();
            ++answers;
        }
    }

    juce::StreamingSocket listener;
    juce::CriticalSection answerLock;
    int answerStatus = 200;
    juce::String answerBody;
    int answerDelayMs = 0;
    bool answerTrickles = false;
    juce::String answerHeaders;
    std::atomic<int> requests { 0 }, answers { 0 };
    std::atomic<bool> held { false };
    juce::WaitableEvent released { true };
};

juce::String document (const juce::String& version, const juce::String& link = "https://127.0.0.1/products")
{
    return "{ \"KastolDigital\": { \"Global\": { \"StoreVersion\": " + version + ", \"Link\": \"" + link + "\" } } }";
}

WebsiteNews::WebsiteNewsInfo fetch (WebsiteNews& news, int lastChecked)
{
    auto future = news.requestLatestNewsAsync (lastChecked);
    return future.get();
}

// How long a test waits for a download that must end by itself before it
// calls it stuck: far beyond any deadline the tests set, so a busy machine
// never trips it.
constexpr auto stuck = std::chrono::seconds (120);

// Loopback only, and a client that hangs up must not kill the test server.
struct TestProcessSetup
{
    TestProcessSetup()
    {
        setenv ("no_proxy", "*", 1);
        setenv ("NO_PROXY", "*", 1);
        std::signal (SIGPIPE, SIG_IGN);
    }
};
const TestProcessSetup testProcessSetup;
} // namespace

TEST (WebsiteNews, ParsesOnlyANewerNonNegativeIntegerVersion)
{
    const juce::URL store ("https://127.0.0.1/kx.json");

    struct Case
    {
        const char* name;
        juce::String text;
        int lastChecked;
        int expected;   // -1: empty result
    };

    const Case cases[] {
        { "newer", document ("5"), 4, 5 },
        { "equal", document ("5"), 5, -1 },
        { "older", document ("3"), 5, -1 },
        { "numeric text", document ("\"7\""), 0, 7 },
        { "integral number", document ("8.0"), 0, 8 },
        { "fraction", document ("8.5"), 0, -1 },
        { "negative", document ("-3"), -10, -1 },
        { "beyond int", document ("3000000000"), 0, -1 },
        { "huge number", document ("1e300"), 0, -1 },
        { "text with letters", document ("\"7a\""), 0, -1 },
        { "bool", document ("true"), 0, -1 },
        { "missing version", "{ \"KastolDigital\": { \"Global\": { \"Link\": \"https://x\" } } }", 0, -1 },
        { "missing root", "{ \"Other\": { \"Global\": { \"StoreVersion\": 5 } } }", 0, -1 },
        { "missing Global", "{ \"KastolDigital\": { \"StoreVersion\": 5 } }", 0, -1 },
        { "not JSON", "<html>404</html>", 0, -1 },
        { "array root", "[1, 2, 3]", 0, -1 },
        { "empty", "", 0, -1 },
    };

    for (const auto& c : cases)
    {
        const auto info = WebsiteNews::parseDocument (c.text, c.lastChecked, store);
        if (c.expected < 0)
            EXPECT_FALSE (info.has_value()) << c.name;
        else
        {
            ASSERT_TRUE (info.has_value()) << c.name;
            EXPECT_EQ (info->storeVersion, c.expected) << c.name;
        }
    }
}

TEST (WebsiteNews, AnnouncedLinkIsKeptOnlyWhenHttpsOnTheStoreHost)
{
    const juce::URL store ("https://store.example.org/data/kx.json");

    struct Case
    {
        const char* link;
        bool kept;
    };

    const Case cases[] {
        { "https://store.example.org/products?utm_source=App", true },
        { "https://STORE.example.org/x", true },
        { "http://store.example.org/products", false },
        { "https://evil.example.com/products", false },
        { "https://store.example.org@evil.example.com/", false },
        { "https://store.example.org.evil.example.com/", false },
        { "https://store.example.org:8443/products", true },
        { "https://store.example.org /x", false },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "", false },
    };

    for (const auto& c : cases)
    {
        const auto info = WebsiteNews::parseDocument (document ("2", c.link), 1, store);
        ASSERT_TRUE (info.has_value()) << c.link;
        EXPECT_EQ (info->link.isEmpty(), ! c.kept) << c.link;
        EXPECT_EQ (WebsiteNews::isSafeLink (juce::URL (c.link), store), c.kept) << c.link;
    }
}

TEST (WebsiteNews, RegressionUserInformationWithAColonDoesNotPassForTheStoreHost)
{
    // Browsers open evil.example.com for these; the part before the colon only looks
    // like the store's host.
    const juce::URL store ("https://store.example.org/data/kx.json");

    for (const auto* link : { "https://store.example.org:443@evil.example.com/",
                              "https://store.example.org:x@evil.example.com/",
                              "https://store.example.org\\@evil.example.com/" })
        EXPECT_FALSE (WebsiteNews::isSafeLink (juce::URL (link), store)) << link;
}

TEST (WebsiteNews, ReadsTheDocumentFromAFileUrl)
{
    const auto file = juce::File::createTempFile (".json");
    file.replaceWithText (document ("6"));

    WebsiteNews news { juce::URL (file) };
    const auto info = fetch (news, 2);
    ASSERT_TRUE (info.has_value());
    EXPECT_EQ (info->storeVersion, 6);

    WebsiteNews missing (juce::URL (file.getSiblingFile ("no-such-file.json")));
    EXPECT_FALSE (fetch (missing, 2).has_value());

    // a document beyond the size cap is not read
    file.replaceWithText (document ("6") + juce::String::repeatedString (" ", 70 * 1024));
    EXPECT_FALSE (fetch (news, 2).has_value());
    file.deleteFile();
}

TEST (WebsiteNews, DownloadNeedsStatus200AndABodyWithinTheCap)
{
    LoopbackServer server;

    struct Case
    {
        const char* name;
        int status;
        juce::String body;
        juce::String headers;
        bool expectNews;
    };

    const Case cases[] {
        { "200", 200, document ("5"), {}, true },
        { "404 with a valid body", 404, document ("5"), {}, false },
        { "500", 500, document ("5"), {}, false },
        { "redirect is not followed", 302, document ("5"), "Location: /other.json\r\n", false },
        { "body beyond 64 KiB", 200, document ("5") + juce::String::repeatedString (" ", 70 * 1024), {}, false },
        { "not JSON", 200, "<html>hello</html>", {}, false },
    };

    for (const auto& c : cases)
    {
        server.respond (c.status, c.body, 0, c.headers);
        WebsiteNews news (server.url());
        const auto info = fetch (news, 4);
        EXPECT_EQ (info.has_value(), c.expectNews) << c.name;
    }

    EXPECT_EQ (server.requestCount(), (int) std::size (cases));
}

// A refused connection ends the check at once, not at its deadline: with a
// deadline far beyond the wait, the answer still comes.
TEST (WebsiteNews, NoNetworkFailsQuicklyAndQuietly)
{
    // a port that was just free: nothing listens there
    int port;
    {
        juce::StreamingSocket probe;
        probe.createListener (0, "127.0.0.1");
        port = probe.getBoundPort();
    }

    WebsiteNews news (juce::URL ("http://127.0.0.1:" + juce::String (port) + "/kx.json"), 3600 * 1000);
    auto future = news.requestLatestNewsAsync (0);
    ASSERT_EQ (future.wait_for (stuck), std::future_status::ready);
    EXPECT_FALSE (future.get().has_value());

    WebsiteNews unsupported (juce::URL ("ftp://127.0.0.1/kx.json"));
    EXPECT_FALSE (fetch (unsupported, 0).has_value());
}

// A server that holds its answer: the check gives up at its deadline, while
// the answer is still held.
TEST (WebsiteNews, RegressionSlowServerIsCutAtTheDeadline)
{
    LoopbackServer server;
    server.respond (200, document ("9"));
    server.holdAnswers();

    WebsiteNews news (server.url(), 600);
    auto future = news.requestLatestNewsAsync (1);
    ASSERT_EQ (future.wait_for (stuck), std::future_status::ready);
    EXPECT_FALSE (future.get().has_value());
    EXPECT_FALSE (server.hasAnswered()) << "it gave up before the answer";
    server.release();
}

TEST (WebsiteNews, RegressionTricklingServerIsCutAtTheDeadline)
{
    LoopbackServer server;
    server.respondTrickling (document ("9"));
    server.holdAnswers();

    const auto start = juce::Time::getMillisecondCounter();
    WebsiteNews news (server.url(), 1500);
    auto future = news.requestLatestNewsAsync (1);
    ASSERT_EQ (future.wait_for (stuck), std::future_status::ready);
    EXPECT_FALSE (future.get().has_value());
    EXPECT_GE (juce::Time::getMillisecondCounter() - start, 1400u) << "not before its deadline";
    EXPECT_FALSE (server.hasAnswered()) << "it gave up while the body was still trickling";
    server.release();
}

// Destroying the check while the server holds its answer cancels the download:
// it ends by itself, with nothing, while the answer is still held.
TEST (WebsiteNews, RegressionDestructionWhileDownloadingJoinsPromptly)
{
    LoopbackServer server;
    server.respond (200, document ("9"));
    server.holdAnswers();

    std::future<WebsiteNews::WebsiteNewsInfo> future;
    {
        WebsiteNews news (server.url(), 3600 * 1000);
        future = news.requestLatestNewsAsync (1);
        while (server.requestCount() == 0 && future.wait_for (std::chrono::milliseconds (10)) != std::future_status::ready)
        {
        }
        ASSERT_EQ (server.requestCount(), 1) << "the download reached the server";
    }   // the download is cancelled here

    ASSERT_EQ (future.wait_for (stuck), std::future_status::ready);
    EXPECT_FALSE (future.get().has_value());
    EXPECT_FALSE (server.hasAnswered());
    server.release();
}

// A document nested far deeper than the format needs is refused before the
// parser sees it (the parser recurses once per level and would overflow the
// stack of the download thread at every start).
TEST (WebsiteNews, RegressionDeeplyNestedDocumentIsRefusedWithoutParsing)
{
    const juce::URL store ("https://127.0.0.1/kx.json");
    juce::String objects;
    for (int i = 0; i < 13000; ++i)
        objects << "{\"a\":";
    objects << "1" << juce::String::repeatedString ("}", 13000);

    struct Case
    {
        const char* name;
        juce::String text;
    };
    const Case cases[] {
        { "65,000 arrays", juce::String::repeatedString ("[", 65000) },
        { "13,000 objects", objects },
        { "a number too long for the parser", document (juce::String::repeatedString ("1", 40)) },
        { "an exponent too long for the parser", document ("2e409999999999") },
        { "an exponent of four digits", document ("1E+0400") },
        { "a negative exponent of four digits", document ("5.5e-1000") },
        // The reader takes the character after a minus sign as a digit, whatever it is.
        { "a question mark after a minus sign", "[-?000000801002297829]" },
        { "a letter after a minus sign", document ("-z" + juce::String::repeatedString ("0", 18)) },
        { "a wide character after minus and space", document (juce::String::fromUTF8 ("- \xf4\x8f\xbf\xbf") + juce::String::repeatedString ("0", 13)) },
        { "deep inside a valid document",
          "{ \"KastolDigital\": { \"Global\": { \"StoreVersion\": 5, \"x\": " + juce::String::repeatedString ("[", 100)
              + juce::String::repeatedString ("]", 100) + " } } }" },
    };

    for (const auto& c : cases)
    {
        EXPECT_FALSE (WebsiteNews::isNestedAtMost (c.text, WebsiteNews::maxDocumentDepth)) << c.name;
        EXPECT_FALSE (WebsiteNews::parseDocument (c.text, 0, store).has_value()) << c.name;
    }

    // Brackets inside texts do not count; the real document passes.
    EXPECT_TRUE (WebsiteNews::isNestedAtMost ("{ \"a\": \"[[[[[[[[[[[[[[[[[[[[[[[[\\\"[[[[\" }", 2));
    EXPECT_TRUE (WebsiteNews::parseDocument (document ("5"), 0, store).has_value());
    EXPECT_TRUE (WebsiteNews::parseDocument (document ("5e0"), 0, store).has_value());
    EXPECT_TRUE (WebsiteNews::isNestedAtMost ("{ \"a\": [1e308, -2.5E-307, 7e+000, \"e12345\", 12345] }", 2));
    EXPECT_TRUE (WebsiteNews::isNestedAtMost ("[-922337203685477580, - 7, -?1, \"-?000000801002297829\", -]", 2));

    // A document that is no well-formed UTF-8 is never made into text.
    const auto broken = juce::File::createTempFile (".json");
    broken.replaceWithData ("{ \"KastolDigital\": { \"Global\": { \"StoreVersion\": 5, \"Link\": \"\xe2\x82", 63);
    WebsiteNews brokenNews { juce::URL (broken) };
    EXPECT_FALSE (fetch (brokenNews, 0).has_value());
    broken.deleteFile();

    // Through the whole download, from a file well inside the size cap.
    const auto file = juce::File::createTempFile (".json");
    file.replaceWithText (juce::String::repeatedString ("[", 65000));
    WebsiteNews news { juce::URL (file) };
    EXPECT_FALSE (fetch (news, 0).has_value());
    file.deleteFile();
}

namespace
{
// Accepts connections on 127.0.0.1 and never answers.
struct SilentServer
{
    SilentServer() { listener.createListener (0, "127.0.0.1"); }
    juce::URL url() const { return juce::URL ("http://127.0.0.1:" + juce::String (listener.getBoundPort()) + "/kx.json"); }
    juce::StreamingSocket listener; // the kernel completes connections; nobody reads them
};

juce::File makeFifo()
{
    const auto path = juce::File::createTempFile (".fifo");
    path.deleteFile();
    return mkfifo (path.getFullPathName().toRawUTF8(), 0600) == 0 ? path : juce::File();
}
} // namespace

// Sources that never end or never answer: the download gives up by itself at
// the deadline, and destroying the object (as quitting does) never waits for it.
TEST (WebsiteNews, RegressionEndlessOrSilentSourcesNeitherHangNorHoldUpQuitting)
{
    SilentServer silent;
    LoopbackServer trickling;
    trickling.respondTrickling (document ("9"));
    trickling.holdAnswers();
    const auto fifo = makeFifo();
    ASSERT_TRUE (fifo.exists());

    struct Case
    {
        const char* name;
        juce::URL address;
    };
    const Case cases[] {
        { "a server that accepts and never answers", silent.url() },
        { "a server that answers a few bytes at a time, for ever", trickling.url() },
        { "/dev/zero", juce::URL (juce::File ("/dev/zero")) },
        { "a named pipe without a writer", juce::URL (fifo) },
    };

    for (const auto& c : cases)
    {
        // Left alone, the download ends with nothing at its deadline.
        {
            WebsiteNews news (c.address, 500);
            auto future = news.requestLatestNewsAsync (0);
            ASSERT_EQ (future.wait_for (stuck), std::future_status::ready) << c.name;
            EXPECT_FALSE (future.get().has_value()) << c.name;
        }

        // Destroyed while downloading, with a deadline an hour away: the
        // destruction (on a thread of its own, so that one that waits for the
        // download cannot hold the test) ends long before.
        auto news = std::make_unique<WebsiteNews> (c.address, 3600 * 1000);
        news->latestNews = news->requestLatestNewsAsync (0);
        juce::Thread::sleep (100); // under way, as far as it gets
        std::promise<void> destroyed;
        auto destruction = destroyed.get_future();
        std::thread ([news = std::move (news), destroyed = std::move (destroyed)]() mutable
                     {
                         news.reset();
                         destroyed.set_value();
                     }).detach();
        EXPECT_EQ (destruction.wait_for (stuck), std::future_status::ready) << c.name << ": destruction waits for the download";
    }

    fifo.deleteFile();
    trickling.release();
}

//==============================================================================
namespace
{
struct FakeSettings
{
    std::optional<int> stored;
    int writes = 0;
};

class WebsiteNewsManagerTest : public ::testing::Test
{
protected:
    std::shared_ptr<WebsiteNewsManager> makeManager (WebsiteNews& news)
    {
        auto manager = std::make_shared<WebsiteNewsManager>();
        manager->websiteNews = &news;
        manager->setNotificationDotsVisible = [this] (bool visible) { dots = visible; ++dotCalls; };
        manager->hasAcknowledgedVersion = [this] { return settings.stored.has_value(); };
        manager->storeAcknowledgedVersion = [this] (int v) { settings.stored = v; ++settings.writes; };
        return manager;
    }

    // What the processor and the editor do at one start of the program.
    void runStart (const juce::URL& address, int deadlineMs = WebsiteNews::defaultDeadlineMs)
    {
        dots = false;
        WebsiteNews news (address, deadlineMs);
        news.latestNews = news.requestLatestNewsAsync (settings.stored.value_or (0));
        manager = makeManager (news);
        WebsiteNewsManager::checkWebsiteNewsAsync (manager);

        waitForTheCheck();
        manager->websiteNews = nullptr;
    }

    // Runs the message loop until the check has taken its result or given up
    // (only a hang is bounded).
    void waitForTheCheck()
    {
        const auto start = std::chrono::steady_clock::now();
        while (! manager->isCheckDone() && std::chrono::steady_clock::now() - start < stuck)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }

    juce::ScopedJuceInitialiser_GUI juce;
    FakeSettings settings;
    std::shared_ptr<WebsiteNewsManager> manager;
    bool dots = false;
    int dotCalls = 0;
};
} // namespace

TEST_F (WebsiteNewsManagerTest, FirstRunStoresTheAnnouncedVersionWithoutDots)
{
    LoopbackServer server;
    server.respond (200, document ("5"));

    runStart (server.url());
    EXPECT_EQ (settings.stored, 5);
    EXPECT_FALSE (dots);

    runStart (server.url());
    EXPECT_FALSE (dots) << "the next start with the same document";
    EXPECT_EQ (settings.stored, 5);
}

TEST_F (WebsiteNewsManagerTest, NewerVersionShowsDotsUntilAcknowledged)
{
    LoopbackServer server;
    server.respond (200, document ("5"));
    settings.stored = 4;

    runStart (server.url());
    EXPECT_TRUE (dots);
    EXPECT_EQ (settings.stored, 4);

    manager->markStoreVersionSeen();
    EXPECT_FALSE (dots);
    EXPECT_EQ (settings.stored, 5);

    runStart (server.url());
    EXPECT_FALSE (dots);
}

TEST_F (WebsiteNewsManagerTest, EqualOlderOrBrokenDocumentsShowNoDots)
{
    LoopbackServer server;
    const juce::String bodies[] { document ("5"), document ("3"), "{ \"Other\": 1 }", "not json at all" };

    for (const auto& body : bodies)
    {
        server.respond (200, body);
        settings.stored = 5;
        settings.writes = 0;
        runStart (server.url());
        EXPECT_FALSE (dots) << body;

        manager->markStoreVersionSeen();
        EXPECT_FALSE (dots) << body;
        EXPECT_EQ (settings.stored, 5) << body;
        EXPECT_EQ (settings.writes, 0) << body;
    }
}

TEST_F (WebsiteNewsManagerTest, SilentServerShowsNothing)
{
    LoopbackServer server;
    server.respond (200, document ("9"), 3000);
    settings.stored = 4;

    runStart (server.url(), 10000);
    EXPECT_FALSE (dots);
    EXPECT_TRUE (manager->isCheckDone());
}

TEST_F (WebsiteNewsManagerTest, ALateResultIsDroppedAndTheWaitNeverBlocksTheMessageThread)
{
    settings.stored = 4;
    WebsiteNews news { juce::URL ("file:///nonexistent/kx.json") };
    std::promise<WebsiteNews::WebsiteNewsInfo> late;
    news.latestNews = late.get_future();
    manager = makeManager (news);

    // a message-thread timer keeps running while the check waits
    struct Ticker : juce::Timer
    {
        void timerCallback() override { ++ticks; }
        int ticks = 0;
    } ticker;
    ticker.startTimer (10);

    const auto start = juce::Time::getMillisecondCounter();
    WebsiteNewsManager::checkWebsiteNewsAsync (manager);
    EXPECT_FALSE (manager->isCheckDone()) << "scheduling returns before the check runs";

    // The answer is held back until the check is over: a check that waited for
    // it instead of giving up would never end.
    waitForTheCheck();
    const auto elapsed = juce::Time::getMillisecondCounter() - start;
    ticker.stopTimer();

    ASSERT_TRUE (manager->isCheckDone()) << "the check waits for the answer";
    EXPECT_GE (elapsed, (juce::uint32) (WebsiteNewsManager::checkDelayMs + WebsiteNewsManager::maxWaitMs - 50));
    // (a busy machine delays timers, but a blocked message thread would give none at all)
    EXPECT_GT (ticker.ticks, 0) << "ticks while waiting";

    // the answer arrives after the wait: nothing is shown until the next start
    late.set_value (WebsiteNews::Announcement { 9, {} });
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    EXPECT_FALSE (dots);
    EXPECT_EQ (dotCalls, 0);
    manager->websiteNews = nullptr;
}

TEST_F (WebsiteNewsManagerTest, ScheduledCheckDoesNothingOnceTheManagerIsGone)
{
    const auto file = juce::File::createTempFile (".json");
    file.replaceWithText (document ("5"));
    settings.stored = 4;

    {
        WebsiteNews news ((juce::URL (file)));
        news.latestNews = news.requestLatestNewsAsync (4);
        auto shortLived = makeManager (news);
        WebsiteNewsManager::checkWebsiteNewsAsync (shortLived);
    }

    juce::MessageManager::getInstance()->runDispatchLoopUntil (800);
    EXPECT_EQ (dotCalls, 0);
    file.deleteFile();
}
