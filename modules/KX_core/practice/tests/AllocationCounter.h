#pragma once

// Counts heap allocations made by the current thread while a scope is active.
// The test program replaces the global operator new to do the counting.
namespace practice_test
{
int allocationsSoFar() noexcept;
void setCountingAllocations (bool on) noexcept;

struct ScopedAllocationCount
{
    ScopedAllocationCount() : start (allocationsSoFar()) { setCountingAllocations (true); }
    ~ScopedAllocationCount() { setCountingAllocations (false); }
    int count() const noexcept { return allocationsSoFar() - start; }
    int start;
};
} // namespace practice_test
