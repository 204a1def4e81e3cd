// The oversampler of saturation and the clipper against JUCE's own
// maximum-quality equiripple oversampler with integer latency: the same
// coefficients and the same sums per sample, so the same samples up, the
// same samples down after the caller worked on them, and the same latency.
#include "dsp/Oversampler.h"
#include "support/AllocationCounter.h"
#include "support/OldPathRender.h"
#include "support/Signals.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace t = qh::test;

namespace
{
using JuceOversampling = juce::dsp::Oversampling<float>;

struct Pair
{
    JuceOversampling juce;
    qh::dsp::Oversampler ours;

    Pair (int stages, int maxFrames)
        : juce (2, static_cast<size_t> (stages), JuceOversampling::filterHalfBandFIREquiripple, true, true)
    {
        juce.initProcessing (static_cast<size_t> (maxFrames));
        ours.prepare (stages, maxFrames);
    }
};

// Stereo programme for the comparison: noise on one side, a sum of sines on
// the other, loud enough that the caller's shaping below bites.
std::vector<float> channel (int which, int length, double sampleRate)
{
    if (which == 0)
        return t::whiteNoise (length, 0.95, 17);
    auto x = t::sine (997.0, sampleRate, length, 0.6);
    const auto high = t::sine (0.41 * sampleRate, sampleRate, length, 0.35, 0.3);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] += high[i];
    return x;
}

// What a module does between up and down: a non-linear change in place.
void shape (float* x, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        x[i] = std::tanh (1.7f * x[i]) * 0.8f + 0.05f;
}

} // namespace

// Every half-band kernel this CPU runs (portable, AVX2, AVX-512), each of
// which tiles the outputs differently.
TEST (Oversampler, MatchesJuceBitForBitUpAndDownForEveryKernelFactorAndBlockSize)
{
    // Block sizes cross the tiles of 32 and 64 outputs, hit one frame and the
    // most the oversampler was prepared for.
    const int blockSizes[] = { 512, 1, 31, 33, 64, 7, 300, 512, 96, 17, 65, 129 };
    using qh::dsp::CpuKernel;
    for (auto kernel : { CpuKernel::portable, CpuKernel::avx2, CpuKernel::avx512 })
        for (const auto& [stages, sampleRate] : { std::pair { 2, 48000.0 }, std::pair { 1, 96000.0 } })
        {
            if (! qh::dsp::cpuRuns (kernel))
            {
                std::printf ("kernel %d: not run by this CPU, not tested\n", static_cast<int> (kernel));
                break;
            }
            SCOPED_TRACE (testing::Message() << "kernel " << static_cast<int> (kernel) << ", " << stages << " stages");
            Pair pair (stages, 512);
            pair.ours.useKernel (kernel);
            ASSERT_EQ (pair.ours.kernelInUse(), kernel);
            const int factor = 1 << stages;
            ASSERT_EQ (pair.ours.getFactor(), factor);

            const int length = 20000;
            std::vector<float> source[2] = { channel (0, length, sampleRate), channel (1, length, sampleRate) };
            std::vector<float> juceOut[2] = { source[0], source[1] }, ourOut[2] = { source[0], source[1] };

            int position = 0;
            size_t block = 0;
            while (position < length)
            {
                const int count = std::min (blockSizes[block++ % std::size (blockSizes)], length - position);
                float* juceChannels[2] = { juceOut[0].data() + position, juceOut[1].data() + position };
                juce::dsp::AudioBlock<float> juceBlock (juceChannels, 2, static_cast<size_t> (count));
                auto juceUp = pair.juce.processSamplesUp (juceBlock);
                float* const* ourUp
                    = pair.ours.processUp (ourOut[0].data() + position, ourOut[1].data() + position, count);

                const auto upCount = static_cast<size_t> (count * factor);
                ASSERT_EQ (juceUp.getNumSamples(), upCount);
                for (size_t ch = 0; ch < 2; ++ch)
                {
                    ASSERT_EQ (t::firstBitDifference (juceUp.getChannelPointer (ch), ourUp[ch], upCount), -1)
                        << "up, channel " << ch << ", block at " << position;
                    shape (juceUp.getChannelPointer (ch), upCount);
                    shape (ourUp[ch], upCount);
                }

                pair.juce.processSamplesDown (juceBlock);
                pair.ours.processDown (ourOut[0].data() + position, ourOut[1].data() + position, count);
                position += count;
            }
            for (size_t ch = 0; ch < 2; ++ch)
                EXPECT_EQ (t::firstBitDifference (juceOut[ch].data(), ourOut[ch].data(), static_cast<size_t> (length)), -1)
                    << "down, channel " << ch;
            // The comparison saw real signal, not two silent paths.
            EXPECT_GT (t::rms (ourOut[0]), 0.3);
            EXPECT_GT (t::rms (ourOut[1]), 0.3);
        }
}

TEST (Oversampler, ReportsJucesLatencyAndDelaysByIt)
{
    for (int stages : { 1, 2 })
    {
        SCOPED_TRACE (stages);
        Pair pair (stages, 512);
        // The same float, fraction and all: 61 at 4x (59.5 and a 1.5-sample
        // all-pass), 49 at 2x (whole already).
        EXPECT_EQ (pair.ours.getLatencyInSamples(), pair.juce.getLatencyInSamples());
        EXPECT_EQ (pair.ours.getLatencyInSamples(), stages == 2 ? 61.0f : 49.0f);

        // A smooth pulse (well inside the pass band) comes out centred on
        // the latency: its energy balances about that sample.
        const int length = 512;
        std::vector<float> left (static_cast<size_t> (length));
        for (int i = 0; i < length; ++i)
            left[static_cast<size_t> (i)] = static_cast<float> (std::exp (-0.5 * std::pow ((i - 100) / 6.0, 2.0)));
        auto right = left;
        pair.ours.processUp (left.data(), right.data(), length);
        pair.ours.processDown (left.data(), right.data(), length);
        double weighted = 0.0, energy = 0.0;
        for (int i = 0; i < length; ++i)
        {
            const double e = static_cast<double> (left[static_cast<size_t> (i)]) * left[static_cast<size_t> (i)];
            weighted += e * i;
            energy += e;
        }
        EXPECT_NEAR (weighted / energy, 100.0 + pair.ours.getLatencyInSamples(), 0.05);
    }
}

TEST (Oversampler, ResetForgetsThePastAndProcessingNeverAllocates)
{
    const auto noise = t::whiteNoise (2048, 0.9, 3);
    std::vector<float> left (noise.size()), right (noise.size());
    const auto run = [&] (qh::dsp::Oversampler& o)
    {
        left = noise;
        right = noise;
        for (int offset = 0; offset < 2048; offset += 256)
        {
            float* const* up = o.processUp (left.data() + offset, right.data() + offset, 256);
            shape (up[0], 256 * static_cast<size_t> (o.getFactor()));
            o.processDown (left.data() + offset, right.data() + offset, 256);
        }
    };

    qh::dsp::Oversampler fresh, used;
    fresh.prepare (2, 256);
    used.prepare (2, 256);
    run (fresh);
    const auto expected = left;
    run (used);
    used.reset();
    {
        t::AllocationScope scope;
        run (used);
        EXPECT_EQ (scope.allocations(), 0);
    }
    EXPECT_EQ (left, expected);
}
