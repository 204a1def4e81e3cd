#include "dsp/Dither.h"

#include "dsp/CpuClones.h"

#include <cmath>
#include <cstdint>

namespace qh::dsp
{

namespace
{
// Left and right side by side in the two lanes of a vector, each lane with
// the operations of one channel alone.
using Pair = double __attribute__ ((vector_size (16)));
using FloatPair = float __attribute__ ((vector_size (8)));

// The 48-bit linear congruential generator of drand48: s = a s + c mod 2^48.
// k steps at once are s = a^k s + c (a^(k-1) + ... + 1) mod 2^48, so the
// four draws of a sample come from one state side by side.
constexpr uint64_t mask48 = (uint64_t { 1 } << 48) - 1;

struct Leap
{
    uint64_t a, c;
};

constexpr Leap leap (int steps)
{
    Leap l { 1, 0 };
    for (int k = 0; k < steps; ++k)
        l = { (l.a * 0x5DEECE66DULL) & mask48, (l.c * 0x5DEECE66DULL + 11) & mask48 };
    return l;
}

constexpr Leap leaps[4] { leap (1), leap (2), leap (3), leap (4) };

// Its upper 32 bits as a fraction in [0, 1) (through a signed integer, which
// converts in one instruction).
inline double uniformOf (uint64_t state) { return static_cast<double> (static_cast<int64_t> (state >> 16)) / 4294967296.0; }

// std::clamp's comparisons, lane by lane: NaN stays NaN.
inline __attribute__ ((always_inline)) Pair clamped (Pair v, Pair lowest, Pair highest)
{
    v = v < lowest ? lowest : v;
    return highest < v ? highest : v;
}

struct DitherRun
{
    double scale;
    int silenceLimit, silenceCount;
    uint64_t generatorState;
    double e[3][2]; // [e0, e1, e2][left, right], newest first, in LSB
};

template <bool shaping>
inline __attribute__ ((always_inline)) void dither (float* left, float* right, int count, DitherRun& run)
{
    const double scale = run.scale, inverseScale = 1.0 / scale;
    const Pair h0 = Pair {} + Dither::shapingCoefficients[0], h1 = Pair {} + Dither::shapingCoefficients[1],
               h2 = Pair {} + Dither::shapingCoefficients[2];
    const Pair lowest = Pair {} - scale, highest = Pair {} + (scale - 1.0);
    const Pair lowestError = Pair {} - 4.0, highestError = Pair {} + 4.0;
    Pair e0 { run.e[0][0], run.e[0][1] }, e1 { run.e[1][0], run.e[1][1] }, e2 { run.e[2][0], run.e[2][1] };
    uint64_t state = run.generatorState;
    int silenceCount = run.silenceCount;

    for (int n = 0; n < count; ++n)
    {
        if (std::abs (left[n]) < 1e-9f && std::abs (right[n]) < 1e-9f)
        {
            if (silenceCount >= run.silenceLimit || ++silenceCount >= run.silenceLimit)
            {
                left[n] = 0.0f;
                right[n] = 0.0f;
                e0 = e1 = e2 = Pair {};
                continue;
            }
        }
        else
        {
            silenceCount = 0;
        }

        // Two draws for the left channel, then two for the right.
        uint64_t draws[4];
        for (int k = 0; k < 4; ++k)
            draws[k] = (leaps[k].a * state + leaps[k].c) & mask48;
        state = draws[3];
        const Pair u1 { uniformOf (draws[0]), uniformOf (draws[2]) };
        const Pair u2 { uniformOf (draws[1]), uniformOf (draws[3]) };

        Pair x = Pair { static_cast<double> (left[n]), static_cast<double> (right[n]) } * scale;
        if constexpr (shaping)
            x -= h0 * e0 + h1 * e1 + h2 * e2;
        // Clamped before the floor rather than after: the bounds are whole
        // numbers, so either way gives the same, and NaN stays NaN.
        const Pair y = clamped (x + u1 - u2 + 0.5, lowest, highest);
        const Pair q { std::floor (y[0]), std::floor (y[1]) };

        e2 = e1;
        e1 = e0;
        // Bounded so a stretch of clipping cannot wind the feedback up.
        e0 = clamped (q - x, lowestError, highestError);

        // q / scale: scale is a power of two, so its reciprocal is exact and so is the product.
        const FloatPair out = __builtin_convertvector (q * inverseScale, FloatPair);
        left[n] = out[0];
        right[n] = out[1];
    }

    for (int k = 0; k < 2; ++k)
    {
        run.e[0][k] = e0[k];
        run.e[1][k] = e1[k];
        run.e[2][k] = e2[k];
    }
    run.generatorState = state;
    run.silenceCount = silenceCount;
}

QH_AVX2_CLONES void ditherBlock (float* left, float* right, int count, bool shaping, DitherRun& run)
{
    if (shaping)
        dither<true> (left, right, count, run);
    else
        dither<false> (left, right, count, run);
}
} // namespace

void Dither::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    reset();
}

void Dither::reset()
{
    history[0] = {};
    history[1] = {};
    silenceCount = 0;
}

void Dither::process (float* left, float* right, int numSamples)
{
    const bool shaping = settings.shape == 1 && sampleRate < shapingMaxSampleRate;
    DitherRun run { settings.bits == 1 ? 8388608.0 : 32768.0, static_cast<int> (0.05 * sampleRate), silenceCount, generatorState,
                    { { history[0].e0, history[1].e0 }, { history[0].e1, history[1].e1 }, { history[0].e2, history[1].e2 } } };
    ditherBlock (left, right, numSamples, shaping, run);
    for (int c = 0; c < 2; ++c)
        history[c] = { run.e[0][c], run.e[1][c], run.e[2][c] };
    generatorState = run.generatorState;
    silenceCount = run.silenceCount;

    meter.store (settings.bits == 1 ? 24.0f : 16.0f, std::memory_order_relaxed);
    resetIfNotFinite (left, right, numSamples);
}

} // namespace qh::dsp
