/*
 * Splits each stereo chunk into clean lows and coloured highs, drives only the highs through an
 * oversampled curve, and sums the two back. Per chunk, process glides the split, fills the trim
 * ramp, and runs runSplit, which puts the lows into the clean delay and the tilted, emphasised
 * highs into wet. It then upsamples, fills the per-sample drive and mix arrays, runs the curve
 * kernel on both channels and downsamples. runRestore then takes the colour filters back out in
 * place before trim is applied and the delayed lows are added. prepare must run before process,
 * and updateFilters redesigns the colour sections only when type or tone changed.
 */
#include "dsp/Saturation.h"
#include "dsp/BiquadLanes.h"
#include "dsp/CpuClones.h"
#include "dsp/DspMath.h"
#include "dsp/FilterDesign.h"
#include "dsp/OversamplerSetup.h"
#include "dsp/LanePipeline.h"
#include "dsp/SvfLanes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qh::dsp
{

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double butterworthQ = 0.7071067811865476;
// Floor for the split frequency: a lower cleanBelowHz setting still splits at 20 Hz, both in reset
// and in process.
constexpr double lowestSplitHz = 20.0;

using namespace lanes;

// Each chain below runs its sections side by side in four-lane ticks: step i
// runs depth d on sample i - d, so a tick depends only on what the step before
// left, and at the ends of a chunk a lane whose sample lies outside it keeps
// its state. Per lane each section does its own arithmetic in its own order
// (SvfState::tick, BiquadState::tick), so the numbers are those of the
// sections run one after the other.

// Before the curve, by depth:
//   0  split (both channels; lanes 2 and 3 idle)
//   1  low-pass 2 L, R      high-pass 2 L, R     -> lows
//   2  tilt L, R
//   3  emphasis L, R                             -> highs
struct SplitPipeline
{
    SvfLaneStates first, second;
    SvfLaneCoefficients split;
    BiquadLaneStates colour;
    BiquadLaneCoefficients colourCoefficients;
    // What the previous step left for the next one: the first section's low and high per channel
    // for the second split section, and the second high-pass outputs and then the tilt outputs for
    // the colour sections.
    Doubles secondIn {}, colourIn {};
    const float* in[2];
    float* lows[2];
    float* highs[2];
    int count;

    // The edge variant checks each depth's sample index against count, so every write to lows and
    // highs stays inside [0, count).
    template <bool edge>
    QH_LANES_INLINE void step (int i)
    {
        SvfLaneOutputs o0 {}, o1 {};
        Doubles colourOut;
        if (! edge || i < count)
            o0 = tick (first, split, Doubles { in[0][i], in[1][i], 0.0, 0.0 });
        // Depth 1 works on sample i - 1; its low-pass lanes give the finished lows at once, while
        // its high-pass lanes still go on to the colour sections.
        if (! edge || (i >= 1 && i - 1 < count))
        {
            o1 = tick (second, split, secondIn);
            lows[0][i - 1] = static_cast<float> (o1.low[0]);
            lows[1][i - 1] = static_cast<float> (o1.low[1]);
        }
        if constexpr (edge)
            colourOut = tickLive (colour, colourCoefficients, colourIn, liveWhere (Masks { 2, 2, 3, 3 }, i, count));
        else
            colourOut = tick (colour, colourCoefficients, colourIn);
        // Emphasis sits at depth 3, so its output belongs to sample i - 3.
        if (! edge || (i >= 3 && i - 3 < count))
        {
            highs[0][i - 3] = static_cast<float> (colourOut[2]);
            highs[1][i - 3] = static_cast<float> (colourOut[3]);
        }
        // The first section holds L and R in lanes 0 and 1, so its lows feed the low-pass lanes 0
        // and 1 of the second section and its highs feed the high-pass lanes 2 and 3.
        secondIn = __builtin_shuffle (o0.low, o0.high, Masks { 0, 1, 4, 5 });
        // On the next step the tilt lanes take the high-pass outputs from lanes 2 and 3, and the
        // emphasis lanes take this step's tilt outputs.
        colourIn = __builtin_shuffle (o1.high, colourOut, Masks { 2, 3, 4, 5 });
    }
};

constexpr int pipelineDepth = 4;

QH_AVX2_CLONES void runSplit (SvfState (&first)[2], SvfState (&lowSecond)[2], SvfState (&highSecond)[2],
                              const SvfCoefficients& split, BiquadState (&tilt)[2], const Biquad& tiltCoefficients,
                              BiquadState (&emphasis)[2], const Biquad& emphasisCoefficients, const float* left,
                              const float* right, int count, float* const* lows, float* const* highs)
{
    SplitPipeline p;
    // Lanes 2 and 3 start from empty states and are never stored back, since they only idle.
    p.first = laneStates (first[0], first[1], SvfState {}, SvfState {});
    p.second = laneStates (lowSecond[0], lowSecond[1], highSecond[0], highSecond[1]);
    p.split = laneCoefficients (split, split, split, split);
    p.colour = laneStates (tilt[0], tilt[1], emphasis[0], emphasis[1]);
    p.colourCoefficients = laneCoefficients (tiltCoefficients, tiltCoefficients, emphasisCoefficients, emphasisCoefficients);
    p.in[0] = left;
    p.in[1] = right;
    for (int ch = 0; ch < 2; ++ch)
    {
        p.lows[ch] = lows[ch];
        p.highs[ch] = highs[ch];
    }
    p.count = count;

    runPipeline<pipelineDepth> (p, count);

    // Each lane's state goes back to its section, so the next chunk continues exactly where this
    // one stopped.
    for (int ch = 0; ch < 2; ++ch)
    {
        storeLane (p.first, ch, first[ch]);
        storeLane (p.second, ch, lowSecond[ch]);
        storeLane (p.second, 2 + ch, highSecond[ch]);
        storeLane (p.colour, ch, tilt[ch]);
        storeLane (p.colour, 2 + ch, emphasis[ch]);
    }
}

// After the curve, by depth (the DC blocker lanes pass their input and keep
// their state while it is off):
//   0  DC blocker L, R
//   1  de-emphasis L, R
//   2  un-tilt L, R
//   3  bump L, R             -> highs, in place
template <bool blockDc>
struct RestorePipeline
{
    BiquadLaneStates front, back;
    BiquadLaneCoefficients frontCoefficients, backCoefficients;
    Doubles frontOut {}, backIn {};
    float* highs[2];
    int count;

    template <bool edge>
    QH_LANES_INLINE void step (int i)
    {
        // The de-emphasis lanes take the DC blocker output from the step before; past the chunk's
        // end the DC lanes get zeros, which their live mask keeps them from using.
        Doubles x = Doubles { 0.0, 0.0, frontOut[0], frontOut[1] };
        if (! edge || i < count)
            x = Doubles { highs[0][i], highs[1][i], frontOut[0], frontOut[1] };
        // Without DC blocking the first two lanes are passing: they are not ticked, so the DC
        // blocker keeps its state, and after the tick their input is copied straight into
        // frontOut.
        const Masks passing = blockDc ? Masks { 0, 0, 0, 0 } : Masks { -1, -1, 0, 0 };
        Masks frontLive = ~passing;
        if constexpr (edge)
            frontLive &= liveWhere (Masks { 0, 0, 1, 1 }, i, count);
        if constexpr (edge || ! blockDc)
            frontOut = tickLive (front, frontCoefficients, x, frontLive);
        else
            frontOut = tick (front, frontCoefficients, x);
        if constexpr (! blockDc)
            frontOut = passing ? x : frontOut;

        Doubles backOut;
        if constexpr (edge)
            backOut = tickLive (back, backCoefficients, backIn, liveWhere (Masks { 2, 2, 3, 3 }, i, count));
        else
            backOut = tick (back, backCoefficients, backIn);
        // Highs are written in place three samples behind the read of index i, so no sample is
        // overwritten before it has been read.
        if (! edge || (i >= 3 && i - 3 < count))
        {
            highs[0][i - 3] = static_cast<float> (backOut[2]);
            highs[1][i - 3] = static_cast<float> (backOut[3]);
        }
        // On the next step the un-tilt lanes take this step's de-emphasis output, and the bump
        // lanes take this step's un-tilt output.
        backIn = __builtin_shuffle (frontOut, backOut, Masks { 2, 3, 4, 5 });
    }
};

struct RestoreSections
{
    // Each entry points to a two-channel state array, in the order DC blocker, de-emphasis,
    // un-tilt, bump; restore puts the first two in the front lanes and the last two in the back
    // lanes.
    BiquadState* states[4];
    const Biquad* coefficients[4];
};

template <bool blockDc>
QH_LANES_INLINE void restore (const RestoreSections& sections, float* const* highs, int count)
{
    RestorePipeline<blockDc> p;
    const auto& s = sections.states;
    const auto& c = sections.coefficients;
    p.front = laneStates (s[0][0], s[0][1], s[1][0], s[1][1]);
    p.back = laneStates (s[2][0], s[2][1], s[3][0], s[3][1]);
    p.frontCoefficients = laneCoefficients (*c[0], *c[0], *c[1], *c[1]);
    p.backCoefficients = laneCoefficients (*c[2], *c[2], *c[3], *c[3]);
    p.highs[0] = highs[0];
    p.highs[1] = highs[1];
    p.count = count;
    runPipeline<pipelineDepth> (p, count);

    for (int ch = 0; ch < 2; ++ch)
    {
        storeLane (p.front, ch, s[0][ch]);
        storeLane (p.front, 2 + ch, s[1][ch]);
        storeLane (p.back, ch, s[2][ch]);
        storeLane (p.back, 2 + ch, s[3][ch]);
    }
}

// Chooses the template once per chunk, so the per-sample steps carry no test of blockDc.
QH_AVX2_CLONES void runRestore (const RestoreSections& sections, bool blockDc, float* const* highs, int count)
{
    if (blockDc)
        restore<true> (sections, highs, count);
    else
        restore<false> (sections, highs, count);
}

} // namespace

Saturation::Saturation() { useKernel (widestCpuKernel()); }
Saturation::~Saturation() = default;

void Saturation::useKernel (CpuKernel kernel)
{
    oversampler.useKernel (kernel);
    // The curve kernel follows the kernel the oversampler actually took, not the one asked for, so
    // the two match.
    curveKernel = saturationKernel (oversampler.kernelInUse());
}

void Saturation::prepare (double newSampleRate, int maxBlockSize)
{
    sampleRate = newSampleRate;
    // At least 16 frames per chunk even for tiny host blocks; process splits longer blocks into
    // chunks of this length.
    chunkLength = std::max (maxBlockSize, 16);
    factor = oversamplingFactor (sampleRate);

    prepareOversampler (oversampler, sampleRate, chunkLength);
    latency = oversamplerLatencySamples (oversampler);
    // Each line holds the latency lows carried over plus one chunk's lows; for example, latency 3
    // and chunkLength 512 give 515 floats.
    for (auto& line : cleanDelay)
        line.assign (static_cast<size_t> (latency + chunkLength), 0.0f);

    wet.setSize (2, chunkLength);
    trimRamp.assign (static_cast<size_t> (chunkLength), 0.0f);
    // One value per oversampled frame: factor 4 and 512 frames need 2048 each of drive, inverse
    // drive and mix.
    curveDrive.assign (static_cast<size_t> (factor * chunkLength), 0.0);
    curveInverseDrive.assign (static_cast<size_t> (factor * chunkLength), 0.0);
    curveMix.assign (static_cast<size_t> (factor * chunkLength), 0.0);

    const double oversampledRate = factor * sampleRate;
    driveCoefficient = smoothingCoefficient (oversampledRate, 0.03);
    mixCoefficient = smoothingCoefficient (oversampledRate, 0.02);
    trimCoefficient = smoothingCoefficient (sampleRate, 0.02);
    // The split glides once per chunk, so its coefficient uses the chunk rate; drive and mix glide
    // once per oversampled sample, and trim once per base sample.
    splitCoefficient = smoothingCoefficient (sampleRate / chunkLength, 0.03);

    // Forces updateFilters to redesign on the next process, since a new rate changes every
    // coefficient.
    designed = false;
    reset();
}

void Saturation::reset()
{
    oversampler.reset();

    for (int ch = 0; ch < 2; ++ch)
    {
        splitFirst[ch].reset();
        lowSecond[ch].reset();
        highSecond[ch].reset();
        std::fill (cleanDelay[ch].begin(), cleanDelay[ch].end(), 0.0f);
    }
    for (auto* section : { &tilt, &emphasis, &inverseTilt, &inverseEmphasis, &bump, &dcBlocker })
        section->clear();

    // The glides start at their targets, so the first chunk after a reset uses the settings with
    // no ramp.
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
    // Returns early when the type matches and tone differs by at most 1e-9, so calling this every
    // block costs little while the settings hold still.
    if (designed && designedFor.type == settings.type
        && std::abs (static_cast<double> (designedFor.tonePercent) - settings.tonePercent) <= 1e-9)
        return;

    const double fs = sampleRate;

    // Tilt around 800 Hz: 1/d at DC, d at Nyquist (+-3 dB at full tone).
    const double d = std::pow (10.0, (settings.tonePercent / 100.0) * 3.0 / 20.0);
    // Capping the corner at 0.45 fs keeps the tan argument below 0.45 pi at low sample rates, so g
    // stays finite.
    const double g = std::tan (pi * std::min (0.45 * fs, 800.0) / fs);
    // Tone 0 gives d = 1, and by those end gains the response is flat; tone 100 gives d of about
    // 1.413.
    tilt.coefficients = { (d + g / d) / (1.0 + g), (g / d - d) / (1.0 + g), 0.0, (g - 1.0) / (1.0 + g), 0.0 };

    // Each type leans on the part of the spectrum it colours most.
    switch (settings.type)
    {
        case 0:
        {
            const double m = dbToGain (5.0);
            const double o = std::tan (pi * std::min (0.45 * fs, 3000.0) / fs);
            // Unity at DC rising to m (+5 dB) at Nyquist: a high shelf cornered near 3 kHz.
            emphasis.coefficients = { (o + m) / (o + 1.0), (o - m) / (o + 1.0), 0.0, (o - 1.0) / (o + 1.0), 0.0 };
            break;
        }
        case 2:
        {
            const double r = dbToGain (4.0);
            const double o = std::tan (pi * std::min (0.45 * fs, 120.0) / fs);
            // The mirror shape: r (+4 dB) at DC falling to unity at Nyquist, a low shelf cornered
            // near 120 Hz.
            emphasis.coefficients = { (r * o + 1.0) / (o + 1.0), (r * o - 1.0) / (o + 1.0), 0.0, (o - 1.0) / (o + 1.0), 0.0 };
            break;
        }
        default:
            emphasis.coefficients = Biquad {};
            break;
    }

    bump.coefficients = settings.type == 0 ? designPeak (55.0, 0.8, 0.9, fs) : Biquad {};
    // After the curve the inverses run in reverse order, de-emphasis first and then un-tilt, to
    // take the colouring back out of the highs.
    inverseTilt.coefficients = tilt.coefficients.inverted();
    inverseEmphasis.coefficients = emphasis.coefficients.inverted();
    // Designed for every type, but process runs it only while blockDc is set.
    dcBlocker.coefficients = designFirstOrderHighPass (7.0, fs);

    designedFor = settings;
    designed = true;
}

void Saturation::process (float* left, float* right, int numSamples)
{
    if (! oversampler.isPrepared())
        return; // not prepared yet: nothing to run the highs through

    juce::ScopedNoDenormals noDenormals;

    // Redesigns only on a type or tone change; the targets below are read again each block and
    // reached by the glides.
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
        // The last chunk may be shorter: for example, 1000 samples with chunkLength 512 run as 512
        // and then 488.
        const int length = std::min (chunkLength, numSamples - offset);

        if (std::abs (splitLog - splitLogTarget) >= 1e-5)
        {
            // One glide step per chunk in log frequency, so equal frequency ratios take equal
            // time; the split is redesigned only while it is at least 1e-5 away.
            splitLog = (splitLog - splitLogTarget) * splitCoefficient + splitLogTarget;
            designSplit (std::exp (splitLog));
        }

        // Exact equality marks a settled trim; otherwise the glide advances once per base sample
        // and the ramp records each value.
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

        float* wetChannels[2] = { wet.getWritePointer (0), wet.getWritePointer (1) };
        // The lows land after the latency entries carried over from the last chunk.
        float* lows[2] = { cleanDelay[0].data() + latency, cleanDelay[1].data() + latency };
        runSplit (splitFirst, lowSecond, highSecond, split, tilt.state, tilt.coefficients, emphasis.state,
                  emphasis.coefficients, left + offset, right + offset, length, lows, wetChannels);

        float* const* up = oversampler.processUp (wetChannels[0], wetChannels[1], length);
        // The curve runs over length times factor frames of each channel that processUp returns.
        const int upLength = length * factor;
        // Drive 0 dB puts half the signal into the curve.
        if (driveGain == driveTarget && mix == mixTarget)
        {
            // Settled: every glide step would give the same values again.
            const double h = driveGain * 0.5;
            // For example, drive 0 dB gives h = 0.5: the curve sees s / 2 and its output is scaled
            // by 2, so at small s, where every curve has unit slope, the sample comes out close to
            // s.
            std::fill_n (curveDrive.begin(), upLength, h);
            std::fill_n (curveInverseDrive.begin(), upLength, 1.0 / h);
            std::fill_n (curveMix.begin(), upLength, mix);
        }
        else
        {
            // Both channels share these arrays, so left and right follow the same glide.
            for (size_t j = 0; j < static_cast<size_t> (upLength); ++j)
            {
                driveGain = (driveGain - driveTarget) * driveCoefficient + driveTarget;
                mix = (mix - mixTarget) * mixCoefficient + mixTarget;
                curveDrive[j] = driveGain * 0.5;
                curveInverseDrive[j] = 1.0 / curveDrive[j];
                curveMix[j] = mix;
            }
        }
        // peak is passed through both calls and every chunk, so it ends as the largest driven
        // magnitude of the whole block on either channel.
        for (int ch = 0; ch < 2; ++ch)
            peak = curveKernel (type, up[ch], curveDrive.data(), curveInverseDrive.data(), curveMix.data(), upLength,
                                peak);
        oversampler.processDown (wetChannels[0], wetChannels[1], length);

        // This order sets the lane layout in restore: DC blocker and de-emphasis in the front
        // lanes, un-tilt and bump in the back lanes.
        const RestoreSections restore { { dcBlocker.state, inverseEmphasis.state, inverseTilt.state, bump.state },
                                        { &dcBlocker.coefficients, &inverseEmphasis.coefficients,
                                          &inverseTilt.coefficients, &bump.coefficients } };
        runRestore (restore, blockDc, wetChannels, length);

        float* out[2] = { left + offset, right + offset };
        for (int ch = 0; ch < 2; ++ch)
        {
            const float* highs = wetChannels[ch];
            const float* delayedLows = cleanDelay[ch].data();
            // Trim scales only the highs; the lows pass at unit gain.
            for (int i = 0; i < length; ++i)
                out[ch][i] = trimRamp[static_cast<size_t> (i)] * highs[i] + delayedLows[i];
            // Keep the last `latency` lows for the next chunk.
            std::memmove (cleanDelay[ch].data(), cleanDelay[ch].data() + length, static_cast<size_t> (latency) * sizeof (float));
        }
    }

    // The 1e-12 floor keeps the logarithm finite after silence and reads as -240 dB.
    curvePeakDb.store (static_cast<float> (20.0 * std::log10 (std::max (peak, 1e-12))));
    meter.store (settings.driveDb);
    resetIfNotFinite (left, right, numSamples);
}

} // namespace qh::dsp
