#pragma once

#include <array>
#include <algorithm>
#include <atomic>

namespace qh::dsp
{

// Four seconds of levels, one per 10 ms, written by the audio thread and read
// by the editor and the processor without a lock. A reader may see a picture
// that mixes older and newer entries.
struct LevelHistory
{
    static constexpr int size = 400;

    LevelHistory() { fill (0.0f); }

    void push (float value)
    {
        const int index = writeIndex.load (std::memory_order_relaxed);
        values[static_cast<size_t> (index)].store (value, std::memory_order_relaxed);
        writeIndex.store ((index + 1) % size, std::memory_order_relaxed);
    }

    // Sets every entry; the write index stays where it is.
    void fill (float value)
    {
        for (auto& v : values)
            v.store (value, std::memory_order_relaxed);
    }

    float largest() const
    {
        float m = values[0].load (std::memory_order_relaxed);
        for (const auto& v : values)
            m = std::max (m, v.load (std::memory_order_relaxed));
        return m;
    }

    std::array<std::atomic<float>, size> values;
    std::atomic<int> writeIndex { 0 };
};

} // namespace qh::dsp
