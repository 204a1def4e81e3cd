/*
 * Generates deterministic test signals as float vectors of the asked length and measures them; the
 * generators compute in double and round each sample to float.
 */
#include "support/Signals.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace qh::test
{

std::vector<float> sine (double frequency, double sampleRate, int length, double amplitude, double phase)
{
    std::vector<float> out (static_cast<size_t> (length));
    // Phase advance per sample in radians: 1 kHz at 48 kHz gives about 0.1309.
    const double step = 2.0 * juce::MathConstants<double>::pi * frequency / sampleRate;
    for (int i = 0; i < length; ++i)
        out[static_cast<size_t> (i)] = static_cast<float> (amplitude * std::sin (phase + step * i));
    return out;
}

std::vector<float> whiteNoise (int length, double amplitude, uint32_t seed)
{
    std::mt19937 engine (seed);
    std::uniform_real_distribution<double> dist (-amplitude, amplitude);
    std::vector<float> out (static_cast<size_t> (length));
    for (auto& s : out)
        s = static_cast<float> (dist (engine));
    return out;
}

std::vector<float> impulse (int length, int position, float value)
{
    std::vector<float> out (static_cast<size_t> (length), 0.0f);
    // A position outside the vector leaves it all zeros.
    if (position >= 0 && position < length)
        out[static_cast<size_t> (position)] = value;
    return out;
}

std::vector<float> logSweep (double f0, double f1, double sampleRate, int length, double amplitude)
{
    std::vector<float> out (static_cast<size_t> (length));
    const double duration = length / sampleRate;
    const double k = std::log (f1 / f0);
    for (int i = 0; i < length; ++i)
    {
        const double t = i / sampleRate;
        // With k = ln (f1 / f0), this phase's rate is f0 exp (k t / duration), so the frequency
        // runs from f0 at the start to f1 at the end; 20 Hz to 20 kHz gives k of about 6.91.
        const double ph = 2.0 * juce::MathConstants<double>::pi * f0 * duration / k * (std::exp (t / duration * k) - 1.0);
        out[static_cast<size_t> (i)] = static_cast<float> (amplitude * std::sin (ph));
    }
    return out;
}

std::vector<double> fftMagnitudeDb (const std::vector<float>& x, int order)
{
    const int n = 1 << order;
    juce::dsp::FFT fft (order);
    // JUCE's real-only transform needs 2n floats and leaves bins 0 to n / 2 as interleaved real
    // and imaginary pairs.
    std::vector<float> work (static_cast<size_t> (2 * n), 0.0f);
    std::copy_n (x.begin(), std::min<size_t> (x.size(), static_cast<size_t> (n)), work.begin());
    fft.performRealOnlyForwardTransform (work.data(), true);
    std::vector<double> out (static_cast<size_t> (n / 2 + 1));
    for (int k = 0; k <= n / 2; ++k)
    {
        const double re = work[static_cast<size_t> (2 * k)];
        const double im = work[static_cast<size_t> (2 * k + 1)];
        // Power is floored at 1e-30, so an empty bin reads -300 dB rather than minus infinity.
        out[static_cast<size_t> (k)] = 10.0 * std::log10 (std::max (1e-30, re * re + im * im));
    }
    return out;
}

double rms (const std::vector<float>& x, int start, int end)
{
    if (end < 0)
        end = static_cast<int> (x.size());
    double sum = 0.0;
    for (int i = start; i < end; ++i)
        sum += static_cast<double> (x[static_cast<size_t> (i)]) * x[static_cast<size_t> (i)];
    // An empty range gives 0 instead of dividing by zero.
    return end > start ? std::sqrt (sum / (end - start)) : 0.0;
}

float peakAbs (const std::vector<float>& x)
{
    float peak = 0.0f;
    for (auto s : x)
        peak = std::max (peak, std::abs (s));
    return peak;
}

// Zero maps to -600 dB through the same floor.
double toDb (double linear) { return 20.0 * std::log10 (std::max (1e-30, linear)); }

} // namespace qh::test
