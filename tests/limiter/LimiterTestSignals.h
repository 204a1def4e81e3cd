/*
 * Builds test signals for the limiter tests and measures them. The signals are square waves,
 * alternating transient trains, a drum-like loop, band-limited noise and a raised-cosine fade-in.
 * The random generators are seeded, so one seed repeats its signal on each run. The band-limited
 * signals pass through a 20 kHz FIR and are scaled to a requested sample peak. truePeakOf and dbOf
 * turn the output into the decibel figures the tests compare.
 */
#pragma once

#include "LimiterHarness.h"
#include "support/OversampledPeak.h"
#include "support/Signals.h"

#include <cmath>
#include <cstdint>
#include <random>

namespace qh::test
{

inline std::vector<float> squareWave (double frequency, double sampleRate, int length, float amplitude = 1.0f)
{
    std::vector<float> out (static_cast<size_t> (length));
    for (int i = 0; i < length; ++i)
        out[static_cast<size_t> (i)] = std::fmod (i * frequency / sampleRate, 1.0) < 0.5 ? amplitude : -amplitude;
    return out;
}

// Clicks, spikes and decaying noise bursts every 40 ms, full scale.
inline std::vector<float> transientTrain (double sampleRate, int length, uint32_t seed)
{
    std::mt19937 engine (seed);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> out (static_cast<size_t> (length), 0.0f);
    // A 40 ms period is 1920 samples at 48 kHz.
    const int period = static_cast<int> (0.04 * sampleRate);
    for (int start = 0, k = 0; start < length; start += period, ++k)
    {
        // Each period opens with a full-scale impulse whose sign alternates, followed by noise
        // decaying with a 4 ms time constant (192 samples at 48 kHz).
        out[static_cast<size_t> (start)] = (k % 2 == 0) ? 1.0f : -1.0f;
        for (int i = 1; i < period && start + i < length; ++i)
            out[static_cast<size_t> (start + i)] = dist (engine) * static_cast<float> (std::exp (-i / (0.004 * sampleRate)));
    }
    return out;
}

// Drum-like programme: a kick (falling sine), a snare (noise burst) and hats,
// band-limited to 20 kHz and normalised to a sample peak of `peak`.
inline std::vector<float> drumLoop (double sampleRate, int length, uint32_t seed, float peak)
{
    std::mt19937 engine (seed);
    std::uniform_real_distribution<double> dist (-1.0, 1.0);
    std::vector<float> raw (static_cast<size_t> (length), 0.0f);
    // Events fall every half beat (125 ms). k cycles through four slots: a kick on slot 0, a snare
    // on slot 2, and a hat on every slot.
    const int beat = static_cast<int> (0.25 * sampleRate);
    for (int start = 0, k = 0; start < length; start += beat / 2, ++k)
    {
        const bool kick = k % 4 == 0, snare = k % 4 == 2;
        double phase = 0.0;
        for (int i = 0; i < beat / 2 && start + i < length; ++i)
        {
            const double t = i / sampleRate;
            double v = 0.0;
            if (kick)
            {
                // The frequency falls from 170 Hz towards 50 Hz with a 30 ms constant. The phase
                // is accumulated so the sweep stays continuous.
                phase += 2.0 * 3.14159265358979 * (50.0 + 120.0 * std::exp (-t / 0.03)) / sampleRate;
                v += std::sin (phase) * std::exp (-t / 0.15);
            }
            if (snare)
                v += 0.8 * dist (engine) * std::exp (-t / 0.05);
            v += 0.3 * dist (engine) * std::exp (-t / 0.008); // hat
            raw[static_cast<size_t> (start + i)] += static_cast<float> (v);
        }
    }
    auto limited = lowPassFir (raw, 20000.0, sampleRate);
    // Scales so that the largest absolute sample equals peak.
    const float p = peakAbs (limited);
    for (auto& v : limited)
        v *= peak / p;
    return limited;
}

inline std::vector<float> bandLimitedNoise (double sampleRate, int length, uint32_t seed, float peak)
{
    auto limited = lowPassFir (whiteNoise (length, 1.0, seed), 20000.0, sampleRate);
    const float p = peakAbs (limited);
    for (auto& v : limited)
        v *= peak / p;
    return limited;
}

// A raised-cosine fade-in, so a test signal starts band-limited.
inline std::vector<float> fadedIn (std::vector<float> x, int length)
{
    // The gain rises from 0 at i = 0 through 0.5 at length / 2; loops stop at the vector's end.
    for (int i = 0; i < length && i < static_cast<int> (x.size()); ++i)
        x[static_cast<size_t> (i)] *= static_cast<float> (0.5 - 0.5 * std::cos (3.14159265358979 * i / length));
    return x;
}

// The reference true peak of both channels, leaving out the last samples where
// the cut-off end of the buffer rings.
inline double truePeakOf (const Stereo& s)
{
    // Leaves out the last 100 samples of each channel.
    const int last = static_cast<int> (s.left.size()) - 100;
    return std::max (oversampledPeak (s.left, 0, last), oversampledPeak (s.right, 0, last));
}

inline double dbOf (double linear)
{
    // The 1e-12 floor maps silence to -240 dB instead of -infinity.
    return 20.0 * std::log10 (std::max (linear, 1e-12));
}

} // namespace qh::test
