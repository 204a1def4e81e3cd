#include "dsp/Oversampler.h"

#include "dsp/CpuClones.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qh::dsp
{

namespace
{
// Eight outputs side by side in each of four vectors: every output is still
// its own serial sum over the taps in JUCE's order (zero, then the pairs from
// the outermost in, then the centre), so vectorising across outputs changes
// no rounding. Contracting a multiply and an add into one would: the clones
// are built without FMA.
using Lanes = float __attribute__ ((vector_size (32)));
using LaneIndex = int __attribute__ ((vector_size (32)));
constexpr int lanes = 8;
constexpr int tileVectors = 4;
constexpr int tile = lanes * tileVectors;

// Adds to each lane l of acc[v], pair by pair in order, (x[j + 8v + l] +
// x[span - j + 8v + l]) x taps[j]: the symmetric taps of one tile of outputs.
inline __attribute__ ((always_inline)) void addSymmetricSums (Lanes* acc, const float* x, int span,
                                                              const float* taps, int pairs)
{
    for (int j = 0; j < pairs; ++j)
    {
        const float tap = taps[j];
        const float* older = x + j;
        const float* newer = x + span - j;
        for (int v = 0; v < tileVectors; ++v)
        {
            Lanes a, b;
            std::memcpy (&a, older + v * lanes, sizeof (Lanes));
            std::memcpy (&b, newer + v * lanes, sizeof (Lanes));
            acc[v] += (a + b) * tap;
        }
    }
}

// history[0, span) holds the inputs before the block; the block's inputs,
// times 2, go after them. Output: the interleaved even (filtered) and odd
// (centre tap: a delayed input) samples, 2 x count.
QH_AVX2_CLONES void halfBandUp (float* history, int span, const float* taps, int pairs, float centre,
                                const float* input, float* output, int count)
{
    float* block = history + span;
    for (int i = 0; i < count; ++i)
        block[i] = 2 * input[i];

    const LaneIndex firstHalf = { 0, 8, 1, 9, 2, 10, 3, 11 };
    const LaneIndex secondHalf = { 4, 12, 5, 13, 6, 14, 7, 15 };
    for (int i = 0; i < count; i += tile)
    {
        Lanes even[tileVectors] = {};
        addSymmetricSums (even, history + i, span, taps, pairs);

        float interleaved[2 * tile];
        for (int v = 0; v < tileVectors; ++v)
        {
            Lanes delayed;
            std::memcpy (&delayed, history + i + pairs + v * lanes, sizeof (Lanes));
            const Lanes odd = delayed * centre;
            const Lanes low = __builtin_shuffle (even[v], odd, firstHalf);
            const Lanes high = __builtin_shuffle (even[v], odd, secondHalf);
            std::memcpy (interleaved + 2 * v * lanes, &low, sizeof (Lanes));
            std::memcpy (interleaved + 2 * v * lanes + lanes, &high, sizeof (Lanes));
        }
        const auto outputs = static_cast<size_t> (2 * std::min (tile, count - i));
        std::memcpy (output + 2 * i, interleaved, sizeof (float) * outputs);
    }
    std::memmove (history, history + count, sizeof (float) * static_cast<size_t> (span));
}

// even[0, span) and odd[0, pairs) hold the inputs before the block; the
// block's interleaved input is split after them. The odd inputs meet only
// the centre tap, pairs samples late.
QH_AVX2_CLONES void halfBandDown (float* even, float* odd, int span, const float* taps, int pairs, float centre,
                                  const float* input, float* output, int count)
{
    for (int i = 0; i < count; ++i)
    {
        even[span + i] = input[2 * i];
        odd[pairs + i] = input[2 * i + 1];
    }

    for (int i = 0; i < count; i += tile)
    {
        Lanes sum[tileVectors] = {};
        addSymmetricSums (sum, even + i, span, taps, pairs);

        float result[tile];
        for (int v = 0; v < tileVectors; ++v)
        {
            Lanes delayed;
            std::memcpy (&delayed, odd + i + v * lanes, sizeof (Lanes));
            const Lanes out = sum[v] + delayed * centre;
            std::memcpy (result + v * lanes, &out, sizeof (Lanes));
        }
        std::memcpy (output + i, result, sizeof (float) * static_cast<size_t> (std::min (tile, count - i)));
    }
    std::memmove (even, even + count, sizeof (float) * static_cast<size_t> (span));
    std::memmove (odd, odd + count, sizeof (float) * static_cast<size_t> (pairs));
}

} // namespace

Oversampler::Oversampler() = default;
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
        const auto room = [frames] (int history) { return static_cast<size_t> (history + frames + tile); };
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

void Oversampler::upStage (Stage& stage, int channel, const float* input, int numInput)
{
    halfBandUp (stage.upInput[channel].data(), stage.up.span(), stage.up.pairTaps.data(),
                static_cast<int> (stage.up.pairTaps.size()), stage.up.centre, input,
                stage.output[channel].data(), numInput);
}

void Oversampler::downStage (Stage& stage, int channel, const float* input, float* output, int numOutput)
{
    halfBandDown (stage.downEven[channel].data(), stage.downOdd[channel].data(), stage.down.span(),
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
