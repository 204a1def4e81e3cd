/*
 * Times the whole track analysis of a generated 20 s capture at 44.1, 48 and 192 kHz, keeping the
 * largest heap growth seen in any single iteration.
 */
#include "listen/AnalyseTrack.h"
#include "bench/support/Programme.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>

#include "bench/support/HeapAccounting.h"

// One LISTEN press: the whole analysis of a full 20 s capture.
static void analyseTwentySeconds (benchmark::State& state)
{
    const double fs = static_cast<double> (state.range (0));
    const auto capture = qh::bench::programme (fs);
    int64_t peakExtra = 0;
    for (auto _ : state)
    {
        const qh::bench::HeapPeakScope heap;
        auto a = qh::analyseTrack (capture, false);
        benchmark::DoNotOptimize (a);
        peakExtra = std::max (peakExtra, heap.extraBytes());
    }
    state.counters["peak_extra_KiB"] = static_cast<double> (peakExtra) / 1024.0;
    // Each iteration covers 20 s of audio, so as a rate this reads as multiples of real time: 0.5
    // s per iteration gives 40.
    state.counters["realtime_x"] = benchmark::Counter (20.0 * static_cast<double> (state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK (analyseTwentySeconds)->Arg (44100)->Arg (48000)->Arg (192000)->Unit (benchmark::kMillisecond)->UseRealTime();
