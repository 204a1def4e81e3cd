#include "plugin/QuellhavenProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>
#include <chrono>
#include <cstdint>

namespace
{
// Programme-like input: a few seconds of noise, reused.
juce::AudioBuffer<float> noiseSource (double rate)
{
    const int length = static_cast<int> (rate) * 4;
    juce::AudioBuffer<float> source (2, length);
    juce::Random random (1);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
            source.setSample (ch, i, (random.nextFloat() - 0.5f) * 0.8f);
    return source;
}

// All seven modules on, with an EQ band and a multiband ratio that work.
void switchEveryModuleOn (QuellhavenProcessor& processor)
{
    for (const char* id : { "eq_on", "mb_on", "sa_on", "st_on", "cl_on", "li_on", "di_on" })
        processor.setParameterValue (id, 1.0f);
    processor.setParameterValue ("eq_b2_g", 3.0f);
    processor.setParameterValue ("mb_mi_rat", 2.0f);
}

// Prepared for the rate and block, then a second of silence through it:
// first-use tables and caches are warm before timing starts.
void prepareAndWarmUp (QuellhavenProcessor& processor, double rate, int blockSize)
{
    processor.setRateAndBufferSizeDetails (rate, blockSize);
    processor.prepareToPlay (rate, blockSize);
    juce::AudioBuffer<float> silence (2, blockSize);
    juce::MidiBuffer midi;
    silence.clear();
    for (int i = 0; i < static_cast<int> (rate) / blockSize; ++i)
        processor.processBlock (silence, midi);
}

// Whole-processor cost per host block: real-time factor and the worst single
// block (us), against a budget of blockSize / rate. Arguments: host block,
// rate in Hz, EQ phase (0 natural, 1 linear).
void runProcessor (benchmark::State& state, bool everyModule, bool streamingPreview = false)
{
    const int blockSize = static_cast<int> (state.range (0));
    const double rate = static_cast<double> (state.range (1));
    QuellhavenProcessor processor;
    processor.setParameterValue ("eq_phase", static_cast<float> (state.range (2)));
    if (everyModule)
        switchEveryModuleOn (processor);
    prepareAndWarmUp (processor, rate, blockSize);
    const auto source = noiseSource (rate);
    const int length = source.getNumSamples();

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    int position = 0;
    if (streamingPreview)
    {
        // The preview reads the output's integrated loudness every chunk; after
        // a long session of varied programme most of its histogram is in use.
        processor.engine.monitoring.streamPreview = 1;
        for (int bin = 100; bin < qh::dsp::LoudnessMeter::histogramBins; ++bin)
            processor.engine.outputLoudness.momentaryHistogram[bin].store (1 + bin % 7);
    }

    double worst = 0.0;
    int64_t overTenthOfBudget = 0;
    const double budget = blockSize * 1.0e6 / rate;
    for (auto _ : state)
    {
        if (position + blockSize > length)
            position = 0;
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, source, ch, position, blockSize);
        position += blockSize;
        const auto start = std::chrono::steady_clock::now();
        processor.processBlock (buffer, midi);
        const auto end = std::chrono::steady_clock::now();
        const double us = std::chrono::duration<double, std::micro> (end - start).count();
        worst = std::max (worst, us);
        overTenthOfBudget += us > 0.1 * budget ? 1 : 0;
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    const double audioSeconds = static_cast<double> (state.iterations()) * blockSize / rate;
    state.counters["realtime_x"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
    state.counters["worst_us"] = worst;
    state.counters["budget_us"] = budget;
    // Blocks above 10 % of their budget: tells a slow path from the odd
    // preemption that sets the worst block on a shared machine.
    state.counters["over_10pct"] = static_cast<double> (overTenthOfBudget);
}

// The limiter-only path against the limiter module alone, in the same run:
// each iteration processes one host block through processBlock and the same
// block through a limiter with the processor's limiter settings. What the
// path adds over the module (meters, delays of the modules that are off,
// bookkeeping) is overhead_pct, in per cent of the module's time.
// Arguments: host block, limiter gain in dB (12: limiting all the time).
void limiterPathOverModule (benchmark::State& state)
{
    const int blockSize = static_cast<int> (state.range (0));
    const double rate = 48000.0;
    QuellhavenProcessor processor;
    processor.setParameterValue ("li_gain", static_cast<float> (state.range (1)));
    prepareAndWarmUp (processor, rate, blockSize);
    const auto source = noiseSource (rate);
    const int length = source.getNumSamples();

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    qh::dsp::Limiter limiter;
    limiter.settings = processor.engine.limiterModule.settings;
    limiter.prepare (rate, blockSize);
    std::vector<float> l (static_cast<size_t> (blockSize)), r (l.size());

    using Clock = std::chrono::steady_clock;
    Clock::duration pathTime {}, moduleTime {};
    int position = 0;
    for (auto _ : state)
    {
        if (position + blockSize > length)
            position = 0;
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, source, ch, position, blockSize);
        std::copy_n (source.getReadPointer (0, position), blockSize, l.begin());
        std::copy_n (source.getReadPointer (1, position), blockSize, r.begin());
        position += blockSize;

        const auto t0 = Clock::now();
        processor.processBlock (buffer, midi);
        const auto t1 = Clock::now();
        limiter.process (l.data(), r.data(), blockSize);
        const auto t2 = Clock::now();
        pathTime += t1 - t0;
        moduleTime += t2 - t1;
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::DoNotOptimize (l.data());
    }
    const double audioSeconds = static_cast<double> (state.iterations()) * blockSize / rate;
    const double path = std::chrono::duration<double> (pathTime).count();
    const double module = std::chrono::duration<double> (moduleTime).count();
    state.counters["processBlock_realtime_x"] = audioSeconds / path;
    state.counters["module_realtime_x"] = audioSeconds / module;
    state.counters["overhead_pct"] = 100.0 * (path - module) / module;
}

void processBlockLimiterOnly (benchmark::State& state) { runProcessor (state, false); }
void processBlockEveryModule (benchmark::State& state) { runProcessor (state, true); }
void processBlockStreamingPreview (benchmark::State& state) { runProcessor (state, false, true); }
} // namespace

BENCHMARK (limiterPathOverModule)->ArgNames ({ "block", "gain" })->Args ({ 512, 0 })->Args ({ 64, 0 })->Args ({ 512, 12 });
BENCHMARK (processBlockLimiterOnly)->ArgNames ({ "block", "rate", "linear" })->Args ({ 64, 48000, 0 })->Args ({ 512, 48000, 0 });
// The limiter alone with STREAMING PREVIEW listening.
BENCHMARK (processBlockStreamingPreview)->ArgNames ({ "block", "rate", "linear" })->Args ({ 64, 48000, 0 });
// The whole chain with all seven modules on, in natural and linear phase.
BENCHMARK (processBlockEveryModule)
    ->ArgNames ({ "block", "rate", "linear" })
    ->Args ({ 64, 48000, 0 })
    ->Args ({ 512, 48000, 0 })
    ->Args ({ 512, 48000, 1 })
    ->Args ({ 512, 96000, 0 })
    ->Args ({ 512, 96000, 1 });

namespace
{
// The whole chain's cost as a multiple of the limiter's alone, in one run:
// every iteration takes one 512-frame block through a processor with all
// seven modules on and one through a processor with the limiter alone,
// timed apart, so that both see the same load on a shared machine.
// Argument: rate in Hz (natural-phase EQ).
void chainAgainstLimiter (benchmark::State& state)
{
    constexpr int blockSize = 512;
    const double rate = static_cast<double> (state.range (0));
    QuellhavenProcessor chain, limiterAlone;
    switchEveryModuleOn (chain);
    QuellhavenProcessor* processors[2] = { &chain, &limiterAlone };
    for (auto* processor : processors)
        prepareAndWarmUp (*processor, rate, blockSize);
    const auto source = noiseSource (rate);
    const int length = source.getNumSamples();

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    double seconds[2] {};
    int position = 0;
    for (auto _ : state)
    {
        if (position + blockSize > length)
            position = 0;
        for (int p = 0; p < 2; ++p)
        {
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, source, ch, position, blockSize);
            const auto start = std::chrono::steady_clock::now();
            processors[p]->processBlock (buffer, midi);
            seconds[p] += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }
        position += blockSize;
    }
    const double audioSeconds = static_cast<double> (state.iterations()) * blockSize / rate;
    state.counters["chain_realtime_x"] = audioSeconds / seconds[0];
    state.counters["limiter_realtime_x"] = audioSeconds / seconds[1];
    state.counters["chain_over_limiter"] = seconds[0] / seconds[1];
}
} // namespace

BENCHMARK (chainAgainstLimiter)->ArgName ("rate")->Arg (48000)->Arg (96000);
