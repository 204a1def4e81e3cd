#include "dsp/Saturation.h"
#include "dsp/DspMath.h"

#include "dsp/FilterDesign.h"
#include "dsp/OversamplerSetup.h"

#include <algorithm>
#include <cmath>

namespace qh::dsp
{

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double butterworthQ = 0.7071067811865476;
constexpr double lowestSplitHz = 20.0;

// One filter section's state on both channels side by side: every step of a
// tick works on the two channels at once, with per channel the section's own
// arithmetic in its own order (SvfState::tick, BiquadState::tick).
using Pair = double __attribute__ ((vector_size (16)));

struct PairState
{
    Pair s1, s2;

    template <typename State>
    explicit PairState (const State* states) : s1 { states[0].s1, states[1].s1 }, s2 { states[0].s2, states[1].s2 }
    {
    }

    template <typename State>
    void storeTo (State* states) const
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            states[ch].s1 = s1[ch];
            states[ch].s2 = s2[ch];
        }
    }

    void svf (const SvfCoefficients& c, Pair x, Pair& u1, Pair& u2)
    {
        const Pair u3 = x - s2;
        u1 = c.a1 * s1 + c.a2 * u3;
        u2 = s2 + c.a2 * s1 + c.a3 * u3;
        s1 = 2.0 * u1 - s1;
        s2 = 2.0 * u2 - s2;
    }

    Pair lowPass (const SvfCoefficients& c, Pair x)
    {
        Pair u1, u2;
        svf (c, x, u1, u2);
        return u2;
    }

    Pair highPass (const SvfCoefficients& c, Pair x)
    {
        Pair u1, u2;
        svf (c, x, u1, u2);
        return x - c.k * u1 - u2;
    }

    Pair biquad (const Biquad& c, Pair x)
    {
        const Pair y = c.b0 * x + s1;
        s1 = c.b1 * x - c.a1 * y + s2;
        s2 = c.b2 * x - c.a2 * y;
        return y;
    }
};

} // namespace

Saturation::Saturation() = default;
Saturation::~Saturation() = default;

void Saturation::prepare (double newSampleRate, int maxBlockSize)
{
    sampleRate = newSampleRate;
    chunkLength = std::max (maxBlockSize, 16);
    factor = oversamplingFactor (sampleRate);

    prepareOversampler (oversampler, sampleRate, chunkLength);
    latency = oversamplerLatencySamples (oversampler);
    for (auto& line : cleanDelay)
    {
        line.buffer.assign (static_cast<size_t> (latency + 1), 0.0f);
        line.position = 0;
    }

    wet.setSize (2, chunkLength);
    clean.setSize (2, chunkLength);
    trimRamp.assign (static_cast<size_t> (chunkLength), 0.0f);
    curveDrive.assign (static_cast<size_t> (factor * chunkLength), 0.0);
    curveInverseDrive.assign (static_cast<size_t> (factor * chunkLength), 0.0);
    curveMix.assign (static_cast<size_t> (factor * chunkLength), 0.0);

    const double oversampledRate = factor * sampleRate;
    driveCoefficient = smoothingCoefficient (oversampledRate, 0.03);
    mixCoefficient = smoothingCoefficient (oversampledRate, 0.02);
    trimCoefficient = smoothingCoefficient (sampleRate, 0.02);
    splitCoefficient = smoothingCoefficient (sampleRate / chunkLength, 0.03);

    designed = false;
    reset();
}

void Saturation::reset()
{
    oversampler.reset();

    for (int ch = 0; ch < 2; ++ch)
    {
        lowA[ch].reset();
        lowB[ch].reset();
        highA[ch].reset();
        highB[ch].reset();
        std::fill (cleanDelay[ch].buffer.begin(), cleanDelay[ch].buffer.end(), 0.0f);
        cleanDelay[ch].position = 0;
    }
    for (auto* section : { &tilt, &emphasis, &inverseTilt, &inverseEmphasis, &bump, &dcBlocker })
        section->clear();

    driveGain = driveTarget = dbToGain (settings.driveDb);
    mix = mixTarget = settings.mixPercent / 100.0;
    trimGain = trimTarget = dbToGain (settings.trimDb);
    const double splitHz = std::max (static_cast<double> (settings.cleanBelowHz), lowestSplitHz);
    splitLog = splitLogTarget = std::log (splitHz);
    designSplit (splitHz);
}

void Saturation::designSplit (double frequency)
{
    designSvf (split, frequency, sampleRate, butterworthQ);
}

void Saturation::updateFilters()
{
    if (designed && designedFor.type == settings.type
        && std::abs (static_cast<double> (designedFor.tonePercent) - settings.tonePercent) <= 1e-9)
        return;

    const double fs = sampleRate;

    // Tilt around 800 Hz: 1/d at DC, d at Nyquist (+-3 dB at full tone).
    const double d = std::pow (10.0, (settings.tonePercent / 100.0) * 3.0 / 20.0);
    const double g = std::tan (pi * std::min (0.45 * fs, 800.0) / fs);
    tilt.coefficients = { (d + g / d) / (1.0 + g), (g / d - d) / (1.0 + g), 0.0, (g - 1.0) / (1.0 + g), 0.0 };

    // Each type leans on the part of the spectrum it colours most.
    switch (settings.type)
    {
        case 0:
        {
            const double m = dbToGain (5.0);
            const double o = std::tan (pi * std::min (0.45 * fs, 3000.0) / fs);
            emphasis.coefficients = { (o + m) / (o + 1.0), (o - m) / (o + 1.0), 0.0, (o - 1.0) / (o + 1.0), 0.0 };
            break;
        }
        case 2:
        {
            const double r = dbToGain (4.0);
            const double o = std::tan (pi * std::min (0.45 * fs, 120.0) / fs);
            emphasis.coefficients = { (r * o + 1.0) / (o + 1.0), (r * o - 1.0) / (o + 1.0), 0.0, (o - 1.0) / (o + 1.0), 0.0 };
            break;
        }
        default:
            emphasis.coefficients = Biquad {};
            break;
    }

    bump.coefficients = settings.type == 0 ? designPeak (55.0, 0.8, 0.9, fs) : Biquad {};
    inverseTilt.coefficients = tilt.coefficients.inverted();
    inverseEmphasis.coefficients = emphasis.coefficients.inverted();
    dcBlocker.coefficients = designFirstOrderHighPass (7.0, fs);

    designedFor = settings;
    designed = true;
}

void Saturation::process (float* left, float* right, int numSamples)
{
    if (! oversampler.isPrepared())
        return; // not prepared yet: nothing to run the highs through

    juce::ScopedNoDenormals noDenormals;

    updateFilters();
    const int type = settings.type;
    const bool blockDc = type != 2; // the symmetric curve makes no DC
    driveTarget = dbToGain (settings.driveDb);
    mixTarget = settings.mixPercent / 100.0;
    trimTarget = dbToGain (settings.trimDb);
    splitLogTarget = std::log (std::max (static_cast<double> (settings.cleanBelowHz), lowestSplitHz));

    double peak = 0.0;

    for (int offset = 0; offset < numSamples; offset += chunkLength)
    {
        const int length = std::min (chunkLength, numSamples - offset);

        if (std::abs (splitLog - splitLogTarget) >= 1e-5)
        {
            splitLog = (splitLog - splitLogTarget) * splitCoefficient + splitLogTarget;
            designSplit (std::exp (splitLog));
        }

        if (trimGain == trimTarget)
        {
            std::fill_n (trimRamp.begin(), length, static_cast<float> (trimGain));
        }
        else
        {
            for (int i = 0; i < length; ++i)
            {
                trimGain = (trimGain - trimTarget) * trimCoefficient + trimTarget;
                trimRamp[static_cast<size_t> (i)] = static_cast<float> (trimGain);
            }
        }

        {
            PairState lowFirst (lowA), lowSecond (lowB), highFirst (highA), highSecond (highB);
            PairState tiltState (tilt.state), emphasisState (emphasis.state);
            const float* in[2] = { left + offset, right + offset };
            float* lows[2] = { clean.getWritePointer (0), clean.getWritePointer (1) };
            float* highs[2] = { wet.getWritePointer (0), wet.getWritePointer (1) };
            for (int i = 0; i < length; ++i)
            {
                const Pair x = { in[0][i], in[1][i] };
                const Pair low = lowSecond.lowPass (split, lowFirst.lowPass (split, x));
                const Pair high = highSecond.highPass (split, highFirst.highPass (split, x));
                const Pair w = emphasisState.biquad (emphasis.coefficients, tiltState.biquad (tilt.coefficients, high));
                for (int ch = 0; ch < 2; ++ch)
                {
                    lows[ch][i] = static_cast<float> (low[ch]);
                    highs[ch][i] = static_cast<float> (w[ch]);
                }
            }
            lowFirst.storeTo (lowA);
            lowSecond.storeTo (lowB);
            highFirst.storeTo (highA);
            highSecond.storeTo (highB);
            tiltState.storeTo (tilt.state);
            emphasisState.storeTo (emphasis.state);
        }

        float* wetChannels[2] = { wet.getWritePointer (0), wet.getWritePointer (1) };
        float* const* up = oversampler.processUp (wetChannels[0], wetChannels[1], length);
        const int upLength = length * factor;
        // Drive 0 dB puts half the signal into the curve.
        if (driveGain == driveTarget && mix == mixTarget)
        {
            // Settled: every glide step would give the same values again.
            const double h = driveGain * 0.5;
            std::fill_n (curveDrive.begin(), upLength, h);
            std::fill_n (curveInverseDrive.begin(), upLength, 1.0 / h);
            std::fill_n (curveMix.begin(), upLength, mix);
        }
        else
        {
            for (size_t j = 0; j < static_cast<size_t> (upLength); ++j)
            {
                driveGain = (driveGain - driveTarget) * driveCoefficient + driveTarget;
                mix = (mix - mixTarget) * mixCoefficient + mixTarget;
                curveDrive[j] = driveGain * 0.5;
                curveInverseDrive[j] = 1.0 / curveDrive[j];
                curveMix[j] = mix;
            }
        }
        for (int ch = 0; ch < 2; ++ch)
            peak = saturateOversampled (type, up[ch], curveDrive.data(), curveInverseDrive.data(), curveMix.data(),
                                       upLength, peak);
        oversampler.processDown (wetChannels[0], wetChannels[1], length);

        {
            PairState dcState (dcBlocker.state), inverseEmphasisState (inverseEmphasis.state);
            PairState inverseTiltState (inverseTilt.state), bumpState (bump.state);
            float* out[2] = { left + offset, right + offset };
            const float* lows[2] = { clean.getReadPointer (0), clean.getReadPointer (1) };
            const float* highs[2] = { wet.getReadPointer (0), wet.getReadPointer (1) };
            for (int i = 0; i < length; ++i)
            {
                Pair w = { highs[0][i], highs[1][i] };
                if (blockDc)
                    w = dcState.biquad (dcBlocker.coefficients, w);
                w = inverseEmphasisState.biquad (inverseEmphasis.coefficients, w);
                w = bumpState.biquad (bump.coefficients, inverseTiltState.biquad (inverseTilt.coefficients, w));
                for (int ch = 0; ch < 2; ++ch)
                {
                    const float delayedLow = cleanDelay[ch].push (lows[ch][i]);
                    out[ch][i] = trimRamp[static_cast<size_t> (i)] * static_cast<float> (w[ch]) + delayedLow;
                }
            }
            dcState.storeTo (dcBlocker.state);
            inverseEmphasisState.storeTo (inverseEmphasis.state);
            inverseTiltState.storeTo (inverseTilt.state);
            bumpState.storeTo (bump.state);
        }
    }

    curvePeakDb.store (static_cast<float> (20.0 * std::log10 (std::max (peak, 1e-12))));
    meter.store (settings.driveDb);
    resetIfNotFinite (left, right, numSamples);
}

} // namespace qh::dsp
