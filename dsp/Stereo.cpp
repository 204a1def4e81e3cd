#include "dsp/Stereo.h"

#include "dsp/CpuClones.h"
#include "dsp/LanePipeline.h"
#include "dsp/SvfLanes.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qh::dsp
{

namespace
{
using namespace lanes;

constexpr double butterworthQ = 0.7071067811865476;
constexpr int glideStep = 32;

// The twelve sections, two per depth in the signal's order:
//   0  side high-pass 1 at mono        mid all-pass at mono
//   1  side high-pass 2 at mono        mid all-pass at the low crossover
//   2  side split at low               mid all-pass at high      -> M'
//   3  side low-pass 2 at low          side high-pass 2 at low
//   4  low side all-pass at high       side split at high        -> low S
//   5  side low-pass 2 at high         side high-pass 2 at high  -> mid S, high S
// Step i runs depth d on sample i - d: the six pairs then depend only on
// what the step before left, and fill three ticks of four lanes (depths 0
// and 1, 2 and 3, 4 and 5), each lane with its own section's coefficients.
constexpr int pipelineDepth = 6;

struct SectionPipeline
{
    SvfLaneStates states[3];
    SvfLaneCoefficients coefficients[3];
    Doubles x[3] {}; // the inputs of the next step
    const double* sideMid;
    double *midOut, *lowSide, *midSide, *highSide;
    int count;

    template <bool edge>
    QH_LANES_INLINE void step (int i)
    {
        SvfLaneOutputs o[3];
        for (int v = 0; v < 3; ++v)
        {
            if constexpr (edge)
            {
                // At the ends of a chunk, a lane whose sample lies outside it keeps its state.
                o[v] = tickLive (states[v], coefficients[v], x[v], liveWhere (Masks { 0, 0, 1, 1 } + 2 * v, i, count));
            }
            else
            {
                o[v] = tick (states[v], coefficients[v], x[v]);
            }
        }
        midOut[i - 2] = o[1].all[1];
        lowSide[i - 4] = o[2].all[0];
        midSide[i - 5] = o[2].low[2];
        highSide[i - 5] = o[2].high[3];

        const Masks even { -1, 0, -1, 0 };
        const Doubles first = even ? o[0].high : o[0].all;
        const Doubles second = even ? o[1].low : o[1].high;
        x[0] = __builtin_shuffle (load (sideMid + 2 * (i + 1)), first, Masks { 0, 1, 4, 5 });
        x[1] = __builtin_shuffle (first, __builtin_shuffle (o[1].low, o[1].high, Masks { 0, 4, 2, 6 }), Masks { 2, 3, 4, 5 });
        x[2] = __builtin_shuffle (second, __builtin_shuffle (o[2].low, o[2].high, Masks { 1, 5, 3, 7 }), Masks { 2, 3, 4, 5 });
    }
};

// sections and coefficients in the order above; sideMid holds count side
// and mid pairs, readable two pairs past its end. Writes M', low S, mid S and
// high S of every sample; each output may also be written up to
// pipelineDepth - 1 places before and after.
QH_AVX2_CLONES void runSections (SvfState* const* sections, const SvfCoefficients* const* coefficients,
                                 const double* sideMid, int count, double* midOut, double* lowSide, double* midSide,
                                 double* highSide)
{
    SectionPipeline p;
    for (int v = 0; v < 3; ++v)
    {
        const int l = 4 * v;
        p.states[v] = laneStates (*sections[l], *sections[l + 1], *sections[l + 2], *sections[l + 3]);
        p.coefficients[v] = laneCoefficients (*coefficients[l], *coefficients[l + 1], *coefficients[l + 2], *coefficients[l + 3]);
    }
    p.x[0] = Doubles { sideMid[0], sideMid[1], 0.0, 0.0 };
    p.sideMid = sideMid;
    p.midOut = midOut;
    p.lowSide = lowSide;
    p.midSide = midSide;
    p.highSide = highSide;
    p.count = count;

    runPipeline<pipelineDepth> (p, count);

    for (int l = 0; l < 12; ++l)
        storeLane (p.states[l / 4], l % 4, *sections[l]);
}

// The output with widths and balance holding still: four samples at a time.
QH_AVX2_CLONES void mixSettled (const double* midOut, const double* lowSide, const double* midSide, const double* highSide,
                                const double (&widths)[3], double leftGain, double rightGain, float* left, float* right,
                                int count)
{
    int n = 0;
    for (; n + width <= count; n += width)
    {
        const Doubles side = load (lowSide + n) * widths[0] + load (midSide + n) * widths[1] + load (highSide + n) * widths[2];
        const Doubles mid = load (midOut + n);
        const Floats l = __builtin_convertvector (leftGain * (mid + side), Floats);
        const Floats r = __builtin_convertvector (rightGain * (mid - side), Floats);
        std::memcpy (left + n, &l, sizeof l);
        std::memcpy (right + n, &r, sizeof r);
    }
    for (; n < count; ++n)
    {
        const double side = lowSide[n] * widths[0] + midSide[n] * widths[1] + highSide[n] * widths[2];
        left[n] = static_cast<float> (leftGain * (midOut[n] + side));
        right[n] = static_cast<float> (rightGain * (midOut[n] - side));
    }
}
} // namespace

Stereo::Stereo()
{
    // Open sections until the first preparation designs them.
    for (auto& c : coefficients)
        c.a1 = 1.0;
    logFrequencySmoothed[mono] = logFrequencyTarget[mono] = std::log (std::max (settings.monoBelowHz, 20.0f));
    logFrequencySmoothed[low] = logFrequencyTarget[low] = std::log (settings.crossoverLow);
    logFrequencySmoothed[high] = logFrequencyTarget[high] = std::log (settings.crossoverHigh);
    frequencyCoefficient = smoothingCoefficient (sampleRate / glideStep, 0.03);
    widthCoefficient = balanceCoefficient = smoothingCoefficient (sampleRate, 0.02);
    const float widths[3] { settings.widthLow, settings.widthMid, settings.widthHigh };
    for (int b = 0; b < 3; ++b)
        widthSmoothed[b] = widthTarget[b] = widths[b] / 100.0;
    balanceSmoothed = balanceTarget = settings.balance / 100.0;
}

void Stereo::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    frequencyCoefficient = smoothingCoefficient (sampleRate / glideStep, 0.03);
    widthCoefficient = balanceCoefficient = smoothingCoefficient (sampleRate, 0.02);
    reset();
}

void Stereo::reset()
{
    for (auto* section : { &sideMonoHp[0], &sideMonoHp[1], &midMonoAllPass, &sideLowSplit, &sideLowLp, &sideLowHp, &sideHighSplit,
                           &sideHighLp, &sideHighHp, &lowSideAllPass, &midLowAllPass, &midHighAllPass })
        section->reset();

    const double frequencies[3] { std::max (settings.monoBelowHz, 20.0f), settings.crossoverLow, settings.crossoverHigh };
    for (int i = 0; i < 3; ++i)
    {
        logFrequencySmoothed[i] = logFrequencyTarget[i] = std::log (frequencies[i]);
        designSvf (coefficients[i], frequencies[i], sampleRate, butterworthQ);
    }

    const float widths[3] { settings.widthLow, settings.widthMid, settings.widthHigh };
    for (int b = 0; b < 3; ++b)
        widthSmoothed[b] = widthTarget[b] = widths[b] / 100.0;
    balanceSmoothed = balanceTarget = settings.balance / 100.0;
}

void Stereo::process (float* left, float* right, int numSamples)
{
    // Decaying recursive sections would otherwise reach denormals in silence.
    const juce::ScopedNoDenormals noDenormals;

    logFrequencyTarget[mono] = std::log (std::max (settings.monoBelowHz, 20.0f));
    // The low crossover stays at or below 0.6 times the high one.
    logFrequencyTarget[low] = std::log (std::min (0.6f * settings.crossoverHigh, settings.crossoverLow));
    logFrequencyTarget[high] = std::log (settings.crossoverHigh);
    widthTarget[0] = settings.widthLow / 100.0;
    widthTarget[1] = settings.widthMid / 100.0;
    widthTarget[2] = settings.widthHigh / 100.0;
    balanceTarget = settings.balance / 100.0;

    // While a frequency glides its sections are redesigned every 32 samples;
    // once all have arrived, the rest of the block runs in whole chunks.
    for (int start = 0; start < numSamples;)
    {
        const int end = glideFrequencies() ? std::min (numSamples, start + glideStep) : numSamples;
        for (int chunk = start; chunk < end; chunk += chunkLength)
            runChunk (left + chunk, right + chunk, std::min (chunkLength, end - chunk));
        start = end;
    }
    resetIfNotFinite (left, right, numSamples);
}

bool Stereo::glideFrequencies()
{
    bool gliding = false;
    for (int i = 0; i < 3; ++i)
    {
        if (std::abs (logFrequencySmoothed[i] - logFrequencyTarget[i]) >= 1e-5)
        {
            logFrequencySmoothed[i] = (logFrequencySmoothed[i] - logFrequencyTarget[i]) * frequencyCoefficient + logFrequencyTarget[i];
            designCrossover (coefficients[i], std::exp (logFrequencySmoothed[i]), sampleRate);
            gliding = gliding || std::abs (logFrequencySmoothed[i] - logFrequencyTarget[i]) >= 1e-5;
        }
    }
    return gliding;
}

void Stereo::runChunk (float* left, float* right, int count)
{
    for (int n = 0; n < count; ++n)
    {
        const double l = left[n];
        const double r = right[n];
        sideMid[2 * n] = (l - r) * 0.5;
        sideMid[2 * n + 1] = (l + r) * 0.5;
    }

    SvfState* const sections[12] { &sideMonoHp[0], &midMonoAllPass, &sideMonoHp[1], &midLowAllPass,
                                   &sideLowSplit,  &midHighAllPass, &sideLowLp,     &sideLowHp,
                                   &lowSideAllPass, &sideHighSplit, &sideHighLp,    &sideHighHp };
    const SvfCoefficients* const laneCoefficients[12] {
        &coefficients[mono], &coefficients[mono], &coefficients[mono], &coefficients[low],
        &coefficients[low],  &coefficients[high], &coefficients[low],  &coefficients[low],
        &coefficients[high], &coefficients[high], &coefficients[high], &coefficients[high],
    };
    runSections (sections, laneCoefficients, sideMid, count, midOut + pipelineSlack, lowSide + pipelineSlack,
                 midSide + pipelineSlack, highSide + pipelineSlack);

    const double* const m = midOut + pipelineSlack;
    const double* const ls = lowSide + pipelineSlack;
    const double* const ms = midSide + pipelineSlack;
    const double* const hs = highSide + pipelineSlack;

    // A step that leaves a glide where it is would leave it there for good.
    bool settled = (balanceSmoothed - balanceTarget) * balanceCoefficient + balanceTarget == balanceSmoothed;
    for (int b = 0; b < 3; ++b)
        settled = settled && (widthSmoothed[b] - widthTarget[b]) * widthCoefficient + widthTarget[b] == widthSmoothed[b];
    if (settled)
    {
        mixSettled (m, ls, ms, hs, widthSmoothed, std::min (1.0, 1.0 - balanceSmoothed), std::min (1.0, 1.0 + balanceSmoothed),
                    left, right, count);
        return;
    }

    for (int n = 0; n < count; ++n)
    {
        for (int b = 0; b < 3; ++b)
            widthSmoothed[b] = (widthSmoothed[b] - widthTarget[b]) * widthCoefficient + widthTarget[b];
        balanceSmoothed = (balanceSmoothed - balanceTarget) * balanceCoefficient + balanceTarget;

        const double sideOut = ls[n] * widthSmoothed[0] + ms[n] * widthSmoothed[1] + hs[n] * widthSmoothed[2];
        left[n] = static_cast<float> (std::min (1.0, 1.0 - balanceSmoothed) * (m[n] + sideOut));
        right[n] = static_cast<float> (std::min (1.0, 1.0 + balanceSmoothed) * (m[n] - sideOut));
    }
}

} // namespace qh::dsp
