/*
 * Replaces the global operator new and delete forms for the whole test binary. The throwing forms
 * go through allocate or allocateAligned. These raise a per-thread count while any AllocationScope
 * lives on that thread; the nothrow forms are not counted. A scope remembers the count at its
 * start and reports the difference. Nested scopes share one counter through the depth.
 */
#include "support/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
// thread_local, so allocations on other threads never enter a scope's count.
thread_local int countingDepth = 0;
thread_local int64_t allocationCount = 0;

void* allocate (std::size_t size)
{
    if (countingDepth > 0)
        ++allocationCount;
    // A size of 0 becomes 1, so even an empty request returns a distinct non-null pointer.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (countingDepth > 0)
        ++allocationCount;
    const auto align = static_cast<std::size_t> (alignment);
    // Rounds the size up to a multiple of the alignment as aligned_alloc requires; 100 bytes at
    // alignment 64 become 128.
    const auto rounded = (size + align - 1) / align * align;
    if (void* p = std::aligned_alloc (align, rounded == 0 ? align : rounded))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return std::malloc (size == 0 ? 1 : size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return std::malloc (size == 0 ? 1 : size); }
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
// Every form calls free, which releases memory from both malloc and aligned_alloc.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

namespace qh::test
{
AllocationScope::AllocationScope() : start (allocationCount) { ++countingDepth; }
AllocationScope::~AllocationScope() { --countingDepth; }
// Counts only this thread's allocations since construction, including those made inside nested
// scopes.
int64_t AllocationScope::allocations() const { return allocationCount - start; }
} // namespace qh::test
