#include "listen/AnalyseTrack.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>

#include "bench/support/HeapAccounting.h"

namespace
{
// 20 s of stereo programme at 128 BPM: kick, bass, noisy hats and a pad
// chord, with a slightly different mix per channel.
qh::ListenCapture programme (double fs)
{
    const int n = static_cast<int> (20.0 * fs);
    qh::ListenCapture c;
    c.sampleRate = fs;
    c.left.resize (static_cast<size_t> (n));
    c.right.resize (static_cast<size_t> (n));
    std::mt19937 engine (7);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    const double beat = 60.0 / 128.0, twoPi = 6.283185307179586;
    for (int i = 0; i < n; ++i)
    {
        const double t = i / fs;
        const double inBeat = std::fmod (t, beat);
        const double kick = std::exp (-inBeat * 18.0) * std::sin (twoPi * (50.0 + 90.0 * std::exp (-inBeat * 30.0)) * inBeat);
        const double bass = 0.25 * std::sin (twoPi * 55.0 * t) * (inBeat > 0.1 ? 1.0 : 0.3);
        const double hat = std::fmod (t + beat / 2.0, beat) < 0.03 ? 0.15 : 0.02;
        const double pad = 0.06 * (std::sin (twoPi * 220.0 * t) + std::sin (twoPi * 277.2 * t) + std::sin (twoPi * 329.6 * t));
        const float nl = noise (engine), nr = noise (engine);
        c.left[(size_t) i] = static_cast<float> (0.5 * kick + bass + hat * nl + pad);
        c.right[(size_t) i] = static_cast<float> (0.5 * kick + bass + hat * nr + 0.9 * pad);
    }
    return c;
}
} // namespace

// One LISTEN press: the whole analysis of a full 20 s capture.
static void analyseTwentySeconds (benchmark::State& state)
{
    const double fs = static_cast<double> (state.range (0));
    const auto capture = programme (fs);
    int64_t peakExtra = 0;
    for (auto _ : state)
    {
        const qh::bench::HeapPeakScope heap;
        auto a = qh::analyseTrack (capture, false);
        benchmark::DoNotOptimize (a);
        peakExtra = std::max (peakExtra, heap.extraBytes());
    }
    state.counters["peak_extra_KiB"] = static_cast<double> (peakExtra) / 1024.0;
    state.counters["realtime_x"] = benchmark::Counter (20.0 * static_cast<double> (state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK (analyseTwentySeconds)->Arg (44100)->Arg (48000)->Arg (192000)->Unit (benchmark::kMillisecond)->UseRealTime();
