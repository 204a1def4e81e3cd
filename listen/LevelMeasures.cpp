/*
 * Level statistics for the track analysis: loudness range from a loudness meter's short-term
 * histogram, percentiles of level lists, crest factors of the parts below and above a 150 Hz
 * split, and percentiles of short peak levels. percentile serves medianCrestOfLoudBlocks, which
 * measureLowHighCrest uses for both parts. percentileTable21 turns the frame levels of
 * shortLevelPercentiles into 21 points. Each function reads its input once and keeps no state
 * between calls.
 */
#include "listen/LevelMeasures.h"

#include "dsp/FilterDesign.h"
#include "dsp/LoudnessMeter.h"
#include "dsp/Svf.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace qh
{

namespace
{
// Centre of bin i in 0.1 dB steps from -80: bin 0 is -79.95 and bin 800 is 0.05.
float histogramBinLevel (int bin)
{
    return 0.1f * static_cast<float> (bin) - 80.0f + 0.05f;
}

constexpr int bins = dsp::LoudnessMeter::histogramBins;

// Level of the first bin above the gate at which the running count of bins
// above the gate reaches the fraction of their total.
float histogramPercentile (const int (&counts)[bins], float gate, uint64_t gatedCount, double fraction)
{
    // For example, 200 gated readings at fraction 0.95 give a target of 190. Only bins above the
    // gate add to the running count, and the first bin to reach the target returns its centre.
    const auto target = static_cast<uint64_t> (std::ceil (static_cast<double> (gatedCount) * fraction));
    uint64_t running = 0;
    for (int i = 0; i < bins; ++i)
    {
        const float level = histogramBinLevel (i);
        if (level <= gate)
            continue;
        running += static_cast<uint64_t> (counts[i]);
        if (running >= target)
            return level;
    }
    // Returned only if the running count never reaches the target.
    return histogramBinLevel (bins - 1);
}
} // namespace

float loudnessRangeFromHistogram (const dsp::LoudnessMeter& meter)
{
    // One snapshot of the counters, so both passes see the same picture while
    // an audio thread may still be counting.
    int counts[bins];
    // Negative counter values are read as 0.
    for (int i = 0; i < bins; ++i)
        counts[i] = std::max (0, meter.shortTermHistogram[i].load (std::memory_order_relaxed));

    uint64_t total = 0;
    double energy = 0.0;
    for (int i = 0; i < bins; ++i)
    {
        const float level = histogramBinLevel (i);
        // Absolute gate: empty bins and bins at or below -70 are left out of the mean.
        if (counts[i] == 0 || level <= -70.0f)
            continue;
        total += static_cast<uint64_t> (counts[i]);
        // Each bin's level is turned back into energy with the 0.691 loudness offset, weighted by
        // its count, and converted again below, so the mean is taken in energy, not in dB.
        energy += counts[i] * std::pow (10.0, (level + 0.691) / 10.0);
    }
    // Nine or fewer readings above the absolute gate give a range of 0.
    if (total <= 9)
        return 0.0f;

    const double meanSquare = energy / static_cast<double> (total);
    const double mean = meanSquare > 1e-20 ? 10.0 * std::log10 (meanSquare) - 0.691 : -100.0;
    // Relative gate 20 LU under the gated mean, never below -70: a mean of -14 gives a gate of
    // -34.
    const float gate = static_cast<float> (std::max (mean - 20.0, -70.0));

    uint64_t gated = 0;
    for (int i = 0; i < bins; ++i)
        if (histogramBinLevel (i) > gate)
            gated += static_cast<uint64_t> (counts[i]);
    if (gated <= 9)
        return 0.0f;

    // For example, a 95th percentile of -8.05 and a 10th of -18.05 give 10 LU.
    return histogramPercentile (counts, gate, gated, 0.95) - histogramPercentile (counts, gate, gated, 0.10);
}

// Takes the list by value so sorting leaves the caller's list alone. For example, {1, 2, 3, 4} at
// p 50 gives pos 1.5 and i 1, so the result is 2 + 0.5 × 1 = 2.5.
float percentile (std::vector<float> values, float p)
{
    if (values.empty())
        return -100.0f;
    std::sort (values.begin(), values.end());
    const double clamped = std::clamp (static_cast<double> (p), 0.0, 100.0);
    const double pos = clamped / 100.0 * static_cast<double> (values.size() - 1);
    const auto i = static_cast<size_t> (std::floor (pos));
    if (i + 1 < values.size())
        return static_cast<float> (values[i] + (pos - static_cast<double> (i)) * (values[i + 1] - values[i]));
    // Reached when pos falls on the last entry, as at p 100, where there is no next entry to blend
    // with.
    return values[i];
}

LevelPercentiles percentileTable21 (std::vector<float> levels)
{
    LevelPercentiles out;
    if (levels.empty())
    {
        std::fill (std::begin (out.db), std::end (out.db), -100.0f);
        return out;
    }
    std::sort (levels.begin(), levels.end());
    const double last = static_cast<double> (levels.size() - 1);
    for (int i = 0; i <= 20; ++i)
        out.db[i] = levels[static_cast<size_t> (std::round (i / 20.0 * last))];
    return out;
}

float medianCrestOfLoudBlocks (const std::vector<float>& crests, const std::vector<float>& energies)
{
    if (crests.empty())
        return 0.0f;
    // A block is kept when its energy is more than 0.001 of the loudest, meaning within 30 dB of
    // it. The loop stops at the shorter of the two lists.
    const float loudest = *std::max_element (energies.begin(), energies.end());
    std::vector<float> kept;
    kept.reserve (crests.size());
    for (size_t i = 0; i < crests.size() && i < energies.size(); ++i)
        if (energies[i] > 0.001f * loudest)
            kept.push_back (crests[i]);
    return percentile (std::move (kept), 50.0f);
}

void measureLowHighCrest (const float* left, const float* right, int count, double sampleRate,
                          float& lowOut, float& highOut)
{
    // Fourth-order Linkwitz-Riley split: two Butterworth state-variable
    // sections in cascade per part and channel.
    dsp::SvfCoefficients split;
    // The split sits at 150 Hz, or at 0.49 of the rate when that is lower. Q is 1/√2
    // (Butterworth), and two such sections in cascade give the fourth-order Linkwitz-Riley parts.
    dsp::designSvf (split, std::min (0.49 * sampleRate, 150.0), sampleRate, 1.0 / 1.414213562373095);
    dsp::SvfState low[2][2], high[2][2];

    // 50 ms blocks of at least 64 samples: 2400 samples at 48 kHz.
    const int blockLength = std::max (64, static_cast<int> (0.05 * sampleRate));
    std::vector<float> lowCrests, lowEnergies, highCrests, highEnergies;
    double sumLow = 0.0, sumHigh = 0.0, peakLow = 0.0, peakHigh = 0.0;
    int filled = 0;

    auto closeBlock = [blockLength] (double& sum, double& peak, std::vector<float>& crests, std::vector<float>& energies) {
        // The sum covers both channels, hence 2 × blockLength. The crest is measured against the
        // peak of a sine with this mean square, so a full-scale sine (mean square 0.5) reads 0 dB.
        // Near-silent blocks add nothing, and a trailing partial block is never closed.
        const double meanSquare = sum / (2.0 * blockLength);
        if (meanSquare > 1e-10)
        {
            crests.push_back (static_cast<float> (20.0 * std::log10 (std::max (1e-12, peak))
                                                  - 10.0 * std::log10 (std::max (1e-24, 2.0 * meanSquare))));
            energies.push_back (static_cast<float> (meanSquare));
        }
        sum = 0.0;
        peak = 0.0;
    };

    for (int i = 0; i < count; ++i)
    {
        const float in[2] = { left[i], right[i] };
        for (int ch = 0; ch < 2; ++ch)
        {
            const double x = in[ch];
            // Each section's low output feeds the second low section, and likewise for the high
            // part, giving the cascade for each channel.
            const double lo = low[ch][1].tick (split, low[ch][0].tick (split, x).low).low;
            const double hi = high[ch][1].tick (split, high[ch][0].tick (split, x).high).high;
            sumLow += lo * lo;
            sumHigh += hi * hi;
            peakLow = std::max (peakLow, std::abs (lo));
            peakHigh = std::max (peakHigh, std::abs (hi));
        }
        if (++filled == blockLength)
        {
            closeBlock (sumLow, peakLow, lowCrests, lowEnergies);
            closeBlock (sumHigh, peakHigh, highCrests, highEnergies);
            filled = 0;
        }
    }

    lowOut = medianCrestOfLoudBlocks (lowCrests, lowEnergies);
    highOut = medianCrestOfLoudBlocks (highCrests, highEnergies);
}

LevelPercentiles shortLevelPercentiles (const float* left, const float* right, int count,
                                        double sampleRate, float highPassHz)
{
    const bool filtered = highPassHz > 0.0f;
    const dsp::Biquad highPass = filtered ? dsp::designHighPass (highPassHz, 0.7071, sampleRate) : dsp::Biquad {};
    dsp::BiquadState stateL, stateR;

    // One-pole coefficient for a 2 ms time constant: exp (-1/96) at 48 kHz.
    const double c = std::exp (-1.0 / (0.002 * sampleRate));
    // 10 ms frames of at least one sample: 480 samples at 48 kHz.
    const int frame = std::max (1, static_cast<int> (0.01 * sampleRate));
    std::vector<float> levels;
    levels.reserve (static_cast<size_t> (count / frame) + 1);

    double env = 0.0, hold = 0.0;
    int filled = 0;
    for (int i = 0; i < count; ++i)
    {
        double yL = left[i], yR = right[i];
        if (filtered)
        {
            yL = stateL.tick (highPass, yL);
            yR = stateR.tick (highPass, yR);
        }
        // The envelope follows the larger of the two channels' squared samples.
        env += (std::max (yL * yL, yR * yR) - env) * (1.0 - c);
        hold = std::max (hold, env);
        if (++filled == frame)
        {
            // The frame's highest envelope value, doubled so that a full-scale sine reads about 0
            // dB. The hold resets for each frame, and a trailing partial frame is dropped.
            levels.push_back (static_cast<float> (10.0 * std::log10 (std::max (1e-24, 2.0 * hold))));
            hold = 0.0;
            filled = 0;
        }
    }
    return percentileTable21 (std::move (levels));
}

} // namespace qh
