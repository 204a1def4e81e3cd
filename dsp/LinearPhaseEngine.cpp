/*
 * Builds linear-phase stereo EQ filters and streams audio through them by partitioned overlap-save
 * FFT convolution. prepare() sizes every buffer and transform from the sample rate. design() turns
 * settings into a windowed zero-phase impulse, shifted by half its length, and splits it into
 * per-partition spectra in one of two filter sets. Each full partition of input from pushSample()
 * reaches processPartition(), which transforms it into a ring of input spectra and has convolve()
 * sum their products with the set's partitions. currentSet and designPending pass a fresh set from
 * the design side to the streaming side, which crossfades into it at a partition boundary.
 */
#include "dsp/LinearPhaseEngine.h"
#include "dsp/DspMath.h"
#include "dsp/EqResponse.h"

#include <algorithm>
#include <cmath>

namespace qh::dsp
{
namespace
{
constexpr double pi = 3.14159265358979323846;

// Smallest order whose power of two reaches size: 1024 gives 10, and 1000 also gives 10.
int orderOf (int size)
{
    int order = 0;
    while ((1 << order) < size)
        ++order;
    return order;
}

void zero (std::vector<float>& v) { std::fill (v.begin(), v.end(), 0.0f); }
} // namespace

LinearPhaseEngine::LinearPhaseEngine() = default;

void LinearPhaseEngine::prepare (double newSampleRate)
{
    const juce::ScopedLock held (lock);

    sampleRate = newSampleRate;
    // About 0.17 s of filter at each rate: 8192 at 48 kHz, 16384 at 96 kHz and 32768 at 192 kHz.
    // With 16 partitions, 8192 gives P = 512, a transform of 1024 and 513 bins.
    firLength = sampleRate <= 50000.0 ? 8192 : (sampleRate <= 100000.0 ? 16384 : 32768);
    partitionSize = firLength / partitionCount;
    transformSize = 2 * partitionSize;
    binCount = partitionSize + 1;

    const auto n = static_cast<size_t> (firLength);
    const auto p = static_cast<size_t> (partitionSize);
    // 16 blocks of binCount interleaved complex bins: 16 * 513 * 2 = 16416 floats at 48 kHz.
    const auto spectrumFloats = static_cast<size_t> (partitionCount * binCount * 2);

    streamingTransform = std::make_unique<juce::dsp::FFT> (orderOf (transformSize));
    designTransform = std::make_unique<juce::dsp::FFT> (orderOf (firLength));
    partitionTransform = std::make_unique<juce::dsp::FFT> (orderOf (transformSize));

    for (auto& set : sets)
    {
        set.direct.assign (spectrumFloats, 0.0f);
        set.cross.assign (spectrumFloats, 0.0f);
        set.hasCross = false;
    }
    for (int c = 0; c < 2; ++c)
    {
        inputWindow[c].assign (2 * p, 0.0f);
        delayLine[c].assign (spectrumFloats, 0.0f);
        outputBlock[c].assign (p, 0.0f);
        accumulator[c].assign (static_cast<size_t> (2 * binCount), 0.0f);
        crossfadeBlock[c].assign (p, 0.0f);
        impulse[c].assign (n, 0.0f);
    }
    // JUCE's real-only transforms work in place on twice their size, hence 4P for the 2P transform
    // and 2N for the N one.
    transformBuffer.assign (4 * p, 0.0f);
    responseBuffer.assign (2 * n, 0.0f);
    partitionBuffer.assign (4 * p, 0.0f);
    sections.reserve (16);

    // Centred on N / 2, where it is 1: the shared window of length N + 1.
    window.resize (n);
    for (int i = 0; i < firLength; ++i)
        window[static_cast<size_t> (i)] = static_cast<float> (kaiserWindow (i, firLength + 1, 6.0));

    currentSet.store (0, std::memory_order_release);
    designPending.store (0, std::memory_order_release);
    // design() needs the buffers and window sized above; it fills set 0, the one currentSet now
    // names.
    design (EqSettings {}, sets[0]);
    reset();
}

void LinearPhaseEngine::reset()
{
    for (int c = 0; c < 2; ++c)
    {
        zero (inputWindow[c]);
        zero (delayLine[c]);
        zero (outputBlock[c]);
    }
    // The ring restarts at slot 0 and the next sample at the start of a partition. accumulator and
    // crossfadeBlock are rewritten before each use.
    slotIndex = 0;
    position = 0;
}

void LinearPhaseEngine::designImpulse (const EqSettings& settings, int channel, std::vector<float>& out)
{
    const int n = firLength;
    eqSectionsFor (settings, sampleRate, channel, sections);

    // Zero-phase magnitude on the non-negative bins, inverse transform, then
    // rotate the centre to N / 2 and window.
    zero (responseBuffer);
    // Only bins 0 to N / 2 get values, real parts only, so the inverse gives a real, even response
    // centred on index 0.
    for (int u = 0; u <= n / 2; ++u)
    {
        // Only the last bin is clamped: at N = 8192, 0.4999 N is about 4095.2, so u = 4096 is
        // taken at 0.4999 of the rate instead of at Nyquist.
        const double f = std::min (0.4999 * sampleRate, u * sampleRate / n);
        const double w = 2.0 * pi * f / sampleRate;
        double g = 1.0;
        for (const auto& s : sections)
            g *= s.magnitudeSquared (w);
        // The floor of 1e-20 on the squared magnitude keeps every bin at 1e-10 or more.
        responseBuffer[static_cast<size_t> (2 * u)] = static_cast<float> (std::sqrt (std::max (g, 1e-20)));
    }
    designTransform->performRealOnlyInverseTransform (responseBuffer.data());

    // out[N / 2] takes response[0], and out[N / 2 + k] and out[N / 2 - k] both take response[k],
    // so the taps are symmetric about a delay of N / 2.
    for (int i = 0; i < n; ++i)
        out[static_cast<size_t> (i)] = responseBuffer[static_cast<size_t> ((i + n / 2) % n)] * window[static_cast<size_t> (i)];
}

void LinearPhaseEngine::partition (const std::vector<float>& h, std::vector<float>& spectra)
{
    const int p = partitionSize;
    for (int v = 0; v < partitionCount; ++v)
    {
        zero (partitionBuffer);
        // Partition v holds taps v P to v P + P - 1, zero-padded to 2P, so that its product with a
        // 2P input block wraps only into the half that is dropped.
        std::copy_n (h.begin() + v * p, p, partitionBuffer.begin());
        partitionTransform->performRealOnlyForwardTransform (partitionBuffer.data(), true);
        std::copy_n (partitionBuffer.begin(), 2 * binCount, spectra.begin() + v * 2 * binCount);
    }
}

void LinearPhaseEngine::design (const EqSettings& settings, FilterSet& target)
{
    // A band needs mid/side only when its gain is beyond 0.001 and its mode is not 0.
    auto bandNeedsMidSide = [] (float gain, int mode) { return std::abs (gain) > 0.001f && mode != 0; };
    bool midSide = bandNeedsMidSide (settings.lowShelfGain, settings.lowShelfMode)
                || bandNeedsMidSide (settings.highShelfGain, settings.highShelfMode);
    for (int b = 0; b < 3; ++b)
        midSide = midSide || bandNeedsMidSide (settings.bellGain[b], settings.bellMode[b]);

    designImpulse (settings, 0, impulse[0]);
    if (midSide)
    {
        // left' = direct * left + cross * right, right' = cross * left + direct * right.
        designImpulse (settings, 1, impulse[1]);
        // With filters m and s from channels 0 and 1, direct = (m + s) / 2 and cross = (m - s) /
        // 2; equal filters give cross = 0.
        for (size_t i = 0; i < impulse[0].size(); ++i)
        {
            const float m = impulse[0][i], s = impulse[1][i];
            impulse[0][i] = 0.5f * (m + s);
            impulse[1][i] = 0.5f * (m - s);
        }
        partition (impulse[1], target.cross);
    }
    partition (impulse[0], target.direct);
    // When this is false, cross keeps whatever it held, and convolve() reads it only while
    // hasCross is set.
    target.hasCross = midSide;
}

bool LinearPhaseEngine::designIntoIdleSet (const EqSettings& settings)
{
    const juce::ScopedLock held (lock);
    // While a hand-over is pending the audio thread may still read the idle set, so that set is
    // left alone until designPending is back to 0.
    if (! isPrepared() || designPending.load (std::memory_order_acquire) != 0)
        return false;
    design (settings, sets[1 - currentSet.load (std::memory_order_acquire)]);
    // This flag is raised only once the set is complete, so the audio thread's acquire sees the
    // finished spectra.
    designPending.store (1, std::memory_order_release);
    return true;
}

void LinearPhaseEngine::designIntoCurrentSet (const EqSettings& settings)
{
    const juce::ScopedLock held (lock);
    if (! isPrepared())
        return;
    design (settings, sets[currentSet.load (std::memory_order_acquire)]);
    designPending.store (0, std::memory_order_release);
}

void LinearPhaseEngine::processPartition()
{
    const int p = partitionSize;
    const auto slotOffset = static_cast<size_t> (slotIndex * 2 * binCount);
    for (int c = 0; c < 2; ++c)
    {
        auto& in = inputWindow[c];
        // The whole 2P window, with the buffer beyond it cleared, is transformed into slot
        // slotIndex, the ring's newest entry.
        std::copy (in.begin(), in.end(), transformBuffer.begin());
        std::fill (transformBuffer.begin() + 2 * p, transformBuffer.end(), 0.0f);
        streamingTransform->performRealOnlyForwardTransform (transformBuffer.data(), true);
        std::copy_n (transformBuffer.begin(), 2 * binCount, delayLine[c].begin() + static_cast<std::ptrdiff_t> (slotOffset));
        std::copy (in.begin() + p, in.end(), in.begin());
    }

    const int current = currentSet.load (std::memory_order_relaxed);
    convolve (sets[current], outputBlock[0].data(), outputBlock[1].data());

    if (designPending.load (std::memory_order_acquire) == 1)
    {
        const int next = 1 - current;
        convolve (sets[next], crossfadeBlock[0].data(), crossfadeBlock[1].data());
        for (int c = 0; c < 2; ++c)
        {
            float* out = outputBlock[c].data();
            const float* fresh = crossfadeBlock[c].data();
            for (int k = 0; k < p; ++k)
                out[k] += (fresh[k] - out[k]) * static_cast<float> (k + 1) / static_cast<float> (p);
        }
        // currentSet changes before designPending clears, because once the design side sees 0 it
        // writes into 1 - currentSet, which must then be the old set.
        currentSet.store (next, std::memory_order_release);
        designPending.store (0, std::memory_order_release);
    }

    // This is advanced after convolve(), which takes slotIndex as the newest input spectrum.
    slotIndex = (slotIndex + 1) % partitionCount;
}

void LinearPhaseEngine::convolve (const FilterSet& set, float* outLeft, float* outRight)
{
    const int p = partitionSize;
    const int stride = 2 * binCount;
    zero (accumulator[0]);
    zero (accumulator[1]);

    for (int i = 0; i < partitionCount; ++i)
    {
        // The input spectrum i partitions old meets filter partition i: with slotIndex 3, i = 5
        // reads slot 14.
        const int s = (slotIndex + partitionCount - i) % partitionCount;
        const float* xl = delayLine[0].data() + s * stride;
        const float* xr = delayLine[1].data() + s * stride;
        const float* direct = set.direct.data() + i * stride;
        complexMultiplyAccumulate (accumulator[0].data(), direct, xl, binCount);
        complexMultiplyAccumulate (accumulator[1].data(), direct, xr, binCount);
        if (set.hasCross)
        {
            const float* cross = set.cross.data() + i * stride;
            complexMultiplyAccumulate (accumulator[0].data(), cross, xr, binCount);
            complexMultiplyAccumulate (accumulator[1].data(), cross, xl, binCount);
        }
    }

    float* outs[2] = { outLeft, outRight };
    for (int c = 0; c < 2; ++c)
    {
        std::copy (accumulator[c].begin(), accumulator[c].end(), transformBuffer.begin());
        std::fill (transformBuffer.begin() + stride, transformBuffer.end(), 0.0f);
        streamingTransform->performRealOnlyInverseTransform (transformBuffer.data());
        // Overlap-save: the first P samples of the 2P inverse hold circular wrap-around and are
        // dropped, and the last P are this partition's output.
        std::copy_n (transformBuffer.begin() + p, p, outs[c]);
    }
}

} // namespace qh::dsp
