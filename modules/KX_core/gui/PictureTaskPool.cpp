#include "PictureTaskPool.h"

#include "ImageAssets.h"
#include "modules/KX_core/log/KXNotices.h"

#include <juce_core/juce_core.h>

#include <atomic>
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

PictureTaskPool::PictureTaskPool (int maxThreadsIn, ThreadMaker makeThreadIn)
    : maxThreads (juce::jmax (1, maxThreadsIn)),
      makeThread (makeThreadIn != nullptr ? std::move (makeThreadIn)
                                          : ThreadMaker ([] (std::function<void()> body) { return std::thread (std::move (body)); }))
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

std::future<void> PictureTaskPool::start (std::function<void()> task)
{
    auto done = std::make_shared<std::promise<void>>();
    auto future = done->get_future();
    std::function<void()> job = [done, task = std::move (task)] {
        bool failed = false;
        runLogged (task, [&] (std::exception_ptr e) {
            failed = true;
            done->set_exception (e);
        });
        if (! failed)
            done->set_value();
    };

    {
        std::unique_lock<std::mutex> lock (mutex);
        queue.push_back (std::move (job));

        if ((int) queue.size() > idleThreads && (int) threads.size() < maxThreads)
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

        if (threads.empty())
        {
            job = std::move (queue.back());
            queue.pop_back();
            lock.unlock();
            job();
            return future;
        }
    }

    wake.notify_one();
    return future;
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
        wake.wait (lock, [this] { return stopping || ! queue.empty(); });
        --idleThreads;
        if (queue.empty())
            return;

        auto job = std::move (queue.front());
        queue.pop_front();
        lock.unlock();
        job();
        lock.lock();
    }
}

PictureTaskPool& PictureTaskPool::shared()
{
    // Never destroyed: its threads wait for work until the process ends, and no
    // task may find the pool gone while a static destructor still runs.
    static auto* pool = new PictureTaskPool (juce::jlimit (2, 4, (int) std::thread::hardware_concurrency() - 1));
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
    wait();
}

void LatestPictureTask::start (std::function<void()> task)
{
    {
        const std::lock_guard<std::mutex> lock (slot->mutex);
        slot->waiting = std::move (task); // a task that had not begun is dropped here
        if (slot->busy)
            return; // the pool task serving the slot runs it next
        slot->busy = true;
    }
    pool.start ([s = slot] { serve (s); });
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
    s->idle.notify_all();
}

void LatestPictureTask::wait()
{
    std::unique_lock<std::mutex> lock (slot->mutex);
    slot->idle.wait (lock, [this] { return ! slot->busy; });
}
} // namespace kx
