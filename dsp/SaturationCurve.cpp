#include "dsp/SaturationCurve.h"

#include "dsp/CpuClones.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

// The vector helpers below live in this file only and are inlined: the
// values they return never cross a call whose ABI could differ between the
// clones.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace qh::dsp
{

namespace
{
// The curves are written once for a double and for four doubles side by
// side, with the same operations in the same order, so the module (four at
// a time) and the editor (one at a time) compute the same numbers. They
// agree with the library's tanh and cbrt to a few units in the last place of
// a double.
using Doubles = double __attribute__ ((vector_size (32)));
using Masks = long __attribute__ ((vector_size (32)));
using Floats = float __attribute__ ((vector_size (16)));
constexpr int width = 4;

// Every helper is inlined into the clone that calls it, so it runs with that
// clone's instructions.
#define QH_CURVE_INLINE inline __attribute__ ((always_inline))

template <typename T>
using BitsOf = std::conditional_t<std::is_same_v<T, double>, int64_t, Masks>;

constexpr int64_t signBit = static_cast<int64_t> (uint64_t { 1 } << 63);

template <typename T>
QH_CURVE_INLINE T splat (double v)
{
    if constexpr (std::is_same_v<T, double>)
        return v;
    else
        return Doubles {} + v;
}

template <typename T>
QH_CURVE_INLINE BitsOf<T> bitsOf (const T& x)
{
    BitsOf<T> b;
    std::memcpy (&b, &x, sizeof b);
    return b;
}

template <typename T>
QH_CURVE_INLINE T fromBits (const BitsOf<T>& b)
{
    T x;
    std::memcpy (&x, &b, sizeof x);
    return x;
}

template <typename T>
QH_CURVE_INLINE T magnitudeOf (const T& x) { return fromBits<T> (bitsOf (x) & ~signBit); }

// |m| with the sign of s.
template <typename T>
QH_CURVE_INLINE T withSignOf (const T& m, const T& s)
{
    return fromBits<T> ((bitsOf (m) & ~signBit) | (bitsOf (s) & signBit));
}

// tanh a for a >= 0 (and NaN for NaN) from expm1 (2a): e / (e + 2) where that
// is accurate, 1 - 2 / (e + 2) above 1 where it rises monotonically to 1.
// Past a = 20 tanh is 1 in a double.
template <typename T>
QH_CURVE_INLINE T tanhOfMagnitude (const T& a)
{
    constexpr double shifter = 0x1.8p52; // adding it rounds to a whole number
    constexpr double inverseLn2 = 0x1.71547652b82fep0, ln2High = 0x1.62e42feep-1, ln2Low = 0x1.a39ef35793c76p-33;
    const T limit = splat<T> (20.0);
    const T z = 2.0 * (a < limit ? a : limit);

    // z = k ln 2 + r with |r| <= ln 2 / 2; expm1 r by its series to r^13,
    // r + r^2 (1/2! + r/3! + ... + r^11/13!), the bracket summed by
    // Estrin's scheme (in pairs, then pairs of pairs) for a short chain.
    const T shifted = z * inverseLn2 + shifter;
    const T k = shifted - shifter;
    const T r = (z - k * ln2High) - k * ln2Low;
    const T r2 = r * r, r4 = r2 * r2, r8 = r4 * r4;
    constexpr double c2 = 1.0 / 2.0, c3 = 1.0 / 6.0, c4 = 1.0 / 24.0, c5 = 1.0 / 120.0, c6 = 1.0 / 720.0,
                     c7 = 1.0 / 5040.0, c8 = 1.0 / 40320.0, c9 = 1.0 / 362880.0, c10 = 1.0 / 3628800.0,
                     c11 = 1.0 / 39916800.0, c12 = 1.0 / 479001600.0, c13 = 1.0 / 6227020800.0;
    const T low = (c2 + c3 * r) + (c4 + c5 * r) * r2;
    const T middle = (c6 + c7 * r) + (c8 + c9 * r) * r2;
    const T high = (c10 + c11 * r) + (c12 + c13 * r) * r2;
    const T series = (low + middle * r4) + high * r8;
    const T expm1r = r + r2 * series;
    const T twoToK = fromBits<T> ((bitsOf (shifted) - bitsOf (shifter) + 1023) << 52);
    const T e = twoToK * expm1r + (twoToK - 1.0);

    const T reciprocal = 1.0 / (e + 2.0);
    const T t = a < splat<T> (1.0) ? e * reciprocal : 1.0 - 2.0 * reciprocal;
    return a == a ? t : a;
}

template <typename T>
QH_CURVE_INLINE T tanhOf (const T& x) { return withSignOf (tanhOfMagnitude (magnitudeOf (x)), x); }

// x / cbrt (1 + |x|^3), for |x| > 1 as 1 / cbrt (1 + |x|^-3) with the sign of
// x: either way g^(-1/3) for g in [1, 2], by three Newton steps from a
// quadratic that is within 0.2 %.
template <typename T>
QH_CURVE_INLINE T transformerOf (const T& x)
{
    const T u = magnitudeOf (x);
    const T cube = u * u * u;
    const auto inner = u <= splat<T> (1.0);
    const T g = inner ? 1.0 + cube : 1.0 + 1.0 / cube;
    T r = (0.09126116885223201 * g - 0.47684205620727066) * g + 1.3835059191296828;
    for (int step = 0; step < 3; ++step)
        r = r + r * (1.0 - g * (r * r * r)) * (1.0 / 3.0);
    return inner ? x * r : withSignOf (r, x);
}

struct TapeConstants
{
    double t0, inverseSlope;
};

QH_CURVE_INLINE TapeConstants tapeConstants()
{
    const double t0 = tanhOfMagnitude (0.12);
    return { t0, 1.0 / (1.0 - t0 * t0) };
}

template <int type, typename T>
QH_CURVE_INLINE T curveOf (const T& x, const TapeConstants& tape)
{
    if constexpr (type == 0)
    {
        // tanh shifted off its centre for even harmonics, shifted back to pass
        // 0 and scaled to unit slope there.
        return (tanhOf (x + 0.12) - tape.t0) * tape.inverseSlope;
    }
    else if constexpr (type == 1)
    {
        const T t = tanhOf (x);
        return t + 0.18 * t * t;
    }
    else if constexpr (type == 2)
    {
        return transformerOf (x);
    }
    else
    {
        return x;
    }
}

template <int type>
QH_CURVE_INLINE double saturate (float* samples, const double* h, const double* inverseH, const double* mix, int count,
                                 double peak)
{
    const auto tape = tapeConstants();
    Doubles peaks = splat<Doubles> (peak);
    int j = 0;
    for (; j + width <= count; j += width)
    {
        Floats in;
        Doubles hj, inverseHj, mixj;
        std::memcpy (&in, samples + j, sizeof in);
        std::memcpy (&hj, h + j, sizeof hj);
        std::memcpy (&inverseHj, inverseH + j, sizeof inverseHj);
        std::memcpy (&mixj, mix + j, sizeof mixj);
        const Doubles s = __builtin_convertvector (in, Doubles);
        const Doubles driven = s * hj;
        const Doubles magnitude = magnitudeOf (driven);
        peaks = peaks < magnitude ? magnitude : peaks;
        const Doubles out = s + (curveOf<type> (driven, tape) * inverseHj - s) * mixj;
        const Floats result = __builtin_convertvector (out, Floats);
        std::memcpy (samples + j, &result, sizeof result);
    }
    for (int lane = 0; lane < width; ++lane)
        peak = peak < peaks[lane] ? peaks[lane] : peak;
    for (; j < count; ++j)
    {
        const double s = samples[j];
        const double driven = s * h[j];
        const double magnitude = magnitudeOf (driven);
        peak = peak < magnitude ? magnitude : peak;
        samples[j] = static_cast<float> (s + (curveOf<type> (driven, tape) * inverseH[j] - s) * mix[j]);
    }
    return peak;
}
#undef QH_CURVE_INLINE
} // namespace

double saturationCurve (int type, double x)
{
    switch (type)
    {
        case 0: return curveOf<0> (x, tapeConstants());
        case 1: return curveOf<1> (x, tapeConstants());
        case 2: return curveOf<2> (x, tapeConstants());
        default: return curveOf<-1> (x, tapeConstants());
    }
}

QH_AVX2_CLONES double saturateOversampled (int type, float* samples, const double* h, const double* inverseH,
                                           const double* mix, int count, double peak)
{
    switch (type)
    {
        case 0: return saturate<0> (samples, h, inverseH, mix, count, peak);
        case 1: return saturate<1> (samples, h, inverseH, mix, count, peak);
        case 2: return saturate<2> (samples, h, inverseH, mix, count, peak);
        default: return saturate<-1> (samples, h, inverseH, mix, count, peak); // the identity curve
    }
}

} // namespace qh::dsp
