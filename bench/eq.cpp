#include "dsp/Eq.h"

#include <benchmark/benchmark.h>

#include <juce_core/juce_core.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace
{
// Every band on, a mid and a side band among them, both pass filters at 48 dB/oct.
qh::dsp::EqSettings busySettings()
{
    qh::dsp::EqSettings s;
    s.hpOn = true, s.hpFreq = 30.0f, s.hpSlope = 3;
    s.lowShelfGain = 3.0f;
    s.bellGain[0] = -2.0f, s.bellMode[0] = 1;
    s.bellGain[1] = 4.0f;
    s.bellGain[2] = 2.0f, s.bellMode[2] = 2;
    s.highShelfGain = -3.0f;
    s.lpOn = true, s.lpFreq = 18000.0f, s.lpSlope = 3;
    return s;
}

void fillNoise (std::vector<float>& x, juce::Random& random)
{
    for (auto& s : x)
        s = random.nextFloat() * 0.5f - 0.25f;
}

void runEq (benchmark::State& state, bool linear)
{
    const double fs = static_cast<double> (state.range (0));
    const int block = 512;
    qh::dsp::Eq eq;
    eq.settings = busySettings();
    eq.linearActive = linear;
    eq.prepare (fs, block);
    eq.engine.designIntoCurrentSet (eq.settings);
    std::vector<float> left (block), right (block);
    juce::Random random (1);
    for (auto _ : state)
    {
        fillNoise (left, random);
        fillNoise (right, random);
        eq.process (left.data(), right.data(), block);
        benchmark::DoNotOptimize (left.data());
    }
    const double audioSeconds = static_cast<double> (state.iterations()) * block / fs;
    state.counters["realtime_x"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}
} // namespace

// Real-time factor of the EQ per 512-sample block.
static void naturalPhase (benchmark::State& state) { runEq (state, false); }
BENCHMARK (naturalPhase)->Arg (48000)->Arg (192000);

static void linearPhase (benchmark::State& state) { runEq (state, true); }
BENCHMARK (linearPhase)->Arg (48000)->Arg (192000);

// The engine's partition work lands in one process call: the worst call of a
// run against the time the block lasts.
static void linearPhaseWorstCall (benchmark::State& state)
{
    const double fs = static_cast<double> (state.range (0));
    const int block = static_cast<int> (state.range (1));
    qh::dsp::Eq eq;
    eq.settings = busySettings();
    eq.linearActive = true;
    eq.prepare (fs, 512);
    eq.engine.designIntoCurrentSet (eq.settings);
    std::vector<float> left (static_cast<size_t> (block)), right (static_cast<size_t> (block));
    juce::Random random (2);
    std::vector<double> times;
    times.reserve (1 << 20);
    for (auto _ : state)
    {
        state.PauseTiming();
        fillNoise (left, random);
        fillNoise (right, random);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        eq.process (left.data(), right.data(), block);
        const double us = std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - start).count();
        if (times.size() < times.capacity())
            times.push_back (us);
        benchmark::DoNotOptimize (left.data());
    }
    // The 99th percentile is a typical call with partition work in it (one in
    // 4 to 32 calls carries one); the worst also holds the machine's own jitter.
    std::sort (times.begin(), times.end());
    state.counters["worst_us"] = times.empty() ? 0.0 : times.back();
    state.counters["p99_us"] = times.empty() ? 0.0 : times[times.size() * 99 / 100];
    state.counters["block_us"] = block / fs * 1e6;
}
BENCHMARK (linearPhaseWorstCall)->Args ({ 48000, 64 })->Args ({ 48000, 512 })->Args ({ 192000, 64 })->Args ({ 192000, 512 });

// One design as the processor timer makes it: firLength 8192, 16384, 32768 (by
// rate), with or without a side band (which doubles the filters to design).
static void linearPhaseDesign (benchmark::State& state)
{
    const double fs = static_cast<double> (state.range (0));
    const bool midSide = state.range (1) != 0;
    qh::dsp::LinearPhaseEngine engine;
    engine.prepare (fs);
    auto s = busySettings();
    if (! midSide)
        s.bellMode[0] = s.bellMode[2] = 0;
    qh::dsp::LinearPhaseEngine::FilterSet& target = engine.getFilterSet (1);
    for (auto _ : state)
    {
        const juce::ScopedLock held (engine.getLock());
        engine.design (s, target);
        benchmark::DoNotOptimize (target.direct.data());
    }
    state.counters["firLength"] = engine.getFirLength();
}
BENCHMARK (linearPhaseDesign)
    ->Args ({ 48000, 0 })
    ->Args ({ 48000, 1 })
    ->Args ({ 96000, 0 })
    ->Args ({ 96000, 1 })
    ->Args ({ 192000, 0 })
    ->Args ({ 192000, 1 })
    ->Unit (benchmark::kMillisecond);
