#include "listen/GainSolver.h"
#include "listen/RenderHelpers.h"
#include "listen/ThresholdFit.h"
#include "bench/support/Programme.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "bench/support/HeapAccounting.h"

// The listen worker's solves on 20 s of stereo programme: the limiter-gain
// solve (target: under 0.5 s at 48 kHz with 8 hardware threads), on the
// worker alone (helpers 0) and with the render helpers this machine gives
// it, and one multiband threshold fit, with the renders they ran and the
// heap they took beyond the capture; and how soon a long solve returns once
// asked to stop.
namespace
{
using qh::bench::programme;

qh::ChainSettings chain (bool built)
{
    qh::ChainSettings s;
    s.moduleOn[qh::limiterIndex] = true;
    if (built)
    {
        // What a fresh build typically switches on before the limiter.
        s.moduleOn[qh::eqIndex] = s.moduleOn[qh::multibandIndex] = true;
        s.moduleOn[qh::saturationIndex] = s.moduleOn[qh::clipperIndex] = true;
        s.eq.hpOn = true;
        s.eq.bellGain[1] = -1.5f;
        s.multiband.band[0].ratio = 2.0f;
        s.multiband.band[0].thresholdDb = -24.0f;
        s.saturation.driveDb = 2.0f;
        s.clipper.ceilingDb = -3.0f;
    }
    return s;
}

qh::BuildInputs target (float lufs)
{
    qh::BuildInputs in;
    in.targetLufs = lufs;
    return in;
}

const int machineHelpers = qh::RenderHelpers::countForThisMachine();

// Arguments: sample rate, 1 for a built chain before the limiter (0: limiter
// only), render helpers (0: the worker alone).
void gainSolve (benchmark::State& state)
{
    const auto capture = programme (static_cast<double> (state.range (0)));
    const auto settings = chain (state.range (1) != 0);
    qh::RenderHelpers helpers (static_cast<int> (state.range (2)));
    int renders = 0, dropped = 0, used = 0;
    int64_t extra = 0;
    qh::GainSolution s;
    for (auto _ : state)
    {
        const qh::bench::HeapPeakScope heap;
        s = qh::solveLimiterGain (settings, qh::defaultModuleOrder, qh::TrackAnalysis {}, &capture, target (-9.0f), {},
                                  &renders, helpers, &dropped, &used);
        extra = std::max (extra, heap.extraBytes());
    }
    state.counters["helpers"] = helpers.count();
    state.counters["renders"] = renders;
    state.counters["renders_dropped"] = dropped;
    state.counters["renders_ahead_used"] = used;
    state.counters["heap_MiB"] = static_cast<double> (extra) / (1024.0 * 1024.0);
    state.counters["gain_dB"] = s.gainDb;
    state.counters["result_LUFS"] = s.resultLufs;
}
BENCHMARK (gainSolve)
    ->ArgNames ({ "rate", "built", "helpers" })
    ->ArgsProduct ({ { 48000, 192000 }, { 0, 1 }, machineHelpers > 0 ? std::vector<int64_t> { 0, machineHelpers } : std::vector<int64_t> { 0 } })
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime();

void thresholdFit (benchmark::State& state)
{
    const auto capture = programme (static_cast<double> (state.range (0)));
    int renders = 0, passes = 0;
    int64_t extra = 0;
    float threshold = 0.0f;
    for (auto _ : state)
    {
        qh::dsp::MultibandSettings multiband;
        multiband.band[0].ratio = 2.0f;
        const qh::TrackAnalysis analysis;
        const qh::bench::HeapPeakScope heap;
        qh::BandFitContext context { multiband, capture.left, capture.right, capture.sampleRate, analysis };
        threshold = qh::fitBandThreshold (context, 0, 1.5f);
        renders = context.crossoverPasses; passes = context.detectorPasses;
        extra = std::max (extra, heap.extraBytes());
    }
    state.counters["renders"] = renders;
    state.counters["detector_passes"] = passes;
    state.counters["heap_MiB"] = static_cast<double> (extra) / (1024.0 * 1024.0);
    state.counters["threshold_dB"] = threshold;
}
BENCHMARK (thresholdFit)->Arg (48000)->Arg (192000)->Unit (benchmark::kMillisecond)->UseRealTime();

// A solve on the built chain at 192 kHz, with this machine's helpers, is
// stopped 50, 150 .. 450 ms in: the longest time from the request to its
// return, helpers joined.
void stopResponse (benchmark::State& state)
{
    const auto capture = programme (192000.0);
    const auto settings = chain (true);
    qh::RenderHelpers helpers (machineHelpers);
    double worstMs = 0.0;
    int round = 0;
    for (auto _ : state)
    {
        std::atomic<bool> stop { false };
        std::thread worker ([&] {
            qh::solveLimiterGain (settings, qh::defaultModuleOrder, qh::TrackAnalysis {}, &capture, target (-9.0f),
                                  qh::StopCheck (&stop), nullptr, helpers);
        });
        std::this_thread::sleep_for (std::chrono::milliseconds (50 + 100 * (round++ % 5)));
        const auto asked = std::chrono::steady_clock::now();
        stop = true;
        worker.join();
        const auto ms = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - asked).count();
        worstMs = std::max (worstMs, ms);
    }
    state.counters["worst_stop_ms"] = worstMs;
    state.counters["helpers"] = helpers.count();
}
BENCHMARK (stopResponse)->Iterations (5)->Unit (benchmark::kMillisecond)->UseRealTime();
} // namespace
