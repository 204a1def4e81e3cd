#include "AudioPathFixture.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

using namespace qh::test;

// Switching a module on: its dry path (delayed by its latency) plays while
// its first output is flushed, whole chunks long, then a linear 15 ms
// crossfade takes over; switching off fades back over 15 ms.
TEST (Switching, ModuleOnAndOffCrossfadeOver15Ms)
{
    auto p = makePrepared();
    p->setParameterValue ("li_on", 0.0f);
    p->setParameterValue ("li_gain", 12.0f); // a pure gain of 4 on a quiet DC
    const int latency = p->getLatencySamples();
    const float level = 0.05f;
    run (*p, constant (24000, level, level));

    p->setParameterValue ("li_on", 1.0f);
    const auto on = run (*p, constant (9600, level, level));
    const double gain = std::pow (10.0, 12.0 / 20.0);
    const int limiterLatency = p->engine.limiterModule.getLatencySamples();
    const int flushChunks = (limiterLatency + 64 + 511) / 512;
    const double step = 1.0 / (48000.0 * 0.015);
    for (int i = 0; i < 9600; ++i)
    {
        const int k = i - flushChunks * 512;
        const double fade = k < 0 ? 0.0 : std::min ((k + 1) * step, 1.0);
        ASSERT_NEAR (on.left[static_cast<size_t> (i)] / level, 1.0 + (gain - 1.0) * fade, 1e-3) << i;
    }
    EXPECT_EQ (p->getLatencySamples(), latency);

    p->setParameterValue ("li_on", 0.0f);
    const auto off = run (*p, constant (4800, level, level));
    for (int i = 0; i < 4800; ++i)
    {
        const double fade = std::max (1.0 - (i + 1) * step, 0.0);
        ASSERT_NEAR (off.left[static_cast<size_t> (i)] / level, 1.0 + (gain - 1.0) * fade, 1e-3) << i;
    }
    EXPECT_FALSE (p->engine.moduleSwitches[qh::limiterIndex].active);
}

// DELTA plays what the limiter takes away: the aligned input minus the
// output. The output meters keep measuring the limited output.
TEST (Switching, DeltaIsTheAlignedInputMinusTheLimitedOutput)
{
    const int n = 48000;
    const Stereo in { whiteNoise (n, 1.5, 51), whiteNoise (n, 1.5, 52) };
    auto plain = makePrepared();
    const auto limited = run (*plain, in);
    auto delta = makePrepared();
    delta->engine.deltaOn = true;
    const auto removed = run (*delta, in);
    const auto latency = static_cast<size_t> (delta->getLatencySamples());

    double worst = 0.0, removedPeak = 0.0;
    for (size_t i = latency; i < static_cast<size_t> (n); ++i)
    {
        worst = std::max (worst, static_cast<double> (std::abs (removed.left[i] - (in.left[i - latency] - limited.left[i]))));
        removedPeak = std::max (removedPeak, static_cast<double> (std::abs (removed.left[i])));
    }
    EXPECT_LT (worst, 1e-5);
    EXPECT_GT (removedPeak, 0.3);
    EXPECT_EQ (plain->engine.outputTruePeak.peak.load(), delta->engine.outputTruePeak.peak.load());
}

// DELTA with the limiter's gain away from 0 dB and moving: what plays is what
// the limiter takes away from its gained input, the gain taken as it was when
// each sample entered the limiter. The gained input comes from a third
// processor fed the same programme 36 dB down (an exact power of two), where
// the limiter takes nothing away.
TEST (Switching, DeltaFollowsTheLimiterGainAsItMoves)
{
    const int n = 48000, block = 512;
    const Stereo in { whiteNoise (n, 0.9, 53), whiteNoise (n, 0.9, 54) };
    const float scale = 1.0f / 64.0f;
    Stereo quiet = in;
    for (auto* ch : { &quiet.left, &quiet.right })
        for (auto& v : *ch)
            v *= scale;

    auto gainAt = [] (int b) { return b < 20 ? 6.0f : b < 50 ? 14.0f : b < 70 ? -3.0f : 9.0f; };
    auto automated = [&] (QuellhavenProcessor& p, const Stereo& signal) {
        Stereo out { signal.left, signal.right };
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        for (int b = 0; b * block < n; ++b)
        {
            p.setParameterValue ("li_gain", gainAt (b));
            const int m = std::min (block, n - b * block);
            buffer.setSize (2, m, false, false, true);
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, (ch == 0 ? signal.left : signal.right).data() + b * block, m);
            p.processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                std::copy_n (buffer.getReadPointer (ch), m, (ch == 0 ? out.left : out.right).begin() + b * block);
        }
        return out;
    };

    auto plain = makePrepared();
    auto delta = makePrepared();
    auto reference = makePrepared();
    delta->engine.deltaOn = true;
    const auto limited = automated (*plain, in);
    const auto removed = automated (*delta, in);
    const auto gainedQuietly = automated (*reference, quiet);
    EXPECT_EQ (reference->engine.limiterModule.reductionMax, 0.0) << "the reference must pass untouched";

    double worst = 0.0, removedPeak = 0.0;
    for (size_t i = 0; i < static_cast<size_t> (n); ++i)
    {
        const double expectedL = gainedQuietly.left[i] / scale - limited.left[i];
        const double expectedR = gainedQuietly.right[i] / scale - limited.right[i];
        worst = std::max ({ worst, std::abs (removed.left[i] - expectedL), std::abs (removed.right[i] - expectedR) });
        removedPeak = std::max (removedPeak, std::abs (expectedL));
    }
    EXPECT_LT (worst, 1e-5);
    EXPECT_GT (removedPeak, 1.0);
}
