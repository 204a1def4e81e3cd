/*
 * Builds a complete BuildResult from a track analysis. buildMaster replaces non-finite values in
 * the analysis, inputs and capture, writes the general notes, then runs the EQ, stereo, multiband,
 * saturation and clipper decisions through a BuildContext given the result. Next comes the gain
 * solve: it renders the capture when one is usable and otherwise estimates from the analysis.
 * finishLimiter then writes the gain and the loudness notes. An analysis with nothing measured
 * goes straight to buildNotListenedResult, which sets only the limiter.
 */
#include "listen/MasterBuilder.h"

#include "listen/BuildContext.h"
#include "listen/DynamicsDecisions.h"
#include "listen/EqDecisions.h"
#include "listen/FiniteInputs.h"
#include "listen/GenreTables.h"
#include "listen/HeardAudioSolve.h"
#include "listen/LoudnessNotes.h"
#include "listen/StereoDecisions.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace qh
{

namespace
{
// Same format as the loudness notes' helper, local to this file.
juce::String oneDecimal (float value) { return juce::String (value, 1); }

// The capture as the renders may read it: null when it holds no samples, a
// cleaned copy when it holds values no render should see.
const ListenCapture* usableCapture (const ListenCapture* capture, std::optional<ListenCapture>& cleaned)
{
    // If either channel is empty the capture counts as absent, and the gain is solved from the
    // analysis.
    if (capture == nullptr || capture->left.empty() || capture->right.empty())
        return nullptr;
    // Rejects NaN, infinity, zero and negative rates.
    const bool rateOk = std::isfinite (capture->sampleRate) && capture->sampleRate > 0.0;
    // In the common case the caller's capture is returned as is, with no copy.
    if (rateOk && hasOnlyFiniteSamples (*capture))
        return capture;

    // The copy lives in the caller's optional, so the returned pointer is valid only while that
    // optional is. buildMaster keeps it for the whole build.
    cleaned = *capture;
    // A bad rate is replaced by the default-constructed capture's rate.
    if (! rateOk)
        cleaned->sampleRate = ListenCapture {}.sampleRate;
    // Each NaN or infinite sample becomes silence. Finite samples are kept.
    for (auto* channel : { &cleaned->left, &cleaned->right })
        for (auto& x : *channel)
            if (! std::isfinite (x))
                x = 0.0f;
    return &*cleaned;
}

// These notes come first in the report, before any module decision adds its own.
void writeGeneralNotes (BuildContext& context)
{
    const auto& a = context.analysis;
    const auto& inputs = context.inputs;
    addReportNote (context, -1,
                   "Heard " + oneDecimal (a.secondsHeard) + " s: " + lufsText (a.integratedLufs) + ", peaks "
                       + oneDecimal (a.truePeakDbtp) + " dBTP, PLR " + oneDecimal (a.plrDb) + " dB, LRA "
                       + oneDecimal (a.loudnessRangeLu) + " LU.");
    // A fit takes precedence: while fit is set, no recipes line is written even if recipes are
    // set.
    if (inputs.fit)
        addReportNote (context, -1,
                       "Fitted " + inputs.basisName
                           + " to this track: its modules, order and character are kept; EQ corrections, thresholds and gain are solved here"
                           + (inputs.basisAmounts.known ? ", aiming for the amounts it was working at." : "."));
    else if (inputs.recipes != 0)
        addReportNote (context, -1, "Recipes: " + recipeListText (static_cast<int> (inputs.recipes)) + ".");

    // Above -0.5 dBTP the input is taken as already near clipping.
    if (a.truePeakDbtp > -0.5f)
        addReportNote (context, -1,
                       "The input already peaks at " + oneDecimal (a.truePeakDbtp)
                           + " dBTP. If anything before this plugin clips (a track, the master fader, Kestrun's output), lower it there: nothing after a clip can undo it.");
}

// Runs after the gain solve. While the limiter is on, the solved gain goes into its settings and
// the loudness group is written with limiterOn true.
void finishLimiter (BuildContext& context, const GainSolution& gain)
{
    auto& settings = context.result.settings;
    const auto& inputs = context.inputs;
    if (settings.moduleOn[limiterIndex])
    {
        settings.limiter.gainDb = gain.gainDb;
        writeLoudnessNotes (context.result.notes, settings.limiter, gain, inputs, true);
        return;
    }
    // The limiter is only off in a fit whose basis has it off. The basis' limiter then replaces
    // the chosen settings, the solved gain is dropped, and no loudness notes are written.
    settings.limiter = inputs.basis.limiter;
    addReportNote (context, limiterIndex,
                   "Kept off, as in " + inputs.basisName + ": GAIN does nothing while the limiter is off.");
}
} // namespace

BuildResult buildNotListenedResult (const BuildInputs& rawInputs)
{
    const auto inputs = withFiniteFields (rawInputs);
    BuildResult result;
    result.headline = "Limiter only, not listened yet";
    auto& limiter = result.settings.limiter;
    chooseLimiterSettings (limiter, genreProfileFor (inputs.genre), inputs);
    result.settings.moduleOn[limiterIndex] = true;

    const float t = inputs.targetLufs;
    // A short-term level of -60 LUFS or below counts as nothing playing, so the current gain is
    // kept.
    if (inputs.inputShortTermLufs > -60.0f)
    {
        // Target minus the level playing, clamped to -12..+24 and rounded to the nearest 0.5 dB. A
        // -14 target over -21.3 gives 7.3, doubled 14.6, rounded 15, halved 7.5 dB.
        limiter.gainDb = std::round (2.0f * std::clamp (t - inputs.inputShortTermLufs, -12.0f, 24.0f)) / 2.0f;
        // Pushed with loud false, so a later writeLoudnessNotes leaves these notes in place.
        result.notes.push_back ({ limiterIndex,
                                  "GAIN set roughly from the level playing now (" + lufsText (inputs.inputShortTermLufs)
                                      + "). LISTEN measures it properly.",
                                  false });
    }
    else
    {
        limiter.gainDb = inputs.currentGainDb;
    }

    result.notes.push_back ({ -1,
                              "Target " + oneDecimal (t) + " LUFS, ceiling " + oneDecimal (inputs.ceilingDbtp)
                                  + " dBTP. Play the main part of the track (the drop, not the intro) and press LISTEN to build the master for it.",
                              false });
    if (inputs.recipes != 0)
        result.notes.push_back ({ -1,
                                  "Recipes (" + recipeListText (static_cast<int> (inputs.recipes))
                                      + ") take effect when LISTEN builds the master.",
                                  false });
    return result;
}

BuildResult buildMaster (const TrackAnalysis& rawAnalysis, const ListenCapture* rawCapture, const BuildInputs& rawInputs,
                         const StopCheck& stop, SolveCounts* counts, RenderHelpers& helpers)
{
    // The raw inputs go on as they are, because buildNotListenedResult cleans them itself.
    if (rawAnalysis.measured == 0)
        return buildNotListenedResult (rawInputs);

    const auto analysis = withFiniteFields (rawAnalysis);
    const auto inputs = withFiniteFields (rawInputs);
    std::optional<ListenCapture> cleaned;
    // cleaned must outlive capture, which may point into it.
    const ListenCapture* capture = usableCapture (rawCapture, cleaned);

    BuildResult result;
    BuildContext context { analysis, capture, inputs, genreProfileFor (inputs.genre), result };
    // A fit keeps the basis' module order.
    result.keepBasisOrder = inputs.fit;
    result.headline = juce::String (genreName (inputs.genre)) + " / " + styleName (inputs.style) + " / "
                    + oneDecimal (inputs.targetLufs) + " LUFS";

    writeGeneralNotes (context);

    // The target curve is sampled into one value per third-octave band before the EQ decision
    // reads it.
    float target[thirdOctaveBandCount];
    for (int i = 0; i < thirdOctaveBandCount; ++i)
        target[i] = inputs.targetCurveAt (i);
    decideEq (context, target);
    decideStereo (context);

    // Collects what the multiband and clipper decisions leave for the solve. The saturation
    // decision between them does not touch it.
    DynamicsToSolve toSolve;
    decideMultiband (context, toSolve);
    decideSaturation (context);
    decideClipper (context, toSolve);
    auto& settings = result.settings;
    chooseLimiterSettings (settings.limiter, context.profile, inputs);
    // In a fit the limiter follows the basis. Otherwise it is always on.
    settings.moduleOn[limiterIndex] = inputs.fit ? inputs.basis.moduleOn[limiterIndex] : true;

    // Solved in the order the result will be applied in.
    const auto order = builtMasterOrder (result.keepBasisOrder, inputs.basisOrder);
    GainSolution gain;
    SolveCounts solveCounts;
    if (capture != nullptr)
    {
        // False means the solve stopped, and an empty default result goes back.
        if (! solveOnHeardAudio (context, toSolve, order, gain, stop, solveCounts, helpers))
            return {};
    }
    else
    {
        solveFromAnalysis (context, toSolve, gain);
    }
    // If the solve stopped, counts is never written. An analysis solve writes zero counts.
    if (counts != nullptr)
        *counts = solveCounts;

    finishLimiter (context, gain);
    // Every built master gets this dither note, whatever the limiter does.
    addReportNote (context, ditherIndex,
                   "Export 24-bit with DITHER off. For a 16-bit file, switch DITHER on here (16-bit) and leave Live's export dither off, so the file is dithered once.");

    // Renders of extreme but finite audio could still overflow somewhere.
    replaceNonFinite (settings);

    // moveFrom hands the contents of result to out, which is what is returned.
    BuildResult out;
    out.moveFrom (result);
    return out;
}

} // namespace qh
