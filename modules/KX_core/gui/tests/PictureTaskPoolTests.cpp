// Picture tasks run on a few shared threads: under an address-space limit they
// still run, a thread that cannot be made leaves the task to the caller, and of
// the renders for a scale only the latest one that has not begun counts.

#include <modules/KX_core/gui/ImageAssets.h>
#include <modules/KX_core/gui/PictureTaskPool.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define KX_SANITIZER_BUILD 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  #define KX_SANITIZER_BUILD 1
 #endif
#endif

namespace
{
using namespace std::chrono_literals;

// Generous: only guards against a hang.
constexpr auto hangGuard = 60s;

/** Starts 128 picture tasks that all wait until every one of them has been
    started, under an address-space limit of what the process uses plus 512 MB
    (where one thread per task, with its stack and malloc arena, does not fit),
    then waits for them. Returns 0 when all ran. */
int manyTasksUnderAnAddressSpaceLimit()
{
    long pages = 0;
    std::ifstream ("/proc/self/statm") >> pages;
    const auto used = (rlim_t) pages * (rlim_t) ::sysconf (_SC_PAGESIZE);
    const rlimit limit { used + (512u << 20), used + (512u << 20) };
    if (pages <= 0 || ::setrlimit (RLIMIT_AS, &limit) != 0)
        return 2;

    std::promise<void> allStarted;
    const auto go = allStarted.get_future().share();
    std::atomic<int> ran { 0 };
    std::vector<std::future<void>> tasks;
    for (int i = 0; i < 128; ++i)
        tasks.push_back (startPictureTask ([go, &ran] {
            // A task run on the starting thread (no thread could be made) does not
            // wait for the others.
            go.wait_for (50ms);
            ++ran;
        }));
    allStarted.set_value();
    for (auto& t : tasks)
        if (t.wait_for (hangGuard) != std::future_status::ready)
            return 3;
    return ran == 128 ? 0 : 4;
}

std::thread failToMakeThread (std::function<void()>)
{
    throw std::system_error (std::make_error_code (std::errc::resource_unavailable_try_again), "no room for a thread");
}
} // namespace

TEST (PictureTaskPool, RegressionTasksRunUnderAnAddressSpaceLimit)
{
#if KX_SANITIZER_BUILD
    GTEST_SKIP() << "sanitizers reserve more address space than any limit leaves";
#else
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (std::_Exit (manyTasksUnderAnAddressSpaceLimit()), ::testing::ExitedWithCode (0), "");
#endif
}

TEST (PictureTaskPool, AThreadThatCannotBeMadeLeavesTheTaskToTheCallerOrToTheThreadsThereAre)
{
    // No thread at all: each task runs on the caller, before start returns.
    {
        kx::PictureTaskPool pool (3, failToMakeThread);
        const auto caller = std::this_thread::get_id();
        std::thread::id ranOn;
        auto done = pool.start ([&] { ranOn = std::this_thread::get_id(); });
        EXPECT_EQ (done.wait_for (0s), std::future_status::ready);
        EXPECT_EQ (ranOn, caller);
        EXPECT_EQ (pool.getNumThreads(), 0);
    }

    // One thread made, then no more: every task runs on it.
    {
        int made = 0;
        kx::PictureTaskPool pool (4, [&made] (std::function<void()> body) {
            if (made > 0)
                return failToMakeThread (body);
            ++made;
            return std::thread (std::move (body));
        });
        std::promise<void> release;
        const auto go = release.get_future().share();
        std::atomic<int> ran { 0 };
        std::vector<std::future<void>> tasks;
        for (int i = 0; i < 10; ++i)
            tasks.push_back (pool.start ([go, &ran] {
                go.wait();
                ++ran;
            }));
        EXPECT_EQ (pool.getNumThreads(), 1);
        release.set_value();
        for (auto& t : tasks)
            ASSERT_EQ (t.wait_for (hangGuard), std::future_status::ready);
        EXPECT_EQ (ran, 10);
    }

    // A task that throws: logged, its future holds the exception, the pool goes on.
    {
        kx::PictureTaskPool pool (2);
        auto failed = pool.start ([] { throw std::runtime_error ("cannot decode"); });
        ASSERT_EQ (failed.wait_for (hangGuard), std::future_status::ready);
        EXPECT_THROW (failed.get(), std::runtime_error);
        bool ran = false;
        auto next = pool.start ([&ran] { ran = true; });
        ASSERT_EQ (next.wait_for (hangGuard), std::future_status::ready);
        EXPECT_TRUE (ran);
    }
}

// Dozens of tasks at once, and one after another: the pool never makes more
// than its threads, and a thread that has finished its task takes the next.
TEST (PictureTaskPool, ManyTasksShareAtMostTheMaximumOfThreads)
{
    std::atomic<int> made { 0 };
    const auto counted = [&made] (std::function<void()> body) {
        ++made;
        return std::thread (std::move (body));
    };

    // 40 tasks started while every thread is busy with one of them.
    {
        kx::PictureTaskPool pool (3, counted);
        std::promise<void> release;
        const auto go = release.get_future().share();
        std::vector<std::future<void>> tasks;
        for (int i = 0; i < 40; ++i)
            tasks.push_back (pool.start ([go] { go.wait(); }));
        EXPECT_EQ (pool.getNumThreads(), 3);
        release.set_value();
        for (auto& t : tasks)
            ASSERT_EQ (t.wait_for (hangGuard), std::future_status::ready);
        EXPECT_EQ (made, 3);
    }

    // 40 tasks, each started once the one before has run: the threads are reused.
    made = 0;
    {
        kx::PictureTaskPool pool (4, counted);
        for (int i = 0; i < 40; ++i)
            ASSERT_EQ (pool.start ([] {}).wait_for (hangGuard), std::future_status::ready);
        EXPECT_LE (pool.getNumThreads(), 4);
        EXPECT_LE (made, 4);
    }
}

// A render for a new scale is started while the one for the previous scale
// still runs: starting never waits for it, a render that has not begun by then
// is dropped, and two renders of a kind never run at once.
TEST (PictureTaskPool, RegressionStartingALatestTaskNeverWaitsAndDropsTheOneNotBegun)
{
    kx::PictureTaskPool pool (4);
    kx::LatestPictureTask renders (pool);

    std::mutex mutex;
    std::vector<char> ran;
    std::atomic<int> running { 0 }, mostAtOnce { 0 };
    auto render = [&] (char name, std::shared_future<void> go = {}) {
        return [&, name, go] {
            const int now = ++running;
            mostAtOnce = std::max (mostAtOnce.load(), now);
            if (go.valid())
                go.wait();
            {
                const std::lock_guard<std::mutex> lock (mutex);
                ran.push_back (name);
            }
            --running;
        };
    };

    std::promise<void> firstStarted, releaseFirst;
    const auto go = releaseFirst.get_future().share();
    renders.start ([&, first = render ('a', go)] {
        firstStarted.set_value();
        first();
    });
    ASSERT_EQ (firstStarted.get_future().wait_for (hangGuard), std::future_status::ready);

    // Started from another thread, so that a start that waited for the running
    // render fails the test instead of hanging it.
    auto starts = std::async (std::launch::async, [&] {
        renders.start (render ('b'));
        renders.start (render ('c'));
    });
    EXPECT_EQ (starts.wait_for (hangGuard), std::future_status::ready) << "a start waited for the running render";

    releaseFirst.set_value();
    starts.wait();
    renders.wait();
    EXPECT_EQ (ran, (std::vector<char> { 'a', 'c' }));
    EXPECT_EQ (mostAtOnce, 1);
}

// A picture that is needed now (a screen about to be shown) is not left waiting
// behind the picture threads: the group's tasks that no thread has begun run on
// the thread that asks, even while every picture thread is busy or held back.
TEST (PictureTaskPool, FinishingAGroupRunsItsTasksNotBegunOnTheCaller)
{
    for (const int holdBackMs : { 0, 60000 })
    {
        SCOPED_TRACE (holdBackMs > 0 ? "threads held back" : "the thread busy");
        kx::PictureTaskPool pool (1, {}, holdBackMs);
        std::promise<void> release;
        const auto go = release.get_future().share();
        if (holdBackMs == 0)
            pool.start ([go] { go.wait(); });

        kx::PictureTaskGroup group (pool);
        std::vector<std::thread::id> ranOn;
        std::mutex mutex;
        for (int i = 0; i < 3; ++i)
            group.start ([&] {
                const std::lock_guard<std::mutex> lock (mutex);
                ranOn.push_back (std::this_thread::get_id());
            });
        EXPECT_TRUE (group.isBusy());

        auto finished = std::async (std::launch::async, [&] {
            group.finishAll();
            return std::this_thread::get_id();
        });
        ASSERT_EQ (finished.wait_for (hangGuard), std::future_status::ready) << "finishAll waited for the picture thread";
        const auto caller = finished.get();
        EXPECT_FALSE (group.isBusy());
        EXPECT_EQ (ranOn, (std::vector<std::thread::id> (3, caller)));
        release.set_value();
    }
}

// Pictures nobody will see do not hold up the end of their owner (a window that
// closes): the tasks not begun are dropped and the one that runs is not waited
// for; it ends by itself with what it holds. At the end of the program the pool
// drops what waits and lets what runs finish.
TEST (PictureTaskPool, RegressionAnOwnerThatGoesDropsItsTasksNotBegunAndNeverWaitsForTheOneThatRuns)
{
    kx::PictureTaskPool pool (1);
    std::promise<void> started, release;
    const auto go = release.get_future().share();
    auto held = std::make_shared<int> (0);
    std::atomic<int> laterRan { 0 };

    auto gone = std::async (std::launch::async, [&] {
        kx::PictureTaskGroup group (pool);
        group.start ([&started, go, held] {
            started.set_value();
            go.wait();
            ++*held;
        });
        started.get_future().wait();
        for (int i = 0; i < 5; ++i)
            group.start ([&laterRan] { ++laterRan; });

        kx::LatestPictureTask render (pool);
        render.start ([&laterRan] { ++laterRan; });
    }); // the group and the render go here
    const bool ownerWaited = gone.wait_for (10s) != std::future_status::ready;
    EXPECT_FALSE (ownerWaited) << "the owner waited for the task that runs";
    EXPECT_EQ (held.use_count(), 2) << "the running task still holds what it uses";

    release.set_value();
    gone.wait();
    pool.finishRunningAndStop();
    EXPECT_EQ (*held, 1) << "the task that ran was let finish";
    EXPECT_EQ (held.use_count(), 1);
    EXPECT_EQ (laterRan, 0) << "the tasks not begun were dropped";

    // After the stop a task runs on the thread that starts it.
    bool ran = false;
    pool.start ([&ran] { ran = true; });
    EXPECT_TRUE (ran);
}

// The copies that prepare hidden screens wait behind every task for what is shown,
// and one of them moves up when its screen is shown.
TEST (PictureTaskPool, TasksThatPrepareWaitBehindThoseForWhatIsShownUntilPromoted)
{
    kx::PictureTaskPool pool (1);
    std::promise<void> release;
    const auto go = release.get_future().share();
    pool.start ([go] { go.wait(); }); // the one thread busy while the others queue

    std::mutex mutex;
    std::vector<char> ran;
    const auto task = [&] (char name) {
        return [&, name] {
            const std::lock_guard<std::mutex> lock (mutex);
            ran.push_back (name);
        };
    };
    using Priority = kx::PictureTaskPool::Priority;
    pool.launch (task ('a'), Priority::ahead);
    const auto b = pool.launch (task ('b'), Priority::ahead);
    pool.launch (task ('c'), Priority::ahead);
    pool.launch (task ('d'), Priority::shown);
    pool.promote (b);

    release.set_value();
    auto last = pool.start ([] {}, Priority::ahead);
    ASSERT_EQ (last.wait_for (hangGuard), std::future_status::ready);
    EXPECT_EQ (ran, (std::vector<char> { 'd', 'b', 'a', 'c' }));
}
