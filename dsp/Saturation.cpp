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

} // namespace

double saturationCurve (int type, double x)
{
    switch (type)
    {
        case 0:
        {
            // Tape: tanh shifted off its centre for even harmonics, shifted back
            // to pass 0 and scaled to unit slope there.
            const double t0 = std::tanh (0.12);
            return (std::tanh (x + 0.12) - t0) / (1.0 - t0 * t0);
        }
        case 1:
        {
            const double t = std::tanh (x);
            return t + 0.18 * t * t;
        }
        case 2:
            return x / std::cbrt (1.0 + std::abs (x * x * x));
        default:
            return x;
    }
}

Saturation::Saturation() = default;
Saturation::~Saturation() = default;

void Saturation::prepare (double newSampleRate, int maxBlockSize)
{
    sampleRate = newSampleRate;
    chunkLength = std::max (maxBlockSize, 16);
    factor = oversamplingFactor (sampleRate);

    oversampler = makeOversampler (sampleRate, chunkLength);
    latency = oversamplerLatencySamples (*oversampler);
    for (auto& line : cleanDelay)
    {
        line.buffer.assign (static_cast<size_t> (latency + 1), 0.0f);
        line.position = 0;
    }

    wet.setSize (2, chunkLength);
    clean.setSize (2, chunkLength);
    trimRamp.assign (static_cast<size_t> (chunkLength), 0.0f);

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
    if (oversampler != nullptr)
        oversampler->reset();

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
    if (oversampler == nullptr)
        return; // not prepared yet: nothing to run the highs through

    juce::ScopedNoDenormals noDenormals;

    updateFilters();
    const int type = settings.type;
    const bool blockDc = type != 2; // the symmetric curve makes no DC
    driveTarget = dbToGain (settings.driveDb);
    mixTarget = settings.mixPercent / 100.0;
    trimTarget = dbToGain (settings.trimDb);
    splitLogTarget = std::log (std::max (static_cast<double> (settings.cleanBelowHz), lowestSplitHz));

    float* io[2] = { left, right };
    double peak = 0.0;

    for (int offset = 0; offset < numSamples; offset += chunkLength)
    {
        const int length = std::min (chunkLength, numSamples - offset);

        if (std::abs (splitLog - splitLogTarget) >= 1e-5)
        {
            splitLog = (splitLog - splitLogTarget) * splitCoefficient + splitLogTarget;
            designSplit (std::exp (splitLog));
        }

        for (int i = 0; i < length; ++i)
        {
            trimGain = (trimGain - trimTarget) * trimCoefficient + trimTarget;
            trimRamp[static_cast<size_t> (i)] = static_cast<float> (trimGain);
        }

        for (int ch = 0; ch < 2; ++ch)
        {
            const float* in = io[ch] + offset;
            float* lows = clean.getWritePointer (ch);
            float* highs = wet.getWritePointer (ch);
            for (int i = 0; i < length; ++i)
            {
                const double x = in[i];
                lows[i] = static_cast<float> (lowB[ch].tick (split, lowA[ch].tick (split, x).low).low);
                const double h = highB[ch].tick (split, highA[ch].tick (split, x).high).high;
                highs[i] = static_cast<float> (emphasis.tick (ch, tilt.tick (ch, h)));
            }
        }

        juce::dsp::AudioBlock<float> block (wet.getArrayOfWritePointers(), 2, static_cast<size_t> (length));
        auto up = oversampler->processSamplesUp (block);
        float* upChannels[2] = { up.getChannelPointer (0), up.getChannelPointer (1) };
        const size_t upLength = up.getNumSamples();
        for (size_t j = 0; j < upLength; ++j)
        {
            driveGain = (driveGain - driveTarget) * driveCoefficient + driveTarget;
            mix = (mix - mixTarget) * mixCoefficient + mixTarget;
            // Drive 0 dB puts half the signal into the curve.
            const double h = driveGain * 0.5;
            for (auto* channel : upChannels)
            {
                const double s = channel[j];
                const double driven = s * h;
                peak = std::max (peak, std::abs (driven));
                channel[j] = static_cast<float> (s + (saturationCurve (type, driven) / h - s) * mix);
            }
        }
        oversampler->processSamplesDown (block);

        for (int ch = 0; ch < 2; ++ch)
        {
            float* out = io[ch] + offset;
            const float* lows = clean.getReadPointer (ch);
            const float* highs = wet.getReadPointer (ch);
            for (int i = 0; i < length; ++i)
            {
                double w = highs[i];
                if (blockDc)
                    w = dcBlocker.tick (ch, w);
                w = bump.tick (ch, inverseTilt.tick (ch, inverseEmphasis.tick (ch, w)));
                const float delayedLow = cleanDelay[ch].push (lows[i]);
                out[i] = trimRamp[static_cast<size_t> (i)] * static_cast<float> (w) + delayedLow;
            }
        }
    }

    curvePeakDb.store (static_cast<float> (20.0 * std::log10 (std::max (peak, 1e-12))));
    meter.store (settings.driveDb);
    resetIfNotFinite (left, right, numSamples);
}

} // namespace qh::dsp
