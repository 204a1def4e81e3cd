#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>

namespace qh::dsp
{

// Four seconds of one value per 10 ms, written by the audio thread and read by
// the editor and the processor without a lock. Readers accept a picture that
// mixes older and newer entries; every word is atomic so no read is torn.
struct LevelHistory
{
    static constexpr int size = 400;

    LevelHistory() { fill (0.0f); }

    void push (float value)
    {
        const int i = writeIndex.load (std::memory_order_relaxed);
        values[(std::size_t) i].store (value, std::memory_order_relaxed);
        writeIndex.store (i + 1 == size ? 0 : i + 1, std::memory_order_relaxed);
    }

    // Sets every entry; the write index stays where it is.
    void fill (float value)
    {
        for (auto& v : values)
            v.store (value, std::memory_order_relaxed);
    }

    float get (int index) const { return values[(std::size_t) index].load (std::memory_order_relaxed); }

    // The value written `age` entries before the newest one (age 0 is the newest).
    float newest (int age = 0) const
    {
        const int i = writeIndex.load (std::memory_order_relaxed) - 1 - age;
        return get (((i % size) + size) % size);
    }

    float largest() const
    {
        float m = values[0].load (std::memory_order_relaxed);
        for (const auto& v : values)
            m = std::max (m, v.load (std::memory_order_relaxed));
        return m;
    }

    std::array<std::atomic<float>, size> values;
    std::atomic<int> writeIndex { 0 }; // the entry written next
};

} // namespace qh::dsp
