#include "dsp/Eq.h"
#include "dsp/FilterDesign.h"

#include <algorithm>
#include <cmath>

namespace qh::dsp
{
namespace
{
bool modeCovers (int mode, int channel) { return mode == 0 || (mode == 1 && channel == 0) || (mode == 2 && channel == 1); }

double approach (double value, double target, double maxStep)
{
    return value < target ? std::min (target, value + maxStep) : std::max (target, value - maxStep);
}

void clearStates (Eq::PassFilter& p)
{
    for (auto& section : p.state)
        for (auto& s : section)
            s.reset();
}

void clearStates (Eq::Band& b)
{
    for (auto& s : b.state)
        s.reset();
}

// Channel mode crossfade: long enough to be inaudible as a switch, short
// enough to follow a click on the mode key.
constexpr double modeGlideSeconds = 0.02;
} // namespace

Eq::Eq()
{
    setCoefficients();
    reset();
}

void Eq::setCoefficients()
{
    const double stepRate = sampleRate / subBlock;
    const double glide = smoothingCoefficient (stepRate, 0.03);
    for (auto& b : bands)
        b.freqCoeff = b.gainCoeff = b.qCoeff = glide;
    for (auto* p : { &highPass, &lowPass })
    {
        p->freqCoeff = glide;
        p->amountCoeff = smoothingCoefficient (stepRate, 0.02);
    }
    modeGlideStep = 1.0 / (modeGlideSeconds * sampleRate);
}

void Eq::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    setCoefficients();
    engine.prepare (sampleRate);
    reset();
}

void Eq::reset()
{
    for (auto& b : bands)
    {
        clearStates (b);
        b.active = false;
        b.lastLogFreq = b.lastGain = b.lastLogQ = -1e9;
        b.channelMix[0] = b.channelMix[1] = 0.0;
    }
    for (auto* p : { &highPass, &lowPass })
    {
        clearStates (*p);
        p->active = false;
        p->lastLogFreq = -1e9;
        p->slopeInUse = -1;
    }
    engine.reset();
    snapped = false;
}

int Eq::getLatencySamples() const { return linearActive.load() ? engine.getLatencySamples() : 0; }

void Eq::process (float* left, float* right, int numSamples)
{
    juce::ScopedNoDenormals noDenormals;

    if (linearActive.load (std::memory_order_relaxed))
    {
        for (int i = 0; i < numSamples; ++i)
            engine.pushSample (left[i], right[i]);

        float largest = std::max (std::abs (settings.lowShelfGain), std::abs (settings.highShelfGain));
        for (float g : settings.bellGain)
            largest = std::max (largest, std::abs (g));
        meter.store (largest);
        snapped = false;
        resetIfNotFinite (left, right, numSamples);
        return;
    }

    processNatural (left, right, numSamples);

    double largest = 0.0;
    for (const auto& b : bands)
        largest = std::max (largest, std::abs (b.gain));
    meter.store (static_cast<float> (largest));
    resetIfNotFinite (left, right, numSamples);
}

void Eq::takeTargets()
{
    const auto& s = settings;
    auto set = [] (Band& b, float gain, float frequency, float q, int mode)
    {
        b.targetGain = gain;
        b.targetLogFreq = std::log (static_cast<double> (frequency));
        b.targetLogQ = std::log (static_cast<double> (q));
        b.mode = mode;
    };
    set (bands[0], s.lowShelfGain, s.lowShelfFreq, s.lowShelfQ, s.lowShelfMode);
    for (int i = 0; i < 3; ++i)
        set (bands[1 + i], s.bellGain[i], s.bellFreq[i], s.bellQ[i], s.bellMode[i]);
    set (bands[4], s.highShelfGain, s.highShelfFreq, s.highShelfQ, s.highShelfMode);
}

void Eq::snapToTargets()
{
    for (auto& b : bands)
    {
        b.gain = b.targetGain;
        b.logFreq = b.targetLogFreq;
        b.logQ = b.targetLogQ;
    }
    auto snapPass = [] (PassFilter& p, bool on, float frequency)
    {
        p.amount = p.targetAmount = on ? 1.0 : 0.0;
        p.logFreq = p.targetLogFreq = std::log (static_cast<double> (frequency));
    };
    snapPass (highPass, settings.hpOn, settings.hpFreq);
    snapPass (lowPass, settings.lpOn, settings.lpFreq);
    snapped = true;
}

void Eq::updatePass (PassFilter& p, bool isHighPass, bool on, float frequency, int slope)
{
    p.targetAmount = on ? 1.0 : 0.0;
    p.amount = (p.amount - p.targetAmount) * p.amountCoeff + p.targetAmount;
    p.targetLogFreq = std::log (static_cast<double> (frequency));
    p.logFreq = (p.logFreq - p.targetLogFreq) * p.freqCoeff + p.targetLogFreq;

    if (! on && p.amount < 1e-4)
    {
        if (p.active)
        {
            p.active = false;
            clearStates (p);
        }
        p.amount = 0.0;
        return;
    }

    bool designNow = false;
    if (! p.active)
    {
        p.active = true;
        clearStates (p);
        p.logFreq = p.targetLogFreq;
        designNow = true;
    }
    if (slope != p.slopeInUse)
    {
        p.slopeInUse = slope;
        clearStates (p);
        designNow = true;
    }
    if (! designNow && std::abs (p.logFreq - p.lastLogFreq) <= 1e-5)
        return;

    const double fc = std::exp (p.logFreq);
    const int cascadeSlope = std::max (0, slope); // 0 or below: first order
    p.sectionCount = isHighPass ? designHighPassCascade (p.sections, cascadeSlope, fc, sampleRate)
                                : designLowPassCascade (p.sections, cascadeSlope, fc, sampleRate);
    p.lastLogFreq = p.logFreq;
}

void Eq::updateBand (int index)
{
    auto& b = bands[index];
    b.gain = (b.gain - b.targetGain) * b.gainCoeff + b.targetGain;
    b.logFreq = (b.logFreq - b.targetLogFreq) * b.freqCoeff + b.targetLogFreq;
    b.logQ = (b.logQ - b.targetLogQ) * b.qCoeff + b.targetLogQ;

    if (std::abs (b.targetGain) <= 1e-4 && std::abs (b.gain) <= 1e-4)
    {
        if (b.active)
        {
            b.active = false;
            clearStates (b);
        }
        b.gain = 0.0;
        return;
    }

    if (! b.active)
    {
        b.active = true;
        clearStates (b);
        b.lastLogFreq = b.lastGain = b.lastLogQ = -1e9;
        // Starting from (nearly) no gain, the band may take its channels at once.
        for (int c = 0; c < 2; ++c)
            b.channelMix[c] = modeCovers (b.mode, c) ? 1.0 : 0.0;
    }

    if (std::abs (b.gain - b.lastGain) <= 1e-4 && std::abs (b.logFreq - b.lastLogFreq) <= 1e-6
        && std::abs (b.logQ - b.lastLogQ) <= 1e-6)
        return;

    const double f = std::exp (b.logFreq), q = std::exp (b.logQ);
    if (index == 0)
        b.section = designLowShelf (f, b.gain, q, sampleRate);
    else if (index == bandCount - 1)
        b.section = designHighShelf (f, b.gain, q, sampleRate);
    else
        b.section = designPeak (f, b.gain, q, sampleRate);
    b.lastGain = b.gain;
    b.lastLogFreq = b.logFreq;
    b.lastLogQ = b.logQ;
}

void Eq::processNatural (float* left, float* right, int numSamples)
{
    takeTargets();
    if (! snapped)
        snapToTargets();

    double work[2][subBlock];
    for (int start = 0; start < numSamples; start += subBlock)
    {
        const int len = std::min (subBlock, numSamples - start);

        updatePass (highPass, true, settings.hpOn, settings.hpFreq, settings.hpSlope);
        updatePass (lowPass, false, settings.lpOn, settings.lpFreq, settings.lpSlope);
        bool anyActive = highPass.active || lowPass.active;
        for (int b = 0; b < bandCount; ++b)
        {
            updateBand (b);
            anyActive = anyActive || bands[b].active;
        }
        if (! anyActive)
            continue;

        float* l = left + start;
        float* r = right + start;
        for (int i = 0; i < len; ++i)
        {
            work[0][i] = 0.5 * (static_cast<double> (l[i]) + r[i]);
            work[1][i] = 0.5 * (static_cast<double> (l[i]) - r[i]);
        }

        for (auto* p : { &highPass, &lowPass })
        {
            if (! p->active)
                continue;
            const double a = p->amount;
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < len; ++i)
                {
                    const double x = work[c][i];
                    double y = x;
                    for (int s = 0; s < p->sectionCount; ++s)
                        y = p->state[s][c].tick (p->sections[s], y);
                    work[c][i] = a < 1.0 ? x + (y - x) * a : y;
                }
        }

        for (auto& b : bands)
        {
            if (! b.active)
                continue;
            for (int c = 0; c < 2; ++c)
            {
                const double from = b.channelMix[c];
                const double to = approach (from, modeCovers (b.mode, c) ? 1.0 : 0.0, modeGlideStep * len);
                b.channelMix[c] = to;
                double* x = work[c];
                if (from == 1.0 && to == 1.0)
                {
                    for (int i = 0; i < len; ++i)
                        x[i] = b.state[c].tick (b.section, x[i]);
                }
                else if (from == 0.0 && to == 0.0)
                {
                    // Kept running on this channel so a mode change can fade it in.
                    for (int i = 0; i < len; ++i)
                        b.state[c].tick (b.section, x[i]);
                }
                else
                {
                    for (int i = 0; i < len; ++i)
                    {
                        const double y = b.state[c].tick (b.section, x[i]);
                        const double m = from + (to - from) * (i + 1) / len;
                        x[i] += (y - x[i]) * m;
                    }
                }
            }
        }

        for (int i = 0; i < len; ++i)
        {
            l[i] = static_cast<float> (work[0][i] + work[1][i]);
            r[i] = static_cast<float> (work[0][i] - work[1][i]);
        }
    }
}

} // namespace qh::dsp
