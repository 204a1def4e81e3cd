#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace qh::dsp
{

// The last 32768 stereo frames of a signal, written by the audio thread and
// read without a lock by the editor. Every entry and the position are atomic
// words (relaxed): a reader may see frames of two adjacent blocks mixed, but
// never a torn value.
class ScopeRing
{
public:
    static constexpr int size = 32768;

    ScopeRing();

    void write (const float* left, const float* right, int count);
    void readLatest (float* left, float* right, int count) const;

private:
    static constexpr uint32_t mask = size - 1;

    struct alignas (32) Ring
    {
        std::atomic<float> frames[size];
    };

    std::unique_ptr<Ring> leftRing, rightRing;
    // Free running; unsigned so that it wraps instead of overflowing.
    std::atomic<uint32_t> position { 0 };
};

} // namespace qh::dsp
