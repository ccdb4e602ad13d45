/*
 * Replaces the global allocation operators with malloc and free, and adds one to a per-thread
 * counter for each operator new call made while that thread's flag is on.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
thread_local bool counting = false;
thread_local int allocations = 0;
} // namespace

namespace practice_test
{
int allocationsSoFar() noexcept { return allocations; }
void setCountingAllocations (bool on) noexcept { counting = on; }
} // namespace practice_test

void* operator new (std::size_t size)
{
    if (counting)
        ++allocations;
    // malloc (0) may return null, which would look like a failure here, so a zero size asks for
    // one byte.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size)
{
    return operator new (size);
}

void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
