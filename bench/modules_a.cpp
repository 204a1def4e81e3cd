#include "dsp/Dither.h"
#include "dsp/Multiband.h"
#include "dsp/Stereo.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

// Cost of the multiband, stereo and dither modules alone, in 512-frame
// blocks, as a real-time factor: seconds of stereo audio per CPU second.

namespace
{

constexpr int blockSize = 512;

std::unique_ptr<qh::dsp::Module> makeModule (int which)
{
    if (which == 0)
    {
        auto m = std::make_unique<qh::dsp::Multiband>();
        // Every band compressing, so the detectors and gains all work.
        for (auto& b : m->settings.band)
        {
            b.thresholdDb = -30.0f;
            b.ratio = 3.0f;
            b.gainDb = 2.0f;
        }
        return m;
    }
    if (which == 1)
    {
        auto m = std::make_unique<qh::dsp::Stereo>();
        m->settings.monoBelowHz = 120.0f;
        m->settings.widthLow = 60.0f;
        m->settings.widthHigh = 130.0f;
        m->settings.balance = 5.0f;
        return m;
    }
    return std::make_unique<qh::dsp::Dither>(); // 16-bit, shaped (flat at 96 kHz)
}

void moduleAlone (benchmark::State& state)
{
    const int which = static_cast<int> (state.range (0));
    const double sampleRate = static_cast<double> (state.range (1));
    auto module = makeModule (which);
    module->prepare (sampleRate, blockSize);

    // One second of noise, fed block by block through a work buffer.
    const int sourceLength = static_cast<int> (sampleRate) / blockSize * blockSize;
    std::vector<float> sourceL (static_cast<size_t> (sourceLength)), sourceR (sourceL.size());
    std::mt19937 random (1);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    for (size_t i = 0; i < sourceL.size(); ++i)
    {
        sourceL[i] = dist (random);
        sourceR[i] = 0.6f * sourceL[i] + 0.4f * dist (random);
    }
    std::vector<float> left (blockSize), right (blockSize);
    int position = 0;
    for (auto _ : state)
    {
        std::copy_n (sourceL.begin() + position, blockSize, left.begin());
        std::copy_n (sourceR.begin() + position, blockSize, right.begin());
        module->process (left.data(), right.data(), blockSize);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
        position = (position + blockSize) % sourceLength;
    }
    const double audioSeconds = static_cast<double> (state.iterations()) * blockSize / sampleRate;
    state.counters["realtime_x"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
    static const char* names[] { "multiband", "stereo", "dither" };
    state.SetLabel (names[which]);
}

} // namespace

BENCHMARK (moduleAlone)->ArgNames ({ "module", "rate" })->ArgsProduct ({ { 0, 1, 2 }, { 48000, 96000 } });
