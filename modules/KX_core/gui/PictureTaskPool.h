#pragma once

// The threads that picture tasks (decoding, resampling, rendering) run on.
//
// The editor starts dozens of them when it opens or changes size. One thread
// per task reserved a stack and a malloc arena each: under an address-space
// limit of a few gigabytes the threads could not be made, and the exception
// that says so ended the program. A few shared threads at background priority
// do the same work without taking the processors from the audio thread; when
// not even one thread can be made, a task runs on the thread that starts it.
// Whoever needs a picture now (a screen about to be shown) runs its tasks that
// no thread has begun itself, and whoever no longer needs one drops them. Tasks
// that prepare what is not shown yet (the copies of a hidden screen's pictures)
// wait behind every other task, and move up when their screen is shown.

#include <atomic>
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

    /** One started task. Whoever needs its result now runs it on its own thread
        when no pool thread has begun it (finish); whoever no longer needs it drops
        it when it has not begun (cancel) and never waits for it. */
    class Task
    {
    public:
        explicit Task (std::function<void()> body);

        /** Runs the task here when no thread has begun it, else waits until it has run. */
        void finish();
        /** Runs the task here when no thread has begun it; false when one had. */
        bool runHereIfNotBegun();
        /** Drops the task when no thread has begun it; one that runs goes on to its end. */
        void cancel();
        /** Whether it has run (or was dropped). */
        bool isDone() const;

    private:
        enum State { queued, running, done };

        std::function<void()> body;
        std::atomic<int> state { queued };
        std::promise<void> promise;
        std::shared_future<void> future;
    };
    using TaskPtr = std::shared_ptr<Task>;

    /** Which tasks a thread takes first: those for what is shown or about to be,
        in their order, then those that prepare what may be shown later. */
    enum class Priority
    {
        shown,
        ahead
    };

    /** At most maxThreads threads, each made when a task waits and no thread is
        idle; `holdBackMs` > 0 lets each thread wait that long before it takes a task
        (tests: what a loaded machine does to threads at background priority). */
    explicit PictureTaskPool (int maxThreads, ThreadMaker makeThread = {}, int holdBackMs = 0);
    /** Runs the tasks still queued, then ends the threads. */
    ~PictureTaskPool();

    /** Queues the task; the future is ready once it has run (an exception it throws
        is logged and kept in the future). A thread that cannot be made is tried
        again by the next start; while there is none, the task runs right here. */
    std::future<void> start (std::function<void()> task, Priority priority = Priority::shown);
    /** The same, as a task that can be finished here or dropped. */
    TaskPtr launch (std::function<void()> task, Priority priority = Priority::shown);
    /** A task that waits among those of Priority::ahead goes behind those of
        Priority::shown that wait (what it prepares is about to be shown). */
    void promote (const TaskPtr& task);

    /** Drops every task that has not begun and waits for those that run; later
        tasks run on the thread that starts them. For the end of the program, once
        nothing waits for a picture any more: no task may still run while the
        program's statics go. */
    void finishRunningAndStop();

    int getNumThreads() const;

    /** The editor's pool: 2 to 4 threads (one less than the processors). It lives
        as long as the process. The environment variable KX_PICTURE_TASK_DELAY_MS
        holds its threads back (holdBackMs). */
    static PictureTaskPool& shared();

    /** The pool that latest-of-a-kind tasks (LatestPictureTask) made from now on run
        on: the shared one, unless a test has put another in its place. */
    static PictureTaskPool& forRenders();
    /** Tests and tools: the pool that renders made from now on run on (null: the
        shared one again). It must outlive every task made while it is in place. */
    static void setForRenders (PictureTaskPool* pool);

private:
    void work();
    bool hasQueued() const { return ! queue.empty() || ! aheadQueue.empty(); }

    const int maxThreads;
    const ThreadMaker makeThread;
    const int holdBackMs;
    mutable std::mutex mutex;
    std::condition_variable wake;
    std::deque<TaskPtr> queue, aheadQueue; ///< by Priority
    std::vector<std::thread> threads;
    int idleThreads = 0, runningTasks = 0;
    std::condition_variable allIdle;
    bool stopping = false, stopped = false;
};

/** The picture tasks of one owner, such as a panel. finishAll has them done now
    (on the calling thread those that no pool thread has begun); abandon, which the
    destructor calls, drops those not begun and leaves those that run to end by
    themselves: a task must therefore hold by shared ownership whatever it uses,
    never its owner. */
class PictureTaskGroup
{
public:
    explicit PictureTaskGroup (PictureTaskPool& pool = PictureTaskPool::shared());
    ~PictureTaskGroup();

    void start (std::function<void()> task);
    /** Every task started so far has run when this returns. */
    void finishAll();
    /** Drops the tasks not begun; never waits. */
    void abandon();
    /** Whether a task started so far has not run yet. */
    bool isBusy() const;

private:
    std::vector<PictureTaskPool::TaskPtr> takeAll();

    PictureTaskPool& pool;
    mutable std::mutex mutex;
    std::vector<PictureTaskPool::TaskPtr> tasks;

    PictureTaskGroup (const PictureTaskGroup&) = delete;
    PictureTaskGroup& operator= (const PictureTaskGroup&) = delete;
};

/** A kind of picture task of which only the latest counts, such as the render of
    a copy for the scale of now. Starting one never waits: it replaces the one that
    has not begun yet (which is dropped), and runs after the one that is running,
    so two of a kind never run at once. */
class LatestPictureTask
{
public:
    explicit LatestPictureTask (PictureTaskPool& pool = PictureTaskPool::forRenders());
    /** Drops the task that waits; the one that runs ends by itself (it must hold
        what it uses), never waited for. */
    ~LatestPictureTask();

    void start (std::function<void()> task, PictureTaskPool::Priority priority = PictureTaskPool::Priority::shown);
    /** Blocks until neither a task of this kind runs nor one waits. */
    void wait();
    /** A task of this kind that waits at Priority::ahead moves up (PictureTaskPool::promote). */
    void promote();

private:
    struct Slot
    {
        std::mutex mutex;
        std::condition_variable idle;
        std::function<void()> waiting;
        bool busy = false; // a pool task serves the slot
        PictureTaskPool::TaskPtr server; // that task
    };
    static void serve (const std::shared_ptr<Slot>& slot);

    PictureTaskPool& pool;
    std::shared_ptr<Slot> slot = std::make_shared<Slot>();
};
} // namespace kx
