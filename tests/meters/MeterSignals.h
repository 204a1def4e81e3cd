#pragma once

#include "dsp/LoudnessMeter.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

// Signals of the EBU loudness test cases, built on the spot.
namespace qh::test
{

struct Stereo
{
    std::vector<float> left, right;
    int size() const { return static_cast<int> (left.size()); }
};

struct ToneSegment
{
    double seconds;
    double dbfs; // peak level of the sine in each channel; <= -200 is silence
};

// A 1 kHz (or given) sine in both channels, its level stepping segment by
// segment with continuous phase.
inline Stereo toneSequence (double sampleRate, const std::vector<ToneSegment>& segments, double frequency = 1000.0)
{
    // One exact period of the sine (the rates and frequencies used here are
    // whole numbers), repeated: long sequences build quickly.
    const auto fs = static_cast<long long> (sampleRate), f = static_cast<long long> (frequency);
    long long a = fs, b = f;
    while (b != 0)
        a = std::exchange (b, a % b);
    const long long period = fs / a;
    std::vector<double> cycle (static_cast<size_t> (period));
    for (long long i = 0; i < period; ++i)
        cycle[static_cast<size_t> (i)] = std::sin (2.0 * 3.14159265358979323846 * frequency * static_cast<double> (i) / sampleRate);

    long long total = 0;
    for (const auto& s : segments)
        total += std::llround (s.seconds * sampleRate);
    Stereo out;
    out.left.reserve (static_cast<size_t> (total));
    long long n = 0;
    for (const auto& s : segments)
    {
        const auto length = std::llround (s.seconds * sampleRate);
        const double amplitude = s.dbfs <= -200.0 ? 0.0 : std::pow (10.0, s.dbfs / 20.0);
        for (long long i = 0; i < length; ++i, ++n)
            out.left.push_back (static_cast<float> (amplitude * cycle[static_cast<size_t> (n % period)]));
    }
    out.right = out.left;
    return out;
}

struct Readings
{
    std::vector<float> momentary, shortTerm; // one per 100 ms block
};

// Feeds the meter block by block and records both readings after each block.
inline Readings meterReadings (qh::dsp::LoudnessMeter& meter, const Stereo& s, double sampleRate)
{
    Readings r;
    const int block = std::max (static_cast<int> (std::lround (0.1 * sampleRate)), 1);
    for (int start = 0; start + block <= s.size(); start += block)
    {
        meter.process (s.left.data() + start, s.right.data() + start, block);
        r.momentary.push_back (meter.momentary.load());
        r.shortTerm.push_back (meter.shortTerm.load());
    }
    return r;
}

// Loudness range by the EBU method from short-term readings (or a
// short-term histogram whose bin i holds readings in [-80 + 0.1 i,
// -80 + 0.1 (i + 1)), taken at its centre): absolute gate -70 LUFS, relative gate 20 LU below the energy mean of what
// passed it, then the spread between the 10th and 95th percentiles.
inline double loudnessRangeOf (std::vector<double> levels)
{
    levels.erase (std::remove_if (levels.begin(), levels.end(), [] (double l) { return l <= -70.0; }), levels.end());
    if (levels.empty())
        return 0.0;
    double energy = 0.0;
    for (double l : levels)
        energy += std::pow (10.0, l / 10.0);
    const double gate = 10.0 * std::log10 (energy / static_cast<double> (levels.size())) - 20.0;
    levels.erase (std::remove_if (levels.begin(), levels.end(), [gate] (double l) { return l <= gate; }), levels.end());
    if (levels.empty())
        return 0.0;
    std::sort (levels.begin(), levels.end());
    auto at = [&levels] (double fraction) {
        const auto index = static_cast<size_t> (std::lround (fraction * static_cast<double> (levels.size() - 1)));
        return levels[index];
    };
    return at (0.95) - at (0.10);
}

inline double loudnessRangeOf (const std::atomic<int>* histogram, int bins)
{
    std::vector<double> levels;
    for (int i = 0; i < bins; ++i)
        for (int k = 0; k < histogram[i].load(); ++k)
            levels.push_back (-80.0 + 0.1 * i + 0.05);
    return loudnessRangeOf (std::move (levels));
}

inline double loudnessRangeOf (const qh::dsp::LoudnessMeter& meter)
{
    return loudnessRangeOf (meter.shortTermHistogram, qh::dsp::LoudnessMeter::histogramBins);
}

} // namespace qh::test
