#include "listen/GainSolver.h"

#include <algorithm>
#include <cmath>

// Worker thread only.
namespace qh
{
namespace
{
double contextRate (const LimiterRenderContext& context)
{
    return context.capture != nullptr ? context.capture->sampleRate : ListenCapture {}.sampleRate;
}

int contextLength (const LimiterRenderContext& context)
{
    return static_cast<int> (std::min (context.preLimiterLeft.size(), context.preLimiterRight.size()));
}

bool renderLimiter (LimiterRenderContext& context, float gainDb, RenderStats& out, RenderMeasures measures)
{
    auto settings = context.settings;
    settings.limiter.gainDb = gainDb;
    return renderChainMeasured (settings, context.preLimiterLeft.data(), context.preLimiterRight.data(),
                                contextLength (context), contextRate (context), context.outLeft, context.outRight,
                                out, limiterIndex, limiterIndex + 1, measures, context.stop);
}

// The solver's renders. Renders are deterministic, so a gain rendered before
// is not rendered again; the search loop reads loudness only, and the true
// peak is measured for the reported render alone.
class SolverRenders
{
public:
    explicit SolverRenders (LimiterRenderContext& c) : context (c) {}

    float loudnessAt (float gainDb, bool final)
    {
        size_t i = find (gainDb);
        if (i == done.size())
        {
            RenderStats stats;
            renderLimiter (context, gainDb, stats, RenderMeasures { true, final });
            ++renders;
            done.push_back ({ gainDb, stats, final });
            latest = i;
        }
        else if (final && ! done[i].hasTruePeak)
        {
            if (i == latest)
            {
                // The outputs still hold this render: measure its peak only.
                measureRenderedOutput (context.outLeft.data(), context.outRight.data(), contextLength (context),
                                       contextRate (context), RenderMeasures { false, true }, done[i].stats, context.stop);
            }
            else
            {
                renderLimiter (context, gainDb, done[i].stats, RenderMeasures { true, true });
                ++renders;
                latest = i;
            }
            done[i].hasTruePeak = true;
        }
        if (final)
            reported = done[i].stats;
        return done[i].stats.integratedLufs;
    }

    // The loudness of a gain rendered before; -100 when it was not.
    float renderedLufs (float gainDb) const
    {
        const size_t i = find (gainDb);
        return i < done.size() ? done[i].stats.integratedLufs : -100.0f;
    }

    RenderStats reported;
    int renders = 0;

private:
    struct Entry
    {
        float gainDb;
        RenderStats stats;
        bool hasTruePeak;
    };

    size_t find (float gainDb) const
    {
        size_t i = 0;
        while (i < done.size() && done[i].gainDb != gainDb)
            ++i;
        return i;
    }

    LimiterRenderContext& context;
    std::vector<Entry> done;
    size_t latest = 0;
};
} // namespace

float renderLimiterAtGain (LimiterRenderContext& context, float gainDb, RenderStats& out)
{
    renderLimiter (context, gainDb, out, RenderMeasures {});
    return out.integratedLufs;
}

GainSolution estimateLimiterGain (const TrackAnalysis& analysis, float t, float c)
{
    // Gain beyond the headroom is assumed to cost a quarter more.
    constexpr float overHeadroomCost = 1.25f;
    const float headroom = c - analysis.truePeakDbtp;
    float need = t - analysis.integratedLufs;
    if (need > headroom)
        need = headroom + overHeadroomCost * (need - headroom);
    const float clamped = std::clamp (need, -12.0f, 24.0f);

    GainSolution s;
    s.zeroGainLufs = analysis.integratedLufs;
    s.gainDb = std::round (10.0f * clamped) / 10.0f;
    if (clamped == need)
    {
        s.resultLufs = t;
    }
    else
    {
        // The clamped gain cannot reach the target: report what it gives.
        const float loudnessGain = s.gainDb <= headroom ? s.gainDb : headroom + (s.gainDb - headroom) / overHeadroomCost;
        s.resultLufs = analysis.integratedLufs + loudnessGain;
    }
    s.resultTruePeakDbtp = std::min (analysis.truePeakDbtp + s.gainDb, c);
    const float excess = std::max (0.0f, s.gainDb - headroom);
    s.averageReductionDb = 0.6f * excess;
    s.maxReductionDb = excess;
    s.rendered = false;
    return s;
}

GainSolution solveLimiterGain (const ChainSettings& settings, const ModuleOrder& order, const TrackAnalysis& analysis,
                               const ListenCapture* capture, const BuildInputs& inputs, const StopCheck& stop,
                               int* rendersMade)
{
    if (rendersMade != nullptr)
        *rendersMade = 0;

    LimiterRenderContext context;
    context.settings = settings;
    context.settings.moduleOn[limiterIndex] = true;
    context.settings.moduleOn[ditherIndex] = false;
    context.capture = capture;
    context.stop = stop;

    const int count = capture != nullptr ? static_cast<int> (std::min (capture->left.size(), capture->right.size())) : 0;
    if (count < 1)
        return estimateLimiterGain (analysis, inputs.targetLufs, inputs.ceilingDbtp);

    // The audio entering the limiter; its own measurements are not needed.
    RenderStats preStats;
    const bool complete = renderChainInOrder (context.settings, order, capture->left.data(), capture->right.data(),
                                              count, capture->sampleRate, context.preLimiterLeft,
                                              context.preLimiterRight, preStats, 0, limiterIndex,
                                              RenderMeasures { false, false }, stop);
    if (! complete)
        return {};

    const auto solution = solveLimiterGainOn (context, inputs, rendersMade);
    if (rendersMade != nullptr)
        ++*rendersMade;
    return solution;
}

GainSolution solveLimiterGainOn (LimiterRenderContext& context, const BuildInputs& inputs, int* rendersMade)
{
    context.settings.moduleOn[limiterIndex] = true;
    SolverRenders renders (context);
    const float gainDb = searchLimiterGain (
        inputs.targetLufs, [&renders] (float g, bool final) { return renders.loudnessAt (g, final); }, context.stop);
    if (rendersMade != nullptr)
        *rendersMade = renders.renders;
    if (context.stop.requested())
        return {};

    GainSolution s;
    s.gainDb = gainDb;
    s.resultLufs = renders.reported.integratedLufs;
    s.resultTruePeakDbtp = renders.reported.truePeakDbtp;
    s.averageReductionDb = renders.reported.limiterAverageReductionDb;
    s.maxReductionDb = renders.reported.limiterMaxReductionDb;
    s.rendered = true;
    s.zeroGainLufs = renders.renderedLufs (0.0f); // the search's first render
    return s;
}

} // namespace qh
