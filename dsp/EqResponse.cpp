/*
 * Rebuilds the EQ's sections straight from its settings, with no smoothing, either to list them
 * for one channel or to sum their magnitude in dB. Both go through forEachSection, which visits
 * shelves and bells in band order and then the high-pass and low-pass cascades, so the result uses
 * the same design functions as the audio path.
 */
#include "dsp/EqResponse.h"
#include "dsp/FilterDesign.h"

#include <algorithm>
#include <cmath>

namespace qh::dsp
{
namespace
{
constexpr double pi = 3.14159265358979323846;

bool modeFits (int mode, int channel) { return mode == 0 || (mode == 1 && channel == 0) || (mode == 2 && channel == 1); }

// Calls visit (section, isSecondOrderPass) for every section of the channel,
// with bands kept when includeBand (gain) says so.
template <typename IncludeBand, typename Visit>
void forEachSection (const EqSettings& s, double fs, int channel, IncludeBand includeBand, Visit visit)
{
    if (includeBand (s.lowShelfGain) && modeFits (s.lowShelfMode, channel))
        visit (designLowShelf (s.lowShelfFreq, s.lowShelfGain, s.lowShelfQ, fs), false);
    for (int b = 0; b < 3; ++b)
        if (includeBand (s.bellGain[b]) && modeFits (s.bellMode[b], channel))
            visit (designPeak (s.bellFreq[b], s.bellGain[b], s.bellQ[b], fs), false);
    if (includeBand (s.highShelfGain) && modeFits (s.highShelfMode, channel))
        visit (designHighShelf (s.highShelfFreq, s.highShelfGain, s.highShelfQ, fs), false);

    // A slope at or below 0 is the first-order section.
    Biquad pass[maxPassSections];
    // The pass cascades are visited for either channel. The one buffer is reused: the low-pass
    // overwrites it only after the high-pass sections have been visited.
    if (s.hpOn)
    {
        const int slope = std::max (0, s.hpSlope);
        const int n = designHighPassCascade (pass, slope, s.hpFreq, fs);
        for (int i = 0; i < n; ++i)
            visit (pass[i], slope > 0);
    }
    if (s.lpOn)
    {
        const int slope = std::max (0, s.lpSlope);
        const int n = designLowPassCascade (pass, slope, s.lpFreq, fs);
        for (int i = 0; i < n; ++i)
            visit (pass[i], slope > 0);
    }
}
} // namespace

void eqSectionsFor (const EqSettings& settings, double sampleRate, int channel, std::vector<Biquad>& out)
{
    out.clear();
    forEachSection (
        settings, sampleRate, channel, [] (float gain) { return std::abs (gain) > 0.001f; },
        [&out] (const Biquad& section, bool) { out.push_back (section); });
}

double eqMagnitudeDb (const EqSettings& settings, double frequency, double sampleRate)
{
    // Clamped below Nyquist: at 48 kHz a request for 30 kHz is evaluated at 23952 Hz.
    const double w = 2.0 * pi * std::min (frequency, 0.499 * sampleRate) / sampleRate;
    double db = 0.0;
    forEachSection (
        settings, sampleRate, 0, [] (float gain) { return gain != 0.0f; },
        [&db, w] (const Biquad& section, bool secondOrderPass)
        {
            const double m = section.magnitudeSquared (w);
            // Summing 10 log10 of squared magnitudes gives the cascade in dB. Second-order pass
            // sections are floored at 1e-30 (-300 dB), so a zero at the evaluated frequency stays
            // finite.
            db += 10.0 * std::log10 (secondOrderPass ? std::max (m, 1e-30) : m);
        });
    return db;
}

} // namespace qh::dsp
