/*
 * Feeds NaN, infinite and overflowing samples through a processor with every module on and checks
 * the damage stays inside the engine chunks the bad samples arrive in. The signal is run in two
 * parts: a head that ends a full momentary window after the last bad chunk, after which every
 * published meter figure must be finite, and the rest, after which the output outside the bad
 * chunks must be finite and the last half second as loud as a clean run within 0.5 dB.
 * publishedFigures gathers every atomic the editor and timer read, including all history slots.
 */
#include "AudioPathFixture.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>

using namespace qh::test;

// A broken plug-in upstream can hand NaN or infinity on. Such a sample may cost
// at most the chunk it arrives in: every other chunk of the output is finite,
// the meters read finite values again within one momentary window (400 ms),
// and the chain goes on playing at its normal level.
namespace
{
std::unique_ptr<QuellhavenProcessor> everyModuleOn (double fs, float inputGainDb)
{
    auto p = makePrepared (fs);
    // Nonzero settings are chosen so that each module does real processing; the input gain is set
    // last and varies with the case.
    const std::pair<const char*, float> settings[] {
        { "eq_on", 1 }, { "mb_on", 1 }, { "sa_on", 1 }, { "st_on", 1 }, { "cl_on", 1 }, { "li_on", 1 }, { "di_on", 1 },
        { "eq_hp_on", 1 }, { "eq_lp_on", 1 }, { "eq_ls_g", 3 }, { "eq_b2_g", 4 }, { "eq_b3_ms", 2 }, { "eq_b3_g", -3 },
        { "mb_lo_rat", 3 }, { "mb_mi_rat", 3 }, { "mb_hi_rat", 3 }, { "mb_lo_thr", -30 }, { "mb_mi_thr", -30 },
        { "mb_hi_thr", -30 }, { "sa_drive", 6 }, { "cl_drive", 3 }, { "li_gain", 6 }, { "in", inputGainDb },
    };
    for (const auto& [id, value] : settings)
        p->setParameterValue (id, value);
    return p;
}

// Every figure the processor publishes for the editor and the timer.
std::vector<std::pair<const char*, float>> publishedFigures (const QuellhavenProcessor& p)
{
    std::vector<std::pair<const char*, float>> f {
        { "input momentary", p.engine.inputLoudness.momentary.load() },
        { "input short-term", p.engine.inputLoudness.shortTerm.load() },
        { "input integrated", p.engine.inputLoudness.integratedLoudness() },
        { "output momentary", p.engine.outputLoudness.momentary.load() },
        { "output short-term", p.engine.outputLoudness.shortTerm.load() },
        { "output integrated", p.engine.outputLoudness.integratedLoudness() },
        { "true peak", p.engine.outputTruePeak.peak.load() },
        { "correlation", p.engine.correlationMeter.correlation.load() },
        { "side to mid", p.engine.correlationMeter.sideToMidDb.load() },
        { "sample peak", p.engine.maxSamplePeak.load() },
        { "lowest correlation", p.engine.lowestCorrelation.load() },
        { "compare match", p.engine.compareMatchDb.load() },
        { "limiter reduction", p.engine.limiterModule.lastReductionDb.load() },
        { "limiter release target", p.engine.limiterModule.releaseTargetDb.load() },
    };
    // Three bands of multiband reduction are published.
    for (int b = 0; b < 3; ++b)
    {
        f.push_back ({ "multiband interval", p.engine.multibandModule.intervalReductionDb[b].load() });
        f.push_back ({ "multiband average", p.engine.multibandModule.averageReductionDb[b].load() });
    }
    for (const auto* m : p.engine.modules)
        f.push_back ({ "module meter", m->meter.load() });
    for (int i = 0; i < qh::AudioEngine::historyLength; ++i)
    {
        f.push_back ({ "short-term history", p.engine.outShortTermHistory[i].load() });
        f.push_back ({ "input history", p.engine.inShortTermHistory[i].load() });
        f.push_back ({ "momentary history", p.engine.outMomentaryHistory[i].load() });
        f.push_back ({ "reduction history", p.engine.limiterReductionHistory[i].load() });
    }
    return f;
}
} // namespace

TEST (BadInput, NonFiniteSamplesCostAtMostTheChunkTheyArriveIn)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* name;
        float value;
        float inputGainDb;
    };
    const Case cases[] {
        { "NaN", nan, 0.0f },
        { "+inf", inf, 0.0f },
        { "-inf", -inf, 0.0f },
        // Finite, but infinite once the input gain is applied: the chain itself
        // then meets infinity.
        { "overflowing", 3.0e38f, 6.0f },
    };
    struct Hit
    {
        int frame;
        bool left, right;
    };
    // The hits land on one channel, on the other, and on both; 9215 and 9216 are adjacent frames.
    const Hit hits[] { { 700, true, false }, { 3000, false, true }, { 9215, true, true }, { 9216, true, true } };

    for (double fs : { 44100.0, 96000.0 })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << c.name << " at " << fs << " Hz");
            constexpr int chunk = qh::AudioEngine::chunkSize;
            const int n = static_cast<int> (fs * 1.5);
            const Stereo clean { whiteNoise (n, 0.4, 61), whiteNoise (n, 0.4, 62) };
            Stereo bad = clean;
            std::set<int> badChunks;
            int lastHit = 0;
            for (const auto& h : hits)
            {
                if (h.left)
                    bad.left[static_cast<size_t> (h.frame)] = c.value;
                if (h.right)
                    bad.right[static_cast<size_t> (h.frame)] = c.value;
                // Only whole chunks containing a hit are excused from the finiteness check.
                badChunks.insert (h.frame / chunk);
                lastHit = std::max (lastHit, h.frame);
            }

            auto p = everyModuleOn (fs, c.inputGainDb);
            // Takes the end of the chunk holding the last hit, adds 0.4 s, rounds down to a chunk
            // multiple and adds one chunk, so the head ends on a chunk boundary beyond a full
            // momentary window after the last bad chunk.
            const int settled = static_cast<int> ((lastHit / chunk + 1) * chunk + 0.4 * fs) / chunk * chunk + chunk;
            const Stereo head { { bad.left.begin(), bad.left.begin() + settled }, { bad.right.begin(), bad.right.begin() + settled } };
            // Host blocks of exactly one chunk keep the bad samples inside the chunks the test
            // expects.
            const auto outHead = run (*p, head, chunk);
            // Checked before the tail is run, so the meters must already have recovered within the
            // momentary window.
            for (const auto& [what, value] : publishedFigures (*p))
                ASSERT_TRUE (std::isfinite (value)) << what << " = " << value;

            const Stereo tail { { bad.left.begin() + settled, bad.left.end() }, { bad.right.begin() + settled, bad.right.end() } };
            const auto outTail = run (*p, tail, chunk);
            Stereo out = outHead;
            out.left.insert (out.left.end(), outTail.left.begin(), outTail.left.end());
            out.right.insert (out.right.end(), outTail.right.begin(), outTail.right.end());
            for (int i = 0; i < n; ++i)
            {
                if (badChunks.count (i / chunk) != 0)
                    continue;
                ASSERT_TRUE (std::isfinite (out.left[static_cast<size_t> (i)])) << i;
                ASSERT_TRUE (std::isfinite (out.right[static_cast<size_t> (i)])) << i;
            }

            // Playing on, not muted: the last half second is as loud as without the bad samples.
            auto reference = everyModuleOn (fs, c.inputGainDb);
            // The same settings on the clean signal give the level the damaged run should return
            // to.
            const auto expected = run (*reference, clean, chunk);
            const int from = n - static_cast<int> (0.5 * fs);
            EXPECT_NEAR (toDb (rms (out.left, from)), toDb (rms (expected.left, from)), 0.5);
            EXPECT_NEAR (toDb (rms (out.right, from)), toDb (rms (expected.right, from)), 0.5);
            for (const auto& [what, value] : publishedFigures (*p))
                ASSERT_TRUE (std::isfinite (value)) << what << " = " << value;
        }
}
