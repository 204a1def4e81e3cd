#include "bench/support/Programme.h"
#include "plugin/QuellhavenProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <pthread.h>
#include <sched.h>
#include <thread>
#include <vector>

// LISTEN through the processor itself: from the end of a 20 s capture at
// 48 kHz to the settings applied (the analysis, the master builder and the
// hand-overs; target under 2.5 s), and the audio thread's worst block while
// the worker builds against the same chain while it idles.
namespace
{
using Clock = std::chrono::steady_clock;

double msSince (Clock::time_point start) { return std::chrono::duration<double, std::milli> (Clock::now() - start).count(); }

struct Rig
{
    explicit Rig (double rate = 48000.0) : fs (rate)
    {
        processor = std::make_unique<QuellhavenProcessor>();
        processor->setClock ([this] { return now; });
        processor->setRateAndBufferSizeDetails (fs, 512);
        processor->prepareToPlay (fs, 512);
    }

    void play (const qh::ListenCapture& audio, int from, int count)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        for (int offset = from; offset < from + count; offset += 512)
        {
            const int m = std::min (512, from + count - offset);
            buffer.setSize (2, m, false, false, true);
            buffer.copyFrom (0, 0, audio.left.data() + offset, m);
            buffer.copyFrom (1, 0, audio.right.data() + offset, m);
            processor->processBlock (buffer, midi);
        }
    }

    void tick()
    {
        now += QuellhavenProcessor::timerIntervalMs;
        processor->timerCallback();
    }

    int state() const { return processor->listenWork.workState.load(); }

    double fs;
    uint32_t now = 1000;
    std::unique_ptr<QuellhavenProcessor> processor;
};

const qh::ListenCapture& programme()
{
    static const auto p = qh::bench::programme (48000.0);
    return p;
}

int frames (const qh::ListenCapture& c) { return static_cast<int> (c.left.size()); }

// Polls the timer every millisecond until the work state is idle; returns
// when the analysis ended (the state left analysing).
double tickUntilIdle (Rig& rig, Clock::time_point start)
{
    double analysed = -1.0;
    while (rig.state() != qh::WorkState::idle)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
        rig.tick();
        if (analysed < 0.0 && rig.state() != qh::WorkState::analysing)
            analysed = msSince (start);
    }
    return analysed;
}

void listenToApplied (benchmark::State& state)
{
    double handOver = 0.0, analysis = 0.0, total = 0.0;
    for (auto _ : state)
    {
        Rig rig;
        rig.tick(); // first-use costs of the timer's housekeeping stay out
        rig.processor->listenWork.armCapture (qh::ListenMode::listen);
        rig.play (programme(), 0, frames (programme()));

        const auto start = Clock::now();
        rig.tick(); // hands the full capture over
        handOver += msSince (start);
        analysis += tickUntilIdle (rig, start);
        const double ms = msSince (start);
        total += ms;
        state.SetIterationTime (ms / 1000.0);
    }
    const auto n = static_cast<double> (state.iterations());
    state.counters["applied_s"] = total / n / 1000.0;
    state.counters["handover_ms"] = handOver / n;
    state.counters["analysis_ms"] = analysis / n;
    state.counters["build_ms"] = (total - analysis) / n;
}

// Unloading the plug-in while the worker builds from 6 s heard at 192 kHz:
// how long the destructor takes (the build stops at its next check).
void destroyMidBuild (benchmark::State& state)
{
    static const auto audio = qh::bench::programme (192000.0);
    double worst = 0.0, sum = 0.0;
    for (auto _ : state)
    {
        auto rig = std::make_unique<Rig> (192000.0);
        rig->processor->listenWork.armCapture (qh::ListenMode::listen);
        rig->play (audio, 0, 6 * 192000);
        rig->processor->finishListening();
        rig->tick();
        while (rig->state() != qh::WorkState::building)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        std::this_thread::sleep_for (std::chrono::milliseconds (50));

        const auto start = Clock::now();
        rig.reset();
        const double ms = msSince (start);
        worst = std::max (worst, ms);
        sum += ms;
        state.SetIterationTime (ms / 1000.0);
    }
    state.counters["destroy_ms"] = sum / static_cast<double> (state.iterations());
    state.counters["worst_ms"] = worst;
}

// Every module on, as after a build; range(0) 1 keeps the worker building
// (a rebuild asked for again and again, never applied, so the chain stays).
void audioBlockWhileBuilding (benchmark::State& state)
{
    const bool building = state.range (0) == 1;
    Rig rig;
    rig.processor->listenWork.armCapture (qh::ListenMode::listen);
    rig.play (programme(), 0, frames (programme()));
    rig.tick();
    tickUntilIdle (rig, Clock::now());
    for (const char* id : { "eq_on", "mb_on", "sa_on", "st_on", "cl_on", "li_on" })
        rig.processor->setParameterValue (id, 1.0f);

    // A host's audio thread runs at a real-time priority, above the worker;
    // so does this loop where the system allows it.
    sched_param previous {};
    int previousPolicy = 0;
    pthread_getschedparam (pthread_self(), &previousPolicy, &previous);
    sched_param realtime {};
    realtime.sched_priority = 50;
    const bool isRealtime = pthread_setschedparam (pthread_self(), SCHED_FIFO, &realtime) == 0;

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    const auto& audio = programme();
    int position = 0, blocks = 0, blocksWhileBuilding = 0;
    std::vector<double> times;
    times.reserve (static_cast<size_t> (state.max_iterations));
    for (auto _ : state)
    {
        if (building && blocks % 32 == 0)
            rig.processor->requestRebuild();
        if (position + 512 > frames (audio))
            position = 0;
        buffer.copyFrom (0, 0, audio.left.data() + position, 512);
        buffer.copyFrom (1, 0, audio.right.data() + position, 512);
        position += 512;
        const auto start = Clock::now();
        rig.processor->processBlock (buffer, midi);
        const double us = std::chrono::duration<double, std::micro> (Clock::now() - start).count();
        times.push_back (us);
        state.SetIterationTime (us / 1.0e6);
        // Blocks a few times faster than real time: a real-time loop that
        // never sleeps would be throttled by the system.
        std::this_thread::sleep_for (std::chrono::microseconds (1500));
        blocksWhileBuilding += rig.state() == qh::WorkState::building ? 1 : 0;
        ++blocks;
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    pthread_setschedparam (pthread_self(), previousPolicy, &previous);
    state.counters["realtime"] = isRealtime ? 1.0 : 0.0;

    // The worst block on a shared machine is often a preemption; the 99th
    // percentile tells a slower path from that.
    std::sort (times.begin(), times.end());
    state.counters["worst_us"] = times.back();
    state.counters["p99_us"] = times[times.size() * 99 / 100];
    state.counters["median_us"] = times[times.size() / 2];
    state.counters["budget_us"] = 512 * 1.0e6 / rig.fs;
    state.counters["building_pct"] = 100.0 * blocksWhileBuilding / std::max (blocks, 1);
}
} // namespace

BENCHMARK (listenToApplied)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (2);
BENCHMARK (destroyMidBuild)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (audioBlockWhileBuilding)->ArgName ("building")->Arg (0)->Arg (1)->Iterations (2000)->UseManualTime();
