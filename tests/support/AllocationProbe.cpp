// The counting side of kxtest::AllocationProbe.
//
// Every thread keeps two counters of its own that only ever grow; a probe
// remembers where they stood when it was made and reports the difference. The
// counters are initial-exec thread-locals of the program itself, so bumping one
// never allocates, even while a thread is being set up.
//
// Plain builds replace the allocation functions: operator new (plain, array,
// aligned, nothrow) and malloc, calloc and realloc, all of which hand the work
// to the C library's own allocator (__libc_malloc and friends, which are not
// counted a second time), and pthread_mutex_lock, which forwards to the C
// library's. Sanitizer builds must keep the sanitizer's allocator and lock
// interceptors, so there the probe registers the sanitizer's allocation hook.

#include "tests/support/AllocationProbe.h"

#include <cstddef>
#include <new>

#if defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
  #define KX_PROBE_SANITIZER_BUILD 1
 #endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define KX_PROBE_SANITIZER_BUILD 1
#endif

namespace
{
__attribute__ ((tls_model ("initial-exec"))) thread_local long allocationCount = 0;
__attribute__ ((tls_model ("initial-exec"))) thread_local long lockCount = 0;

inline void countAllocation() noexcept { ++allocationCount; }
} // namespace

namespace kxtest
{
AllocationProbe::AllocationProbe() noexcept : allocationsAtStart (allocationCount), locksAtStart (lockCount) {}

long AllocationProbe::allocations() const noexcept { return allocationCount - allocationsAtStart; }
long AllocationProbe::locks() const noexcept { return lockCount - locksAtStart; }
} // namespace kxtest

#if KX_PROBE_SANITIZER_BUILD

 #include <sanitizer/allocator_interface.h>

namespace
{
void onSanitizerAllocation (const volatile void*, std::size_t) { countAllocation(); }
void onSanitizerRelease (const volatile void*) {}

[[maybe_unused]] const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (onSanitizerAllocation, onSanitizerRelease);
} // namespace

bool kxtest::AllocationProbe::canCountLocks() noexcept { return false; }

#else

 #include <pthread.h>

extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
void __libc_free (void*);

// The C library's own pthread_mutex_lock under its second exported name, bound
// without dlsym (which could lock, and so call back into the function below).
int kxRealPthreadMutexLock (pthread_mutex_t*);
__asm__ (".symver kxRealPthreadMutexLock, __pthread_mutex_lock@GLIBC_2.2.5");
}

namespace
{
void* allocateOrThrow (std::size_t size)
{
    countAllocation();
    if (void* p = __libc_malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAlignedOrThrow (std::size_t size, std::align_val_t alignment)
{
    countAllocation();
    if (void* p = __libc_memalign (static_cast<std::size_t> (alignment), size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

bool kxtest::AllocationProbe::canCountLocks() noexcept { return true; }

extern "C"
{
void* malloc (std::size_t size)
{
    countAllocation();
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size)
{
    countAllocation();
    return __libc_calloc (count, size);
}

void* realloc (void* p, std::size_t size)
{
    countAllocation();
    return __libc_realloc (p, size);
}

int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    ++lockCount;
    return kxRealPthreadMutexLock (mutex);
}
}

void* operator new (std::size_t size) { return allocateOrThrow (size); }
void* operator new[] (std::size_t size) { return allocateOrThrow (size); }
void* operator new (std::size_t size, std::align_val_t a) { return allocateAlignedOrThrow (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAlignedOrThrow (size, a); }

void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    countAllocation();
    return __libc_malloc (size == 0 ? 1 : size);
}
void* operator new[] (std::size_t size, const std::nothrow_t& tag) noexcept { return operator new (size, tag); }
void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    countAllocation();
    return __libc_memalign (static_cast<std::size_t> (a), size == 0 ? 1 : size);
}
void* operator new[] (std::size_t size, std::align_val_t a, const std::nothrow_t& tag) noexcept { return operator new (size, a, tag); }

void operator delete (void* p) noexcept { __libc_free (p); }
void operator delete[] (void* p) noexcept { __libc_free (p); }
void operator delete (void* p, std::size_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, std::size_t) noexcept { __libc_free (p); }
void operator delete (void* p, std::align_val_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { __libc_free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { __libc_free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { __libc_free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { __libc_free (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { __libc_free (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { __libc_free (p); }

#endif
