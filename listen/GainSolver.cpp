#include "listen/GainSolver.h"

#include "dsp/Limiter.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>

// Worker thread and its render helpers.
namespace qh
{
namespace
{
double contextRate (const LimiterRenderContext& context)
{
    return context.capture != nullptr ? context.capture->sampleRate : ListenCapture {}.sampleRate;
}

const std::vector<float>& preLimiter (const LimiterRenderContext& context, int channel)
{
    if (context.preLimiterIsCapture && context.capture != nullptr)
        return channel == 0 ? context.capture->left : context.capture->right;
    return channel == 0 ? context.preLimiterLeft : context.preLimiterRight;
}

int contextLength (const LimiterRenderContext& context)
{
    return static_cast<int> (std::min (preLimiter (context, 0).size(), preLimiter (context, 1).size()));
}

bool renderLimiter (LimiterRenderContext& context, float gainDb, RenderStats& out, RenderMeasures measures)
{
    auto settings = context.settings;
    settings.limiter.gainDb = gainDb;
    return renderChainMeasured (settings, preLimiter (context, 0).data(), preLimiter (context, 1).data(),
                                contextLength (context), contextRate (context), context.outLeft, context.outRight,
                                out, limiterIndex, limiterIndex + 1, measures, context.stop);
}

// The solver's renders, each streamed through the meters without keeping
// the output. The search reads loudness only, from search renders whose
// stage-1 levels are measured once for all of them over the pre-limiter
// audio (they scale with the gain) rather than again in every render: the
// full renders within float rounding. The reported render is a full one,
// so what the solve reports is exactly what a render at the gain gives.
// Renders are deterministic, so a gain rendered before is not rendered again.
//
// The renders the search names ahead run on helpers while the search waits
// for another; each result serves only a later request for exactly that
// render (same gain, same kind), which it equals, so the requests and their
// results are those of a solve without helpers. One the search can no longer
// ask for is stopped and joined at once, so that it leaves its core to the
// renders that follow; the rest are dropped at the end.
class SolverRenders
{
public:
    SolverRenders (LimiterRenderContext& c, RenderHelpers& h) : context (c), helpers (h)
    {
        const StopCheck& outer = context.stop;
        for (auto& s : spares)
            s.stop = StopCheck ([&s, &outer] { return s.dropped.load (std::memory_order_relaxed) || outer.requested(); });
    }
    ~SolverRenders() { dropAll(); }

    float loudnessAt (float gainDb, bool final)
    {
        size_t i = find (gainDb);
        if (i == done.size())
            done.push_back ({ gainDb, {}, false, false });
        auto& entry = done[i];
        if (final ? ! entry.full : ! entry.rendered)
        {
            if (! final)
                measureLevels();
            if (! takeSpare (gainDb, final, entry.stats))
                render (gainDb, final, entry.stats, context.stop);
            ++renders;
            entry.rendered = true;
            entry.full = final;
        }
        if (final)
            reported = entry.stats;
        return entry.stats.integratedLufs;
    }

    // Starts the render on a helper, when one is free and the render is
    // neither known nor under way.
    void renderAhead (float gainDb, bool final)
    {
        if (spareOf (gainDb, final) != nullptr || context.stop.requested())
            return;
        const size_t i = find (gainDb);
        if (i < done.size() && (final ? done[i].full : done[i].rendered))
            return;
        if (! final && ! measureLevels())
            return;
        releaseEnded();
        Spare* s = nullptr;
        for (auto& candidate : spares)
            if (! candidate.held && s == nullptr)
                s = &candidate;
        if (s == nullptr)
            return;
        s->gainDb = gainDb;
        s->final = final;
        s->dropped.store (false, std::memory_order_relaxed);
        s->ended.store (false, std::memory_order_relaxed);
        s->held = s->job.start (helpers, [this, s] {
            try
            {
                s->ok = render (s->gainDb, s->final, s->stats, s->stop);
            }
            catch (...) // the request renders it itself, as it would without helpers
            {
                s->ok = false;
            }
            s->ended.store (true, std::memory_order_release);
        });
    }

    void drop (const SearchBounds& bounds)
    {
        for (auto& s : spares)
            if (s.held && ! bounds.mayAsk (s.gainDb, s.final))
                drop (s);
    }

    void dropAll()
    {
        for (auto& s : spares)
            if (s.held)
                drop (s);
    }

    // The loudness of a gain rendered before; -100 when it was not.
    float renderedLufs (float gainDb) const
    {
        const size_t i = find (gainDb);
        return i < done.size() ? done[i].stats.integratedLufs : -100.0f;
    }

    RenderStats reported;
    int renders = 0;        // renders whose results were used
    int spareDropped = 0;   // renders made ahead and not asked for
    int spareUsed = 0;      // renders made ahead and asked for

private:
    struct Entry
    {
        float gainDb;
        RenderStats stats;
        bool rendered, full;
    };

    // A render made ahead: held from its start until it is asked for or
    // dropped. Its helper is given back as soon as it has ended.
    struct Spare
    {
        float gainDb = 0.0f;
        bool final = false, held = false, ok = false;
        RenderStats stats;
        std::atomic<bool> dropped { false }, ended { false };
        StopCheck stop;
        HelperJob job;
    };

    // A search render, its final render and two midpoints ahead, with the
    // final renders at the bracket's ends kept: five at most, and a slot to
    // spare.
    static constexpr size_t spareCount = 6;

    // Reads only what stays put while renders run: any thread.
    bool render (float gainDb, bool final, RenderStats& stats, const StopCheck& stop) const
    {
        auto settings = context.settings.limiter;
        settings.gainDb = gainDb;
        const bool levels = ! final && measured;
        return renderLimiterStreamed (settings, preLimiter (context, 0).data(), preLimiter (context, 1).data(),
                                      contextLength (context), contextRate (context), RenderMeasures { true, final },
                                      stats, stop, levels ? levelsOf[0].data() : nullptr,
                                      levels && ! linked ? levelsOf[1].data() : nullptr);
    }

    Spare* spareOf (float gainDb, bool final)
    {
        for (auto& s : spares)
            if (s.held && s.gainDb == gainDb && s.final == final)
                return &s;
        return nullptr;
    }

    bool takeSpare (float gainDb, bool final, RenderStats& stats)
    {
        Spare* const s = spareOf (gainDb, final);
        if (s == nullptr)
            return false;
        s->job.wait();
        s->held = false;
        if (! s->ok)
            return false;
        stats = s->stats;
        ++spareUsed;
        return true;
    }

    void releaseEnded()
    {
        for (auto& s : spares)
            if (s.job.started() && s.ended.load (std::memory_order_acquire))
                s.job.wait();
    }

    void drop (Spare& s)
    {
        s.dropped.store (true, std::memory_order_relaxed);
        s.job.wait();
        s.held = false;
        ++spareDropped;
    }

    // Once per solve, on the solving thread; a fully linked limiter needs
    // the larger level of the two channels only.
    bool measureLevels()
    {
        if (measured)
            return true;
        const int count = contextLength (context);
        dsp::Limiter probe;
        probe.prepare (contextRate (context), 512);
        const auto total = static_cast<size_t> (count + probe.getLatencySamples());
        linked = std::clamp (context.settings.limiter.linkPercent / 100.0, 0.0, 1.0) == 1.0;
        for (int ch = 0; ch < (linked ? 1 : 2); ++ch)
            if (! resizeUnlessStopped (levelsOf[ch], total, context.stop))
                return false;
        dsp::Limiter::measureStage1Levels (preLimiter (context, 0).data(), preLimiter (context, 1).data(), count,
                                           static_cast<int> (total), linked, levelsOf[0].data(),
                                           linked ? nullptr : levelsOf[1].data());
        measured = true;
        return true;
    }

    size_t find (float gainDb) const
    {
        size_t i = 0;
        while (i < done.size() && done[i].gainDb != gainDb)
            ++i;
        return i;
    }

    LimiterRenderContext& context;
    RenderHelpers& helpers;
    std::vector<Entry> done;
    std::vector<float> levelsOf[2];
    bool measured = false, linked = true;
    std::array<Spare, spareCount> spares;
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
                               int* rendersMade, RenderHelpers& helpers, int* rendersDropped, int* rendersAheadUsed)
{
    if (rendersMade != nullptr)
        *rendersMade = 0;
    if (rendersDropped != nullptr)
        *rendersDropped = 0;
    if (rendersAheadUsed != nullptr)
        *rendersAheadUsed = 0;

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
    // With nothing on before the limiter it is the capture, read as it is.
    bool anyBefore = false;
    for (int m = 0; m < limiterIndex; ++m)
        anyBefore = anyBefore || context.settings.moduleOn[m];
    context.preLimiterIsCapture = ! anyBefore;
    if (anyBefore)
    {
        RenderStats preStats;
        if (! renderChainInOrder (context.settings, order, capture->left.data(), capture->right.data(), count,
                                  capture->sampleRate, context.preLimiterLeft, context.preLimiterRight, preStats, 0,
                                  limiterIndex, RenderMeasures { false, false }, stop))
            return {};
    }

    const auto solution = solveLimiterGainOn (context, inputs, rendersMade, helpers, rendersDropped, rendersAheadUsed);
    if (rendersMade != nullptr && anyBefore)
        ++*rendersMade;
    return solution;
}

GainSolution solveLimiterGainOn (LimiterRenderContext& context, const BuildInputs& inputs, int* rendersMade,
                                 RenderHelpers& helpers, int* rendersDropped, int* rendersAheadUsed)
{
    context.settings.moduleOn[limiterIndex] = true;
    SolverRenders renders (context, helpers);
    RenderAhead ahead;
    if (helpers.count() > 0)
        ahead = { [&renders] (float g, bool final) { renders.renderAhead (g, final); },
                  [&renders] (const SearchBounds& bounds) { renders.drop (bounds); } };
    const float gainDb = searchLimiterGain (
        inputs.targetLufs, [&renders] (float g, bool final) { return renders.loudnessAt (g, final); }, context.stop,
        ahead);
    renders.dropAll();
    if (rendersMade != nullptr)
        *rendersMade = renders.renders;
    if (rendersDropped != nullptr)
        *rendersDropped = renders.spareDropped;
    if (rendersAheadUsed != nullptr)
        *rendersAheadUsed = renders.spareUsed;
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
