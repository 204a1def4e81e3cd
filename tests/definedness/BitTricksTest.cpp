// The logs and exps that work on the bits of their arguments must be defined
// for every argument the audio thread can hand them, a host's NaN included.
// This program is built with the undefined-behaviour sanitizer in every build
// (cmake/Tests.cmake), so a shift or a sum that overflows its signed word
// fails here, not only in the sanitizer builds. The sanitizer sees the scalar
// forms; the lanes run the same operations and must give the scalar bits.
#include "dsp/LaneLogExp.h"
#include "dsp/LogExp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <vector>

namespace
{
using namespace qh::dsp::lanes;

double fromWord (uint64_t w) { return sameBitsAs<double> (w); }
uint64_t wordOf (double x) { return sameBitsAs<uint64_t> (x); }

// Every kind of double, by its bits: NaNs of both signs (quiet, signalling,
// the largest payloads), infinities, zeros, subnormals, the normal extremes,
// the ends of the exp's clamp, and a spread of random patterns.
std::vector<double> everyKindOfDouble()
{
    std::vector<double> x;
    for (uint64_t sign : { uint64_t { 0 }, uint64_t { 1 } << 63 })
        for (uint64_t magnitude : std::initializer_list<uint64_t> { 0x7ff8000000000000ull, 0x7ff0000000000001ull, 0x7ff7ffffffffffffull, 0x7fffffffffffffffull,
                                    0x7ff0000000000000ull, 0ull, 1ull, 0x000fffffffffffffull, 0x0010000000000000ull,
                                    0x7fefffffffffffffull, 0x3ff0000000000000ull, wordOf (700.0), wordOf (701.0), wordOf (1e308) })
            x.push_back (fromWord (sign | magnitude));

    std::mt19937_64 random (27);
    for (int i = 0; i < 100000; ++i)
        x.push_back (fromWord (random()));
    return x;
}

struct Exp
{
    template <typename T>
    QH_LANES_INLINE T operator() (const T& v) const { return naturalExp (v); }
};

struct Log
{
    template <typename T>
    QH_LANES_INLINE T operator() (const T& v) const { return naturalLog (v); }
};

// The reduction as the saturation curve calls it, without naturalExp's clamp.
struct Reduced
{
    template <typename T>
    QH_LANES_INLINE T operator() (const T& v) const { return reducedExp (v).twoToK; }
};

// What the scalar call gives and what each lane gives, bit for bit.
template <typename Function>
void expectLanesGiveTheScalarBits (const std::vector<double>& x, Function function)
{
    for (size_t i = 0; i + width <= x.size(); i += width)
    {
        const Doubles lanes = function (load (x.data() + i));
        for (int l = 0; l < width; ++l)
            ASSERT_EQ (wordOf (lanes[l]), wordOf (function (x[i + (size_t) l]))) << x[i + (size_t) l];
    }
}
} // namespace

TEST (BitTricks, LogAndExpOfDoublesAreDefinedForEveryArgument)
{
    const auto x = everyKindOfDouble();
    expectLanesGiveTheScalarBits (x, Exp {});
    expectLanesGiveTheScalarBits (x, Log {});
    expectLanesGiveTheScalarBits (x, Reduced {});

    for (double v : x)
        if (std::isnan (v))
        {
            EXPECT_TRUE (std::isnan (naturalExp (v)));
            EXPECT_TRUE (std::isnan (naturalLog (v)));
        }
}

TEST (BitTricks, LogAndExpOfFloatsAreDefinedForEveryArgument)
{
    // One float in 4099 (a prime step, so every exponent and sign is met),
    // and every special pattern.
    std::vector<float> x;
    for (uint64_t w = 0; w <= 0xffffffffull; w += 4099)
        x.push_back (sameBitsAs<float> ((uint32_t) w));
    for (uint32_t word : { 0x7fc00000u, 0xffc00000u, 0x7f800001u, 0xffffffffu, 0x7f800000u, 0xff800000u, 0x80000000u, 1u })
        x.push_back (sameBitsAs<float> (word));

    for (float v : x)
    {
        const float e = qh::dsp::expOf (v), l = qh::dsp::logOf (v);
        if (std::isnan (v))
        {
            EXPECT_TRUE (std::isnan (e));
            EXPECT_TRUE (std::isnan (l));
        }
        else
        {
            EXPECT_GE (e, 0.0f) << v;
        }
    }
}
