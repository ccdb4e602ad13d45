/*
 * Opens a probe on the current thread, does a known amount of work and compares the probe's counts
 * with the number expected. The tests cover what must be counted (allocations, mutex locks) and
 * what must not (frees, plain arithmetic, work on another thread). Anything a test needs
 * beforehand is built before its probe, since a count starts when the probe is constructed.
 */
#include "tests/support/AllocationProbe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
// Keeps the compiler from removing an allocation whose result is never used.
template <class T>
void escape (T* p)
{
    // The empty assembly takes the pointer as input and claims to touch memory, so the optimiser
    // must keep the allocation behind it.
    asm volatile ("" : : "g"(p) : "memory");
}

// An alignment of 64 is above the usual default of operator new, so new Aligned goes through the
// aligned overload.
struct alignas (64) Aligned
{
    float values[16];
};

TEST (AllocationProbe, CountsEveryFormOfAllocationOnItsThread)
{
    struct Case
    {
        const char* name;
        void (*allocate)();
    };
    const Case cases[] = {
        { "new", [] { auto* p = new int (1); escape (p); delete p; } },
        { "new[]", [] { auto* p = new float[100]; escape (p); delete[] p; } },
        { "aligned new", [] { auto* p = new Aligned; escape (p); delete p; } },
        { "nothrow new", [] { auto* p = new (std::nothrow) double[8]; escape (p); delete[] p; } },
        { "malloc", [] { auto* p = std::malloc (32); escape (p); std::free (p); } },
        { "calloc", [] { auto* p = std::calloc (4, 8); escape (p); std::free (p); } },
        { "vector growth", [] { std::vector<int> v; v.reserve (64); escape (v.data()); } },
    };

    for (const auto& c : cases)
    {
        kxtest::AllocationProbe probe;
        c.allocate();
        EXPECT_EQ (probe.allocations(), 1) << c.name;
    }

    void* block = std::malloc (16);
    {
        kxtest::AllocationProbe probe;
        // The 16-byte block was allocated before this probe, so the one count comes from growing
        // it to 1,048,576 bytes.
        block = std::realloc (block, 1 << 20);
        escape (block);
        EXPECT_EQ (probe.allocations(), 1) << "realloc";
    }
    std::free (block);
}

TEST (AllocationProbe, FreeingAndPlainWorkCountNothing)
{
    auto owned = std::make_unique<std::vector<int>> (100, 1);
    kxtest::AllocationProbe probe;
    long sum = 0;
    for (int v : *owned)
        sum += v;
    owned.reset();
    EXPECT_EQ (sum, 100);
    EXPECT_EQ (probe.allocations(), 0);
}

TEST (AllocationProbe, OtherThreadsAreNotCounted)
{
    // Stage 1 says the probe is live and stage 2 that the other thread has finished allocating, so
    // its allocations fall inside the probe's lifetime. The thread is started before the probe
    // because starting it may allocate here.
    std::atomic<int> stage { 0 };
    std::thread other ([&stage] {
        while (stage.load() == 0)
            std::this_thread::yield();
        std::vector<std::unique_ptr<int>> many;
        for (int i = 0; i < 100; ++i)
            many.push_back (std::make_unique<int> (i));
        stage = 2;
    });

    long allocations = 0;
    {
        kxtest::AllocationProbe probe;
        stage = 1;
        while (stage.load() != 2)
            std::this_thread::yield();
        allocations = probe.allocations();
    }
    other.join();
    EXPECT_EQ (allocations, 0);
}

TEST (AllocationProbe, NestedProbesCountFromTheirOwnStart)
{
    kxtest::AllocationProbe outer;
    auto first = std::make_unique<int> (1);
    escape (first.get()); // (clang removes unused allocations once optimising)
    kxtest::AllocationProbe inner;
    auto second = std::make_unique<int> (2);
    escape (second.get());
    EXPECT_EQ (outer.allocations(), 2);
    EXPECT_EQ (inner.allocations(), 1);
}

TEST (AllocationProbe, CountsMutexLocksWhereItCan)
{
    if (! kxtest::AllocationProbe::canCountLocks())
        GTEST_SKIP() << "the sanitizer owns pthread_mutex_lock in this build";

    std::mutex mutex;
    kxtest::AllocationProbe probe;
    {
        const std::lock_guard<std::mutex> lock (mutex);
    }
    {
        const std::lock_guard<std::mutex> lock (mutex);
    }
    EXPECT_EQ (probe.locks(), 2);
    EXPECT_EQ (probe.allocations(), 0);
}
} // namespace
