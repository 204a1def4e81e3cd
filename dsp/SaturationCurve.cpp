#include "dsp/SaturationCurve.h"

#include "dsp/CpuClones.h"
#include "dsp/LaneLogExp.h"

#include <cstring>

namespace qh::dsp
{

namespace
{
// The curves are written once for a double and for four or eight doubles
// side by side (dsp/Lanes.h), with the same operations in the same order, so
// the module (four or eight at a time) and the editor (one at a time) compute
// the same numbers. They agree with the library's tanh and cbrt to a few units in the
// last place of a double.
using namespace lanes;

// tanh a for a >= 0 (and NaN for NaN) from expm1 (2a): e / (e + 2) where that
// is accurate, 1 - 2 / (e + 2) above 1 where it rises monotonically to 1.
// Past a = 20 tanh is 1 in a double.
template <typename T>
QH_LANES_INLINE T tanhOfMagnitude (const T& a)
{
    const T limit = splat<T> (20.0);
    const auto [twoToK, expm1r] = reducedExp<T> (2.0 * (a < limit ? a : limit));
    const T e = twoToK * expm1r + (twoToK - 1.0);

    const T reciprocal = 1.0 / (e + 2.0);
    const T t = a < splat<T> (1.0) ? e * reciprocal : 1.0 - 2.0 * reciprocal;
    return a == a ? t : a;
}

template <typename T>
QH_LANES_INLINE T tanhOf (const T& x) { return withSignOf (tanhOfMagnitude (magnitudeOf (x)), x); }

// x / cbrt (1 + |x|^3), for |x| > 1 as 1 / cbrt (1 + |x|^-3) with the sign of
// x: either way g^(-1/3) for g in [1, 2], by three Newton steps from a
// quadratic that is within 0.2 %.
template <typename T>
QH_LANES_INLINE T transformerOf (const T& x)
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

QH_LANES_INLINE TapeConstants tapeConstants()
{
    const double t0 = tanhOfMagnitude (0.12);
    return { t0, 1.0 / (1.0 - t0 * t0) };
}

template <int type, typename T>
QH_LANES_INLINE T curveOf (const T& x, const TapeConstants& tape)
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

template <int type, typename D>
QH_LANES_INLINE double saturate (float* samples, const double* h, const double* inverseH, const double* mix, int count,
                                 double peak)
{
    using F = FloatsOf<D>;
    constexpr int lanes = widthOf<D>;
    const auto tape = tapeConstants();
    D peaks = splat<D> (peak);
    int j = 0;
    for (; j + lanes <= count; j += lanes)
    {
        F in;
        D hj, inverseHj, mixj;
        std::memcpy (&in, samples + j, sizeof in);
        std::memcpy (&hj, h + j, sizeof hj);
        std::memcpy (&inverseHj, inverseH + j, sizeof inverseHj);
        std::memcpy (&mixj, mix + j, sizeof mixj);
        const D s = __builtin_convertvector (in, D);
        const D driven = s * hj;
        const D magnitude = magnitudeOf (driven);
        peaks = peaks < magnitude ? magnitude : peaks;
        const D out = s + (curveOf<type> (driven, tape) * inverseHj - s) * mixj;
        const F result = __builtin_convertvector (out, F);
        std::memcpy (samples + j, &result, sizeof result);
    }
    // The peaks hold no NaN and compare strictly, so the largest is the same
    // whichever lane it sat in.
    for (int lane = 0; lane < lanes; ++lane)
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

template <typename D>
QH_LANES_INLINE double saturateAny (int type, float* samples, const double* h, const double* inverseH,
                                    const double* mix, int count, double peak)
{
    switch (type)
    {
        case 0: return saturate<0, D> (samples, h, inverseH, mix, count, peak);
        case 1: return saturate<1, D> (samples, h, inverseH, mix, count, peak);
        case 2: return saturate<2, D> (samples, h, inverseH, mix, count, peak);
        default: return saturate<-1, D> (samples, h, inverseH, mix, count, peak); // the identity curve
    }
}

double saturatePortable (int type, float* samples, const double* h, const double* inverseH, const double* mix,
                         int count, double peak)
{
    return saturateAny<Doubles> (type, samples, h, inverseH, mix, count, peak);
}

#if QH_CPU_KERNELS
QH_TARGET_AVX2 double saturateAvx2 (int type, float* samples, const double* h, const double* inverseH,
                                    const double* mix, int count, double peak)
{
    return saturateAny<Doubles> (type, samples, h, inverseH, mix, count, peak);
}

QH_TARGET_AVX512 double saturateAvx512 (int type, float* samples, const double* h, const double* inverseH,
                                        const double* mix, int count, double peak)
{
    return saturateAny<WideDoubles> (type, samples, h, inverseH, mix, count, peak);
}
#endif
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

SaturationKernel saturationKernel (CpuKernel kernel)
{
#if QH_CPU_KERNELS
    if (cpuRuns (kernel))
    {
        if (kernel == CpuKernel::avx512)
            return saturateAvx512;
        if (kernel == CpuKernel::avx2)
            return saturateAvx2;
    }
#endif
    static_cast<void> (kernel);
    return saturatePortable;
}

} // namespace qh::dsp
