#pragma once

// The threads that picture tasks (decoding, resampling, rendering) run on.
//
// The editor starts dozens of them when it opens or changes size. One thread
// per task reserved a stack and a malloc arena each: under an address-space
// limit of a few gigabytes the threads could not be made, and the exception
// that says so ended the program. A few shared threads at background priority
// do the same work without taking the processors from the audio thread; when
// not even one thread can be made, a task runs on the thread that starts it.

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kx
{
class PictureTaskPool
{
public:
    /** Makes a thread that runs `body`; throws std::system_error as std::thread does
        when the system has no room for one. */
    using ThreadMaker = std::function<std::thread (std::function<void()> body)>;

    /** At most maxThreads threads, each made when a task waits and no thread is idle. */
    explicit PictureTaskPool (int maxThreads, ThreadMaker makeThread = {});
    /** Runs the tasks still queued, then ends the threads. */
    ~PictureTaskPool();

    /** Queues the task; the future is ready once it has run (an exception it throws
        is logged and kept in the future). A thread that cannot be made is tried
        again by the next start; while there is none, the task runs right here. */
    std::future<void> start (std::function<void()> task);

    int getNumThreads() const;

    /** The editor's pool: 2 to 4 threads (one less than the processors). It lives
        as long as the process. */
    static PictureTaskPool& shared();

    /** The pool that latest-of-a-kind tasks (LatestPictureTask) made from now on run
        on: the shared one, unless a test has put another in its place. */
    static PictureTaskPool& forRenders();
    /** Tests and tools: the pool that renders made from now on run on (null: the
        shared one again). It must outlive every task made while it is in place. */
    static void setForRenders (PictureTaskPool* pool);

private:
    void work();

    const int maxThreads;
    const ThreadMaker makeThread;
    mutable std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> queue;
    std::vector<std::thread> threads;
    int idleThreads = 0;
    bool stopping = false;
};

/** A kind of picture task of which only the latest counts, such as the render of
    a copy for the scale of now. Starting one never waits: it replaces the one that
    has not begun yet (which is dropped), and runs after the one that is running,
    so two of a kind never run at once. */
class LatestPictureTask
{
public:
    explicit LatestPictureTask (PictureTaskPool& pool = PictureTaskPool::forRenders());
    /** Waits for the task that runs and the one that waits. */
    ~LatestPictureTask();

    void start (std::function<void()> task);
    /** Blocks until neither a task of this kind runs nor one waits. */
    void wait();

private:
    struct Slot
    {
        std::mutex mutex;
        std::condition_variable idle;
        std::function<void()> waiting;
        bool busy = false; // a pool task serves the slot
    };
    static void serve (const std::shared_ptr<Slot>& slot);

    PictureTaskPool& pool;
    std::shared_ptr<Slot> slot = std::make_shared<Slot>();
};
} // namespace kx
