/*
 * Walks the user-reorderable modules in the order the chain plays them over the captured audio.
 * Before rendering each module it fits the multiband thresholds and searches the clipper ceiling
 * on the audio entering it, writing both into context.result.settings. It renders a module only
 * when it is on and a later step needs its output. It then moves the pre-limiter audio into a
 * LimiterRenderContext for the gain solve. The audio pointers start at the capture and switch to
 * the working vectors once a module renders. The counts are summed into the caller's SolveCounts.
 * solveFromAnalysis writes the same settings from the analysis alone.
 */
#include "listen/HeardAudioSolve.h"

#include "listen/ClipperSearch.h"
#include "listen/OfflineRender.h"
#include "listen/ThresholdFit.h"

#include <algorithm>
#include <functional>
#include <vector>

// Worker thread and its render helpers.
namespace qh
{

namespace
{
// The walk covers order positions 0 to limiterIndex − 1; the limiter itself is solved after the
// walk.
constexpr int solvedModules = limiterIndex; // the five the user can reorder

// True when at least one of the three bands is marked for fitting.
bool anyBandToFit (const DynamicsToSolve& toSolve)
{
    return toSolve.fitBand[0] || toSolve.fitBand[1] || toSolve.fitBand[2];
}

// A band's fit reads the crossovers and its own band's settings only (what
// its detector hears depends on the crossovers alone), so the fits run at
// once, each on its own copy of the settings, and the thresholds are
// written back in band order.
void fitThresholds (BuildContext& context, const DynamicsToSolve& toSolve, const std::vector<float>& left,
                    const std::vector<float>& right, double sampleRate, const StopCheck& stop, SolveCounts& counts,
                    RenderHelpers& helpers)
{
    auto& multiband = context.result.settings.multiband;
    struct BandFit
    {
        dsp::MultibandSettings settings;
        int crossoverPasses = 0, detectorPasses = 0;
    };
    // Indexed by band; entries for bands that are not fitted stay default and are never read back.
    BandFit fits[3];
    std::vector<std::function<void()>> tasks;
    for (int band = 0; band < 3; ++band)
    {
        if (! toSolve.fitBand[band])
            continue;
        fits[band].settings = multiband;
        // Each task writes only its own fits[band], so concurrent tasks share no write target; the
        // crossovers, audio and analysis are only read.
        tasks.push_back ([&, band] {
            auto& f = fits[band];
            BandFitContext fit { f.settings, left, right, sampleRate, context.analysis, stop };
            fitBandThreshold (fit, band, toSolve.bandAmountDb[band]);
            f.crossoverPasses = fit.crossoverPasses;
            f.detectorPasses = fit.detectorPasses;
        });
    }
    helpers.runAll (tasks);

    // Only the fitted band's threshold is copied back from its copy; every other field of that
    // copy is discarded, so the bands' fits cannot overwrite each other.
    for (int band = 0; band < 3; ++band)
    {
        if (! toSolve.fitBand[band])
            continue;
        multiband.band[band].thresholdDb = fits[band].settings.band[band].thresholdDb;
        counts.crossoverPasses += fits[band].crossoverPasses;
        counts.thresholdSteps += fits[band].detectorPasses;
    }
}

void storeClipperCeiling (BuildContext& context, float ceilingDb)
{
    // Keeps the ceiling within -24..0 dB: a searched 1.5 dB becomes 0 and -30 dB becomes -24.
    context.result.settings.clipper.ceilingDb = std::clamp (ceilingDb, -24.0f, 0.0f);
}

// Whether the audio leaving the module at this position is still needed.
bool neededAfter (const ModuleOrder& order, int position, const DynamicsToSolve& toSolve, bool limiterOn)
{
    // With the limiter on, the gain solve needs the audio entering the limiter, so every enabled
    // module's output is needed.
    if (limiterOn)
        return true;
    // Only later positions matter. For example, if the clipper comes after the multiband and still
    // has to be solved, the multiband must render so the clipper search hears its output.
    for (int later = position + 1; later < solvedModules; ++later)
    {
        if (order[(size_t) later] == multibandIndex && anyBandToFit (toSolve))
            return true;
        if (order[(size_t) later] == clipperIndex && toSolve.clipper)
            return true;
    }
    return false;
}
} // namespace

bool solveOnHeardAudio (BuildContext& context, const DynamicsToSolve& toSolve, const ModuleOrder& order,
                        GainSolution& gain, const StopCheck& stop, SolveCounts& counts, RenderHelpers& helpers)
{
    auto& settings = context.result.settings;
    const auto& capture = *context.capture;
    const double rate = capture.sampleRate;
    // The shorter channel sets the length; extra samples in the longer channel are ignored.
    const int count = static_cast<int> (std::min (capture.left.size(), capture.right.size()));
    const bool limiterOn = settings.moduleOn[limiterIndex];

    // The audio at the current point of the chain: the capture itself until
    // a module has rendered, then the working vectors, rendered in place.
    std::vector<float> workLeft, workRight;
    const auto sizeWork = [&] {
        return resizeUnlessStopped (workLeft, (size_t) count, stop) && resizeUnlessStopped (workRight, (size_t) count, stop);
    };
    // Reads the capture in place, without a copy, until the first module renders.
    const std::vector<float>* left = &capture.left;
    const std::vector<float>* right = &capture.right;

    for (int position = 0; position < solvedModules; ++position)
    {
        const int module = order[(size_t) position];
        // The fit runs before this module's render, on the audio entering it, and it runs even
        // when the multiband is switched off.
        if (module == multibandIndex && anyBandToFit (toSolve))
        {
            fitThresholds (context, toSolve, *left, *right, rate, stop, counts, helpers);
            if (stop.requested())
                return false;
        }

        if (module == clipperIndex && toSolve.clipper)
        {
            // Measures the audio entering the clipper; its true peak and the requested clip amount
            // give the search's starting ceiling.
            RenderStats entering;
            if (! measureRenderedOutput (left->data(), right->data(), count, rate, RenderMeasures { false, true }, entering, stop))
                return false;
            const float start = startingClipperCeiling (entering.truePeakDbtp, toSolve.clipAmountDb);
            const auto search = searchClipperCeiling (left->data(), right->data(), count, rate, settings.clipper, start, stop);
            if (search.stopped)
                return false;
            counts.clipperCandidates += search.candidatesTried;
            // Stored before this module's render below, so the clipper renders with the searched
            // ceiling and later modules hear that result.
            storeClipperCeiling (context, search.ceilingDb);
        }

        // A skipped module leaves left and right pointing at the previous audio, so the next
        // module hears the audio unchanged.
        if (! settings.moduleOn[module] || ! neededAfter (order, position, toSolve, limiterOn))
            continue;
        RenderStats stats;
        if (! sizeWork())
            return false;
        // Renders only positions position to position + 1, meaning this one module. Once left
        // points at the working vectors, the input and output are the same buffers and the render
        // is in place.
        if (! renderChainInOrder (settings, order, left->data(), right->data(), count, rate, workLeft, workRight, stats,
                                  position, position + 1, RenderMeasures { false, false }, stop))
            return false;
        ++counts.moduleRenders;
        left = &workLeft;
        right = &workRight;
    }

    // With the limiter off, the gain stays the default one; the thresholds and ceiling written
    // above still stand.
    if (! limiterOn)
    {
        gain = {};
        return true;
    }

    // The solve's renders keep no output; with nothing rendered before the
    // limiter it reads the capture in place.
    LimiterRenderContext limiter;
    limiter.settings = settings;
    // The dither is turned off only on the solve's copy; the result settings keep their dither
    // switch.
    limiter.settings.moduleOn[ditherIndex] = false;
    // True exactly when no module rendered, so left still points at the capture. Otherwise the
    // working vectors are moved, not copied, since they are not used again.
    limiter.preLimiterIsCapture = left != &workLeft;
    if (! limiter.preLimiterIsCapture)
    {
        limiter.preLimiterLeft = std::move (workLeft);
        limiter.preLimiterRight = std::move (workRight);
    }
    limiter.capture = context.capture;
    limiter.stop = stop;
    // rendersAheadUsed is not passed, so that count is not collected here.
    gain = solveLimiterGainOn (limiter, context.inputs, &counts.limiterRenders, helpers, &counts.limiterRendersDropped);
    // A stop that arrives during the gain solve returns false even though gain was assigned.
    return ! stop.requested();
}

void solveFromAnalysis (BuildContext& context, const DynamicsToSolve& toSolve, GainSolution& gain)
{
    SolveCounts unused;
    const std::vector<float> none;
    // Passes empty audio, a default stop check and no helpers; the counts go to a local and are
    // discarded.
    fitThresholds (context, toSolve, none, none, context.analysis.sampleRate, {}, unused, RenderHelpers::none());
    if (toSolve.clipper)
        storeClipperCeiling (context, context.analysis.truePeakDbtp - toSolve.clipAmountDb);

    gain = {};
    if (context.result.settings.moduleOn[limiterIndex])
        gain = estimateLimiterGain (context.analysis, context.inputs.targetLufs, context.inputs.ceilingDbtp);
}

} // namespace qh
