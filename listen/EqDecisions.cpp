/*
 * Decides the five-band EQ and its pass filters from how the analysed third-octave levels deviate
 * from a target curve. measureBalance centres the deviations on their 100 Hz to 6.3 kHz mean,
 * fills the bands without data, smooths them and subtracts a per-band tolerance to leave an
 * excess. placeBands puts each band where the excess in its range is worst, fitGains solves the
 * gains against that excess by regularised least squares, and writeBandNotes explains each gain
 * used. A fit whose basis has the EQ off returns before any of this. Any other fit keeps the
 * basis's pass filters and switches the EQ on, while a fresh build decides its own filters and
 * switches the EQ on only when something is used.
 */
#include "listen/EqDecisions.h"

#include "dsp/EqResponse.h"
#include "listen/SpectralMeasures.h"
#include "model/ParameterText.h"

#include <algorithm>
#include <cmath>

namespace qh
{

namespace
{
constexpr int bands = thirdOctaveBandCount;
constexpr int eqBands = 5; // low shelf, three bells, high shelf

// A band the analysis found no bins for (the lowest bands at high sample
// rates read -240 dB) says nothing about the balance.
bool carriesInformation (float levelDb) { return levelDb > -200.0f; }

bool inRange (int band, float lowHz, float highHz)
{
    const float c = thirdOctaveCentres[band];
    return c >= lowHz && c <= highHz;
}

// An empty band takes the deviation its nearest measured neighbours give it,
// so that its emptiness neither spreads into them through the smoothing nor
// leaves a hole in the fit: the same track then decides the same EQ at every
// sample rate.
void fillBandsWithoutInformation (float (&deviation)[bands], const bool (&informative)[bands])
{
    for (int i = 0; i < bands; ++i)
    {
        if (informative[i])
            continue;
        // Walks out to the nearest informative band on each side. Neighbours are read from
        // informative, so a band filled earlier never serves as one. With bands 3 and 4 empty
        // between 2 and 5, band 3 takes d2 + (d5 - d2) / 3.
        int below = i - 1, above = i + 1;
        while (below >= 0 && ! informative[below])
            --below;
        while (above < bands && ! informative[above])
            ++above;
        if (below >= 0 && above < bands)
            deviation[i] = deviation[below]
                         + (deviation[above] - deviation[below]) * static_cast<float> (i - below) / static_cast<float> (above - below);
        else if (below >= 0)
            deviation[i] = deviation[below];
        else if (above < bands)
            deviation[i] = deviation[above];
        else
            deviation[i] = 0.0f;
    }
}

struct Balance
{
    float deviation[bands] {};
    float smoothed[bands] {};
    float excess[bands] {};
};

Balance measureBalance (const BuildContext& context, const float (&targetDb)[bands])
{
    const auto& level = context.analysis.bandLevelDb;
    const auto recipes = context.inputs.recipes;
    bool informative[bands];
    for (int i = 0; i < bands; ++i)
        informative[i] = carriesInformation (level[i]);

    Balance b;
    for (int i = 0; i < bands; ++i)
        b.deviation[i] = level[i] - targetDb[i];

    // Only the shape of the balance counts, not its level.
    double sum = 0.0;
    int count = 0;
    for (int i = 0; i < bands; ++i)
    {
        if (inRange (i, 100.0f, 6300.0f) && informative[i])
        {
            sum += b.deviation[i];
            ++count;
        }
    }
    // With no informative band in range, count stays 0, sum stays 0 and the mean is 0.
    const auto mean = static_cast<float> (sum / std::max (count, 1));
    // Empty bands are shifted too, but the fill below overwrites them.
    for (auto& d : b.deviation)
        d -= mean;

    fillBandsWithoutInformation (b.deviation, informative);
    // A 1-2-1 smoothing in which each end band stands in for its missing neighbour.
    for (int i = 0; i < bands; ++i)
        b.smoothed[i] = 0.25f * b.deviation[std::max (i - 1, 0)] + 0.5f * b.deviation[i]
                      + 0.25f * b.deviation[std::min (i + 1, bands - 1)];

    for (int i = 0; i < bands; ++i)
    {
        const float c = thirdOctaveCentres[i];
        const float s = b.smoothed[i];
        // The recipes narrow the tolerance in their ranges; TameHarshness does so only where the
        // band is above target.
        float tolerance = tonalTolerance (c);
        if (hasRecipe (recipes, RecipeBit::CleanerLowEnd) && c < 150.0f)
            tolerance *= 0.7f;
        if (hasRecipe (recipes, RecipeBit::StereoClarity) && c >= 160.0f && c <= 630.0f)
            tolerance *= 0.8f;
        if (hasRecipe (recipes, RecipeBit::TameHarshness) && c >= 2500.0f && c <= 8000.0f && s > 0.0f)
            tolerance *= 0.7f;

        // Excess is what lies beyond the tolerance, with its sign. Smoothed +3 dB with a 1.5 dB
        // tolerance leaves +1.5, and -1 dB leaves 0. Bands below 30 Hz or above 16 kHz never
        // count.
        if (c < 30.0f || c > 16000.0f)
            b.excess[i] = 0.0f;
        else if (s > 0.0f)
            b.excess[i] = std::max (s - tolerance, 0.0f);
        else
            b.excess[i] = std::min (s + tolerance, 0.0f);
    }
    return b;
}

void placeBands (dsp::EqSettings& eq, const float (&excess)[bands])
{
    eq.lowShelfFreq = 90.0f;
    eq.lowShelfQ = 0.6f;
    eq.bellFreq[0] = worstExcessFrequency (excess, 160.0f, 630.0f, 250.0f);
    eq.bellQ[0] = 0.8f;
    eq.bellFreq[1] = worstExcessFrequency (excess, 700.0f, 2500.0f, 1200.0f);
    eq.bellQ[1] = 0.7f;
    eq.bellFreq[2] = worstExcessFrequency (excess, 2800.0f, 7000.0f, 4000.0f);
    eq.bellQ[2] = 0.8f;
    const float worstHigh = worstExcessFrequency (excess, 8000.0f, 16000.0f, 10000.0f);
    // The high shelf moves up to 12 kHz only when the worst top excess sits at 12.5 kHz or above;
    // with no top excess the 10 kHz default decides, giving 10 kHz.
    eq.highShelfFreq = worstHigh >= 12500.0f ? 12000.0f : 10000.0f;
    eq.highShelfQ = 0.6f;
}

float& bandGain (dsp::EqSettings& eq, int band)
{
    if (band == 0)
        return eq.lowShelfGain;
    if (band == eqBands - 1)
        return eq.highShelfGain;
    return eq.bellGain[band - 1];
}

// The gains that minimise the squared remaining excess plus half the squared
// gains, over 31.5 Hz to 16 kHz, from each band's response at its placement.
void fitGains (dsp::EqSettings& eq, const float (&excess)[bands], bool clean)
{
    double response[eqBands][bands];
    for (int b = 0; b < eqBands; ++b)
    {
        dsp::EqSettings single;
        if (b == 0)
        {
            single.lowShelfFreq = eq.lowShelfFreq;
            single.lowShelfQ = eq.lowShelfQ;
        }
        else if (b == eqBands - 1)
        {
            single.highShelfFreq = eq.highShelfFreq;
        }
        else
        {
            single.bellFreq[b - 1] = eq.bellFreq[b - 1];
            single.bellQ[b - 1] = eq.bellQ[b - 1];
        }
        // Each band's response to a 1 dB gain, on its own, serves as its per-dB shape in the
        // linear fit.
        bandGain (single, b) = 1.0f;
        // Always at 48 kHz, so a track decides the same EQ at every rate.
        for (int k = 0; k < bands; ++k)
            response[b][k] = dsp::eqMagnitudeDb (single, thirdOctaveCentres[k], 48000.0);
    }

    // Augmented normal equations: entry (b, c) sums the product of two bands' responses, and the
    // last column holds minus the excess projected on band b, so the solved gains oppose the
    // excess.
    double m[eqBands][eqBands + 1] {};
    for (int b = 0; b < eqBands; ++b)
    {
        for (int c = 0; c < eqBands; ++c)
        {
            double sum = 0.0;
            for (int k = 2; k <= 29; ++k)
                sum += response[b][k] * response[c][k];
            // Adding 0.5 to the diagonal is the half-squared-gain term, and it keeps the system
            // nonsingular.
            m[b][c] = sum + (b == c ? 0.5 : 0.0);
        }
        double r = 0.0;
        for (int k = 2; k <= 29; ++k)
            r -= excess[k] * response[b][k];
        m[b][eqBands] = r;
    }

    // Gauss-Jordan elimination with partial pivoting.
    for (int c = 0; c < eqBands; ++c)
    {
        int pivot = c;
        for (int p = c + 1; p < eqBands; ++p)
            if (std::abs (m[p][c]) > std::abs (m[pivot][c]))
                pivot = p;
        // std::swap exchanges whole rows of the augmented matrix.
        std::swap (m[c], m[pivot]);
        const double value = m[c][c];
        if (std::abs (value) < 1e-12)
            continue;
        for (auto& x : m[c])
            x /= value;
        for (int row = 0; row < eqBands; ++row)
        {
            if (row == c)
                continue;
            const double factor = m[row][c];
            for (int col = 0; col < eqBands + 1; ++col)
                m[row][col] -= factor * m[c][col];
        }
    }

    // After elimination the last column holds each band's gain, which limitedEqGain then clamps
    // and rounds.
    for (int b = 0; b < eqBands; ++b)
        bandGain (eq, b) = limitedEqGain (static_cast<float> (m[b][eqBands]), clean);
}

bool used (float gain) { return std::abs (gain) > 1e-9f; }

juce::String aboveOrBelow (float v) { return v > 0.0f ? " above " : " below "; }

void writeBandNotes (BuildContext& context, const dsp::EqSettings& eq, const float (&smoothed)[bands])
{
    const auto& inputs = context.inputs;
    // The genre curve stands in for a reference that was never learned.
    const juce::String target = inputs.useReference && inputs.referenceLearned
                                  ? juce::String ("the reference")
                                  : "the " + juce::String (genreName (inputs.genre)) + " target";
    bool any = false;
    float v = 0.0f, f = 0.0f;

    if (used (eq.lowShelfGain))
    {
        any = true;
        // v is signed: dbText prints its size and aboveOrBelow its sign.
        largestDeviationIn (smoothed, 35.0f, 160.0f, v, f);
        addReportNote (context, eqIndex,
                       "Low end " + dbText (v) + aboveOrBelow (v) + target + " around " + formatFrequency (f)
                           + ": low shelf " + signedDbText (eq.lowShelfGain) + " at " + formatFrequency (eq.lowShelfFreq) + ".");
    }

    struct Bell
    {
        const char* name;
        float low, high;
    };
    static constexpr Bell bells[3] = { { "Low mids", 160.0f, 630.0f }, { "Mids", 700.0f, 2500.0f }, { "Presence", 2800.0f, 7000.0f } };
    for (int i = 0; i < 3; ++i)
    {
        if (! used (eq.bellGain[i]))
            continue;
        any = true;
        largestDeviationIn (smoothed, bells[i].low, bells[i].high, v, f);
        addReportNote (context, eqIndex,
                       juce::String (bells[i].name) + " " + dbText (v) + aboveOrBelow (v) + target + " around "
                           + formatFrequency (f) + ": broad bell " + signedDbText (eq.bellGain[i]) + " at "
                           + formatFrequency (eq.bellFreq[i]) + ".");
    }

    if (used (eq.highShelfGain))
    {
        any = true;
        largestDeviationIn (smoothed, 7000.0f, 16000.0f, v, f);
        addReportNote (context, eqIndex,
                       "Top end " + juce::String (v > 0.0f ? "brighter" : "darker") + " than " + target + " by "
                           + dbText (v) + " around " + formatFrequency (f) + ": high shelf "
                           + signedDbText (eq.highShelfGain) + " at " + formatFrequency (eq.highShelfFreq) + ".");
    }

    if (! any)
        addReportNote (context, eqIndex, "Tonal balance within the tolerance of " + target + ": no EQ needed.");
}

void decidePassFilters (BuildContext& context, dsp::EqSettings& eq, const float (&smoothed)[bands])
{
    const auto& level = context.analysis.bandLevelDb;
    const auto recipes = context.inputs.recipes;
    const bool vinyl = context.inputs.vinyl || hasRecipe (recipes, RecipeBit::VinylPrep);
    const bool cleanerLowEnd = hasRecipe (recipes, RecipeBit::CleanerLowEnd);

    // Compares the louder of the two lowest bands with the louder of bands 4 and 5. At -5 dB the
    // lowest bands are only 5 dB under, and the high-pass goes in.
    const float x = std::max (level[0], level[1]) - std::max (level[4], level[5]);
    if (x > -8.0f || cleanerLowEnd || vinyl)
    {
        eq.hpOn = true;
        // hpSlope 2 is what the notes report as 24 dB per octave.
        eq.hpFreq = vinyl ? 25.0f : 22.0f;
        eq.hpSlope = 2;
        const auto frequency = formatFrequency (eq.hpFreq);
        // The note gives the measured reason when there is one, otherwise the recipe.
        if (x > -8.0f)
            addReportNote (context, eqIndex,
                           "Energy below 30 Hz only " + dbText (x) + " under 50-63 Hz: high-pass at " + frequency
                               + " (24 dB/oct) frees headroom for the limiter.");
        else
            addReportNote (context, eqIndex,
                           "High-pass at " + frequency + " (24 dB/oct) for the "
                               + (vinyl ? "vinyl" : "cleaner low end") + " recipe.");
    }

    // Band 29, the top band the fit uses, is tested against the 16 kHz tolerance: more than 2.5 dB
    // beyond it adds the low-pass.
    if (smoothed[29] - tonalTolerance (16000.0f) > 2.5f)
    {
        eq.lpOn = true;
        eq.lpFreq = 19000.0f;
        eq.lpSlope = 1;
        addReportNote (context, eqIndex, "Excess air above 16 kHz: gentle low-pass at 19 kHz.");
    }
}
} // namespace

float worstExcessFrequency (const float (&excess)[thirdOctaveBandCount], float lowHz, float highHz, float defaultHz)
{
    // best starts at 0 and the test is strict, so a range with no excess keeps defaultHz, and ties
    // keep the lower band.
    float best = 0.0f, frequency = defaultHz;
    for (int i = 0; i < bands; ++i)
    {
        if (inRange (i, lowHz, highHz) && std::abs (excess[i]) > best)
        {
            best = std::abs (excess[i]);
            frequency = thirdOctaveCentres[i];
        }
    }
    return frequency;
}

void largestDeviationIn (const float (&smoothed)[thirdOctaveBandCount], float lowHz, float highHz,
                         float& value, float& frequency)
{
    value = 0.0f;
    // When every band in range is zero, value stays 0 at lowHz.
    frequency = lowHz;
    for (int i = 0; i < bands; ++i)
    {
        if (inRange (i, lowHz, highHz) && std::abs (smoothed[i]) > std::abs (value))
        {
            value = smoothed[i];
            frequency = thirdOctaveCentres[i];
        }
    }
}

float limitedEqGain (float fittedDb, bool clean)
{
    // A NaN or infinite fit reads as no gain.
    if (! std::isfinite (fittedDb))
        return 0.0f;
    const float limit = clean ? 1.5f : 2.0f;
    // Clamped to 1.5 dB for Clean and 2 dB otherwise; magnitudes under 0.4 dB are then dropped and
    // the rest rounded to 0.1 dB. So 0.38 gives 0, 0.46 gives 0.5, and 2.7 under Clean gives 1.5.
    const float g = std::clamp (fittedDb, -limit, limit);
    // The dead zone works on the fitted gain, before it is rounded.
    return std::abs (g) < 0.4f ? 0.0f : std::round (10.0f * g) / 10.0f;
}

// Drops the sign; callers put the direction in words.
juce::String dbText (float value) { return juce::String (std::abs (value), 1) + " dB"; }

juce::String signedDbText (float value) { return (value > 0.0f ? "+" : "") + juce::String (value, 1) + " dB"; }

void decideEq (BuildContext& context, const float (&targetDb)[thirdOctaveBandCount])
{
    auto& settings = context.result.settings;
    const auto& inputs = context.inputs;
    if (keepOffAsInBasis (context, eqIndex))
        return;

    auto& eq = settings.eq;
    const auto balance = measureBalance (context, targetDb);
    placeBands (eq, balance.excess);
    // Only the Clean style gets the tighter gain limit.
    fitGains (eq, balance.excess, inputs.style == static_cast<int> (Style::Clean));
    writeBandNotes (context, eq, balance.smoothed);

    // A fit copies only the pass filters from the basis; its gains are still fitted, and the EQ
    // stays on even when no gain is used.
    if (inputs.fit)
    {
        const auto& basis = inputs.basis.eq;
        eq.hpOn = basis.hpOn;
        eq.hpFreq = basis.hpFreq;
        eq.hpSlope = basis.hpSlope;
        eq.lpOn = basis.lpOn;
        eq.lpFreq = basis.lpFreq;
        eq.lpSlope = basis.lpSlope;
        settings.moduleOn[eqIndex] = true;
        return;
    }

    decidePassFilters (context, eq, balance.smoothed);
    settings.moduleOn[eqIndex] = used (eq.lowShelfGain) || used (eq.bellGain[0]) || used (eq.bellGain[1])
                              || used (eq.bellGain[2]) || used (eq.highShelfGain) || eq.hpOn || eq.lpOn;
}

} // namespace qh
