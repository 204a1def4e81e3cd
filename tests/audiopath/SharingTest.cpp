#include "AudioPathFixture.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace qh::test;

// What the audio thread shares with the other threads, exercised from them all
// at once: the editor reading statistics and histories, meter resets, and the
// processor timer, which runs on JUCE's own thread until an editor attaches
// and so meets the host's preparation too. Built with the thread sanitizer,
// this shows every such word is shared safely; in any build the readers only
// ever see whole, sensible values.
namespace
{
bool sensibleLoudness (float v) { return std::isfinite (v) && v >= -100.0f && v < 30.0f; }

void readLikeTheEditor (const QuellhavenProcessor& p, std::atomic<bool>& failed)
{
    for (int i = 0; i < qh::AudioEngine::historyLength; ++i)
        if (! sensibleLoudness (p.engine.outShortTermHistory[i].load (std::memory_order_relaxed))
            || ! sensibleLoudness (p.engine.inShortTermHistory[i].load (std::memory_order_relaxed))
            || ! sensibleLoudness (p.engine.outMomentaryHistory[i].load (std::memory_order_relaxed))
            || ! (p.engine.limiterReductionHistory[i].load (std::memory_order_relaxed) >= 0.0f))
            failed = true;
    const int index = p.engine.historyIndex.load (std::memory_order_relaxed);
    const float peak = p.engine.maxSamplePeak.load (std::memory_order_relaxed);
    const float lowest = p.engine.lowestCorrelation.load (std::memory_order_relaxed);
    const float match = p.engine.compareMatchDb.load (std::memory_order_relaxed);
    const float preview = p.engine.monitoring.previewGainDb.load (std::memory_order_relaxed);
    if (index < 0 || index >= qh::AudioEngine::historyLength || ! (peak >= 0.0f) || ! (lowest >= -1.0f && lowest <= 1.0f)
        || ! (std::abs (match) <= 24.0f) || ! std::isfinite (preview))
        failed = true;
}
} // namespace

TEST (Sharing, EditorReadsResetsAndTheTimerRunBesideTheAudioThread)
{
    auto p = makePrepared();
    p->setParameterValue ("eq_on", 1.0f);
    p->setParameterValue ("eq_b2_g", 3.0f);
    p->setParameterValue ("li_gain", 6.0f);
    p->engine.monitoring.streamPreview = 1;
    p->engine.compareOn = true;

    std::atomic<bool> stop { false }, failed { false };
    auto untilStopped = [&stop] (auto&& work) {
        return std::thread ([&stop, work] {
            while (! stop.load())
            {
                work();
                std::this_thread::yield();
            }
        });
    };

    // Playing: the audio thread against the editor, resets and the timer.
    {
        std::thread editor = untilStopped ([&] { readLikeTheEditor (*p, failed); });
        std::thread resets = untilStopped ([&] { p->resetMeters(); });
        std::thread timer = untilStopped ([&] { p->timerCallback(); });
        const Stereo in { whiteNoise (48000, 0.5, 71), whiteNoise (48000, 0.5, 72) };
        for (int round = 0; round < 3; ++round)
        {
            p->setParameterValue ("eq_phase", round == 1 ? 1.0f : 0.0f);
            run (*p, in);
        }
        stop = true;
        for (auto* t : { &editor, &resets, &timer })
            t->join();
    }
    EXPECT_FALSE (failed.load());

    // Stopped: the host prepares again while the timer goes on.
    stop = false;
    p->setParameterValue ("eq_phase", 1.0f);
    std::thread timer = untilStopped ([&] { p->timerCallback(); });
    for (double fs : { 44100.0, 96000.0, 48000.0 })
    {
        p->setRateAndBufferSizeDetails (fs, 512);
        p->prepareToPlay (fs, 512);
    }
    stop = true;
    timer.join();

    // Whatever the interleaving, the timer leaves the host with the latency
    // of the path as prepared.
    p->timerCallback();
    EXPECT_EQ (p->getLatencySamples(), p->engine.publishedLatency.load());
    EXPECT_TRUE (p->engine.linearPhaseActive.load());
    EXPECT_TRUE (p->engine.lastDesignedEqValid);
}
