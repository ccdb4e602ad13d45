#include "PictureTaskPool.h"

#include "ImageAssets.h"
#include "modules/KX_core/log/KXNotices.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <system_error>
#include <utility>

namespace kx
{
namespace
{
void logFailure (const char* what)
{
    kx::notice (juce::String ("Picture task failed: ") + what);
}

// Runs a task; what it throws is logged and handed on to `failed`.
template <typename OnFailure>
void runLogged (const std::function<void()>& task, OnFailure failed)
{
    try
    {
        task();
    }
    catch (const std::exception& e)
    {
        logFailure (e.what());
        failed (std::current_exception());
    }
    catch (...)
    {
        logFailure ("an unknown exception");
        failed (std::current_exception());
    }
}
} // namespace

PictureTaskPool::Task::Task (std::function<void()> bodyIn) : body (std::move (bodyIn)), future (promise.get_future().share()) {}

bool PictureTaskPool::Task::runHereIfNotBegun()
{
    int expected = queued;
    if (! state.compare_exchange_strong (expected, running))
        return false;

    bool failed = false;
    runLogged (body, [&] (std::exception_ptr e) {
        failed = true;
        promise.set_exception (e);
    });
    body = nullptr; // what the task holds goes before it counts as done
    state = done;
    if (! failed)
        promise.set_value();
    return true;
}

void PictureTaskPool::Task::finish()
{
    if (! runHereIfNotBegun())
        future.wait();
}

void PictureTaskPool::Task::cancel()
{
    int expected = queued;
    if (! state.compare_exchange_strong (expected, done))
        return;
    body = nullptr;
    promise.set_value();
}

bool PictureTaskPool::Task::isDone() const
{
    return state.load() == done;
}

//==============================================================================
PictureTaskPool::PictureTaskPool (int maxThreadsIn, ThreadMaker makeThreadIn, int holdBackMsIn)
    : maxThreads (juce::jmax (1, maxThreadsIn)),
      makeThread (makeThreadIn != nullptr ? std::move (makeThreadIn)
                                          : ThreadMaker ([] (std::function<void()> body) { return std::thread (std::move (body)); })),
      holdBackMs (juce::jmax (0, holdBackMsIn))
{
}

PictureTaskPool::~PictureTaskPool()
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        stopping = true;
    }
    wake.notify_all();
    for (auto& t : threads)
        t.join();
}

std::future<void> PictureTaskPool::start (std::function<void()> task, Priority priority)
{
    auto done = std::make_shared<std::promise<void>>();
    auto future = done->get_future();
    // The future of start is the task's own, as a plain future.
    launch ([done, task = std::move (task)] {
        bool failed = false;
        runLogged (task, [&] (std::exception_ptr e) {
            failed = true;
            done->set_exception (e);
        });
        if (! failed)
            done->set_value();
    }, priority);
    return future;
}

PictureTaskPool::TaskPtr PictureTaskPool::launch (std::function<void()> body, Priority priority)
{
    auto task = std::make_shared<Task> (std::move (body));
    {
        std::unique_lock<std::mutex> lock (mutex);
        auto& line = priority == Priority::shown ? queue : aheadQueue;
        if (! stopped)
        {
            line.push_back (task);

            if ((int) (queue.size() + aheadQueue.size()) > idleThreads && (int) threads.size() < maxThreads)
            {
                try
                {
                    threads.push_back (makeThread ([this] { work(); }));
                }
                catch (const std::system_error& e)
                {
                    logOnce ("picture thread", juce::String ("Picture tasks: no thread could be started (") + e.what()
                                                   + "); they run on fewer threads or on the one that starts them");
                }
            }
        }

        if (stopped || threads.empty())
        {
            if (! stopped)
                line.pop_back();
            lock.unlock();
            task->runHereIfNotBegun();
            return task;
        }
    }

    wake.notify_one();
    return task;
}

void PictureTaskPool::promote (const TaskPtr& task)
{
    const std::lock_guard<std::mutex> lock (mutex);
    const auto waiting = std::find (aheadQueue.begin(), aheadQueue.end(), task);
    if (waiting == aheadQueue.end())
        return;
    aheadQueue.erase (waiting);
    queue.push_back (task);
}

void PictureTaskPool::finishRunningAndStop()
{
    std::deque<TaskPtr> dropped;
    {
        std::unique_lock<std::mutex> lock (mutex);
        stopped = true;
        dropped.swap (queue);
        dropped.insert (dropped.end(), aheadQueue.begin(), aheadQueue.end());
        aheadQueue.clear();
        allIdle.wait (lock, [this] { return runningTasks == 0; });
    }
    for (auto& task : dropped)
        task->cancel();
}

int PictureTaskPool::getNumThreads() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return (int) threads.size();
}

void PictureTaskPool::work()
{
    lowerThisThreadToBackground();

    std::unique_lock<std::mutex> lock (mutex);
    for (;;)
    {
        ++idleThreads;
        wake.wait (lock, [this] { return stopping || hasQueued(); });
        --idleThreads;
        if (! hasQueued())
            return;

        if (holdBackMs > 0 && ! stopping)
        {
            // The thread is held back before it takes a task: the tasks stay in the
            // queue, where whoever needs one now can still run it.
            wake.wait_for (lock, std::chrono::milliseconds (holdBackMs), [this] { return stopping; });
            if (! hasQueued())
                continue;
        }

        auto& line = ! queue.empty() ? queue : aheadQueue;
        auto task = std::move (line.front());
        line.pop_front();
        ++runningTasks;
        lock.unlock();
        task->runHereIfNotBegun(); // nothing when its owner has run or dropped it meanwhile
        task = nullptr;
        lock.lock();
        if (--runningTasks == 0)
            allIdle.notify_all();
    }
}

PictureTaskPool& PictureTaskPool::shared()
{
    // Never destroyed: its threads wait for work until the process ends, and no
    // task may find the pool gone while a static destructor still runs.
    static auto* pool = new PictureTaskPool (juce::jlimit (2, 4, (int) std::thread::hardware_concurrency() - 1), {},
                                             juce::SystemStats::getEnvironmentVariable ("KX_PICTURE_TASK_DELAY_MS", "0").getIntValue());
    return *pool;
}

namespace
{
std::atomic<PictureTaskPool*> renderPool { nullptr };
}

PictureTaskPool& PictureTaskPool::forRenders()
{
    auto* pool = renderPool.load();
    return pool != nullptr ? *pool : shared();
}

void PictureTaskPool::setForRenders (PictureTaskPool* pool)
{
    renderPool = pool;
}

//==============================================================================
LatestPictureTask::LatestPictureTask (PictureTaskPool& poolToUse) : pool (poolToUse) {}

LatestPictureTask::~LatestPictureTask()
{
    const std::lock_guard<std::mutex> lock (slot->mutex);
    slot->waiting = nullptr;
}

void LatestPictureTask::start (std::function<void()> task, PictureTaskPool::Priority priority)
{
    PictureTaskPool::TaskPtr server;
    {
        const std::lock_guard<std::mutex> lock (slot->mutex);
        slot->waiting = std::move (task); // a task that had not begun is dropped here
        if (slot->busy)
            server = slot->server; // the pool task serving the slot runs it next
        else
            slot->busy = true;
    }
    if (server != nullptr)
    {
        if (priority == PictureTaskPool::Priority::shown)
            pool.promote (server);
        return;
    }

    auto started = pool.launch ([s = slot] { serve (s); }, priority);
    // The task may have served the slot already (busy false), or a start on another
    // thread may have put its own in its place.
    const std::lock_guard<std::mutex> lock (slot->mutex);
    if (slot->busy && slot->server == nullptr)
        slot->server = std::move (started);
}

void LatestPictureTask::promote()
{
    PictureTaskPool::TaskPtr server;
    {
        const std::lock_guard<std::mutex> lock (slot->mutex);
        server = slot->server;
    }
    if (server != nullptr)
        pool.promote (server);
}

void LatestPictureTask::serve (const std::shared_ptr<Slot>& s)
{
    std::unique_lock<std::mutex> lock (s->mutex);
    while (s->waiting != nullptr)
    {
        auto task = std::exchange (s->waiting, nullptr);
        lock.unlock();
        runLogged (task, [] (std::exception_ptr) {});
        task = nullptr; // what it holds goes before the slot counts as idle
        lock.lock();
    }
    s->busy = false;
    s->server = nullptr;
    s->idle.notify_all();
}

void LatestPictureTask::wait()
{
    std::unique_lock<std::mutex> lock (slot->mutex);
    slot->idle.wait (lock, [this] { return ! slot->busy; });
}

//==============================================================================
PictureTaskGroup::PictureTaskGroup (PictureTaskPool& poolToUse) : pool (poolToUse) {}

PictureTaskGroup::~PictureTaskGroup()
{
    abandon();
}

void PictureTaskGroup::start (std::function<void()> body)
{
    auto task = pool.launch (std::move (body));
    const std::lock_guard<std::mutex> lock (mutex);
    // Tasks that have run need no keeping.
    tasks.erase (std::remove_if (tasks.begin(), tasks.end(), [] (const auto& t) { return t->isDone(); }), tasks.end());
    tasks.push_back (std::move (task));
}

std::vector<PictureTaskPool::TaskPtr> PictureTaskGroup::takeAll()
{
    const std::lock_guard<std::mutex> lock (mutex);
    return std::exchange (tasks, {});
}

void PictureTaskGroup::finishAll()
{
    // Those not begun first, here, in their order; then those that run.
    const auto all = takeAll();
    for (const auto& task : all)
        task->runHereIfNotBegun();
    for (const auto& task : all)
        task->finish();
}

void PictureTaskGroup::abandon()
{
    for (const auto& task : takeAll())
        task->cancel();
}

bool PictureTaskGroup::isBusy() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return std::any_of (tasks.begin(), tasks.end(), [] (const auto& t) { return ! t->isDone(); });
}
} // namespace kx
