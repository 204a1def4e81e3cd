/*
 * The limiter benchmarks build an eight-second drum-and-pad loop once per run. Before timing
 * starts, runLimiter plays the whole loop through the limiter, so the timed blocks meet the state
 * steady programme leaves behind. For the silent case it then adds 30 s of zero blocks and times
 * further zero blocks. The detector benchmarks take the left channel of the same loop and pass it
 * through one true-peak detector in its largest block, for each kernel the CPU can run.
 */
#include "dsp/Limiter.h"
#include "dsp/TruePeakDetector.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

// The limiter's cost as a real-time factor (seconds of stereo audio per CPU
// second), on music-like programme driven +12 dB into the ceiling, and on
// digital silence that follows 30 s of it (denormals would show up there).
namespace
{
constexpr int blockSize = 512;

struct Programme
{
    std::vector<float> left, right;
};

// Kick, snare, hats, a bass line and a pad: 8 s, peaking near full scale.
Programme musicLike (double fs)
{
    // Eight seconds of frames: 384000 at 48 kHz, 1536000 at 192 kHz.
    const int n = static_cast<int> (8.0 * fs);
    Programme p { std::vector<float> (static_cast<size_t> (n)), std::vector<float> (static_cast<size_t> (n)) };
    std::mt19937 engine (5);
    std::uniform_real_distribution<double> noise (-1.0, 1.0);
    const double twoPi = 6.283185307179586;
    // A step lasts an eighth of a second (6000 samples at 48 kHz), and t restarts at zero on each
    // step, so every envelope below retriggers per step.
    const int beat = static_cast<int> (0.125 * fs);
    double kickPhase = 0.0, hatState = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const int step = i / beat, inStep = i % beat;
        const double t = inStep / fs, time = i / fs;
        double mid = 0.0;
        // The kick falls on every fourth step, every half second, and its pitch sweeps from 155 Hz
        // toward 45 Hz. The phase is accumulated so the sweep stays continuous.
        if (step % 4 == 0)
        {
            kickPhase += twoPi * (45.0 + 110.0 * std::exp (-t / 0.03)) / fs;
            mid += 0.9 * std::sin (kickPhase) * std::exp (-t / 0.2);
        }
        if (step % 8 == 4)
            mid += 0.5 * noise (engine) * std::exp (-t / 0.06);
        const double white = noise (engine);
        // Differencing successive white samples tilts the noise toward high frequencies for the
        // hats.
        const double hat = white - hatState;
        hatState = white;
        mid += 0.15 * hat * std::exp (-t / 0.01);
        // The bass is 55 Hz times 1, 2 or 3, moving up every 16 steps (2 s): 55, 110, 165 Hz, then
        // back to 55.
        mid += 0.25 * std::sin (twoPi * 55.0 * (1 + (step / 16) % 3) * time);
        const double padL = 0.1 * (std::sin (twoPi * 440.0 * time) + std::sin (twoPi * 659.3 * time));
        const double padR = 0.1 * (std::sin (twoPi * 554.4 * time) + std::sin (twoPi * 880.0 * time));
        p.left[static_cast<size_t> (i)] = static_cast<float> (0.7 * (mid + padL));
        p.right[static_cast<size_t> (i)] = static_cast<float> (0.7 * (mid + padR));
    }
    return p;
}

void runLimiter (benchmark::State& state, double fs, bool afterSilence)
{
    qh::dsp::Limiter limiter;
    limiter.settings.gainDb = 12.0f;
    limiter.settings.ceilingDb = -1.0f;
    limiter.prepare (fs, blockSize);

    const auto programme = musicLike (fs);
    // The length is rounded down to whole blocks, so copy_n never reads past the end and position
    // wraps back to zero. Both rates used here divide exactly: 750 and 3000 blocks.
    const int length = static_cast<int> (programme.left.size()) / blockSize * blockSize;
    std::vector<float> l (blockSize), r (blockSize);

    auto processMusic = [&] (int& position) {
        std::copy_n (programme.left.begin() + position, blockSize, l.begin());
        std::copy_n (programme.right.begin() + position, blockSize, r.begin());
        limiter.process (l.data(), r.data(), blockSize);
        position = (position + blockSize) % length;
    };
    auto processSilence = [&] {
        std::fill (l.begin(), l.end(), 0.0f);
        std::fill (r.begin(), r.end(), 0.0f);
        limiter.process (l.data(), r.data(), blockSize);
    };

    int position = 0;
    for (int i = 0; i < length / blockSize; ++i)
        processMusic (position);
    // At 48 kHz this is 1440000 / 512 = 2812 zero blocks, with integer division dropping the half
    // block.
    if (afterSilence)
        for (int i = 0; i < static_cast<int> (30.0 * fs) / blockSize; ++i)
            processSilence();

    for (auto _ : state)
    {
        if (afterSilence)
            processSilence();
        else
            processMusic (position);
        benchmark::DoNotOptimize (l.data());
        benchmark::DoNotOptimize (r.data());
    }
    // Each iteration is one 512-frame block. As a rate, audioSeconds gives seconds of audio per
    // second of run time.
    const double audioSeconds = static_cast<double> (state.iterations()) * blockSize / fs;
    state.counters["realtime_x"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}
} // namespace

static void limiterMusic48k (benchmark::State& state) { runLimiter (state, 48000.0, false); }
static void limiterSilence48k (benchmark::State& state) { runLimiter (state, 48000.0, true); }
static void limiterMusic192k (benchmark::State& state) { runLimiter (state, 192000.0, false); }
static void limiterSilence192k (benchmark::State& state) { runLimiter (state, 192000.0, true); }
BENCHMARK (limiterMusic48k);
BENCHMARK (limiterSilence48k);
BENCHMARK (limiterMusic192k);
BENCHMARK (limiterSilence192k);

// The true-peak detectors alone, per block kernel, in the limiter's blocks of
// 64: samples per second of one channel.
template <int T>
static void detectorKernel (benchmark::State& state)
{
    // Arguments 0 to 2 are cast straight to kernels. Any kernel that cpuRuns rejects is reported
    // as skipped, not timed.
    const auto kernel = static_cast<qh::dsp::CpuKernel> (state.range (0));
    if (! qh::dsp::cpuRuns (kernel))
    {
        state.SkipWithError ("not run by this CPU");
        return;
    }
    qh::dsp::TruePeakDetector<T> detector;
    detector.useKernel (kernel);
    const auto programme = musicLike (48000.0);
    // The stack arrays are sized by the detector's maxBlock, which is a compile-time constant for
    // each T.
    constexpr int block = qh::dsp::TruePeakDetector<T>::maxBlock;
    float estimates[static_cast<size_t> (block)], aligned[static_cast<size_t> (block)];
    size_t position = 0;
    for (auto _ : state)
    {
        // Position restarts before a block would run past the end, so the loop's last partial
        // block is never read.
        if (position + block > programme.left.size())
            position = 0;
        detector.process (programme.left.data() + position, block, estimates, aligned);
        position += block;
        benchmark::DoNotOptimize (estimates);
    }
    state.counters["samples"] = benchmark::Counter (static_cast<double> (state.iterations()) * block, benchmark::Counter::kIsRate);
}
BENCHMARK_TEMPLATE (detectorKernel, 16)->ArgName ("kernel")->DenseRange (0, 2);
BENCHMARK_TEMPLATE (detectorKernel, 48)->ArgName ("kernel")->DenseRange (0, 2);
