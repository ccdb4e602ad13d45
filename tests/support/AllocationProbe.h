#pragma once

// Test helper: counts what the current thread allocates (operator new in all
// its forms, malloc, calloc, realloc) and, where possible, how often it locks
// a mutex, between the construction of a probe and the moment it is asked.
//
//     kxtest::AllocationProbe probe;
//     processor.processBlock (buffer, midi);
//     EXPECT_EQ (probe.allocations(), 0);
//
// Link the test program with kx_allocation_probe (see cmake/KxTesting.cmake):
// it replaces the program's allocation functions. In builds with AddressSanitizer
// or ThreadSanitizer the sanitizer owns those functions, so the probe counts
// through the sanitizer's allocation hook instead and cannot count locks.
// Only the constructing thread's calls are counted; other threads are not seen.
// Plain C++: usable by tests that do not link JUCE.

namespace kxtest
{
class AllocationProbe
{
public:
    AllocationProbe() noexcept;

    AllocationProbe (const AllocationProbe&) = delete;
    AllocationProbe& operator= (const AllocationProbe&) = delete;

    /** Heap allocations (including reallocations) made by this thread so far. */
    long allocations() const noexcept;

    /** pthread_mutex_lock calls made by this thread so far; 0 where locks are
        not counted (see canCountLocks). */
    long locks() const noexcept;

    /** False in sanitizer builds, where the sanitizer owns pthread_mutex_lock. */
    static bool canCountLocks() noexcept;

private:
    long allocationsAtStart;
    long locksAtStart;
};
} // namespace kxtest
