// The natural-phase EQ against the path it replaced: each section run over a
// sub-block on one channel, then on the other. The module now runs mid and
// side side by side in two vector lanes with the same operations, so the
// output must match bit for bit, through glides, redesigns, slope changes,
// pass filters fading in and out and channel modes crossfading.
#include "dsp/Eq.h"
#include "dsp/FilterDesign.h"
#include "eq/EqRun.h"
#include "support/OldPathRender.h"
#include "support/Programme.h"
#include "support/Signals.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
using namespace qh::dsp;
namespace t = qh::test;

// Plain double-precision model of the natural-phase EQ: each 32-sample sub-block first advances
// every glide and redesign, then turns left/right into mid/side, runs both pass filters and then
// the five bands on each channel in turn, and turns the result back into left/right. The test
// requires its output to match Eq bit for bit, so the order of arithmetic here matters.
class OldPathEq : public Module
{
public:
    // Index 0 is the low shelf, 1 to 3 the bells and 4 the high shelf, as takeTargets and
    // updateBand assign them.
    static constexpr int bandCount = 5;
    // Glides, fades and redesigns advance once per sub-block, so their coefficients are worked out
    // at sampleRate / 32, for example 1500 steps per second at 48 kHz.
    static constexpr int subBlock = 32;

    // Frequency and Q glide in natural log, so a move is geometric. The last* fields hold the
    // values of the last design; -1e9 means no design yet and forces the next one.
    struct Band
    {
        double logFreq = 0.0, targetLogFreq = 0.0, freqCoeff = 0.0;
        double gain = 0.0, targetGain = 0.0, gainCoeff = 0.0;
        double logQ = 0.0, targetLogQ = 0.0, qCoeff = 0.0;
        Biquad section;
        // One filter state per channel: 0 is mid, 1 is side.
        BiquadState state[2];
        // 0 filters both channels, 1 only mid, 2 only side (see modeCovers).
        int mode = 0;
        bool active = false;
        double lastLogFreq = -1e9, lastGain = -1e9, lastLogQ = -1e9;
        // Per-channel wet share. 1 means fully filtered, 0 means the channel passes dry while the
        // filter still runs.
        double channelMix[2] { 0.0, 0.0 };
    };

    // Up to four cascaded sections. amount blends dry and filtered audio so switching on or off
    // fades.
    struct PassFilter
    {
        double logFreq = -1.0, targetLogFreq = -1.0, freqCoeff = 0.0;
        double amount = 0.0, targetAmount = 0.0, amountCoeff = 0.0;
        // -1 matches no slope, so the first update after reset always designs.
        int slopeInUse = -1;
        int sectionCount = 0;
        Biquad sections[4];
        BiquadState state[4][2];
        double lastLogFreq = -1e9;
        bool active = false;
    };

    EqSettings settings;

    // setCoefficients needs the new rate. reset then clears snapped, so the first block starts at
    // the targets.
    void prepare (double newSampleRate, int) override
    {
        sampleRate = newSampleRate;
        setCoefficients();
        reset();
    }

    void reset() override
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
        // With snapped false, the next processNatural jumps all values to their targets instead of
        // gliding from zero.
        snapped = false;
    }

    int getLatencySamples() const override { return 0; }

    // The meter holds the largest current band gain in dB magnitude, taken after processing.
    void process (float* left, float* right, int numSamples) override
    {
        juce::ScopedNoDenormals noDenormals;
        processNatural (left, right, numSamples);
        double largest = 0.0;
        for (const auto& b : bands)
            largest = std::max (largest, std::abs (b.gain));
        meter.store (static_cast<float> (largest));
        resetIfNotFinite (left, right, numSamples);
    }

private:
    static bool modeCovers (int mode, int channel);
    static double approach (double value, double target, double maxStep);
    static void clearStates (PassFilter& p);
    static void clearStates (Band& b);

    void setCoefficients();
    void processNatural (float* left, float* right, int numSamples);
    void updatePass (PassFilter& pass, bool isHighPass, bool on, float frequency, int slope);
    void updateBand (int index);
    void takeTargets();
    void snapToTargets();

    Band bands[bandCount];
    PassFilter highPass, lowPass;
    double sampleRate = 48000.0;
    bool snapped = false;
    double modeGlideStep = 0.0;
};

constexpr double modeGlideSeconds = 0.02;

// Any other mode value covers neither channel.
bool OldPathEq::modeCovers (int mode, int channel) { return mode == 0 || (mode == 1 && channel == 0) || (mode == 2 && channel == 1); }

// Steps toward target without overshoot: value 0.3, target 1, step 0.5 gives 0.8, and the next
// call gives 1.0.
double OldPathEq::approach (double value, double target, double maxStep)
{
    return value < target ? std::min (target, value + maxStep) : std::max (target, value - maxStep);
}

void OldPathEq::clearStates (PassFilter& p)
{
    for (auto& section : p.state)
        for (auto& s : section)
            s.reset();
}

void OldPathEq::clearStates (Band& b)
{
    for (auto& s : b.state)
        s.reset();
}

void OldPathEq::setCoefficients()
{
    // Band glides use a 30 ms time and pass-filter fades 20 ms, both at the sub-block rate.
    const double stepRate = sampleRate / subBlock;
    const double glide = smoothingCoefficient (stepRate, 0.03);
    for (auto& b : bands)
        b.freqCoeff = b.gainCoeff = b.qCoeff = glide;
    for (auto* p : { &highPass, &lowPass })
    {
        p->freqCoeff = glide;
        p->amountCoeff = smoothingCoefficient (stepRate, 0.02);
    }
    // Per-sample step for a full 0-to-1 crossfade in 20 ms. At 48 kHz that is 1/960, so a
    // 32-sample sub-block moves 1/30 and a crossfade takes 30 sub-blocks.
    modeGlideStep = 1.0 / (modeGlideSeconds * sampleRate);
}

// Runs at the start of every process call, so setting changes between calls become glide targets.
void OldPathEq::takeTargets()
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

void OldPathEq::snapToTargets()
{
    for (auto& b : bands)
    {
        b.gain = b.targetGain;
        b.logFreq = b.targetLogFreq;
        b.logQ = b.targetLogQ;
    }
    auto snapPass = [] (PassFilter& p, bool on, float frequency)
    {
        // Pass filters start fully in or fully out, with no fade.
        p.amount = p.targetAmount = on ? 1.0 : 0.0;
        p.logFreq = p.targetLogFreq = std::log (static_cast<double> (frequency));
    };
    snapPass (highPass, settings.hpOn, settings.hpFreq);
    snapPass (lowPass, settings.lpOn, settings.lpFreq);
    snapped = true;
}

void OldPathEq::updatePass (PassFilter& p, bool isHighPass, bool on, float frequency, int slope)
{
    p.targetAmount = on ? 1.0 : 0.0;
    // One-pole step per sub-block: new = (old - target) * coeff + target.
    p.amount = (p.amount - p.targetAmount) * p.amountCoeff + p.targetAmount;
    p.targetLogFreq = std::log (static_cast<double> (frequency));
    p.logFreq = (p.logFreq - p.targetLogFreq) * p.freqCoeff + p.targetLogFreq;

    // Off and faded below 1e-4: the filter is dropped and its states cleared. amount is set to
    // exactly 0, so turning it back on fades in from silence.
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
    // On becoming active, the frequency jumps to its target rather than gliding from a stale
    // value, and a design is forced.
    if (! p.active)
    {
        p.active = true;
        clearStates (p);
        p.logFreq = p.targetLogFreq;
        designNow = true;
    }
    // A new slope changes the cascade, so the old states no longer fit and are cleared.
    if (slope != p.slopeInUse)
    {
        p.slopeInUse = slope;
        clearStates (p);
        designNow = true;
    }
    // Redesign only when log frequency has moved more than 1e-5 since the last design.
    if (! designNow && std::abs (p.logFreq - p.lastLogFreq) <= 1e-5)
        return;

    const double fc = std::exp (p.logFreq);
    // A negative slope is designed as slope 0.
    const int cascadeSlope = std::max (0, slope); // 0 or below: first order
    p.sectionCount = isHighPass ? designHighPassCascade (p.sections, cascadeSlope, fc, sampleRate)
                                : designLowPassCascade (p.sections, cascadeSlope, fc, sampleRate);
    p.lastLogFreq = p.logFreq;
}

void OldPathEq::updateBand (int index)
{
    auto& b = bands[index];
    b.gain = (b.gain - b.targetGain) * b.gainCoeff + b.targetGain;
    b.logFreq = (b.logFreq - b.targetLogFreq) * b.freqCoeff + b.targetLogFreq;
    b.logQ = (b.logQ - b.targetLogQ) * b.qCoeff + b.targetLogQ;

    // The band drops out only when both its target and its current gain are within 1e-4 of 0 dB,
    // so a band fading to nothing keeps filtering until it gets there.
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

    // Skip the redesign while gain, log frequency and log Q are all within their thresholds of the
    // last design.
    if (std::abs (b.gain - b.lastGain) <= 1e-4 && std::abs (b.logFreq - b.lastLogFreq) <= 1e-6
        && std::abs (b.logQ - b.lastLogQ) <= 1e-6)
        return;

    const double f = std::exp (b.logFreq), q = std::exp (b.logQ);
    // The first band is designed as a low shelf, the last as a high shelf and the rest as peaks.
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

void OldPathEq::processNatural (float* left, float* right, int numSamples)
{
    takeTargets();
    if (! snapped)
        snapToTargets();

    // Row 0 holds mid and row 1 holds side for the current sub-block.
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
        // With nothing active the sub-block is never touched, so the audio passes bit-exact.
        if (! anyActive)
            continue;

        float* l = left + start;
        float* r = right + start;
        for (int i = 0; i < len; ++i)
        {
            // mid = (L + R) / 2 and side = (L - R) / 2. For example, L = 1 and R = 0 give 0.5 and
            // 0.5, and mid + side, mid - side restore 1 and 0.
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
                    // A partial amount mixes dry and wet, so a = 0.25 with x = 1 and y = 0 gives
                    // 0.75. A full amount takes y as it is.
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
                // channelMix moves toward the mode's target by at most modeGlideStep * len each
                // sub-block.
                const double to = approach (from, modeCovers (b.mode, c) ? 1.0 : 0.0, modeGlideStep * len);
                b.channelMix[c] = to;
                double* x = work[c];
                // Fully wet and fully dry take direct paths. Only a sub-block where the mix is
                // changing pays for the per-sample blend.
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
                        // The mix ramps linearly and reaches `to` on the last sample. From 0 to
                        // 1/30 over 32 samples, the first sample gets 1/960.
                        const double m = from + (to - from) * (i + 1) / len;
                        x[i] += (y - x[i]) * m;
                    }
                }
            }
        }

        // Back to left/right: L = mid + side and R = mid - side.
        for (int i = 0; i < len; ++i)
        {
            l[i] = static_cast<float> (work[0][i] + work[1][i]);
            r[i] = static_cast<float> (work[0][i] - work[1][i]);
        }
    }
}
} // namespace

// A timed list of settings changes is rendered through both the model and Eq, and their outputs
// and meters are compared.
TEST (EqOldPath, NaturalPhaseMatchesBitForBit)
{
    const std::vector<std::pair<double, EqSettings>> changes {
        { 0.0, t::every ([] (EqSettings& s) { s.bellGain[1] = 3.0f; }) },
        // Every band and both pass filters in, a mid and a side band among them.
        { 0.3, t::every ([] (EqSettings& s) {
              s.hpOn = true, s.hpFreq = 40.0f, s.hpSlope = 3;
              s.lowShelfGain = 4.0f, s.lowShelfFreq = 110.0f;
              s.bellGain[0] = -3.0f, s.bellMode[0] = 1;
              s.bellGain[1] = 5.0f, s.bellFreq[1] = 2000.0f, s.bellQ[1] = 2.0f;
              s.bellGain[2] = 2.5f, s.bellMode[2] = 2;
              s.highShelfGain = -4.0f, s.highShelfMode = 1;
              s.lpOn = true, s.lpFreq = 16000.0f, s.lpSlope = 2;
          }) },
        // Modes change (crossfades), a slope changes, frequencies and Qs glide.
        { 1.1, t::every ([] (EqSettings& s) {
              s.hpOn = true, s.hpFreq = 90.0f, s.hpSlope = 0;
              s.lowShelfGain = 4.0f, s.lowShelfFreq = 200.0f, s.lowShelfMode = 2;
              s.bellGain[0] = -3.0f, s.bellMode[0] = 0, s.bellFreq[0] = 600.0f;
              s.bellGain[1] = 5.0f, s.bellFreq[1] = 5000.0f, s.bellQ[1] = 0.4f, s.bellMode[1] = 1;
              s.bellGain[2] = 2.5f, s.bellMode[2] = 1;
              s.highShelfGain = -4.0f, s.highShelfMode = 0;
              s.lpOn = true, s.lpFreq = 9000.0f, s.lpSlope = 3;
          }) },
        // Pass filters fade out, bands glide to nothing.
        { 1.8, t::every ([] (EqSettings& s) { s.bellGain[2] = -6.0f, s.bellMode[2] = 2, s.lpSlope = 1; }) },
        { 2.6, EqSettings {} },
    };
    // Four rates, so the sub-block glide coefficients, mode step and filter designs each differ.
    for (double sampleRate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (sampleRate);
        const auto in = t::movingProgramme (sampleRate, 3.5, 0.0, 51);
        OldPathEq old;
        Eq current;
        const auto [expected, actual] = t::renderOldAndCurrent (old, current, in, changes);
        EXPECT_TRUE (t::sameBits (actual, expected));
        EXPECT_EQ (current.meter.load(), old.meter.load());
        // Requires clearly audible output, so a match cannot come from both paths giving
        // near-silence.
        EXPECT_GT (t::rms (actual.left), 0.02);
    }
}
