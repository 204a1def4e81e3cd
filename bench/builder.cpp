#include "listen/AnalyseTrack.h"
#include "listen/HeardAudioSolve.h"
#include "listen/MasterBuilder.h"
#include "listen/RenderHelpers.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "bench/support/Programme.h"

#include "bench/support/HeapAccounting.h"

// The master builder on 20 s of heard stereo programme: a fresh build
// (target: under 1.2 s at 48 kHz with 8 hardware threads) and a fit of a
// typical basis, on the worker alone (helpers 0) and with the render helpers
// this machine gives it, with the renders they ran and the heap they took
// beyond the capture; and how soon a build returns once the worker is asked
// to stop.
namespace
{
using qh::bench::programme;

// Techno, Punchy at -9 LUFS: EQ, a low band, saturation, clipper and limiter.
qh::BuildInputs freshInputs()
{
    qh::BuildInputs in;
    in.genre = 2;
    in.style = 2;
    in.targetLufs = -9.0f;
    return in;
}

// A basis with every module the user can reorder working, in an order of its
// own (the clipper first).
qh::BuildInputs fitInputs()
{
    auto in = freshInputs();
    in.fit = true;
    in.basisName = "snapshot A";
    auto& b = in.basis;
    for (int m = 0; m <= qh::limiterIndex; ++m)
        b.moduleOn[m] = true;
    b.multiband.band[0].ratio = 2.0f;
    b.multiband.band[2].ratio = 1.5f;
    b.saturation.driveDb = 2.0f;
    b.clipper.ceilingDb = -3.0f;
    in.basisAmounts.known = true;
    in.basisAmounts.multibandReduction[0] = 1.0f;
    in.basisAmounts.multibandReduction[2] = 0.5f;
    in.basisAmounts.clipperPeak = 1.5f;
    in.basisOrder = { 4, 0, 1, 2, 3, 5, 6 };
    return in;
}

const int machineHelpers = qh::RenderHelpers::countForThisMachine();

// Arguments: sample rate, 1 to fit the basis (0: fresh), render helpers (0:
// the worker alone).
void build (benchmark::State& state)
{
    const auto capture = programme (static_cast<double> (state.range (0)));
    const auto analysis = qh::analyseTrack (capture, false);
    const auto inputs = state.range (1) != 0 ? fitInputs() : freshInputs();
    qh::RenderHelpers helpers (static_cast<int> (state.range (2)));
    qh::SolveCounts counts;
    int64_t extra = 0;
    qh::BuildResult result;
    for (auto _ : state)
    {
        const qh::bench::HeapPeakScope heap;
        result = qh::buildMaster (analysis, &capture, inputs, {}, &counts, helpers);
        extra = std::max (extra, heap.extraBytes());
    }
    state.counters["helpers"] = helpers.count();
    state.counters["module_renders"] = counts.moduleRenders;
    state.counters["crossover_passes"] = counts.crossoverPasses;
    state.counters["threshold_steps"] = counts.thresholdSteps;
    state.counters["clip_candidates"] = counts.clipperCandidates;
    state.counters["limiter_renders"] = counts.limiterRenders;
    state.counters["renders_dropped"] = counts.limiterRendersDropped;
    state.counters["heap_MiB"] = static_cast<double> (extra) / (1024.0 * 1024.0);
    state.counters["gain_dB"] = result.settings.limiter.gainDb;
    state.SetLabel (state.range (1) != 0 ? "fit" : "fresh");
}
BENCHMARK (build)
    ->ArgNames ({ "rate", "fit", "helpers" })
    ->ArgsProduct ({ { 48000, 192000 }, { 0, 1 }, machineHelpers > 0 ? std::vector<int64_t> { 0, machineHelpers } : std::vector<int64_t> { 0 } })
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime();

// A fresh build at 192 kHz, with this machine's helpers, is stopped 50,
// 250 .. 850 ms in: the longest time from the request to its return,
// helpers joined.
void stopResponse (benchmark::State& state)
{
    const auto capture = programme (192000.0);
    const auto analysis = qh::analyseTrack (capture, false);
    const auto inputs = freshInputs();
    qh::RenderHelpers helpers (machineHelpers);
    double worstMs = 0.0;
    int round = 0;
    for (auto _ : state)
    {
        std::atomic<bool> stop { false };
        std::thread worker ([&] { qh::buildMaster (analysis, &capture, inputs, qh::StopCheck (&stop), nullptr, helpers); });
        std::this_thread::sleep_for (std::chrono::milliseconds (50 + 200 * (round++ % 5)));
        const auto asked = std::chrono::steady_clock::now();
        stop = true;
        worker.join();
        worstMs = std::max (worstMs, std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - asked).count());
    }
    state.counters["worst_stop_ms"] = worstMs;
    state.counters["helpers"] = helpers.count();
}
BENCHMARK (stopResponse)->Iterations (5)->Unit (benchmark::kMillisecond)->UseRealTime();
} // namespace
