#pragma once

#include <cstdint>

namespace qh::test
{

// Counts heap allocations made by the current thread while a scope is alive.
// Used around process() and processBlock() to show the audio path never
// allocates.
class AllocationScope
{
public:
    AllocationScope();
    ~AllocationScope();
    AllocationScope (const AllocationScope&) = delete;
    AllocationScope& operator= (const AllocationScope&) = delete;

    int64_t allocations() const;

private:
    int64_t start;
};

} // namespace qh::test
