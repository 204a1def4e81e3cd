/*
 * Measures a stereo track's spectrum in two passes that fill a TrackAnalysis. measureLongSpectrum
 * averages power over long, half-overlapping Hann frames of the louder sections. From these it
 * derives third-octave levels, the side-to-mid balance, per-band channel correlation and up to
 * three low resonances. measureShortSpectrum uses shorter quarter-hop frames to collect per-frame
 * band levels and tonal prominences, then reduces them to percentiles over the active frames. Both
 * passes transform through RealFft and group bins by the shared bandBins rule, so their band edges
 * match.
 */
#include "listen/SpectralMeasures.h"

#include "listen/LevelMeasures.h"

#include "listen/RealFft.h"

#include <algorithm>
#include <cmath>

namespace qh
{

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;

// The 1e-20 offset keeps log10 finite, so zero power reads -200 dB.
float powerDb (double power)
{
    return static_cast<float> (10.0 * std::log10 (std::max (1e-24, power + 1e-20)));
}

struct Resonance
{
    float hz, db;
};

// Up to three low peaks (28-150 Hz) that stand at least 3 dB above their
// neighbourhood, at least 1/6 octave apart.
void findLowResonances (const std::vector<float>& z, int fftSize, double sampleRate, TrackAnalysis& out)
{
    // At 48 kHz with 8192 points binHz is about 5.86 Hz, so the search covers bins 4 up to 24: 28
    // / 5.86 truncates to 4, and 150 / 5.86 to 25, which is exclusive.
    const double binHz = sampleRate / fftSize;
    const int half = fftSize / 2;
    std::vector<Resonance> candidates;
    const int end = std::min (static_cast<int> (150.0 / binHz), half - 1);
    for (int i = std::max (2, static_cast<int> (28.0 / binHz)); i < end; ++i)
    {
        // A local maximum must be strictly above its lower neighbour and at least equal to its
        // upper one, so a flat top counts only at its first bin.
        if (! (z[(size_t) i] > z[(size_t) i - 1] && z[(size_t) i] >= z[(size_t) i + 1]))
            continue;
        // The neighbourhood spans a factor of 1.19 on each side; for i = 20 it covers bins 16 to
        // 24.
        const int lo = std::max (1, static_cast<int> (i / 1.19));
        const int hi = std::min (static_cast<int> (std::floor (1.19 * i)) + 1, half);
        double sum = 0.0;
        for (int k = lo; k <= hi; ++k)
            sum += z[(size_t) k];
        const double mean = sum / (hi - lo + 1);
        // The mean includes the peak itself, which lowers the prominence of narrow peaks slightly.
        const double prominence = 10.0 * std::log10 (std::max (1e-24, z[(size_t) i] + 1e-20))
                                - 10.0 * std::log10 (std::max (1e-24, mean + 1e-20));
        if (prominence < 3.0)
            continue;

        // Parabolic refinement on the dB values of the peak and its neighbours.
        const double yMinus = powerDb (z[(size_t) i - 1]), y0 = powerDb (z[(size_t) i]), yPlus = powerDb (z[(size_t) i + 1]);
        const double d = yMinus - 2.0 * y0 + yPlus;
        // Takes the vertex of the parabola through the three dB values, limited to half a bin. For
        // example, -10, -4 and -6 dB give d = -8 and an offset of 0.5 * (-4) / -8 = 0.25 bin. When
        // d is near zero the run is flat and no offset is applied.
        const double offset = std::abs (d) > 1e-9 ? std::clamp (0.5 * (yMinus - yPlus) / d, -0.5, 0.5) : 0.0;
        candidates.push_back ({ static_cast<float> ((i + offset) * binHz), static_cast<float> (prominence) });
    }

    // Candidates were pushed in rising frequency, so stable_sort keeps equal prominences in that
    // order.
    std::stable_sort (candidates.begin(), candidates.end(), [] (const Resonance& a, const Resonance& b) { return a.db > b.db; });
    int taken = 0;
    for (const auto& c : candidates)
    {
        if (taken == 3)
            break;
        bool nearTaken = false;
        for (int t = 0; t < taken; ++t)
            nearTaken = nearTaken || std::abs (std::log2 (c.hz / out.resonanceHz[t])) < 1.0f / 6.0f;
        if (nearTaken)
            continue;
        out.resonanceHz[taken] = c.hz;
        out.resonanceDb[taken] = c.db;
        ++taken;
    }
    // Slots at or past resonanceCount are not written here.
    out.resonanceCount = taken;
}
} // namespace

std::vector<float> hannWindow (int size)
{
    // Periodic form (dividing by size, not size - 1), so frames at half or quarter hop overlap-add
    // to a constant. A size of zero or less gives an empty window.
    std::vector<float> w (static_cast<size_t> (std::max (0, size)));
    for (int i = 0; i < size; ++i)
        w[(size_t) i] = static_cast<float> (0.5 - 0.5 * std::cos (twoPi * i / size));
    return w;
}

float bandLowEdge (int band)
{
    // 0.8909 and 1.1225 are 2^(-1/6) and 2^(1/6) to four places. Band numbers out of range are
    // clamped to the first or last band.
    return 0.8909f * thirdOctaveCentres[std::clamp (band, 0, thirdOctaveBandCount - 1)];
}

float bandHighEdge (int band)
{
    return 1.1225f * thirdOctaveCentres[std::clamp (band, 0, thirdOctaveBandCount - 1)];
}

void bandBins (int binCount, int fftSize, double sampleRate, float loHz, float hiHz, int& first, int& last)
{
    // Bin k sits at k * sampleRate / fftSize, and the ceilings pick the bins in [loHz, hiHz); bin
    // 0 is never included. For example, at 48 kHz with 8192 points, 890.9 to 1122.5 Hz gives first
    // = ceil(152.05) = 153 and last = ceil(191.57) - 1 = 191.
    first = std::max (1, static_cast<int> (std::ceil (static_cast<double> (loHz) * fftSize / sampleRate)));
    last = std::min (static_cast<int> (std::ceil (static_cast<double> (hiHz) * fftSize / sampleRate)), binCount) - 1;
}

float bandLevelFromPowerSpectrum (const float* power, int binCount, int fftSize, double sampleRate,
                                  float loHz, float hiHz)
{
    int first = 0, last = -1;
    bandBins (binCount, fftSize, sampleRate, loHz, hiHz, first, last);
    double sum = 0.0;
    for (int k = first; k <= last; ++k)
        sum += power[k];
    // 0.375 is the mean square of the Hann window.
    const double n = static_cast<double> (fftSize);
    // By Parseval, the one-sided bins of a Hann-windowed sine of amplitude A sum to about A^2 *
    // 0.375 * n^2 / 4, so this factor turns the band sum into A^2. An empty band sums to 0 and
    // reads -240 dB.
    return static_cast<float> (10.0 * std::log10 (std::max (1e-24, 4.0 * sum / (0.375 * n * n))));
}

float tonalTolerance (float frequencyHz)
{
    // Thresholds are exclusive, so 150 Hz gets 2.5 dB and 5 kHz gets 2.5 dB.
    if (frequencyHz < 50.0f)
        return 4.5f;
    if (frequencyHz < 150.0f)
        return 3.0f;
    if (frequencyHz < 500.0f)
        return 2.5f;
    if (frequencyHz < 5000.0f)
        return 2.0f;
    if (frequencyHz < 10000.0f)
        return 2.5f;
    return 3.5f;
}

bool measureLongSpectrum (const float* left, const float* right, int count, double sampleRate,
                          TrackAnalysis& out)
{
    // Doubling the size above 60 kHz keeps the bin width similar: 96000 / 16384 and 48000 / 8192
    // are both about 5.86 Hz.
    const int order = sampleRate > 60000.0 ? 14 : 13;
    const int size = 1 << order, hop = size / 2, bins = size / 2 + 1;
    if (count < size)
        return false;

    // Rank frames by a cheap energy first; only the louder ones are transformed.
    std::vector<double> energies;
    // Every fourth sample of both channels is enough to rank frames without a transform; only
    // whole frames are counted.
    for (int start = 0; start + size <= count; start += hop)
    {
        double e = 0.0;
        for (int j = 0; j < size; j += 4)
            e += static_cast<double> (left[start + j]) * left[start + j] + static_cast<double> (right[start + j]) * right[start + j];
        energies.push_back (e);
    }
    // energies is never empty here, because count >= size guarantees the frame at 0.
    const double loudest = *std::max_element (energies.begin(), energies.end());

    RealFft fft (order);
    const auto window = hannWindow (size);
    std::vector<float> bufL ((size_t) size + 2), bufR ((size_t) size + 2);
    std::vector<double> sumMid ((size_t) bins), sumSide ((size_t) bins), sumLL ((size_t) bins),
        sumRR ((size_t) bins), sumLR ((size_t) bins);
    int frames = 0;

    for (size_t f = 0; f < energies.size(); ++f)
    {
        // Skips frames more than 30 dB below the loudest. The loudest frame always passes, and an
        // all-silent track passes every frame, so frames is at least 1 where the sums are divided.
        if (energies[f] < 0.001 * loudest)
            continue;
        const int start = static_cast<int> (f) * hop;
        for (int j = 0; j < size; ++j)
        {
            bufL[(size_t) j] = left[start + j] * window[(size_t) j];
            bufR[(size_t) j] = right[start + j] * window[(size_t) j];
        }
        fft.forward (bufL.data());
        fft.forward (bufR.data());

        for (size_t k = 0; k < (size_t) bins; ++k)
        {
            const double lr = bufL[2 * k], li = bufL[2 * k + 1];
            const double rr = bufR[2 * k], ri = bufR[2 * k + 1];
            // The transform is linear, so forming mid, side and the cross term Re(L conj R) from
            // the bins equals transforming those signals.
            const double mr = (lr + rr) / 2.0, mi = (li + ri) / 2.0;
            const double sr = (lr - rr) / 2.0, si = (li - ri) / 2.0;
            sumMid[k] += mr * mr + mi * mi;
            sumSide[k] += sr * sr + si * si;
            sumLL[k] += lr * lr + li * li;
            sumRR[k] += rr * rr + ri * ri;
            sumLR[k] += lr * rr + li * ri;
        }
        ++frames;
    }

    std::vector<float> mid ((size_t) bins), side ((size_t) bins), total ((size_t) bins);
    for (size_t k = 0; k < (size_t) bins; ++k)
    {
        mid[k] = static_cast<float> (sumMid[k] / frames);
        side[k] = static_cast<float> (sumSide[k] / frames);
        // |M|^2 + |S|^2 equals (|L|^2 + |R|^2) / 2, the mean channel power.
        total[k] = mid[k] + side[k];
    }

    for (int b = 0; b < thirdOctaveBandCount; ++b)
    {
        const float lo = bandLowEdge (b), hi = bandHighEdge (b);
        out.bandLevelDb[b] = bandLevelFromPowerSpectrum (total.data(), bins, size, sampleRate, lo, hi);
        // Both levels share one scaling, so the difference is the side-to-mid power ratio in dB.
        out.sideMinusMidDb[b] = bandLevelFromPowerSpectrum (side.data(), bins, size, sampleRate, lo, hi)
                              - bandLevelFromPowerSpectrum (mid.data(), bins, size, sampleRate, lo, hi);

        int first = 0, last = -1;
        bandBins (bins, size, sampleRate, lo, hi, first, last);
        double sLL = 0.0, sRR = 0.0, sLR = 0.0;
        for (int k = first; k <= last; ++k)
        {
            sLL += sumLL[(size_t) k];
            sRR += sumRR[(size_t) k];
            sLR += sumLR[(size_t) k];
        }
        // The normalised cross-spectrum is 1 for identical channels and -1 for inverted ones. A
        // band with no bins, or with a silent channel, reads 1.
        out.bandCorrelation[b] = (sLL > 0.0 && sRR > 0.0) ? static_cast<float> (sLR / std::sqrt (sLL * sRR)) : 1.0f;
    }

    // Resonances are searched in the mid spectrum only.
    findLowResonances (mid, size, sampleRate, out);
    return true;
}

void measureShortSpectrum (const float* left, const float* right, int count, double sampleRate,
                           TrackAnalysis& out)
{
    // This is one order below the long pass: 4096 points at 48 kHz, about 85 ms.
    const int order = sampleRate > 60000.0 ? 13 : 12;
    const int size = 1 << order, hop = size / 4, bins = size / 2 + 1, half = size / 2;
    // With 48000 samples, size 4096 and hop 1024 this gives (48000 - 4096) / 1024 + 1 = 43 frames;
    // audio shorter than one frame gives 0.
    const int frameCount = count >= size ? (count - size) / hop + 1 : 0;

    // Tonal bins (150 Hz to 12 kHz): each bin's band and its +-1/6 octave
    // neighbourhood are fixed, so work them out once.
    const int tonalFirst = static_cast<int> (150.0 * size / sampleRate);
    const int tonalEnd = std::min (static_cast<int> (12000.0 * size / sampleRate), half);
    const double sixthOctave = std::pow (2.0, 1.0 / 6.0);
    struct TonalBin
    {
        int band, lo, hi;
    };
    std::vector<TonalBin> tonal;
    for (int l = tonalFirst; l < tonalEnd; ++l)
    {
        // Finds the nearest band centre on a log scale.
        const float f = static_cast<float> (l * sampleRate / size);
        int nearest = 0;
        float best = std::abs (std::log2 (f / thirdOctaveCentres[0]));
        for (int j = 1; j < thirdOctaveBandCount; ++j)
        {
            const float d = std::abs (std::log2 (f / thirdOctaveCentres[j]));
            if (d < best)
            {
                best = d;
                nearest = j;
            }
        }
        // The neighbourhood spans 1/6 octave on each side, clipped to bins 1 .. half.
        tonal.push_back ({ nearest, std::max (1, static_cast<int> (l / sixthOctave)),
                           std::min (static_cast<int> (l * sixthOctave) + 1, half) });
    }

    RealFft fft (order);
    const auto window = hannWindow (size);
    std::vector<float> bufMid ((size_t) size + 2), bufSide ((size_t) size + 2), p ((size_t) bins);
    // Prefix sums: running[k] holds bins 0 .. k-1, so a neighbourhood sum is running[hi + 1] -
    // running[lo].
    std::vector<double> running ((size_t) bins + 1);
    std::vector<float> frameLevels;
    frameLevels.reserve ((size_t) frameCount);
    std::vector<std::vector<float>> bandLevels (thirdOctaveBandCount), prominences (thirdOctaveBandCount);
    for (int b = 0; b < thirdOctaveBandCount; ++b)
    {
        bandLevels[(size_t) b].reserve ((size_t) frameCount);
        prominences[(size_t) b].reserve ((size_t) frameCount);
    }

    for (int frame = 0; frame < frameCount; ++frame)
    {
        const int start = frame * hop;
        for (int j = 0; j < size; ++j)
        {
            const float l = left[start + j], r = right[start + j], w = window[(size_t) j];
            // Mid and side are formed before windowing, so p is |M|^2 + |S|^2, and each frame
            // costs two transforms.
            bufMid[(size_t) j] = (l + r) * 0.5f * w;
            bufSide[(size_t) j] = (l - r) * 0.5f * w;
        }
        fft.forward (bufMid.data());
        fft.forward (bufSide.data());

        float peak = 0.0f;
        running[0] = 0.0;
        for (size_t k = 0; k < (size_t) bins; ++k)
        {
            p[k] = bufMid[2 * k] * bufMid[2 * k] + bufMid[2 * k + 1] * bufMid[2 * k + 1]
                 + bufSide[2 * k] * bufSide[2 * k] + bufSide[2 * k + 1] * bufSide[2 * k + 1];
            running[k + 1] = running[k] + p[k];
            peak = std::max (peak, p[k]);
        }
        // Frame levels are unnormalised; they are only compared with one another.
        frameLevels.push_back (powerDb (running[(size_t) bins]));

        for (int b = 0; b < thirdOctaveBandCount; ++b)
            bandLevels[(size_t) b].push_back (bandLevelFromPowerSpectrum (p.data(), bins, size, sampleRate,
                                                                         bandLowEdge (b), bandHighEdge (b)));

        // Tonal prominence: how far the strongest bin of each band stands above
        // the mean of its sixth-octave neighbourhood.
        float bandProminence[thirdOctaveBandCount] {};
        for (int l = tonalFirst; l < tonalEnd; ++l)
        {
            const float power = p[(size_t) l];
            // Bins more than 60 dB below the frame's strongest are ignored.
            if (power < 1e-6f * peak)
                continue;
            const auto& t = tonal[(size_t) (l - tonalFirst)];
            const double mean = std::max (1e-24, (running[(size_t) t.hi + 1] - running[(size_t) t.lo]) / (t.hi - t.lo + 1));
            // One logarithm of the ratio rather than a difference of two.
            const float prominence = static_cast<float> (10.0 * std::log10 (std::max (1e-24, static_cast<double> (power)) / mean));
            // Since each band starts at 0, a band with no tonal bins or with only dips records 0
            // dB.
            bandProminence[t.band] = std::max (bandProminence[t.band], prominence);
        }
        for (int b = 0; b < thirdOctaveBandCount; ++b)
            prominences[(size_t) b].push_back (bandProminence[b]);
    }

    // Percentiles over the active frames only: those within 25 dB of the
    // 95th-percentile frame level.
    const float threshold = percentile (frameLevels, 95.0f) - 25.0f;
    std::vector<float> levels, tones;
    levels.reserve (frameLevels.size());
    tones.reserve (frameLevels.size());
    // Every band keeps the same subset of frames: those at or above threshold.
    for (int b = 0; b < thirdOctaveBandCount; ++b)
    {
        levels.clear();
        tones.clear();
        for (size_t f = 0; f < frameLevels.size(); ++f)
        {
            if (frameLevels[f] < threshold)
                continue;
            levels.push_back (bandLevels[(size_t) b][f]);
            tones.push_back (prominences[(size_t) b][f]);
        }
        out.bandP50Db[b] = percentile (levels, 50.0f);
        out.bandP90Db[b] = percentile (levels, 90.0f);
        out.bandP98Db[b] = percentile (levels, 98.0f);
        out.tonalP90Db[b] = percentile (tones, 90.0f);
    }
}

} // namespace qh
