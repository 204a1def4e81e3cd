#pragma once

#include "dsp/LaneLogExp.h"

#include <cstdint>

namespace qh::dsp
{

// Natural logarithm and exponential of single-precision values, worked out in
// double precision and rounded once to float: correctly rounded but for the
// rare value within about 1e-13 of a rounding edge (where they are one unit in
// the last place off, as the C library's logf and expf can be), and made of
// plain arithmetic and selects only, so that the block versions run in
// vectors and every lane gives exactly what the scalar function gives.

namespace logexp
{
using lanes::sameBitsAs;

constexpr double ln2 = 0.693147180559945309417232121458;
} // namespace logexp

// log x for x > 0; +infinity and NaN come back as they are, 0 gives
// -infinity, a negative x NaN.
inline float logOf (float x)
{
    using namespace logexp;
    // Subnormals are scaled into the normal range first. Every operation runs
    // unconditionally and the ternaries only pick values: that is what lets
    // the compiler turn a loop of these into vector selects.
    const float scaled = x * 8388608.0f;
    const bool tiny = sameBitsAs<uint32_t> (x) < 0x00800000u;
    const uint32_t bits = sameBitsAs<uint32_t> (tiny ? scaled : x);
    // x = 2^e m with m in [sqrt(1/2), sqrt(2)).
    const bool upper = (bits & 0x007fffffu) > 0x003504f3u;
    const int32_t e = static_cast<int32_t> (bits >> 23) - (upper ? 126 : 127) - (tiny ? 23 : 0);
    const double m = sameBitsAs<float> ((bits & 0x007fffffu) | (upper ? 0x3f000000u : 0x3f800000u));

    // log m = 2 atanh s with s = (m - 1) / (m + 1), |s| < 0.1716: the series
    // to s^15 leaves a relative error under 4e-14.
    const double s = (m - 1.0) / (m + 1.0);
    const double s2 = s * s;
    const double series = 1.0 + s2 * (1.0 / 3.0 + s2 * (1.0 / 5.0 + s2 * (1.0 / 7.0 + s2 * (1.0 / 9.0
                        + s2 * (1.0 / 11.0 + s2 * (1.0 / 13.0 + s2 * (1.0 / 15.0)))))));
    const float y = static_cast<float> (static_cast<double> (e) * ln2 + 2.0 * s * series);

    const uint32_t xb = sameBitsAs<uint32_t> (x);
    const bool zero = (xb & 0x7fffffffu) == 0, notANumber = xb > 0x7f800000u;
    const float special = zero ? -__builtin_inff() : (notANumber ? __builtin_nanf ("") : x);
    return (zero | (xb >= 0x7f800000u)) ? special : y;
}

// e^x; NaN comes back as it is. The double-precision exponential of the
// lanes, rounded once to float, gives the correctly rounded result for every
// float but the rare one near a rounding edge.
inline float expOf (float x)
{
    const float y = static_cast<float> (lanes::naturalExp (static_cast<double> (x)));
    return x != x ? x : y;
}

// out[i] = logOf (x[i]) and out[i] = expOf (x[i]) over a block; in and out
// may be the same array.
void logBlock (const float* x, float* out, int count);
void expBlock (const float* x, float* out, int count);

} // namespace qh::dsp
