#pragma once

#include <atomic>
#include <functional>
#include <utility>

namespace qh
{

// Lets the owner of a long offline job (renders, solves, builds) ask it to
// give up, e.g. the listen worker when the plug-in is unloaded. The job asks
// between render blocks, so it returns within milliseconds; what it returns
// after a stop is incomplete and meant to be thrown away. An empty check
// never stops. Worker thread; the function it wraps must be cheap and safe to
// call from there (juce::Thread::threadShouldExit is).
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

} // namespace qh
