#include "ui/screen/SpectrumAnalysis.h"

#include "dsp/ScopeRing.h"
#include "listen/SpectralMeasures.h"
#include "listen/TrackAnalysis.h"

#include <algorithm>
#include <cmath>

namespace qh::ui
{

namespace
{
// Below this a band holds no signal worth comparing: side against mid is
// left as it was rather than read from two floors.
constexpr float measurableDb = -200.0f;
constexpr float sideMinusMidSmoothing = 0.15f;
constexpr float wideEdge = 1.26f;

float sanitised (float value)
{
    return std::isfinite (value) ? value : SpectrumAnalysis::floorDb;
}
} // namespace

SpectrumAnalysis::SpectrumAnalysis()
    : window (hannWindow (size)),
      scopeLeft ((size_t) size),
      scopeRight ((size_t) size),
      midSpectrum ((size_t) (2 * size)),
      sideSpectrum ((size_t) (2 * size)),
      midPower ((size_t) binCount),
      sidePower ((size_t) binCount),
      totalPower ((size_t) binCount)
{
    std::fill (std::begin (spectrumDb), std::end (spectrumDb), -120.0f);
    std::fill (std::begin (sideMinusMidDb), std::end (sideMinusMidDb), -40.0f);
    std::fill (std::begin (thirdOctaveDb), std::end (thirdOctaveDb), 0.0f);
    std::fill (std::begin (thirdOctaveEmpty), std::end (thirdOctaveEmpty), false);
}

float SpectrumAnalysis::bandCentre (int k)
{
    return 20.0f * std::pow (1000.0f, (float) k / (float) (bandCount - 1));
}

float SpectrumAnalysis::level (const std::vector<float>& power, double sampleRate, float lo, float hi) const
{
    return sanitised (bandLevelFromPowerSpectrum (power.data(), binCount, size, sampleRate, lo, hi));
}

void SpectrumAnalysis::update (const dsp::ScopeRing& ring, double fs, bool wantThirdOctaves, bool wantScatter)
{
    ring.readLatest (scopeLeft.data(), scopeRight.data(), size);

    for (int i = 0; i < size; ++i)
    {
        // A frame that is not finite would poison every bin: it counts as silence.
        const float l = std::isfinite (scopeLeft[(size_t) i]) ? scopeLeft[(size_t) i] : 0.0f;
        const float r = std::isfinite (scopeRight[(size_t) i]) ? scopeRight[(size_t) i] : 0.0f;
        scopeLeft[(size_t) i] = l;
        scopeRight[(size_t) i] = r;
        midSpectrum[(size_t) i] = (l + r) * 0.5f * window[(size_t) i];
        sideSpectrum[(size_t) i] = (l - r) * 0.5f * window[(size_t) i];
    }

    fft.performRealOnlyForwardTransform (midSpectrum.data(), true);
    fft.performRealOnlyForwardTransform (sideSpectrum.data(), true);

    for (int k = 0; k < binCount; ++k)
    {
        const float mr = midSpectrum[(size_t) (2 * k)], mi = midSpectrum[(size_t) (2 * k + 1)];
        const float sr = sideSpectrum[(size_t) (2 * k)], si = sideSpectrum[(size_t) (2 * k + 1)];
        midPower[(size_t) k] = mr * mr + mi * mi;
        sidePower[(size_t) k] = sr * sr + si * si;
        totalPower[(size_t) k] = midPower[(size_t) k] + sidePower[(size_t) k];
    }

    const float binWidth = (float) (fs / size);
    const float q = std::pow (2.0f, 1.0f / 24.0f);
    for (int k = 0; k < bandCount; ++k)
    {
        const float f = bandCentre (k);
        const float lo = std::max (1.01f * binWidth, f / q);
        const float hi = std::max (lo + binWidth, f * q);
        spectrumDb[k] = std::max (level (totalPower, fs, lo, hi), spectrumDb[k] - fallPerTickDb);

        // Every tick, whatever the page: the overview's stereo-bass check
        // reads it, and a stale or unseeded value would report a wide bass
        // as mono (or the reverse) right after a page change.
        int first = 0, last = -1;
        bandBins (binCount, size, fs, f / wideEdge, f * wideEdge, first, last);
        const float mid = level (midPower, fs, f / wideEdge, f * wideEdge);
        const float side = level (sidePower, fs, f / wideEdge, f * wideEdge);
        if (last < first || std::max (mid, side) <= measurableDb)
            continue;

        const float d = std::clamp (side - mid, -40.0f, 10.0f);
        if (! sideMinusMidSeeded[k])
        {
            sideMinusMidDb[k] = d;
            sideMinusMidSeeded[k] = true;
        }
        else
        {
            sideMinusMidDb[k] += sideMinusMidSmoothing * (d - sideMinusMidDb[k]);
        }
    }

    if (wantThirdOctaves)
    {
        const float step = 1.0f - std::exp (-1.0f / 90.0f); // a time constant of 90 ticks, about 3 s
        for (int i = 0; i < thirdOctaveBandCount; ++i)
        {
            const float lo = bandLowEdge (i), hi = bandHighEdge (i);
            int first = 0, last = -1;
            bandBins (binCount, size, fs, lo, hi, first, last);
            // At high sample rates the lowest bands fall between two bins:
            // such a band has no reading, and the page breaks its line there.
            thirdOctaveEmpty[i] = last < first;
            if (thirdOctaveEmpty[i])
                continue;

            float p = std::pow (10.0f, level (totalPower, fs, lo, hi) / 10.0f);
            if (thirdOctaveValid)
            {
                const float p0 = std::pow (10.0f, thirdOctaveDb[i] / 10.0f);
                p = p0 + (p - p0) * step;
            }
            thirdOctaveDb[i] = 10.0f * std::log10 (std::max (p, 1e-12f));
        }
        thirdOctaveValid = true;
    }

    if (wantScatter)
    {
        std::copy (scopeLeft.end() - scatterLength, scopeLeft.end(), scatterLeft);
        std::copy (scopeRight.end() - scatterLength, scopeRight.end(), scatterRight);
    }
}

} // namespace qh::ui
