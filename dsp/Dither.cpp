#include "dsp/Dither.h"

#include <algorithm>
#include <cmath>

namespace qh::dsp
{

void Dither::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    reset();
}

void Dither::reset()
{
    history[0] = {};
    history[1] = {};
    silenceCount = 0;
}

// The 48-bit linear congruential generator of drand48; its upper 32 bits as
// a fraction in [0, 1).
double Dither::nextUniform()
{
    constexpr uint64_t mask48 = (uint64_t { 1 } << 48) - 1;
    generatorState = (generatorState * 0x5DEECE66DULL + 11) & mask48;
    return static_cast<double> (generatorState >> 16) / 4294967296.0;
}

float Dither::quantise (float sample, ErrorHistory& h, double scale, bool shaping)
{
    double x = static_cast<double> (sample) * scale;
    if (shaping)
        x -= shapingCoefficients[0] * h.e0 + shapingCoefficients[1] * h.e1 + shapingCoefficients[2] * h.e2;

    const double u1 = nextUniform();
    const double u2 = nextUniform();
    const double q = std::clamp (std::floor (x + u1 - u2 + 0.5), -scale, scale - 1.0);

    h.e2 = h.e1;
    h.e1 = h.e0;
    // Bounded so a stretch of clipping cannot wind the feedback up.
    h.e0 = std::clamp (q - x, -4.0, 4.0);
    return static_cast<float> (q / scale);
}

void Dither::process (float* left, float* right, int numSamples)
{
    const double scale = settings.bits == 1 ? 8388608.0 : 32768.0;
    const bool shaping = settings.shape == 1 && sampleRate < shapingMaxSampleRate;
    const int silenceLimit = static_cast<int> (0.05 * sampleRate);

    for (int n = 0; n < numSamples; ++n)
    {
        bool silent = false;
        if (std::abs (left[n]) < 1e-9f && std::abs (right[n]) < 1e-9f)
        {
            if (silenceCount >= silenceLimit)
                silent = true;
            else
                silent = ++silenceCount >= silenceLimit;
        }
        else
        {
            silenceCount = 0;
        }

        if (silent)
        {
            left[n] = 0.0f;
            right[n] = 0.0f;
            history[0] = {};
            history[1] = {};
            continue;
        }

        left[n] = quantise (left[n], history[0], scale, shaping);
        right[n] = quantise (right[n], history[1], scale, shaping);
    }

    meter.store (settings.bits == 1 ? 24.0f : 16.0f, std::memory_order_relaxed);
    resetIfNotFinite (left, right, numSamples);
}

} // namespace qh::dsp
