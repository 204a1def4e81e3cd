#include "dsp/TruePeakDetector.h"

#include "dsp/CpuClones.h"
#include "dsp/DspMath.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qh::dsp
{

namespace
{
constexpr double pi = 3.14159265358979323846;

double sinc (double x)
{
    return x == 0.0 ? 1.0 : std::sin (pi * x) / (pi * x);
}

template <int T>
typename TruePeakDetector<T>::Table makeTable()
{
    constexpr int length = 8 * T;
    constexpr std::size_t lengthSize = static_cast<std::size_t> (length);
    const double beta = T <= 16 ? 7.0 : 10.0;
    double h[lengthSize];
    for (int k = 0; k < length; ++k)
        h[k] = sinc ((k - (length - 1) / 2.0) / 8.0) * kaiserWindow (k, length, beta);

    typename TruePeakDetector<T>::Table table {};
    for (int p = 0; p < 8; ++p)
    {
        double sum = 0.0;
        for (int j = 0; j < T; ++j)
            sum += h[p + 8 * j];
        // Tap j weights x[n - j]; the rows run from the oldest sample up.
        for (int j = 0; j < T; ++j)
            table.rows[T - 1 - j][p] = static_cast<float> (h[p + 8 * j] / sum);
    }
    return table;
}

// The eight phase dot products over the T newest samples. With GCC or Clang the
// eight phases form one vector type (two SSE registers, or one AVX register in
// the clone that runs on CPUs that have it); elsewhere JUCE's SIMD registers.
// Four interleaved partial sums keep the adds independent of each other.
#if defined(__GNUC__)
typedef float EightLanes __attribute__ ((vector_size (32)));

template <int T>
inline __attribute__ ((always_inline)) void phaseDots (const float (*rows)[8], const float* window, float* y)
{
    EightLanes acc[4] = {};
    for (int i = 0; i < T; i += 4)
        for (int q = 0; q < 4; ++q)
        {
            EightLanes r;
            std::memcpy (&r, rows[i + q], sizeof (r));
            acc[q] += r * window[i + q];
        }
    const EightLanes sum = (acc[0] + acc[1]) + (acc[2] + acc[3]);
    std::memcpy (y, &sum, sizeof (sum));
}


QH_AVX2_CLONES void phaseDots16 (const float (*rows)[8], const float* window, float* y) { phaseDots<16> (rows, window, y); }
QH_AVX2_CLONES void phaseDots48 (const float (*rows)[8], const float* window, float* y) { phaseDots<48> (rows, window, y); }

// A block of samples at once: the eight phases of W consecutive samples in
// the W lanes of a vector, each phase's dot product summed in the same order
// as phaseDots, then the peak picking of push() across the W samples, as
// selects. line holds the T - 1 samples before the block, the block, and
// zeros up to the end of its buffer. Returns the last phase's magnitude of
// the final sample. W is 4 for SSE (one register), 8 for AVX2, 16 for AVX-512.
constexpr int blockCapacity = 64;

// W floats, W ints, W / 2 floats and W / 2 doubles to a vector.
template <int W>
struct Lanes
{
    typedef float Floats __attribute__ ((vector_size (4 * W)));
    typedef int Ints __attribute__ ((vector_size (4 * W)));
    typedef float HalfFloats __attribute__ ((vector_size (2 * W)));
    typedef double HalfDoubles __attribute__ ((vector_size (4 * W)));
};

// By reference: a vector passed by value would change the ABI between kernels.
template <typename V>
inline __attribute__ ((always_inline)) void maxLanes (V& out, const V& a, const V& b) { out = a < b ? b : a; }

// V vectors of W lanes per pass: group = W x V samples, a divisor of the block capacity.
template <int T, int W, int V>
inline __attribute__ ((always_inline)) float blockPeaks (const float (*rows)[8], const float* line, int numSamples,
                                                         float previousLast, float* estimates)
{
    using Floats = typename Lanes<W>::Floats;
    using Ints = typename Lanes<W>::Ints;
    using HalfFloats = typename Lanes<W>::HalfFloats;
    using HalfDoubles = typename Lanes<W>::HalfDoubles;
    constexpr int group = W * V;
    static_assert (blockCapacity % group == 0, "passes must tile the block");
    constexpr std::size_t lanes = W, vectors = V; // array bounds

    const int length = (numSamples + W - 1) / W * W;
    alignas (64) float z[8][blockCapacity];
    alignas (64) float lastPhases[blockCapacity + lanes]; // [W - 1] the previous call's, [W + k] sample k's

    // Four phases of one group per pass, one of the four partial sums at a
    // time: 4 V independent sums, and each (unaligned) load of the samples and
    // each coefficient serve several of them.
    const int passes = (numSamples + group - 1) / group * group;
    for (int p = 0; p < 8; p += 4)
        for (int k = 0; k < passes; k += group)
        {
            Floats partial[4][4][vectors];
            for (int q = 0; q < 4; ++q)
            {
                Floats acc[4][vectors] = {};
                for (int i = q; i < T; i += 4)
                {
                    Floats v[vectors];
                    for (int h = 0; h < V; ++h)
                        std::memcpy (&v[h], line + k + W * h + i, sizeof (v[h]));
                    for (int r = 0; r < 4; ++r)
                    {
                        const float c = rows[i][p + r];
                        for (int h = 0; h < V; ++h)
                            acc[r][h] += c * v[h];
                    }
                }
                std::memcpy (partial[q], acc, sizeof (acc));
            }
            for (int r = 0; r < 4; ++r)
                for (int h = 0; h < V; ++h)
                {
                    Floats sum = (partial[0][r][h] + partial[1][r][h]) + (partial[2][r][h] + partial[3][r][h]);
                    sum = (Floats) ((Ints) sum & 0x7fffffff);
                    std::memcpy (&z[p + r][k + W * h], &sum, sizeof (sum));
                }
        }

    lastPhases[W - 1] = previousLast;
    for (int k = 0; k < length; ++k)
        lastPhases[W + k] = z[7][k];

    for (int k = 0; k < length; k += W)
    {
        Floats v[9];
        std::memcpy (&v[0], lastPhases + W - 1 + k, sizeof (v[0]));
        for (int p = 0; p < 8; ++p)
            std::memcpy (&v[p + 1], &z[p][k], sizeof (v[0]));

        Floats m12, m34, m56, m1234, m567, top;
        maxLanes (m12, v[1], v[2]);
        maxLanes (m34, v[3], v[4]);
        maxLanes (m56, v[5], v[6]);
        maxLanes (m1234, m12, m34);
        maxLanes (m567, m56, v[7]);
        maxLanes (top, m1234, m567);
        Floats f = v[6], g = v[8];
        // Each select on a comparison written in place: the compiler keeps
        // those in vector masks, where a stored mask may be split into lanes.
        for (int p = 6; p >= 1; --p)
        {
            f = v[p] == top ? v[p - 1] : f;
            g = v[p] == top ? v[p + 1] : g;
        }

        alignas (64) float fs[lanes], ms[lanes], gs[lanes], choices[lanes];
        std::memcpy (fs, &f, sizeof (f));
        std::memcpy (ms, &top, sizeof (top));
        std::memcpy (gs, &g, sizeof (g));
        constexpr int half = W / 2;
        for (int h = 0; h < W; h += half)
        {
            HalfFloats f4, m4, g4;
            std::memcpy (&f4, fs + h, sizeof (f4));
            std::memcpy (&m4, ms + h, sizeof (m4));
            std::memcpy (&g4, gs + h, sizeof (g4));
            const HalfDoubles fd = __builtin_convertvector (f4, HalfDoubles);
            const HalfDoubles md = __builtin_convertvector (m4, HalfDoubles);
            const HalfDoubles gd = __builtin_convertvector (g4, HalfDoubles);
            const HalfDoubles curvature = fd - 2.0 * md + gd;
            const HalfDoubles minusOne = HalfDoubles {} - 1.0;
            HalfDoubles vertex = md - (fd - gd) * (fd - gd) / (8.0 * (curvature < -1e-9 ? curvature : minusOne));
            const HalfDoubles cap = 1.09 * md;
            vertex = cap < vertex ? cap : vertex;
            // Refined where the parabola opens downwards and the peak is at
            // least both neighbours (compared as floats, which the doubles
            // hold exactly: GCC splits those double selects into lanes).
            HalfFloats chosen = __builtin_convertvector (curvature < -1e-9 ? vertex : md, HalfFloats);
            chosen = m4 >= f4 ? chosen : m4;
            chosen = m4 >= g4 ? chosen : m4;
            std::memcpy (choices + h, &chosen, sizeof (chosen));
        }
        Floats chosen;
        std::memcpy (&chosen, choices, sizeof (chosen));
        const Floats estimate = v[8] > top ? v[8] : chosen;
        std::memcpy (estimates + k, &estimate, sizeof (estimate));
    }
    return lastPhases[W - 1 + numSamples];
}

template <int T>
float blockPeaksPortable (const float (*rows)[8], const float* line, int n, float last, float* e)
{
    return blockPeaks<T, 4, 4> (rows, line, n, last, e);
}

 #if QH_CPU_KERNELS
template <int T>
QH_TARGET_AVX2 float blockPeaksAvx2 (const float (*rows)[8], const float* line, int n, float last, float* e)
{
    return blockPeaks<T, 8, 2> (rows, line, n, last, e);
}

template <int T>
QH_TARGET_AVX512 float blockPeaksAvx512 (const float (*rows)[8], const float* line, int n, float last, float* e)
{
    return blockPeaks<T, 16, 2> (rows, line, n, last, e);
}
 #endif

template <int T>
typename TruePeakDetector<T>::BlockKernel blockKernel (CpuKernel kind)
{
 #if QH_CPU_KERNELS
    if (kind == CpuKernel::avx512)
        return blockPeaksAvx512<T>;
    if (kind == CpuKernel::avx2)
        return blockPeaksAvx2<T>;
 #endif
    juce::ignoreUnused (kind);
    return blockPeaksPortable<T>;
}

template <int T>
void dots (const float (*rows)[8], const float* window, float* y)
{
    if constexpr (T == 16)
        phaseDots16 (rows, window, y);
    else if constexpr (T == 48)
        phaseDots48 (rows, window, y);
    else
        phaseDots<T> (rows, window, y);
}
#else
template <int T>
void dots (const float (*rows)[8], const float* window, float* y)
{
    using Vec = juce::dsp::SIMDRegister<float>;
    constexpr int lanes = static_cast<int> (Vec::SIMDNumElements);
    constexpr int perRow = 8 / lanes;
    static_assert (lanes <= 8 && 8 % lanes == 0, "eight phases must split into whole registers");

    Vec acc[4][perRow];
    for (auto& partial : acc)
        for (auto& v : partial)
            v = Vec::expand (0.0f);
    for (int i = 0; i < T; i += 4)
        for (int q = 0; q < 4; ++q)
        {
            const Vec s = Vec::expand (window[i + q]);
            for (int k = 0; k < perRow; ++k)
                acc[q][k] += Vec::fromRawArray (rows[i + q] + k * lanes) * s;
        }
    for (int k = 0; k < perRow; ++k)
        ((acc[0][k] + acc[1][k]) + (acc[2][k] + acc[3][k])).copyToRawArray (y + k * lanes);
}
#endif
} // namespace

template <int T>
const typename TruePeakDetector<T>::Table& TruePeakDetector<T>::table()
{
    static const Table shared = makeTable<T>();
    return shared;
}

template <int T>
TruePeakDetector<T>::TruePeakDetector() : coefficients (&table())
{
    useKernel (widestCpuKernel());
    reset();
}

template <int T>
void TruePeakDetector<T>::useKernel (CpuKernel kind)
{
    kernelKind = cpuRuns (kind) ? kind : CpuKernel::portable;
#if defined(__GNUC__)
    kernel = blockKernel<T> (kernelKind);
#endif
}

template <int T>
void TruePeakDetector<T>::reset()
{
    std::fill (history, history + 2 * T, 0.0f);
    previousLastPhase = 0.0f;
    index = 0;
}

template <int T>
float TruePeakDetector<T>::push (float x, float& aligned)
{
    history[index] = x;
    history[index + T] = x;
    const float* window = history + index + 1; // x[n - T + 1] .. x[n]
    const auto& rows = coefficients->rows;

    // z[0] is the previous call's last phase, z[1 + p] this call's phase p.
    alignas (32) float z[9 + 7];
    z[0] = previousLastPhase;
    dots<T> (rows, window, z + 1);
    for (int p = 1; p <= 8; ++p)
        z[p] = std::abs (z[p]);

    // Selects rather than branches: on programme the winning phase is random.
    // The largest of phases 0 to 6 by a tree of maxima, then the earliest phase
    // that holds it.
    const float top = std::max (std::max (std::max (z[1], z[2]), std::max (z[3], z[4])),
                                std::max (std::max (z[5], z[6]), z[7]));
    int best = 7;
    for (int p = 6; p >= 1; --p)
        best = z[p] == top ? p : best;

    const double f = z[best - 1], m = z[best], g = z[best + 1];
    const double h = f - 2.0 * m + g;
    const bool refine = m >= f && m >= g && h < -1e-9;
    const double vertex = std::min (m - (f - g) * (f - g) / (8.0 * (refine ? h : -1.0)), 1.09 * m);
    const float last = z[8];
    // When the last phase wins, the peak lies towards the next sample: the next
    // call refines it.
    const float estimate = last > z[best] ? last : (refine ? static_cast<float> (vertex) : z[best]);

    previousLastPhase = last;
    aligned = window[T / 2 - 1];
    index = index + 1 == T ? 0 : index + 1;
    return estimate;
}

template <int T>
void TruePeakDetector<T>::process (const float* x, int numSamples, float* estimates, float* aligned)
{
#if defined(__GNUC__)
    static_assert (maxBlock == blockCapacity, "the block kernel's buffers hold one block");
    numSamples = std::min (numSamples, maxBlock);
    if (numSamples <= 0)
        return;

    // The T - 1 samples before the block, the block, then zeros the last group reads.
    alignas (32) float line[taps + maxBlock];
    std::copy (history + index + 1, history + index + T, line);
    std::copy (x, x + numSamples, line + T - 1);
    std::fill (line + T - 1 + numSamples, line + taps + maxBlock, 0.0f);

    alignas (64) float picked[maxBlock];
    previousLastPhase = kernel (coefficients->rows, line, numSamples, previousLastPhase, picked);
    std::copy (picked, picked + numSamples, estimates);
    std::copy (line + T / 2 - 1, line + T / 2 - 1 + numSamples, aligned);

    // The T newest samples, oldest first, so the next push overwrites the oldest.
    for (int j = 0; j < T; ++j)
        history[j] = history[j + T] = line[numSamples - 1 + j];
    index = 0;
#else
    for (int i = 0; i < numSamples; ++i)
        estimates[i] = push (x[i], aligned[i]);
#endif
}

template class TruePeakDetector<16>;
template class TruePeakDetector<48>;

} // namespace qh::dsp
