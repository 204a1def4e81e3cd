/*
 * Keeps the most recent stereo frames in two heap-allocated rings of atomics, indexed by a
 * free-running position masked to the ring size. write stores the frames and then advances the
 * position by count, and readLatest reads the count frames that end at that position, oldest
 * first. The mask works because size is a power of two.
 */
#include "dsp/ScopeRing.h"

namespace qh::dsp
{

ScopeRing::ScopeRing()
    : leftRing (std::make_unique<Ring>()), rightRing (std::make_unique<Ring>())
{
    // Zeroes every entry, so a read before the first write returns silence.
    for (uint32_t i = 0; i < static_cast<uint32_t> (size); ++i)
    {
        leftRing->frames[i].store (0.0f, std::memory_order_relaxed);
        rightRing->frames[i].store (0.0f, std::memory_order_relaxed);
    }
}

void ScopeRing::write (const float* left, const float* right, int count)
{
    if (count <= 0)
        return;
    const uint32_t start = position.load (std::memory_order_relaxed);
    for (uint32_t k = 0; k < static_cast<uint32_t> (count); ++k)
    {
        leftRing->frames[(start + k) & mask].store (left[k], std::memory_order_relaxed);
        rightRing->frames[(start + k) & mask].store (right[k], std::memory_order_relaxed);
    }
    // Advanced only after the frames are stored; a single call longer than size leaves only its
    // last size frames.
    position.store (start + static_cast<uint32_t> (count), std::memory_order_relaxed);
}

void ScopeRing::readLatest (float* left, float* right, int count) const
{
    if (count <= 0)
        return;
    // The subtraction wraps as unsigned: position 5 and count 8 start at 32765, reading 32765 to
    // 32767 and then 0 to 4.
    const uint32_t start = (position.load (std::memory_order_relaxed) - static_cast<uint32_t> (count)) & mask;
    for (uint32_t k = 0; k < static_cast<uint32_t> (count); ++k)
    {
        left[k] = leftRing->frames[(start + k) & mask].load (std::memory_order_relaxed);
        right[k] = rightRing->frames[(start + k) & mask].load (std::memory_order_relaxed);
    }
}

} // namespace qh::dsp
