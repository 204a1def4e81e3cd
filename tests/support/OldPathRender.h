#pragma once

#include "dsp/Module.h"
#include "support/Programme.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

// Shared by the tests that hold a module against the path it replaced.
namespace qh::test
{

// Host block sizes that cut across every internal sub-block and chunk.
inline const std::vector<int>& oddBlockSizes()
{
    static const std::vector<int> sizes { 512, 1, 17, 300, 511, 64, 33, 5, 129, 256 };
    return sizes;
}

// Runs a prepared module over the programme in place, block sizes taken in
// turn from `sizes`; each change (seconds, settings) is copied into the
// mirror before the first block that starts at or after its time, as the
// audio path copies settings in once per chunk.
template <typename M, typename S>
StereoProgramme renderWithChanges (M& module, const StereoProgramme& in, const std::vector<std::pair<double, S>>& changes,
                                   const std::vector<int>& sizes = oddBlockSizes())
{
    auto out = in;
    size_t next = 0, size = 0;
    for (int offset = 0; offset < out.size();)
    {
        while (next < changes.size() && offset >= static_cast<int> (changes[next].first * in.sampleRate))
            module.settings = changes[next++].second;
        const int n = std::min (sizes[size++ % sizes.size()], out.size() - offset);
        module.process (out.left.data() + offset, out.right.data() + offset, n);
        offset += n;
    }
    return out;
}

struct OldAndCurrent
{
    StereoProgramme expected, actual;
};

// Both modules start from the first change's settings, prepared for the
// programme's rate, and each runs over the programme with every change.
template <typename Old, typename Current, typename S>
OldAndCurrent renderOldAndCurrent (Old& old, Current& current, const StereoProgramme& in,
                                   const std::vector<std::pair<double, S>>& changes)
{
    old.settings = current.settings = changes.front().second;
    old.prepare (in.sampleRate, 512);
    current.prepare (in.sampleRate, 512);
    return { renderWithChanges (old, in, changes), renderWithChanges (current, in, changes) };
}

// Index of the first sample where the two differ bit for bit (a NaN equals
// any NaN), or -1.
inline int firstBitDifference (const float* a, const float* b, size_t n)
{
    for (size_t i = 0; i < n; ++i)
    {
        const bool bothNan = std::isnan (a[i]) && std::isnan (b[i]);
        if (! bothNan && std::memcmp (a + i, b + i, sizeof (float)) != 0)
            return static_cast<int> (i);
    }
    return -1;
}

inline int firstBitDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return 0;
    return firstBitDifference (a.data(), b.data(), a.size());
}

// Both channels the same bit for bit; a failure names the channel and the
// first sample that differs.
inline ::testing::AssertionResult sameBits (const StereoProgramme& actual, const StereoProgramme& expected)
{
    const int left = firstBitDifference (actual.left, expected.left);
    const int right = firstBitDifference (actual.right, expected.right);
    if (left < 0 && right < 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "first difference at sample " << left << " (left), " << right << " (right)";
}

inline double peakDifference (const StereoProgramme& a, const StereoProgramme& b)
{
    double worst = 0.0;
    for (size_t i = 0; i < a.left.size(); ++i)
        worst = std::max ({ worst, std::abs (static_cast<double> (a.left[i]) - b.left[i]),
                            std::abs (static_cast<double> (a.right[i]) - b.right[i]) });
    return worst;
}

} // namespace qh::test
