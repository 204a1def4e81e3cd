#pragma once

#include "dsp/Lanes.h"

#include <limits>

// Natural log and exp for a double or four side by side (dsp/Lanes.h), within
// a unit or so in the last place of the C library's. The same operations run
// on either, so a lane gives what the scalar call gives. Series, not
// tables: nothing to gather, nothing to look up.
namespace qh::dsp::lanes
{

constexpr double ln2High = 0x1.62e42feep-1, ln2Low = 0x1.a39ef35793c76p-33; // ln 2 = high + low, high exact in 32 bits
constexpr double roundingShifter = 0x1.8p52; // adding it rounds to a whole number

// ln x for x > 0; infinity and NaN come back as they are.
template <typename T>
QH_LANES_INLINE T naturalLog (const T& x)
{
    // x = 2^e m with m in [sqrt 1/2, sqrt 2): counted from sqrt 1/2 in the
    // bit pattern, e is what lies above the 52 mantissa bits. The words are
    // unsigned so that no input overflows them; e is shifted down with its
    // sign.
    constexpr uint64_t sqrtHalfBits = 0x3fe6a09e667f3bcd;
    constexpr uint64_t exponentField = ~((uint64_t { 1 } << 52) - 1);
    const auto octaves = (wordsOf (x) - sqrtHalfBits) & exponentField;
    const T m = fromWords<T> (wordsOf (x) - octaves);
    const T e = fromBits<T> ((signedOf<T> (octaves) >> 52) + bitsOf (roundingShifter)) - roundingShifter;

    // ln m = ln (1 + f) = 2 atanh s with s = f / (2 + f), |s| < 0.172:
    // f - (f^2 / 2 - s (f^2 / 2 + R)) with R = 2 z / 3 + 2 z^2 / 5 + ... in
    // z = s^2, to z^10 (the rest is below 1e-18), by Estrin's scheme.
    const T f = m - 1.0;
    const T s = f / (2.0 + f);
    const T z = s * s;
    const T z2 = z * z, z4 = z2 * z2, z8 = z4 * z4;
    constexpr double c1 = 2.0 / 3.0, c2 = 2.0 / 5.0, c3 = 2.0 / 7.0, c4 = 2.0 / 9.0, c5 = 2.0 / 11.0, c6 = 2.0 / 13.0,
                     c7 = 2.0 / 15.0, c8 = 2.0 / 17.0, c9 = 2.0 / 19.0, c10 = 2.0 / 21.0;
    const T low = (c1 + c2 * z) + (c3 + c4 * z) * z2;
    const T high = (c5 + c6 * z) + (c7 + c8 * z) * z2;
    const T r = z * ((low + high * z4) + (c9 + c10 * z) * z8);
    const T halfSquare = 0.5 * f * f;
    const T result = e * ln2High - ((halfSquare - (s * (halfSquare + r) + e * ln2Low)) - f);
    return x < splat<T> (std::numeric_limits<double>::infinity()) ? result : x;
}

// For |y| <= 700: y = k ln 2 + r with |r| <= ln 2 / 2; gives 2^k and e^r - 1,
// the latter by its series to r^13, r + r^2 (1/2! + r/3! + ... + r^11/13!),
// the bracket summed by Estrin's scheme (in pairs, then pairs of pairs) for a
// short chain.
template <typename T>
struct ReducedExp
{
    T twoToK, expm1r;
};

template <typename T>
QH_LANES_INLINE ReducedExp<T> reducedExp (const T& y)
{
    constexpr double inverseLn2 = 0x1.71547652b82fep0;
    const T shifted = y * inverseLn2 + roundingShifter;
    const T k = shifted - roundingShifter;
    const T r = (y - k * ln2High) - k * ln2Low;
    const T r2 = r * r, r4 = r2 * r2, r8 = r4 * r4;
    constexpr double c2 = 1.0 / 2.0, c3 = 1.0 / 6.0, c4 = 1.0 / 24.0, c5 = 1.0 / 120.0, c6 = 1.0 / 720.0,
                     c7 = 1.0 / 5040.0, c8 = 1.0 / 40320.0, c9 = 1.0 / 362880.0, c10 = 1.0 / 3628800.0,
                     c11 = 1.0 / 39916800.0, c12 = 1.0 / 479001600.0, c13 = 1.0 / 6227020800.0;
    const T low = (c2 + c3 * r) + (c4 + c5 * r) * r2;
    const T middle = (c6 + c7 * r) + (c8 + c9 * r) * r2;
    const T high = (c10 + c11 * r) + (c12 + c13 * r) * r2;
    const T series = (low + middle * r4) + high * r8;
    // 2^k from k + 1023 in the exponent field, shifted as unsigned words: a
    // NaN's k is no whole number and would overflow a signed shift.
    return { fromWords<T> ((wordsOf (shifted) - wordsOf (roundingShifter) + 1023) << 52), r + r2 * series };
}

// e^x; NaN comes back as it is. Beyond +-700, which no audio level reaches,
// x counts as +-700, so that 2^k stays a normal number.
template <typename T>
QH_LANES_INLINE T naturalExp (const T& x)
{
    const T limit = splat<T> (700.0);
    const auto [twoToK, expm1r] = reducedExp (x < -limit ? -limit : (limit < x ? limit : x));
    const T result = twoToK * (1.0 + expm1r);
    return x == x ? result : x;
}

} // namespace qh::dsp::lanes
