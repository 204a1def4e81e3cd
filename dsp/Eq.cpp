/*
 * Filters stereo audio either through the linear-phase engine or, in natural phase, as
 * double-precision biquads on mid and side in 32-sample sub-blocks. Each natural-phase call copies
 * the settings into targets and jumps straight to them on the first call after a reset or after
 * linear phase. Then each sub-block moves frequency, gain, Q and pass amount one smoothing step
 * and redesigns only the sections whose values moved. It filters high-pass, low-pass and the five
 * bands in that order. A band or pass disables itself and clears its state once its gain or amount
 * has faded to about zero, and starts from cleared state when it comes back.
 */
#include "dsp/Eq.h"
#include "dsp/FilterDesign.h"

#include <algorithm>
#include <cmath>

namespace qh::dsp
{
namespace
{
// Stereo (0) covers both channels, Mid (1) only channel 0, Side (2) only channel 1; any other mode
// covers neither.
bool modeCovers (int mode, int channel) { return mode == 0 || (mode == 1 && channel == 0) || (mode == 2 && channel == 1); }

// Moves value toward target by at most maxStep and never overshoots: from 0.2 toward 1 with step
// 0.5 it gives 0.7, then 1.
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

// Mid and side side by side in the two lanes of a vector, each lane with the
// operations of one channel alone: each section's recursion then runs for
// both channels at once.
using Pair = double __attribute__ ((vector_size (16)));
using PairMask = long __attribute__ ((vector_size (16)));

struct PairState
{
    Pair s1, s2;
};

// Puts the mid state in lane 0 and the side state in lane 1; storePair writes them back after the
// sub-block.
PairState pairOf (const BiquadState (&state)[2]) { return { Pair { state[0].s1, state[1].s1 }, Pair { state[0].s2, state[1].s2 } }; }

void storePair (const PairState& from, BiquadState (&state)[2])
{
    for (int c = 0; c < 2; ++c)
        state[c] = { from.s1[c], from.s2[c] };
}

// BiquadState::tick on both lanes.
inline Pair tick (PairState& s, const Biquad& c, const Pair& x)
{
    // Transposed direct form II with scalar coefficients applied to both lanes, so mid and side
    // each run their own recursion through the same section.
    const Pair y = c.b0 * x + s.s1;
    s.s1 = c.b1 * x - c.a1 * y + s.s2;
    s.s2 = c.b2 * x - c.a2 * y;
    return y;
}
} // namespace

Eq::Eq()
{
    setCoefficients();
    reset();
}

void Eq::setCoefficients()
{
    // Parameters step once per sub-block, so smoothing is computed for the sub-block rate: 48000 /
    // 32 = 1500 steps per second.
    const double stepRate = sampleRate / subBlock;
    const double glide = smoothingCoefficient (stepRate, 0.03);
    for (auto& b : bands)
        b.freqCoeff = b.gainCoeff = b.qCoeff = glide;
    for (auto* p : { &highPass, &lowPass })
    {
        p->freqCoeff = glide;
        p->amountCoeff = smoothingCoefficient (stepRate, 0.02);
    }
    // At 48 kHz this is 1 / 960, so a full mode switch glides over 960 samples, or 30 sub-blocks.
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
        // Sentinels far from any real value force a redesign on the next update.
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
    // Makes the next natural-phase block jump to the targets instead of gliding from the cleared
    // values.
    snapped = false;
}

int Eq::getLatencySamples() const { return linearActive.load() ? engine.getLatencySamples() : 0; }

void Eq::process (float* left, float* right, int numSamples)
{
    juce::ScopedNoDenormals noDenormals;

    // In linear phase the natural-phase states and smoothed values stay as they were, and the
    // meter reads the settings' gains because no smoothed ones exist here.
    if (linearActive.load (std::memory_order_relaxed))
    {
        for (int i = 0; i < numSamples; ++i)
            engine.pushSample (left[i], right[i]);

        float largest = std::max (std::abs (settings.lowShelfGain), std::abs (settings.highShelfGain));
        for (float g : settings.bellGain)
            largest = std::max (largest, std::abs (g));
        meter.store (largest);
        // A later return to natural phase then starts at the targets rather than gliding from
        // values held since the switch.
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
        // Frequency and Q glide in the log domain, so they move by equal ratios: halfway from 100
        // Hz to 1 kHz is 316 Hz.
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
    // One-pole step: the distance to the target is multiplied by the coefficient each sub-block.
    // The amount then blends dry and filtered signal.
    p.amount = (p.amount - p.targetAmount) * p.amountCoeff + p.targetAmount;
    p.targetLogFreq = std::log (static_cast<double> (frequency));
    p.logFreq = (p.logFreq - p.targetLogFreq) * p.freqCoeff + p.targetLogFreq;

    // A switched-off pass keeps filtering while its amount fades. It is disabled and its state
    // cleared only once the amount drops below 1e-4.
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
    // Coming on, the pass starts from cleared states at the target frequency with no sweep, while
    // the amount glides up from where it stood.
    if (! p.active)
    {
        p.active = true;
        clearStates (p);
        p.logFreq = p.targetLogFreq;
        designNow = true;
    }
    // A new slope changes the section count and every section, so the old states no longer fit
    // them.
    if (slope != p.slopeInUse)
    {
        p.slopeInUse = slope;
        clearStates (p);
        designNow = true;
    }
    // No redesign while the log frequency has moved at most 1e-5, about 0.001 percent, since the
    // last design.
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

    // A band at about 0 dB whose target is also about 0 dB is bypassed with cleared state, so it
    // later restarts from silence.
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

    // Below 1e-4 dB of gain change and 1e-6 in log frequency and log Q, the current section is
    // kept.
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

    Pair work[subBlock]; // mid, side
    for (int start = 0; start < numSamples; start += subBlock)
    {
        // A short final sub-block still takes one full smoothing step.
        const int len = std::min (subBlock, numSamples - start);

        updatePass (highPass, true, settings.hpOn, settings.hpFreq, settings.hpSlope);
        updatePass (lowPass, false, settings.lpOn, settings.lpFreq, settings.lpSlope);
        bool anyActive = highPass.active || lowPass.active;
        for (int b = 0; b < bandCount; ++b)
        {
            updateBand (b);
            anyActive = anyActive || bands[b].active;
        }
        // With nothing active, the samples are left untouched, with no mid/side round trip.
        if (! anyActive)
            continue;

        float* l = left + start;
        float* r = right + start;
        for (int i = 0; i < len; ++i)
        {
            const double li = l[i], ri = r[i];
            work[i] = Pair { 0.5 * (li + ri), 0.5 * (li - ri) };
        }

        for (auto* p : { &highPass, &lowPass })
        {
            if (! p->active)
                continue;
            const double a = p->amount;
            PairState states[maxPassSections];
            for (int s = 0; s < p->sectionCount; ++s)
                states[s] = pairOf (p->state[s]);
            for (int i = 0; i < len; ++i)
            {
                const Pair x = work[i];
                Pair y = x;
                for (int s = 0; s < p->sectionCount; ++s)
                    y = tick (states[s], p->sections[s], y);
                // Partial amounts blend in proportion: amount 0.25 gives x + 0.25 (y - x).
                work[i] = a < 1.0 ? x + (y - x) * a : y;
            }
            for (int s = 0; s < p->sectionCount; ++s)
                storePair (states[s], p->state[s]);
        }

        for (auto& b : bands)
        {
            if (! b.active)
                continue;
            double from[2], to[2];
            for (int c = 0; c < 2; ++c)
            {
                from[c] = b.channelMix[c];
                to[c] = approach (from[c], modeCovers (b.mode, c) ? 1.0 : 0.0, modeGlideStep * len);
                b.channelMix[c] = to[c];
            }
            // A channel that is fully in takes the filtered sample, one that
            // is fully out keeps its own (the filter still runs on it, so a
            // mode change can fade it in), one between crossfades.
            const PairMask full { from[0] == 1.0 && to[0] == 1.0 ? -1 : 0, from[1] == 1.0 && to[1] == 1.0 ? -1 : 0 };
            const PairMask out { from[0] == 0.0 && to[0] == 0.0 ? -1 : 0, from[1] == 0.0 && to[1] == 0.0 ? -1 : 0 };
            const Pair mixFrom { from[0], from[1] }, distance { to[0] - from[0], to[1] - from[1] };
            PairState state = pairOf (b.state);
            for (int i = 0; i < len; ++i)
            {
                const Pair x = work[i];
                const Pair y = tick (state, b.section, x);
                // The mix ramps linearly and reaches the new value on the last sample. For
                // example, gliding from 0 toward 1/30 with len 32, sample 15 uses 1/60.
                const Pair m = mixFrom + distance * (i + 1) / len;
                const Pair faded = x + (y - x) * m;
                // The ternary selects per lane; returning y or x exactly avoids the rounding of x
                // + (y - x) * 1.
                work[i] = full ? y : (out ? x : faded);
            }
            storePair (state, b.state);
        }

        for (int i = 0; i < len; ++i)
        {
            // left = mid + side and right = mid - side undo the encoding above.
            l[i] = static_cast<float> (work[i][0] + work[i][1]);
            r[i] = static_cast<float> (work[i][0] - work[i][1]);
        }
    }
}

} // namespace qh::dsp
