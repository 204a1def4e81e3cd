/*
 * Decides the dynamics chain of a build (multiband, saturation, clipper and limiter) from the
 * genre profile, style, recipe bits and analysis. Each decision writes its module's settings, on
 * switch and report notes into the context's result. The multiband and clipper decisions leave
 * target amounts in DynamicsToSolve for a later threshold and ceiling solve; saturation and
 * limiter are set outright. When inputs.fit is set, each decision follows the basis's module
 * switch and most of its settings, and when the basis amounts are also known those measured
 * amounts replace the profile defaults. decideMultiband reads the mono-below frequency already in
 * the result's stereo settings, so that field must be set before it runs.
 */
#include "listen/DynamicsDecisions.h"

#include "listen/LevelMeasures.h"
#include "model/ParameterText.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qh
{

namespace
{
bool isStyle (const BuildInputs& inputs, Style style) { return inputs.style == static_cast<int> (style); }

bool aiming (const BuildInputs& inputs) { return inputs.fit && inputs.basisAmounts.known; }

bool anyVinyl (const BuildInputs& inputs) { return inputs.vinyl || hasRecipe (inputs.recipes, RecipeBit::VinylPrep); }

// How much more the top bands spike over their median than the rest of the
// spectrum does, from the short-frame level percentiles.
float topBandSpread (const TrackAnalysis& a)
{
    double topSum = 0.0;
    int topCount = 0;
    std::vector<float> rest;
    for (int i = 0; i < thirdOctaveBandCount; ++i)
    {
        const float c = thirdOctaveCentres[i];
        const float spread = a.bandP98Db[i] - a.bandP50Db[i];
        if (c >= 6300.0f && c <= 12500.0f)
        {
            topSum += spread;
            ++topCount;
        }
        if (c >= 100.0f && c <= 8000.0f)
            rest.push_back (spread);
    }
    // max(topCount, 1) keeps the division defined when no centre lies in the top range.
    return static_cast<float> (topSum / std::max (topCount, 1)) - percentile (std::move (rest), 50.0f);
}

void decideFreshBands (BuildContext& context, dsp::MultibandSettings& mb, DynamicsToSolve& toSolve)
{
    const auto& inputs = context.inputs;
    const auto recipes = inputs.recipes;
    const auto& profile = context.profile;
    const bool dense = isStyle (inputs, Style::Dense);
    const bool cleanerLowEnd = hasRecipe (recipes, RecipeBit::CleanerLowEnd);
    const bool loudAndDense = hasRecipe (recipes, RecipeBit::LoudAndDense);
    const bool keepDynamics = hasRecipe (recipes, RecipeBit::KeepDynamics);
    const bool tameHarshness = hasRecipe (recipes, RecipeBit::TameHarshness);

    // The low band works for Punchy, Dense or either low-end recipe. It needs a positive profile
    // amount unless CleanerLowEnd is set, and it never works with KeepDynamics.
    if ((isStyle (inputs, Style::Punchy) || dense || cleanerLowEnd || loudAndDense)
        && (profile.lowBandAmountDb > 0.0f || cleanerLowEnd) && ! keepDynamics)
    {
        // CleanerLowEnd guarantees at least 0.6 dB. The two 1.3 factors stack, so a 1.0 dB profile
        // amount with Dense and LoudAndDense becomes 1.69 dB.
        float amount = std::max (profile.lowBandAmountDb, cleanerLowEnd ? 0.6f : 0.0f);
        if (dense)
            amount *= 1.3f;
        if (loudAndDense)
            amount *= 1.3f;
        auto& low = mb.band[0];
        low.ratio = (dense || loudAndDense) ? 2.5f : 2.0f;
        low.attackMs = hasRecipe (recipes, RecipeBit::MorePunch) ? 40.0f : 30.0f;
        low.releaseMs = halfBeatReleaseMs (context.analysis.tempoBpm);
        toSolve.fitBand[0] = true;
        toSolve.bandAmountDb[0] = amount;
        addReportNote (context, multibandIndex,
                       "Low band below " + formatFrequency (mb.crossoverLow) + " at " + juce::String (low.ratio, 1)
                           + ":1, " + juce::String (juce::roundToInt (low.attackMs)) + " ms attack, "
                           + juce::String (juce::roundToInt (low.releaseMs))
                           + " ms release: holds kick and bass steady, about " + juce::String (amount, 1) + " dB.");
    }

    if ((dense || tameHarshness || loudAndDense) && ! keepDynamics)
    {
        const float spread = topBandSpread (context.analysis);
        // TameHarshness lowers the trigger from 4 to 2 dB of spread.
        if (spread > (tameHarshness ? 2.0f : 4.0f))
        {
            auto& high = mb.band[2];
            high.ratio = 2.0f;
            high.attackMs = 1.5f;
            high.releaseMs = 70.0f;
            toSolve.fitBand[2] = true;
            toSolve.bandAmountDb[2] = tameHarshness ? 0.8f : 0.6f;
            addReportNote (context, multibandIndex,
                           "Top band above " + formatFrequency (mb.crossoverHigh) + " spikes " + juce::String (spread, 1)
                               + " dB more than the rest: 2:1, fast, only on the peaks.");
        }
    }
}

void keepBasisBands (BuildContext& context, dsp::MultibandSettings& mb, DynamicsToSolve& toSolve)
{
    const auto& inputs = context.inputs;
    // The whole basis multiband is copied, crossovers included, so it replaces the crossovers
    // decideMultiband just set.
    mb = inputs.basis.multiband;
    static const char* const names[3] = { "Low", "Mid", "High" };
    for (int b = 0; b < 3; ++b)
    {
        // A ratio not above 1.001, or NaN, leaves the band as the basis has it, with no threshold
        // to solve.
        if (! (mb.band[b].ratio > 1.001f))
            continue;
        const float working = inputs.basisAmounts.multibandReduction[b];
        // The basis's working reduction is used only when aiming and above 0.05 dB. Otherwise the
        // low band takes the profile amount, but at least 0.6 dB, and the other bands take 0.6 dB.
        const float amount = aiming (inputs) && working > 0.05f
                               ? working
                               : (b == 0 ? std::max (context.profile.lowBandAmountDb, 0.6f) : 0.6f);
        toSolve.fitBand[b] = true;
        toSolve.bandAmountDb[b] = amount;
        addReportNote (context, multibandIndex,
                       juce::String (names[b]) + " band kept at " + juce::String (mb.band[b].ratio, 1)
                           + ":1, threshold solved for about " + juce::String (amount, 1) + " dB.");
    }
}
} // namespace

float halfBeatReleaseMs (float tempoBpm)
{
    // Half a beat is 30000 / BPM ms: 128 BPM gives 234 ms, 60 BPM clamps from 500 to 300, and a
    // NaN tempo gives 250.
    const double tempo = std::isfinite (tempoBpm) && tempoBpm > 0.0f ? tempoBpm : 120.0;
    return static_cast<float> (std::clamp (60000.0 / tempo * 0.5, 80.0, 300.0));
}

float startingClipperCeiling (float truePeakDbtp, float amountDb)
{
    // A true peak of -0.3 dBTP with 1.5 dB to shave gives -1.8 dB.
    return std::round (10.0f * (truePeakDbtp - amountDb)) / 10.0f;
}

void decideMultiband (BuildContext& context, DynamicsToSolve& toSolve)
{
    auto& settings = context.result.settings;
    const auto& inputs = context.inputs;
    auto& mb = settings.multiband;

    // Reset first, so no earlier band setting survives a fresh decision.
    mb = dsp::MultibandSettings {};
    const float mono = settings.stereo.monoBelowHz;
    // A mono-below of 20.5 Hz or less counts as off, and the profile's value stands in. Either
    // value is clamped, so 60 Hz becomes 90 Hz.
    mb.crossoverLow = std::clamp (mono > 20.5f ? mono : context.profile.monoBelowHz, 90.0f, 160.0f);
    mb.crossoverHigh = 6000.0f;

    if (inputs.fit)
    {
        settings.moduleOn[multibandIndex] = inputs.basis.moduleOn[multibandIndex];
        // When the basis has the multiband off, the result keeps the defaults and crossovers just
        // set.
        if (settings.moduleOn[multibandIndex])
            keepBasisBands (context, mb, toSolve);
        return;
    }

    decideFreshBands (context, mb, toSolve);
    // Only the low and top bands are decided fresh, so the mid band never works here.
    settings.moduleOn[multibandIndex] = toSolve.fitBand[0] || toSolve.fitBand[2];
}

void decideSaturation (BuildContext& context)
{
    auto& settings = context.result.settings;
    const auto& inputs = context.inputs;
    auto& sat = settings.saturation;
    if (inputs.fit)
    {
        sat = inputs.basis.saturation;
        settings.moduleOn[saturationIndex] = inputs.basis.moduleOn[saturationIndex];
        return;
    }

    const auto& profile = context.profile;
    const auto recipes = inputs.recipes;
    int type = profile.saturationType;
    float drive = profile.driveDb, cleanBelow = profile.cleanBelowHz, tone = 0.0f, mix = 100.0f;

    // Any style value not listed, Clean included, gets no drive here; the Warmth recipe below can
    // still raise it to 2.5 dB.
    switch (inputs.style)
    {
        case static_cast<int> (Style::Warm):
            type = 0;
            drive = std::max (drive * 1.2f, 2.0f);
            tone = -10.0f;
            break;
        case static_cast<int> (Style::Punchy):
            type = 2;
            cleanBelow = std::max (cleanBelow, 90.0f);
            break;
        case static_cast<int> (Style::Dense):
            drive *= 1.4f;
            if (profile.saturationType == 1)
                mix = 70.0f;
            break;
        default: // Clean
            drive = 0.0f;
            break;
    }

    if (hasRecipe (recipes, RecipeBit::Warmth))
    {
        type = 0;
        drive = std::max (drive * 1.3f, 2.5f);
        tone = std::min (tone, -15.0f);
        mix = 100.0f;
    }
    if (hasRecipe (recipes, RecipeBit::TameHarshness))
        tone = std::min (tone, -25.0f);
    if (hasRecipe (recipes, RecipeBit::CleanerLowEnd))
        cleanBelow = std::max (cleanBelow, 90.0f);
    if (hasRecipe (recipes, RecipeBit::LoudAndDense))
        drive *= 1.2f;
    if (hasRecipe (recipes, RecipeBit::KeepDynamics))
        drive *= 0.5f;

    // plrDb is true peak minus integrated loudness; a value under 8 dB cuts the drive to 60 %.
    const bool alreadyDense = context.analysis.plrDb < 8.0f;
    if (alreadyDense)
        drive *= 0.6f;
    // Rounds to 0.5 dB steps: 2.3 dB becomes 2.5, and 0.7 becomes 0.5, which leaves the module off
    // below.
    drive = std::round (2.0f * drive) * 0.5f;

    sat.type = type;
    sat.driveDb = drive;
    sat.tonePercent = tone;
    sat.cleanBelowHz = cleanBelow;
    sat.mixPercent = mix;
    sat.trimDb = 0.0f;

    settings.moduleOn[saturationIndex] = drive >= 1.0f;
    if (! settings.moduleOn[saturationIndex])
        return;

    juce::String note = juce::String (saturationTypeName (type)) + " at " + juce::String (drive, 1)
                      + " dB drive for colour, level-matched";
    if (mix < 100.0f)
        note << ", " << juce::roundToInt (mix) << " % parallel";
    if (cleanBelow > 20.5f)
        note << ", clean below " << formatFrequency (cleanBelow) << " so the sub stays tight";
    note << ".";
    if (alreadyDense)
        note << " Less drive than usual: the mix is already dense.";
    addReportNote (context, saturationIndex, note);
}

void decideClipper (BuildContext& context, DynamicsToSolve& toSolve)
{
    auto& settings = context.result.settings;
    const auto& inputs = context.inputs;
    const auto recipes = inputs.recipes;
    const auto& profile = context.profile;
    auto& clipper = settings.clipper;

    clipper = dsp::ClipperSettings {};
    // TameHarshness softens the knee; a fit that keeps the clipper overwrites softness and drive
    // from the basis.
    clipper.softnessPercent = hasRecipe (recipes, RecipeBit::TameHarshness) ? 60.0f : 40.0f;
    clipper.driveDb = 0.0f;

    bool wanted = false;
    float amount = 0.0f;
    if (inputs.fit)
    {
        wanted = inputs.basis.moduleOn[clipperIndex];
        if (wanted)
        {
            clipper.softnessPercent = inputs.basis.clipper.softnessPercent;
            clipper.driveDb = inputs.basis.clipper.driveDb;
            const float working = inputs.basisAmounts.clipperPeak;
            // The basis's working peak reduction is used only when aiming and above 0.05 dB;
            // otherwise the profile amount is used, but at least 1 dB.
            amount = aiming (inputs) && working > 0.05f ? working : std::max (profile.clipAmountDb, 1.0f);
        }
    }
    else if (inputs.targetLufs >= -11.5f && profile.clipAmountDb > 0.0f && ! anyVinyl (inputs)
             && ! hasRecipe (recipes, RecipeBit::KeepDynamics))
    {
        // Fresh builds clip only for targets of -11.5 LUFS or louder, a positive profile amount,
        // no vinyl and no KeepDynamics.
        const bool morePunch = hasRecipe (recipes, RecipeBit::MorePunch);
        const bool loudAndDense = hasRecipe (recipes, RecipeBit::LoudAndDense);
        float factor = 0.0f;
        switch (inputs.style)
        {
            case static_cast<int> (Style::Warm): factor = 0.7f; break;
            case static_cast<int> (Style::Punchy): factor = 1.0f; break;
            case static_cast<int> (Style::Dense): factor = 1.4f; break;
            default: factor = (morePunch || loudAndDense) ? 1.0f : 0.0f; break; // Clean
        }
        wanted = factor > 0.0f;
        // A 1.0 dB profile amount with Dense (1.4) and LoudAndDense (1.4) gives 1.96 dB; MorePunch
        // would multiply it by a further 1.2.
        amount = factor * profile.clipAmountDb;
        if (morePunch)
            amount *= 1.2f;
        if (loudAndDense)
            amount *= 1.4f;
    }

    settings.moduleOn[clipperIndex] = wanted && amount > 0.0f;
    if (! settings.moduleOn[clipperIndex])
        return;

    toSolve.clipper = true;
    toSolve.clipAmountDb = amount;
    addReportNote (context, clipperIndex,
                   "Shaves about " + juce::String (amount, 1)
                       + " dB off the loudest drum peaks before the limiter, so the limiter has less to do on them.");
}

void chooseLimiterSettings (dsp::LimiterSettings& limiter, const GenreProfile& profile, const BuildInputs& inputs)
{
    // Starts from the profile, then adjusts by style and by recipes in order, so multipliers
    // compound: a 50 ms profile release under Dense (0.7) and LoudAndDense (0.8) becomes 28 ms.
    float release = profile.releaseMs, lookahead = profile.lookaheadMs, adaptive = profile.adaptivePercent;
    float link = 100.0f;

    switch (inputs.style)
    {
        case static_cast<int> (Style::Clean):
            lookahead = std::min (lookahead + 1.0f, 5.0f);
            release *= 1.4f;
            adaptive = std::min (adaptive + 10.0f, 95.0f);
            break;
        case static_cast<int> (Style::Warm):
            release *= 1.25f;
            lookahead = std::min (lookahead + 0.5f, 5.0f);
            break;
        case static_cast<int> (Style::Punchy):
            link = 85.0f;
            lookahead = std::max (lookahead * 0.8f, 1.0f);
            adaptive -= 10.0f;
            break;
        case static_cast<int> (Style::Dense):
            link = 85.0f;
            release *= 0.7f;
            adaptive = std::min (adaptive + 10.0f, 95.0f);
            break;
        default:
            break;
    }

    const auto recipes = inputs.recipes;
    if (hasRecipe (recipes, RecipeBit::MorePunch))
    {
        lookahead = std::max (lookahead * 0.7f, 1.0f);
        adaptive -= 10.0f;
        link = std::min (link, 85.0f);
    }
    if (hasRecipe (recipes, RecipeBit::Warmth))
        release *= 1.2f;
    if (hasRecipe (recipes, RecipeBit::KeepDynamics))
    {
        release *= 1.5f;
        adaptive = std::min (adaptive + 10.0f, 95.0f);
        lookahead = std::min (lookahead + 1.0f, 5.0f);
    }
    if (hasRecipe (recipes, RecipeBit::LoudAndDense))
    {
        release *= 0.8f;
        adaptive = std::min (adaptive + 10.0f, 95.0f);
    }
    if (anyVinyl (inputs))
        release *= 1.5f;

    // A fit takes release, adaptive, look-ahead and link from the basis, discarding every
    // adjustment above; the ceiling always comes from the inputs.
    if (inputs.fit)
    {
        release = inputs.basis.limiter.releaseMs;
        adaptive = inputs.basis.limiter.adaptivePercent;
        lookahead = inputs.basis.limiter.lookaheadMs;
        link = inputs.basis.limiter.linkPercent;
    }

    limiter.ceilingDb = inputs.ceilingDbtp;
    limiter.adaptivePercent = std::clamp (adaptive, 0.0f, 100.0f);
    // Release is clamped to 5-1000 ms and rounded to whole ms, and look-ahead is clamped to 0.5-5
    // ms in 0.1 ms steps; link passes through unclamped.
    limiter.releaseMs = std::round (std::clamp (release, 5.0f, 1000.0f));
    limiter.lookaheadMs = std::round (10.0f * std::clamp (lookahead, 0.5f, 5.0f)) / 10.0f;
    limiter.linkPercent = link;
}

} // namespace qh
