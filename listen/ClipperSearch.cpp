/*
 * Counts how often a clipper would clip at each of up to 12 candidate ceilings, from a single
 * oversampled pass over the audio, then picks the lowest candidate that clips few enough.
 * clippedFractionsAt feeds the audio, then a latency's worth of zeros, through a freshly prepared
 * oversampler in 512-sample blocks. It tallies each oversampled sample by how many knees it
 * exceeds and turns the tallies into a fraction per candidate. searchClipperCeiling asks for all
 * 12 fractions and walks them upward.
 */
#include "listen/ClipperSearch.h"

#include "dsp/DspMath.h"
#include "dsp/OversamplerSetup.h"

#include <algorithm>
#include <cmath>
#include <vector>

// Worker thread only.
namespace qh
{

namespace
{
constexpr int maxCandidates = 12;
constexpr int renderBlock = 512; // the block size offline renders prepare and run the clipper with
constexpr float stepDb = 0.25f;
constexpr float allowedFraction = 0.004f;
} // namespace

bool clippedFractionsAt (const float* left, const float* right, int count, double sampleRate,
                         const dsp::ClipperSettings& settings, float startCeilingDb, int candidateCount,
                         float* fractions, const StopCheck& stop)
{
    // The clamp keeps knee and above within their 12 entries; with no audio or no candidates every
    // fraction stays 0.
    candidateCount = std::clamp (candidateCount, 0, maxCandidates);
    std::fill (fractions, fractions + candidateCount, 0.0f);
    if (count < 1 || candidateCount == 0)
        return ! stop.requested();

    // The clipper's thresholds, as it computes them once its glides settle
    // (a fresh instance starts settled on its settings).
    const double softness = std::clamp (settings.softnessPercent / 100.0, 0.0, 1.0);
    const double drive = dsp::dbToGain (settings.driveDb);
    double knee[maxCandidates];
    float ceilingDb = startCeilingDb;
    for (int k = 0; k < candidateCount; ++k)
    {
        // Knees rise with the ceilings, and the tally below relies on that order; softness 40 % at
        // a 0 dB ceiling gives a knee of 0.8.
        knee[k] = (1.0 - softness / 2.0) * dsp::dbToGain (ceilingDb);
        ceilingDb += stepDb;
    }

    // The same oversampler, fed the same blocks as a render feeds the
    // clipper: the audio, then its latency in zeros.
    dsp::Oversampler oversampler;
    dsp::prepareOversampler (oversampler, sampleRate, renderBlock);
    const int latency = dsp::oversamplerLatencySamples (oversampler);
    const int total = count + latency;
    std::vector<float> work[2] = { std::vector<float> (renderBlock), std::vector<float> (renderBlock) };
    // above[j]: samples over exactly the j lowest knees.
    double above[maxCandidates + 1] {};
    double processed = 0.0;
    const float* in[2] = { left, right };

    for (int offset = 0; offset < total; offset += renderBlock)
    {
        if (stop.requested())
            return false;
        const int length = std::min (renderBlock, total - offset);
        for (int ch = 0; ch < 2; ++ch)
        {
            float* w = work[ch].data();
            // Past the end of the audio fromInput drops to 0, so the latency tail is all zeros.
            const int fromInput = std::clamp (count - offset, 0, length);
            std::copy_n (in[ch] + offset, fromInput, w);
            std::fill (w + fromInput, w + length, 0.0f);
        }
        float* const* up = oversampler.processUp (work[0].data(), work[1].data(), length);
        const auto upLength = static_cast<size_t> (length * oversampler.getFactor());
        for (size_t ch = 0; ch < 2; ++ch)
        {
            const float* x = up[ch];
            for (size_t j = 0; j < upLength; ++j)
            {
                const double a = std::abs (x[j] * drive);
                // Also skips NaN samples, since every comparison with NaN is false.
                if (! (a > knee[0]))
                    continue;
                // over ends as the number of knees the sample exceeds: a sample above knees 0 to 2
                // but not 3 lands in above[3].
                int over = 1;
                while (over < candidateCount && a > knee[over])
                    ++over;
                above[over] += 1.0;
            }
        }
        processed += 2.0 * static_cast<double> (upLength);
    }

    double clipped = 0.0;
    // A sample in above[j] clips at candidates 0 to j-1, so candidate k sums above[k+1] upward;
    // processed holds both channels' oversampled samples.
    for (int k = candidateCount - 1; k >= 0; --k)
    {
        clipped += above[k + 1];
        fractions[k] = static_cast<float> (clipped / processed);
    }
    return true;
}

bool clipsFewEnough (float clippedFraction) { return clippedFraction <= allowedFraction; }

ClipperSearchResult searchClipperCeiling (const float* left, const float* right, int count, double sampleRate,
                                          const dsp::ClipperSettings& settings, float startCeilingDb,
                                          const StopCheck& stop)
{
    float fractions[maxCandidates];
    ClipperSearchResult result;
    result.ceilingDb = startCeilingDb;
    if (! clippedFractionsAt (left, right, count, sampleRate, settings, startCeilingDb, maxCandidates, fractions, stop))
    {
        result.stopped = true;
        return result;
    }

    // The first candidate k that passes leaves the ceiling k x 0.25 dB above the start, with k + 1
    // tried: k = 2 gives +0.5 dB and 3 tried.
    for (int k = 0; k < maxCandidates; ++k)
    {
        ++result.candidatesTried;
        if (clipsFewEnough (fractions[k]))
            return result;
        result.ceilingDb += stepDb;
    }
    return result;
}

} // namespace qh
