#include "AudioPathFixture.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

using namespace qh::test;

namespace
{
Stereo noise (int n, double amplitude = 0.1)
{
    return { whiteNoise (n, amplitude, 11), whiteNoise (n, amplitude, 12) };
}
} // namespace

// With modules at neutral settings the chain is a pure delay of the reported
// latency, whatever the host's block size and rate.
TEST (AudioPathAlignment, NeutralChainIsTheInputDelayedByTheLatency)
{
    for (double fs : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (int block : { 1, 17, 64, 512, 1300, 4096 })
        {
            if (block == 1 && fs > 48000.0)
                continue; // one-frame blocks are covered at the lower rates
            auto p = makePrepared (fs, block);
            p->setParameterValue ("eq_on", 1.0f); // flat EQ, natural phase
            const int latency = p->getLatencySamples();
            EXPECT_EQ (latency, p->engine.publishedLatency.load());
            const auto in = noise (static_cast<int> (fs * 0.25));
            const auto out = run (*p, in, block);
            // The EQ fades in after its start; both paths are aligned, so
            // the output nulls against the delayed input throughout.
            EXPECT_LT (maxAlignmentError (out.left, in.left, latency), 1e-5) << fs << " Hz, block " << block;
            EXPECT_LT (maxAlignmentError (out.right, in.right, latency), 1e-5) << fs << " Hz, block " << block;
        }
}

// Switching modules on and off crossfades against the latency-aligned dry
// path: with transparent modules nothing moves in time and nothing clicks.
TEST (AudioPathAlignment, SwitchingNullsAgainstTheDelayedInput)
{
    auto p = makePrepared();
    const int latency = p->getLatencySamples();
    const int n = 48000;
    const auto in = noise (n);
    Stereo out { in.left, in.right };
    juce::AudioBuffer<float> buffer (2, 480);
    juce::MidiBuffer midi;
    const char* toggles[] { "eq_on", "li_on", "eq_on", "li_on", "eq_on", "li_on" };
    for (int block = 0; block * 480 < n; ++block)
    {
        if (block % 16 == 8)
        {
            const char* id = toggles[(block / 16) % 6];
            p->setParameterValue (id, p->parameters.getRawParameterValue (id)->load() > 0.5f ? 0.0f : 1.0f);
        }
        buffer.copyFrom (0, 0, in.left.data() + block * 480, 480);
        buffer.copyFrom (1, 0, in.right.data() + block * 480, 480);
        p->processBlock (buffer, midi);
        std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + 480, out.left.begin() + block * 480);
        std::copy (buffer.getReadPointer (1), buffer.getReadPointer (1) + 480, out.right.begin() + block * 480);
        EXPECT_EQ (p->getLatencySamples(), latency);
    }
    EXPECT_LT (maxAlignmentError (out.left, in.left, latency), 1e-5);
    EXPECT_LT (maxAlignmentError (out.right, in.right, latency), 1e-5);
}

TEST (AudioPathAlignment, MonoBuffersAndExtraChannels)
{
    auto p = makePrepared();
    const int latency = p->getLatencySamples();
    const auto in = whiteNoise (9000, 0.1, 3);
    juce::MidiBuffer midi;

    juce::AudioBuffer<float> mono (1, 1300);
    std::vector<float> out;
    for (size_t offset = 0; offset + 1300 <= in.size(); offset += 1300)
    {
        mono.copyFrom (0, 0, in.data() + offset, 1300);
        p->processBlock (mono, midi);
        out.insert (out.end(), mono.getReadPointer (0), mono.getReadPointer (0) + 1300);
    }
    EXPECT_LT (maxAlignmentError (out, in, latency), 1e-6);

    juce::AudioBuffer<float> wide (4, 700);
    for (int ch = 0; ch < 4; ++ch)
        wide.copyFrom (ch, 0, in.data(), 700);
    p->processBlock (wide, midi);
    for (int ch = 2; ch < 4; ++ch)
        EXPECT_EQ (wide.getMagnitude (ch, 0, 700), 0.0f);
}

// The host's bypass delays by the reported latency, so bypassing never
// shifts the track in time, even when switched block by block.
TEST (AudioPathAlignment, HostBypassKeepsTheAudioAligned)
{
    auto p = makePrepared();
    const int latency = p->getLatencySamples();
    const auto in = noise (48000);

    auto bypassedOnly = makePrepared();
    const auto allBypassed = runBlocks (*bypassedOnly, in, 512, [] (int) { return true; });
    EXPECT_LT (maxAlignmentError (allBypassed.left, in.left, latency), 1e-7);

    // Switching bypass block by block: bypassed blocks are exactly the
    // delayed input, and so is the processed audio from the first sample of
    // a return, because the chain kept running while bypassed.
    const auto out = runBlocks (*p, in, 512, [] (int block) { return (block / 10) % 2 == 1; });
    for (int block = 0; block * 512 < 48000; ++block)
    {
        const int from = block * 512;
        const int to = std::min ((block + 1) * 512, 48000);
        EXPECT_LT (maxAlignmentError (out.left, in.left, latency, from, to), 1e-5) << "block " << block;
        EXPECT_LT (maxAlignmentError (out.right, in.right, latency, from, to), 1e-5) << "block " << block;
    }
}

// Ending a host bypass plays what the chain would have played all along, not
// the stale audio of the moment the bypass began.
TEST (AudioPathAlignment, ReturnFromHostBypassContinuesTheProcessedAudio)
{
    const auto in = noise (48000, 0.9); // hot: the limiter works
    auto never = makePrepared();
    auto sometimes = makePrepared();
    const auto reference = runBlocks (*never, in, 512, [] (int) { return false; });
    const auto out = runBlocks (*sometimes, in, 512, [] (int block) { return block >= 20 && block < 40; });
    for (size_t i = 40 * 512; i < in.left.size(); ++i)
    {
        ASSERT_EQ (out.left[i], reference.left[i]) << "sample " << i;
        ASSERT_EQ (out.right[i], reference.right[i]) << "sample " << i;
    }
}

TEST (AudioPathAlignment, LatencyIsTheSumOfModuleLatencies)
{
    for (double fs : { 44100.0, 48000.0, 96000.0 })
    {
        auto p = makePrepared (fs);
        int sum = 0;
        for (auto* m : p->engine.modules)
            sum += m->getLatencySamples();
        EXPECT_EQ (p->getLatencySamples(), sum);
    }
}
