#include "dsp/Oversampler.h"

#include "dsp/CpuClones.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace qh::dsp
{

namespace
{
// Eight (sixteen with AVX-512) outputs side by side in each of four vectors:
// every output is still its own serial sum over the taps in JUCE's order
// (zero, then the pairs from the outermost in, then the centre), so
// vectorising across outputs changes no rounding, and neither does the
// width. Contracting a multiply and an add into one would: the kernels are
// built without FMA.
using Lanes = float __attribute__ ((vector_size (32)));
using LaneIndex = int __attribute__ ((vector_size (32)));
using WideLanes = float __attribute__ ((vector_size (64)));
using WideLaneIndex = int __attribute__ ((vector_size (64)));
constexpr int tileVectors = 4;
constexpr int widestTile = 16 * tileVectors; // what the buffers leave room for

template <typename V>
constexpr int lanesOf = static_cast<int> (sizeof (V) / sizeof (float));

// Adds to each lane l of acc[v], pair by pair in order, (x[j + Lv + l] +
// x[span - j + Lv + l]) x taps[j], L lanes to a vector: the symmetric taps
// of one tile of outputs.
template <typename V>
inline __attribute__ ((always_inline)) void addSymmetricSums (V* acc, const float* x, int span, const float* taps,
                                                              int pairs)
{
    constexpr int lanes = lanesOf<V>;
    for (int j = 0; j < pairs; ++j)
    {
        const float tap = taps[j];
        const float* older = x + j;
        const float* newer = x + span - j;
        for (int v = 0; v < tileVectors; ++v)
        {
            V a, b;
            std::memcpy (&a, older + v * lanes, sizeof (V));
            std::memcpy (&b, newer + v * lanes, sizeof (V));
            acc[v] += (a + b) * tap;
        }
    }
}

// history[0, span) holds the inputs before the block; the block's inputs,
// times 2, go after them. Output: the interleaved even (filtered) and odd
// (centre tap: a delayed input) samples, 2 x count.
template <typename V>
inline __attribute__ ((always_inline)) void halfBandUp (float* history, int span, const float* taps, int pairs,
                                                        float centre, const float* input, float* output, int count)
{
    constexpr int lanes = lanesOf<V>;
    constexpr int tile = lanes * tileVectors;
    constexpr auto tileSize = static_cast<std::size_t> (tile); // array bounds
    float* block = history + span;
    for (int i = 0; i < count; ++i)
        block[i] = 2 * input[i];

    // Lane pairs (even k, odd k) from the front, then the back half.
    using Index = std::conditional_t<lanes == 8, LaneIndex, WideLaneIndex>;
    Index firstHalf, secondHalf;
    if constexpr (lanes == 8)
    {
        firstHalf = Index { 0, 8, 1, 9, 2, 10, 3, 11 };
        secondHalf = Index { 4, 12, 5, 13, 6, 14, 7, 15 };
    }
    else
    {
        firstHalf = Index { 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23 };
        secondHalf = Index { 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31 };
    }
    for (int i = 0; i < count; i += tile)
    {
        V even[tileVectors] = {};
        addSymmetricSums (even, history + i, span, taps, pairs);

        float interleaved[2 * tileSize];
        for (int v = 0; v < tileVectors; ++v)
        {
            V delayed;
            std::memcpy (&delayed, history + i + pairs + v * lanes, sizeof (V));
            const V odd = delayed * centre;
            const V low = __builtin_shuffle (even[v], odd, firstHalf);
            const V high = __builtin_shuffle (even[v], odd, secondHalf);
            std::memcpy (interleaved + 2 * v * lanes, &low, sizeof (V));
            std::memcpy (interleaved + 2 * v * lanes + lanes, &high, sizeof (V));
        }
        const auto outputs = static_cast<size_t> (2 * std::min (tile, count - i));
        std::memcpy (output + 2 * i, interleaved, sizeof (float) * outputs);
    }
    std::memmove (history, history + count, sizeof (float) * static_cast<size_t> (span));
}

// even[0, span) and odd[0, pairs) hold the inputs before the block; the
// block's interleaved input is split after them. The odd inputs meet only
// the centre tap, pairs samples late.
template <typename V>
inline __attribute__ ((always_inline)) void halfBandDown (float* even, float* odd, int span, const float* taps,
                                                          int pairs, float centre, const float* input, float* output,
                                                          int count)
{
    constexpr int lanes = lanesOf<V>;
    constexpr int tile = lanes * tileVectors;
    constexpr auto tileSize = static_cast<std::size_t> (tile); // array bounds
    for (int i = 0; i < count; ++i)
    {
        even[span + i] = input[2 * i];
        odd[pairs + i] = input[2 * i + 1];
    }

    for (int i = 0; i < count; i += tile)
    {
        V sum[tileVectors] = {};
        addSymmetricSums (sum, even + i, span, taps, pairs);

        float result[tileSize];
        for (int v = 0; v < tileVectors; ++v)
        {
            V delayed;
            std::memcpy (&delayed, odd + i + v * lanes, sizeof (V));
            const V out = sum[v] + delayed * centre;
            std::memcpy (result + v * lanes, &out, sizeof (V));
        }
        std::memcpy (output + i, result, sizeof (float) * static_cast<size_t> (std::min (tile, count - i)));
    }
    std::memmove (even, even + count, sizeof (float) * static_cast<size_t> (span));
    std::memmove (odd, odd + count, sizeof (float) * static_cast<size_t> (pairs));
}

void halfBandUpPortable (float* history, int span, const float* taps, int pairs, float centre, const float* input,
                         float* output, int count)
{
    halfBandUp<Lanes> (history, span, taps, pairs, centre, input, output, count);
}

void halfBandDownPortable (float* even, float* odd, int span, const float* taps, int pairs, float centre,
                           const float* input, float* output, int count)
{
    halfBandDown<Lanes> (even, odd, span, taps, pairs, centre, input, output, count);
}

#if QH_CPU_KERNELS
QH_TARGET_AVX2 void halfBandUpAvx2 (float* history, int span, const float* taps, int pairs, float centre,
                                    const float* input, float* output, int count)
{
    halfBandUp<Lanes> (history, span, taps, pairs, centre, input, output, count);
}

QH_TARGET_AVX2 void halfBandDownAvx2 (float* even, float* odd, int span, const float* taps, int pairs, float centre,
                                      const float* input, float* output, int count)
{
    halfBandDown<Lanes> (even, odd, span, taps, pairs, centre, input, output, count);
}

QH_TARGET_AVX512 void halfBandUpAvx512 (float* history, int span, const float* taps, int pairs, float centre,
                                        const float* input, float* output, int count)
{
    halfBandUp<WideLanes> (history, span, taps, pairs, centre, input, output, count);
}

QH_TARGET_AVX512 void halfBandDownAvx512 (float* even, float* odd, int span, const float* taps, int pairs,
                                          float centre, const float* input, float* output, int count)
{
    halfBandDown<WideLanes> (even, odd, span, taps, pairs, centre, input, output, count);
}
#endif

} // namespace

Oversampler::Oversampler() { useKernel (widestCpuKernel()); }
Oversampler::~Oversampler() = default;

void Oversampler::prepare (int stageCount, int maxFrames)
{
    stages.assign (static_cast<size_t> (std::max (stageCount, 1)), Stage {});
    const auto toHalfBand = [] (const juce::dsp::FIR::Coefficients<float>& design)
    {
        HalfBand filter;
        const float* taps = design.getRawCoefficients();
        filter.order = static_cast<int> (design.getFilterOrder());
        const int half = (filter.order + 1) / 2;
        jassert (half % 2 == 1); // 4n + 3 taps: the centre's neighbours are the non-zero ones
        for (int k = 0; k < half; k += 2)
            filter.pairTaps.push_back (taps[k]);
        filter.centre = taps[half];
        return filter;
    };

    // The transition widths and stop-band levels of JUCE's maximum quality.
    capacity = std::max (maxFrames, 1);
    int frames = capacity;
    for (size_t n = 0; n < stages.size(); ++n)
    {
        const float widthUp = 0.10f * (n == 0 ? 0.5f : 1.0f);
        const float widthDown = 0.12f * (n == 0 ? 0.5f : 1.0f);
        const float stopUp = -90.0f + 10.0f * static_cast<float> (n);
        const float stopDown = -75.0f + 10.0f * static_cast<float> (n);
        using Design = juce::dsp::FilterDesign<float>;
        auto& stage = stages[n];
        stage.up = toHalfBand (*Design::designFIRLowpassHalfBandEquirippleMethod (widthUp, stopUp));
        stage.down = toHalfBand (*Design::designFIRLowpassHalfBandEquirippleMethod (widthDown, stopDown));

        // Room for a whole last tile of reads beyond the block.
        const auto room = [frames] (int history) { return static_cast<size_t> (history + frames + widestTile); };
        for (int ch = 0; ch < 2; ++ch)
        {
            stage.upInput[ch].assign (room (stage.up.span()), 0.0f);
            stage.downEven[ch].assign (room (stage.down.span()), 0.0f);
            stage.downOdd[ch].assign (room (static_cast<int> (stage.down.pairTaps.size())), 0.0f);
            stage.output[ch].assign (static_cast<size_t> (2 * frames), 0.0f);
        }
        frames *= 2;
    }

    // JUCE's latency, in its own float arithmetic, and the Thiran delay it
    // adds to make it whole: a fraction under 0.618 takes one more sample.
    latency = 0.0f;
    size_t order = 1;
    for (const auto& stage : stages)
    {
        order *= 2;
        latency += static_cast<float> (stage.up.order + stage.down.order) * 0.5f / static_cast<float> (order);
    }
    fractionalDelay = 1.0f - (latency - std::floor (latency));
    if (fractionalDelay == 1.0f)
        fractionalDelay = 0.0f;
    else if (fractionalDelay < 0.618f)
        fractionalDelay += 1.0f;

    thiranWhole = static_cast<int> (std::floor (fractionalDelay));
    float fraction = fractionalDelay - static_cast<float> (thiranWhole);
    if (fraction < 0.618f && thiranWhole >= 1)
    {
        ++fraction;
        --thiranWhole;
    }
    thiranAlpha = (1 - fraction) / (1 + fraction);

    reset();
}

void Oversampler::reset()
{
    for (auto& stage : stages)
        for (int ch = 0; ch < 2; ++ch)
            for (auto* buffer : { &stage.upInput[ch], &stage.downEven[ch], &stage.downOdd[ch], &stage.output[ch] })
                std::fill (buffer->begin(), buffer->end(), 0.0f);
    for (auto& state : thiran)
        state = {};
}

void Oversampler::useKernel (CpuKernel kernel)
{
    kernelKind = cpuRuns (kernel) ? kernel : CpuKernel::portable;
    upKernel = halfBandUpPortable;
    downKernel = halfBandDownPortable;
#if QH_CPU_KERNELS
    if (kernelKind == CpuKernel::avx512)
    {
        upKernel = halfBandUpAvx512;
        downKernel = halfBandDownAvx512;
    }
    else if (kernelKind == CpuKernel::avx2)
    {
        upKernel = halfBandUpAvx2;
        downKernel = halfBandDownAvx2;
    }
#endif
}

void Oversampler::upStage (Stage& stage, int channel, const float* input, int numInput)
{
    upKernel (stage.upInput[channel].data(), stage.up.span(), stage.up.pairTaps.data(),
                static_cast<int> (stage.up.pairTaps.size()), stage.up.centre, input,
                stage.output[channel].data(), numInput);
}

void Oversampler::downStage (Stage& stage, int channel, const float* input, float* output, int numOutput)
{
    downKernel (stage.downEven[channel].data(), stage.downOdd[channel].data(), stage.down.span(),
                  stage.down.pairTaps.data(), static_cast<int> (stage.down.pairTaps.size()), stage.down.centre,
                  input, output, numOutput);
}

float* const* Oversampler::processUp (const float* left, const float* right, int numFrames)
{
    jassert (numFrames <= capacity);
    const float* input[2] = { left, right };
    int count = numFrames;
    for (auto& stage : stages)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            upStage (stage, ch, input[ch], count);
            input[ch] = stage.output[ch].data();
        }
        count *= 2;
    }
    for (int ch = 0; ch < 2; ++ch)
        oversampled[ch] = stages.back().output[ch].data();
    return oversampled;
}

void Oversampler::processDown (float* left, float* right, int numFrames)
{
    jassert (numFrames <= capacity);
    float* output[2] = { left, right };
    for (size_t n = stages.size(); n-- > 0;)
    {
        const int count = numFrames << n;
        for (int ch = 0; ch < 2; ++ch)
            downStage (stages[n], ch, stages[n].output[ch].data(),
                       n == 0 ? output[ch] : stages[n - 1].output[ch].data(), count);
    }

    if (fractionalDelay > 0.0f)
    {
        if (thiranWhole == 0)
            runThiran<0> (output[0], output[1], numFrames);
        else
            runThiran<1> (output[0], output[1], numFrames);
    }
}

// JUCE's Thiran delay line, sample by sample: y = x[n - whole - 1] + alpha
// (x[n - whole] - y[n - 1]). The channels go side by side, as each one's
// recursion must wait for its own previous output.
template <int whole>
void Oversampler::runThiran (float* left, float* right, int numFrames)
{
    float* x[2] = { left, right };
    float recent[2][3], previous[2];
    for (int ch = 0; ch < 2; ++ch)
    {
        std::copy (std::begin (thiran[ch].recent), std::end (thiran[ch].recent), recent[ch]);
        previous[ch] = thiran[ch].previous;
    }
    for (int i = 0; i < numFrames; ++i)
        for (int ch = 0; ch < 2; ++ch)
        {
            recent[ch][2] = recent[ch][1];
            recent[ch][1] = recent[ch][0];
            recent[ch][0] = x[ch][i];
            previous[ch] = recent[ch][whole + 1] + thiranAlpha * (recent[ch][whole] - previous[ch]);
            x[ch][i] = previous[ch];
        }
    for (int ch = 0; ch < 2; ++ch)
    {
        std::copy (recent[ch], recent[ch] + 3, thiran[ch].recent);
        thiran[ch].previous = previous[ch];
    }
}

} // namespace qh::dsp
