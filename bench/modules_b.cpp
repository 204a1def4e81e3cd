#include "dsp/Clipper.h"
#include "dsp/OversamplerSetup.h"
#include "dsp/Saturation.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

// One module alone on stereo noise in 512-frame blocks, as a real-time
// factor: seconds of stereo audio processed per CPU second.
namespace
{
constexpr int blockSize = 512;

// Noise peaking at full scale on both channels, the same every run.
void fullScaleNoise (int length, std::vector<float>& left, std::vector<float>& right)
{
    left.resize (static_cast<size_t> (length));
    right.resize (static_cast<size_t> (length));
    std::mt19937 engine (7);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    for (size_t i = 0; i < left.size(); ++i)
    {
        left[i] = dist (engine);
        right[i] = dist (engine);
    }
}

void run (benchmark::State& state, qh::dsp::Module& module, double sampleRate)
{
    module.prepare (sampleRate, blockSize);
    // A second of noise peaking at full scale, so the curves and the knee work.
    const int length = static_cast<int> (sampleRate);
    std::vector<float> sourceLeft, sourceRight;
    fullScaleNoise (length, sourceLeft, sourceRight);
    std::vector<float> left (blockSize), right (blockSize);
    int position = 0;
    for (auto _ : state)
    {
        std::copy_n (sourceLeft.begin() + position, blockSize, left.begin());
        std::copy_n (sourceRight.begin() + position, blockSize, right.begin());
        position = position + 2 * blockSize <= length ? position + blockSize : 0;
        module.process (left.data(), right.data(), blockSize);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }
    const double audioSeconds = static_cast<double> (state.iterations()) * blockSize / sampleRate;
    state.counters["realtime_x"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}

void saturation (benchmark::State& state)
{
    qh::dsp::Saturation module; // Tape, 3 dB drive
    run (state, module, static_cast<double> (state.range (0)));
}

void clipper (benchmark::State& state)
{
    qh::dsp::Clipper module; // -1 dB ceiling, 40 % softness: much of the noise lands in the knee
    run (state, module, static_cast<double> (state.range (0)));
}

// The shared oversampler up and down with nothing between: the floor under
// both modules.
void oversamplerAlone (benchmark::State& state)
{
    const double sampleRate = static_cast<double> (state.range (0));
    qh::dsp::Oversampler oversampler;
    qh::dsp::prepareOversampler (oversampler, sampleRate, blockSize);
    std::vector<float> left, right;
    fullScaleNoise (blockSize, left, right);
    for (auto _ : state)
    {
        float* const* up = oversampler.processUp (left.data(), right.data(), blockSize);
        benchmark::DoNotOptimize (up[0]);
        oversampler.processDown (left.data(), right.data(), blockSize);
        benchmark::DoNotOptimize (left.data());
    }
    const double audioSeconds = static_cast<double> (state.iterations()) * blockSize / sampleRate;
    state.counters["realtime_x"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (saturation)->Arg (48000)->Arg (96000);
BENCHMARK (clipper)->Arg (48000)->Arg (96000);
BENCHMARK (oversamplerAlone)->Arg (48000)->Arg (96000);

