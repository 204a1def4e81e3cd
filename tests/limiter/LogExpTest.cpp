#include "dsp/LogExp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

using qh::dsp::expOf;
using qh::dsp::logOf;

namespace
{
uint32_t bitsOf (float x)
{
    uint32_t b;
    std::memcpy (&b, &x, sizeof (b));
    return b;
}

float floatOf (uint32_t b)
{
    float x;
    std::memcpy (&x, &b, sizeof (x));
    return x;
}

// Units in the last place between two finite floats of one sign.
int64_t ulpsApart (float a, float b)
{
    return std::abs (static_cast<int64_t> (bitsOf (a)) - static_cast<int64_t> (bitsOf (b)));
}

struct SweepResult
{
    int64_t values = 0, offByOne = 0, worstUlps = 0;
};

// Every step-th float from first to last against the double-precision C
// library rounded once to float (correct rounding but for values within
// about 1e-16 of an edge).
template <typename Ours, typename Reference>
SweepResult sweep (float first, float last, uint32_t step, Ours ours, Reference reference)
{
    SweepResult r;
    for (uint32_t b = bitsOf (first); b <= bitsOf (last); b += step)
    {
        const float x = floatOf (b);
        const float expected = static_cast<float> (reference (static_cast<double> (x)));
        const int64_t apart = ulpsApart (ours (x), expected);
        ++r.values;
        r.offByOne += apart != 0 ? 1 : 0;
        r.worstUlps = std::max (r.worstUlps, apart);
    }
    return r;
}
} // namespace

// Correct rounding for all but a rare value, and one unit off at most: what
// the limiter's decibels need to stay within float rounding of log10 and pow.
TEST (LogExp, LogIsCorrectlyRoundedButForRareValues)
{
    auto ours = [] (float x) { return logOf (x); };
    auto reference = [] (double x) { return std::log (x); };
    // Subnormals, the levels the limiter meets, and far beyond.
    for (const auto& range : { std::pair { floatOf (1u), floatOf (0x007fffffu) }, std::pair { 1e-12f, 1.0e7f },
                               std::pair { 1.0e7f, std::numeric_limits<float>::max() } })
    {
        const auto r = sweep (range.first, range.second, 97, ours, reference);
        EXPECT_LE (r.worstUlps, 1) << range.first;
        EXPECT_LE (r.offByOne * 100000, r.values) << range.first << ": " << r.offByOne << " of " << r.values;
    }
    // Around 1, where log is small and every bit of it counts.
    const auto nearOne = sweep (0.999f, 1.001f, 1, ours, reference);
    EXPECT_LE (nearOne.worstUlps, 1);
    EXPECT_LE (nearOne.offByOne * 100000, nearOne.values);
}

TEST (LogExp, ExpIsCorrectlyRoundedButForRareValues)
{
    auto ours = [] (float x) { return expOf (x); };
    auto reference = [] (double x) { return std::exp (x); };
    // Negative: the gains from reductions, down to results in the subnormal
    // range; positive up to the largest float.
    for (const auto& range : { std::pair { -1.0e-30f, -103.0f }, std::pair { 1.0e-30f, 88.7f } })
    {
        // Sweeps run up in bits, which for negative floats is down in value.
        const auto r = sweep (range.first, range.second, 97, ours, reference);
        EXPECT_LE (r.worstUlps, 1) << range.second;
        EXPECT_LE (r.offByOne * 100000, r.values) << range.second << ": " << r.offByOne << " of " << r.values;
    }
}

TEST (LogExp, EdgesOfTheDomain)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ (logOf (1.0f), 0.0f);
    EXPECT_EQ (logOf (0.0f), -inf);
    EXPECT_EQ (logOf (-0.0f), -inf);
    EXPECT_EQ (logOf (inf), inf);
    EXPECT_TRUE (std::isnan (logOf (-1.0f)));
    EXPECT_TRUE (std::isnan (logOf (-inf)));
    EXPECT_TRUE (std::isnan (logOf (nan)));

    EXPECT_EQ (expOf (0.0f), 1.0f);
    EXPECT_EQ (expOf (-0.0f), 1.0f);
    EXPECT_EQ (expOf (-inf), 0.0f);
    EXPECT_EQ (expOf (-200.0f), 0.0f);
    EXPECT_EQ (expOf (inf), inf);
    EXPECT_EQ (expOf (89.0f), inf);
    EXPECT_EQ (expOf (std::numeric_limits<float>::max()), inf);
    EXPECT_TRUE (std::isnan (expOf (nan)));
}

// The block versions run in vectors on this CPU (the widest it has): each
// lane must give the scalar function's bits, tails and edges included.
TEST (LogExp, BlocksGiveTheScalarValues)
{
    std::vector<float> x;
    for (int i = 0; i < 997; ++i)
        x.push_back (std::ldexp (1.0f + static_cast<float> (i % 31) / 37.0f, i % 60 - 40) * (i % 7 == 3 ? -1.0f : 1.0f));
    for (float v : { 0.0f, -0.0f, 1.0f, floatOf (1u), std::numeric_limits<float>::infinity(),
                     -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(), 88.0f, -120.0f })
        x.push_back (v);

    for (int length : { 1, 7, 16, 63, 64, 67, static_cast<int> (x.size()) })
    {
        std::vector<float> logs (x.size()), exps (x.size());
        for (size_t start = 0; start < x.size(); start += static_cast<size_t> (length))
        {
            const int n = std::min (length, static_cast<int> (x.size() - start));
            qh::dsp::logBlock (x.data() + start, logs.data() + start, n);
            qh::dsp::expBlock (x.data() + start, exps.data() + start, n);
        }
        for (size_t i = 0; i < x.size(); ++i)
        {
            ASSERT_EQ (bitsOf (logs[i]), bitsOf (logOf (x[i]))) << x[i] << ", blocks of " << length;
            ASSERT_EQ (bitsOf (exps[i]), bitsOf (expOf (x[i]))) << x[i] << ", blocks of " << length;
        }
    }

    // In place.
    auto y = x;
    qh::dsp::logBlock (y.data(), y.data(), static_cast<int> (y.size()));
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_EQ (bitsOf (y[i]), bitsOf (logOf (x[i])));
}
