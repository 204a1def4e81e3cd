#include "dsp/Multiband.h"

#include "dsp/CpuClones.h"
#include "dsp/LaneLogExp.h"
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
constexpr double dbToNaturalLog = 0.11512925464970229;  // ln(10) / 20
// Detector time constants (s) of the low, mid and high band: shorter where
// the band's periods are shorter.
constexpr double detectorSeconds[3] { 0.015, 0.005, 0.002 };

double timeCoefficient (double milliseconds, double sampleRate)
{
    return milliseconds > 0.0 ? std::exp (-1.0 / (0.001 * milliseconds * sampleRate)) : 0.0;
}

// The crossovers of both channels in four ticks of four lanes, tick k one
// sample behind tick k - 1, so that no tick waits for another:
//   0  low split L R (twice: its low output feeds lanes 0 and 1 of tick 1,
//      its high output lanes 2 and 3)
//   1  low low-pass 2 L R, low high-pass 2 L R
//   2  low-band all-pass L R (-> low), high split L R
//   3  high low-pass 2 L R (-> mid), high high-pass 2 L R (-> high)
// At the ends of a chunk a tick whose sample lies outside it does not run.
constexpr int crossoverTicks = 4;

struct CrossoverPipeline
{
    SvfLaneStates states[crossoverTicks];
    SvfLaneCoefficients low, high;
    Doubles x[crossoverTicks] {};
    const float *left, *right;
    double (*bands)[2][Multiband::chunkLength];
    int count;

    template <bool edge>
    QH_LANES_INLINE void step (int i)
    {
        const Masks firstHalf { -1, -1, 0, 0 };
        const auto runs = [&] (int depth) { return ! edge || (i - depth >= 0 && i - depth < count); };
        // From the last tick back, so each takes what the one before it left
        // in the step before.
        if (runs (3))
        {
            const auto o = tick (states[3], high, x[3]);
            const int n = i - 3;
            bands[1][0][n] = o.low[0];
            bands[1][1][n] = o.low[1];
            bands[2][0][n] = o.high[2];
            bands[2][1][n] = o.high[3];
        }
        if (runs (2))
        {
            const auto o = tick (states[2], high, x[2]);
            bands[0][0][i - 2] = o.all[0];
            bands[0][1][i - 2] = o.all[1];
            x[3] = __builtin_shuffle (o.low, o.high, Masks { 2, 3, 6, 7 });
        }
        if (runs (1))
        {
            const auto o = tick (states[1], low, x[1]);
            x[2] = firstHalf ? o.low : o.high;
        }
        if (runs (0))
        {
            const double l = left[i], r = right[i];
            const auto o = tick (states[0], low, Doubles { l, r, l, r });
            x[1] = firstHalf ? o.low : o.high;
        }
    }
};

// sections: the sixteen lanes in the order above (the low splits twice).
QH_AVX2_CLONES void runCrossovers (SvfState* const* sections, const SvfCoefficients& low, const SvfCoefficients& high,
                                   const float* left, const float* right, int count,
                                   double (*bands)[2][Multiband::chunkLength])
{
    CrossoverPipeline p;
    for (int t = 0; t < crossoverTicks; ++t)
        p.states[t] = laneStates (*sections[4 * t], *sections[4 * t + 1], *sections[4 * t + 2], *sections[4 * t + 3]);
    p.low = laneCoefficients (low, low, low, low);
    p.high = laneCoefficients (high, high, high, high);
    p.left = left;
    p.right = right;
    p.bands = bands;
    p.count = count;

    runPipeline<crossoverTicks> (p, count);

    for (int l = 0; l < 4 * crossoverTicks; ++l)
        storeLane (p.states[l / 4], l % 4, *sections[l]);
}

template <typename T>
QH_LANES_INLINE T requiredReduction (const T& twice, const Multiband::BandDetector& d)
{
    if constexpr (std::is_same_v<T, double>)
    {
        // Below the knee no reduction is required, and the level need not be taken.
        if (! (twice > d.kneeStartPower && d.slope > 0.0))
            return 0.0;
    }
    const T zero = splat<T> (0.0);
    const T level = Multiband::BandDetector::decibelsPerNeper * naturalLog (twice < splat<T> (1e-24) ? splat<T> (1e-24) : twice);
    const T over = level - d.thresholdDb;
    const T k = over + 0.5 * d.kneeDb;
    const T required = magnitudeOf (2.0 * over) < splat<T> (d.kneeDb) ? d.slope * k * k / (2.0 * d.kneeDb)
                                                                       : (over > zero ? d.slope * over : zero);
    return twice > splat<T> (d.kneeStartPower) ? required : zero;
}

// In place: twice the mean square becomes the required reduction (slope > 0).
QH_AVX2_CLONES void requiredReductions (double* values, int count, const Multiband::BandDetector& detector)
{
    const auto d = detector; // not to be read again after every store
    int n = 0;
    for (; n + width <= count; n += width)
        store (values + n, requiredReduction (load (values + n), d));
    for (; n < count; ++n)
        values[n] = requiredReduction (values[n], d);
}

// The detectors' recursions run one sample after another with the three
// bands side by side in lanes 0 to 2 (lane 3 idles): four samples at a time
// are taken from the bands' rows, turned into columns, and given back as rows.
using BandRows = double (*)[Multiband::chunkLength];

QH_LANES_INLINE Doubles bandLanes (const double (&values)[3]) { return Doubles { values[0], values[1], values[2], 0.0 }; }

QH_LANES_INLINE void fromBandLanes (const Doubles& lanes, double (&values)[3])
{
    for (int b = 0; b < 3; ++b)
        values[b] = lanes[b];
}

// Twice each band's mean square, from the larger squared sample of its two
// channels.
QH_AVX2_CLONES void meanSquares (const double (*bands)[2][Multiband::chunkLength], int count, const double (&coefficients)[3],
                                 double (&meanSquares)[3], BandRows twice)
{
    Doubles meanSquare = bandLanes (meanSquares);
    const Doubles c = bandLanes (coefficients);
    for (int n = 0; n < count; n += width)
    {
        Doubles v[width];
        for (int b = 0; b < 3; ++b)
        {
            const Doubles l = load (bands[b][0] + n), r = load (bands[b][1] + n);
            const Doubles ll = l * l, rr = r * r;
            v[b] = ll < rr ? rr : ll;
        }
        v[3] = Doubles {};
        transpose (v);
        for (int j = 0; j < std::min (width, count - n); ++j)
        {
            meanSquare += (v[j] - meanSquare) * c;
            v[j] = 2.0 * meanSquare;
        }
        transpose (v);
        for (int b = 0; b < 3; ++b)
            store (twice[b] + n, v[b]);
    }
    fromBandLanes (meanSquare, meanSquares);
}

struct EnvelopeRun
{
    double envelope[3], attack[3], release[3];
    double gain[3], gainTarget[3], gainCoefficient;
    double reductionSum[3], intervalSum[3];
    float intervalMax[3];
};

// In place: each band's required reduction becomes its gain exponent, the
// make-up gain less the reduction envelope; the statistics take the envelope.
QH_AVX2_CLONES void envelopes (BandRows work, int count, EnvelopeRun& run)
{
    Doubles envelope = bandLanes (run.envelope), gain = bandLanes (run.gain);
    Doubles reductionSum = bandLanes (run.reductionSum), intervalSum = bandLanes (run.intervalSum);
    Floats intervalMax { run.intervalMax[0], run.intervalMax[1], run.intervalMax[2], 0.0f };
    const Doubles attack = bandLanes (run.attack), release = bandLanes (run.release), target = bandLanes (run.gainTarget);
    const Doubles unattacked = 1.0 - attack, unreleased = 1.0 - release;
    for (int n = 0; n < count; n += width)
    {
        Doubles v[width];
        for (int b = 0; b < 3; ++b)
            v[b] = load (work[b] + n);
        v[3] = Doubles {};
        transpose (v);
        for (int j = 0; j < std::min (width, count - n); ++j)
        {
            // Both ways taken, then the one the comparison picks: the
            // comparison need not wait in front of the products.
            const Doubles required = v[j];
            const Doubles attacking = unattacked * required + attack * envelope;
            const Doubles releasing = unreleased * required + release * envelope;
            envelope = required > envelope ? attacking : releasing;
            gain = (gain - target) * run.gainCoefficient + target;
            v[j] = gain - envelope;

            reductionSum += envelope;
            intervalSum += envelope;
            const Floats e = __builtin_convertvector (envelope, Floats);
            intervalMax = intervalMax < e ? e : intervalMax;
        }
        transpose (v);
        for (int b = 0; b < 3; ++b)
            store (work[b] + n, v[b]);
    }
    fromBandLanes (envelope, run.envelope);
    fromBandLanes (gain, run.gain);
    fromBandLanes (reductionSum, run.reductionSum);
    fromBandLanes (intervalSum, run.intervalSum);
    for (int b = 0; b < 3; ++b)
        run.intervalMax[b] = intervalMax[b];
}

// In place: the gain exponent (dB) becomes its factor.
QH_AVX2_CLONES void gainFactors (double* values, int count)
{
    int n = 0;
    for (; n + width <= count; n += width)
        store (values + n, naturalExp (load (values + n) * dbToNaturalLog));
    for (; n < count; ++n)
        values[n] = naturalExp (values[n] * dbToNaturalLog);
}

// One output channel: the bands times their factors, summed low to high.
QH_AVX2_CLONES void sumBands (const double* low, const double* mid, const double* high,
                              const double (*factors)[Multiband::chunkLength], float* out, int count)
{
    int n = 0;
    for (; n + width <= count; n += width)
    {
        const Doubles sum = ((0.0 + load (low + n) * load (factors[0] + n)) + load (mid + n) * load (factors[1] + n))
                          + load (high + n) * load (factors[2] + n);
        const Floats f = __builtin_convertvector (sum, Floats);
        std::memcpy (out + n, &f, sizeof f);
    }
    for (; n < count; ++n)
        out[n] = static_cast<float> (((0.0 + low[n] * factors[0][n]) + mid[n] * factors[1][n]) + high[n] * factors[2][n]);
}
} // namespace

Multiband::Multiband()
{
    // Open sections until the first preparation designs them.
    lowCoefficients.a1 = 1.0;
    highCoefficients.a1 = 1.0;
    logCrossoverSmoothed[0] = logCrossoverTarget[0] = std::log (static_cast<double> (settings.crossoverLow));
    logCrossoverSmoothed[1] = logCrossoverTarget[1] = std::log (static_cast<double> (settings.crossoverHigh));
    crossoverCoefficient = smoothingCoefficient (sampleRate / glideStep, 0.03);
    gainCoefficient = smoothingCoefficient (sampleRate, 0.02);
    for (int b = 0; b < 3; ++b)
        gainSmoothedDb[b] = gainTargetDb[b] = settings.band[b].gainDb;
}

void Multiband::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    crossoverCoefficient = smoothingCoefficient (sampleRate / glideStep, 0.03);
    gainCoefficient = smoothingCoefficient (sampleRate, 0.02);
    reset();
}

void Multiband::reset()
{
    for (auto& ch : channel)
    {
        for (auto* s : { &ch.lowSplit, &ch.lowLp, &ch.lowHp, &ch.highSplit, &ch.highLp, &ch.highHp, &ch.lowBandAllPass })
            s->reset();
    }
    for (auto& d : detector)
    {
        d.meanSquare = 0.0;
        d.envelopeDb = 0.0;
    }
    // The interval maxima carry into the next interval on purpose.
    for (int b = 0; b < 3; ++b)
    {
        intervalSumDb[b] = 0.0;
        averageReductionDb[b].store (0.0f, std::memory_order_relaxed);
        gainSmoothedDb[b] = gainTargetDb[b] = settings.band[b].gainDb;
        attackInUse[b] = -1.0;
        releaseInUse[b] = -1.0;
    }
    intervalCount = 0;

    logCrossoverSmoothed[0] = logCrossoverTarget[0] = std::log (static_cast<double> (settings.crossoverLow));
    logCrossoverSmoothed[1] = logCrossoverTarget[1] = std::log (static_cast<double> (settings.crossoverHigh));
    designSvf (lowCoefficients, settings.crossoverLow, sampleRate, butterworthQ);
    designSvf (highCoefficients, settings.crossoverHigh, sampleRate, butterworthQ);
}

void Multiband::BandDetector::setTimes (int band, const MultibandBandSettings& s, double sampleRate)
{
    detectorCoefficient = 1.0 - std::exp (-1.0 / (detectorSeconds[band] * sampleRate));
    attackCoefficient = timeCoefficient (s.attackMs, sampleRate);
    releaseCoefficient = timeCoefficient (s.releaseMs, sampleRate);
}

void Multiband::BandDetector::setCurve (const MultibandBandSettings& s)
{
    thresholdDb = s.thresholdDb;
    slope = 1.0 - 1.0 / std::max (static_cast<double> (s.ratio), 1.0);
    kneeDb = 6.0;
    kneeStartPower = std::pow (10.0, (thresholdDb - 0.5 * kneeDb) / 10.0);
}

double Multiband::BandDetector::requiredDb (double twiceMeanSquare) const { return requiredReduction (twiceMeanSquare, *this); }

void Multiband::takeCrossoverTargets()
{
    // The low crossover is held at or below half the high one.
    logCrossoverTarget[0] = std::log (std::min (0.5 * settings.crossoverHigh, static_cast<double> (settings.crossoverLow)));
    logCrossoverTarget[1] = std::log (static_cast<double> (settings.crossoverHigh));
}

// At the start of every 32-sample sub-block.
bool Multiband::glideCrossovers()
{
    auto away = [this] {
        return std::abs (logCrossoverSmoothed[0] - logCrossoverTarget[0]) >= 1e-5
            || std::abs (logCrossoverSmoothed[1] - logCrossoverTarget[1]) >= 1e-5;
    };
    if (! away())
        return false;
    for (int i = 0; i < 2; ++i)
        logCrossoverSmoothed[i] = (logCrossoverSmoothed[i] - logCrossoverTarget[i]) * crossoverCoefficient + logCrossoverTarget[i];
    designCrossover (lowCoefficients, std::exp (logCrossoverSmoothed[0]), sampleRate);
    designCrossover (highCoefficients, std::exp (logCrossoverSmoothed[1]), sampleRate);
    return away();
}

template <typename ChunkWork>
void Multiband::inChunks (int numSamples, ChunkWork&& work)
{
    takeCrossoverTargets();
    for (int start = 0; start < numSamples;)
    {
        // Once both crossovers have arrived no later sub-block would glide.
        const int end = glideCrossovers() ? std::min (numSamples, start + glideStep) : numSamples;
        for (int chunk = start; chunk < end; chunk += chunkLength)
            work (chunk, std::min (chunkLength, end - chunk));
        start = end;
    }
}

void Multiband::process (float* left, float* right, int numSamples)
{
    // Decaying recursive sections would otherwise reach denormals in silence.
    const juce::ScopedNoDenormals noDenormals;

    for (int b = 0; b < 3; ++b)
    {
        const auto& s = settings.band[b];
        auto& d = detector[b];
        if (std::abs (s.attackMs - attackInUse[b]) > 1e-9 || std::abs (s.releaseMs - releaseInUse[b]) > 1e-9)
        {
            d.setTimes (b, s, sampleRate);
            attackInUse[b] = s.attackMs;
            releaseInUse[b] = s.releaseMs;
        }
        d.setCurve (s);
        gainTargetDb[b] = s.gainDb;
    }

    inChunks (numSamples, [&] (int start, int count) {
        splitChunk (left + start, right + start, count);
        compressChunk (left + start, right + start, count);
    });

    processedSamples += numSamples;
    intervalCount += numSamples;
    if (intervalCount >= static_cast<int> (0.03 * sampleRate))
        publishInterval();
    resetIfNotFinite (left, right, numSamples);
}

void Multiband::splitChunk (const float* left, const float* right, int count)
{
    auto& l = channel[0];
    auto& r = channel[1];
    SvfState* const sections[16] { &l.lowSplit,       &r.lowSplit,       &l.lowSplit,  &r.lowSplit,
                                   &l.lowLp,          &r.lowLp,          &l.lowHp,     &r.lowHp,
                                   &l.lowBandAllPass, &r.lowBandAllPass, &l.highSplit, &r.highSplit,
                                   &l.highLp,         &r.highLp,         &l.highHp,    &r.highHp };
    runCrossovers (sections, lowCoefficients, highCoefficients, left, right, count, bandSamples);
}

void Multiband::compressChunk (float* left, float* right, int count)
{
    double meanSquare[3], coefficients[3];
    EnvelopeRun run;
    for (int b = 0; b < 3; ++b)
    {
        const auto& d = detector[b];
        meanSquare[b] = d.meanSquare;
        coefficients[b] = d.detectorCoefficient;
        run.envelope[b] = d.envelopeDb;
        run.attack[b] = d.attackCoefficient;
        run.release[b] = d.releaseCoefficient;
        run.gain[b] = gainSmoothedDb[b];
        run.gainTarget[b] = gainTargetDb[b];
        run.reductionSum[b] = reductionSumDb[b];
        run.intervalSum[b] = intervalSumDb[b];
        run.intervalMax[b] = intervalMaxDb[b];
    }
    run.gainCoefficient = gainCoefficient;

    meanSquares (bandSamples, count, coefficients, meanSquare, bandWork);
    for (int b = 0; b < 3; ++b)
    {
        // Where the ratio is 1 or no level reaches the knee, nothing is required.
        const auto& d = detector[b];
        double* twice = bandWork[b];
        if (d.slope > 0.0 && std::any_of (twice, twice + count, [&] (double t) { return t > d.kneeStartPower; }))
            requiredReductions (twice, count, d);
        else
            std::fill_n (twice, count, 0.0);
    }
    envelopes (bandWork, count, run);

    for (int b = 0; b < 3; ++b)
    {
        detector[b].meanSquare = meanSquare[b];
        detector[b].envelopeDb = run.envelope[b];
        gainSmoothedDb[b] = run.gain[b];
        reductionSumDb[b] = run.reductionSum[b];
        intervalSumDb[b] = run.intervalSum[b];
        intervalMaxDb[b] = run.intervalMax[b];
    }

    for (int b = 0; b < 3; ++b)
    {
        // Each band's factor is taken again only where its exponent moved.
        double* exponents = bandWork[b];
        if (std::all_of (exponents, exponents + count, [&] (double e) { return e == lastExponent[b]; }))
        {
            std::fill_n (exponents, count, lastFactor[b]);
            continue;
        }
        lastExponent[b] = exponents[count - 1];
        gainFactors (exponents, count);
        lastFactor[b] = exponents[count - 1];
    }

    sumBands (bandSamples[0][0], bandSamples[1][0], bandSamples[2][0], bandWork, left, count);
    sumBands (bandSamples[0][1], bandSamples[1][1], bandSamples[2][1], bandWork, right, count);
}

void Multiband::bandPowers (const float* left, const float* right, int numSamples, int band, double* powers)
{
    const juce::ScopedNoDenormals noDenormals;
    inChunks (numSamples, [&] (int start, int count) {
        splitChunk (left + start, right + start, count);
        for (int n = 0; n < count; ++n)
        {
            const double l = bandSamples[band][0][n], r = bandSamples[band][1][n];
            powers[start + n] = std::max (l * l, r * r);
        }
    });
}

void Multiband::publishInterval()
{
    float largest = 0.0f;
    for (int b = 0; b < 3; ++b)
    {
        intervalReductionDb[b].store (intervalMaxDb[b], std::memory_order_relaxed);
        const float mean = static_cast<float> (intervalSumDb[b] / std::max (intervalCount, 1));
        const float average = averageReductionDb[b].load (std::memory_order_relaxed);
        averageReductionDb[b].store (average + (mean - average) * 0.01f, std::memory_order_relaxed);
        largest = std::max (largest, intervalMaxDb[b]);
        intervalMaxDb[b] = 0.0f;
        intervalSumDb[b] = 0.0;
    }
    meter.store (-largest, std::memory_order_relaxed);
    intervalCount = 0;
}

} // namespace qh::dsp
