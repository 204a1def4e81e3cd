#pragma once

#include <malloc.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>

// Heap accounting for the whole process: malloc and friends are interposed
// here so that JUCE's own allocations (FFT tables, heap blocks) count too.
// Include from exactly one source file of a benchmark executable, after every
// other header: it defines the process's allocation functions.
extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);
void __libc_free (void*);
}

namespace qh::bench
{
inline std::atomic<int64_t> liveBytes { 0 };
inline std::atomic<int64_t> peakBytes { 0 };

inline void noteAllocated (void* p)
{
    if (p == nullptr)
        return;
    const auto now = liveBytes.fetch_add (static_cast<int64_t> (malloc_usable_size (p))) + static_cast<int64_t> (malloc_usable_size (p));
    auto peak = peakBytes.load();
    while (now > peak && ! peakBytes.compare_exchange_weak (peak, now)) {}
}

inline void noteFreed (void* p)
{
    if (p != nullptr)
        liveBytes.fetch_sub (static_cast<int64_t> (malloc_usable_size (p)));
}

// The most heap in use beyond what was live when the scope began.
class HeapPeakScope
{
public:
    HeapPeakScope() : start (liveBytes.load()) { peakBytes.store (start); }
    int64_t extraBytes() const { return peakBytes.load() - start; }

private:
    int64_t start;
};
} // namespace qh::bench

extern "C"
{
void* malloc (size_t size)
{
    void* p = __libc_malloc (size);
    qh::bench::noteAllocated (p);
    return p;
}

void* calloc (size_t count, size_t size)
{
    void* p = __libc_calloc (count, size);
    qh::bench::noteAllocated (p);
    return p;
}

void* realloc (void* old, size_t size)
{
    qh::bench::noteFreed (old);
    void* p = __libc_realloc (old, size);
    qh::bench::noteAllocated (p != nullptr ? p : (size == 0 ? nullptr : old));
    return p;
}

void* memalign (size_t alignment, size_t size)
{
    void* p = __libc_memalign (alignment, size);
    qh::bench::noteAllocated (p);
    return p;
}

void* aligned_alloc (size_t alignment, size_t size)
{
    return memalign (alignment, size);
}

int posix_memalign (void** out, size_t alignment, size_t size)
{
    void* p = memalign (alignment, size);
    if (p == nullptr)
        return 12; // ENOMEM
    *out = p;
    return 0;
}

void free (void* p)
{
    qh::bench::noteFreed (p);
    __libc_free (p);
}
}

