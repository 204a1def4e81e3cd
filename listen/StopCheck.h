#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace qh
{

// Lets the owner of a long offline job (renders, solves, builds) ask it to
// give up, e.g. the listen worker when the plug-in is unloaded. The job asks
// between render blocks, so it returns within milliseconds; what it returns
// after a stop is incomplete and meant to be thrown away. An empty check
// never stops. Worker thread and its render helpers, at once: the function
// it wraps must be cheap and safe to call from any of them
// (juce::Thread::threadShouldExit is).
class StopCheck
{
public:
    StopCheck() = default;
    explicit StopCheck (std::function<bool()> shouldStop) : check (std::move (shouldStop)) {}
    explicit StopCheck (const std::atomic<bool>* flag)
    {
        if (flag != nullptr)
            check = [flag] { return flag->load (std::memory_order_relaxed); };
    }

    bool requested() const { return check && check(); }

private:
    std::function<bool()> check;
};

// Sizes a long buffer a slice at a time, asking between slices: fresh pages
// are slow to fault in (tens of milliseconds for a 20 s capture at 192 kHz),
// and a stop must not wait for all of them. Returns false when stopped.
template <typename T>
bool resizeUnlessStopped (std::vector<T>& buffer, size_t size, const StopCheck& stop)
{
    constexpr size_t slice = 65536;
    if (size <= buffer.size())
    {
        buffer.resize (size);
        return true;
    }
    buffer.reserve (size);
    while (buffer.size() < size)
    {
        if (stop.requested())
            return false;
        buffer.resize (std::min (size, buffer.size() + slice));
    }
    return true;
}

} // namespace qh
