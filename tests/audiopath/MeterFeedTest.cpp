/*
 * Drives prepared processors through processBlock and reads the engine's shared atomics to check
 * three things about metering. The histories advance once per 100 ms of audio, whatever the block
 * size. resetMeters clears the statistics, and the next audio chunk applies that reset again, so
 * values stored in between are overwritten. Listening aids change what is heard but not what is
 * measured, and an offline render ignores them. switchAids and expectSameMeasurements let one
 * table of aid settings be compared against a plain reference processor field by field.
 */
#include "AudioPathFixture.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace qh::test;

// One history entry per 100 ms of audio whatever the host block: a minute
// holds exactly 600 entries, the samples past each period carrying over.
TEST (MeterFeed, HistoriesTakeOneEntryPer100MsWhateverTheBlockSize)
{
    struct Case
    {
        double fs;
        int block;
        double seconds;
    };
    // 48 kHz means 4800 samples per entry and 44.1 kHz means 4410. Blocks of 1300 or 4096 do not
    // divide 4800, so the remainder must carry into the next period. The one-sample block runs
    // only 6 s (288000 calls) and expects 60 entries.
    for (const auto& c : { Case { 48000.0, 1, 6.0 }, Case { 48000.0, 64, 60.0 }, Case { 48000.0, 512, 60.0 },
                           Case { 48000.0, 1300, 60.0 }, Case { 48000.0, 4096, 60.0 }, Case { 44100.0, 512, 60.0 } })
    {
        auto p = makePrepared (c.fs, c.block);
        p->setParameterValue ("li_on", 0.0f);
        juce::AudioBuffer<float> buffer (2, c.block);
        juce::MidiBuffer midi;
        // The loop can overshoot the total by less than one block. At 1300 samples, 2216 blocks
        // give 2880800 samples; the extra 800 is under 4800, so the count stays 600.
        const auto total = static_cast<int64_t> (c.fs * c.seconds);
        int entries = 0;
        for (int64_t done = 0; done < total; done += c.block)
        {
            buffer.clear();
            const int before = p->engine.historyIndex.load();
            p->processBlock (buffer, midi);
            // historyIndex wraps at 600. Adding 600 before the modulo turns a wrap such as 599 to
            // 0 into a count of 1. This relies on fewer than 600 entries per block: at most one
            // for a 4096-sample block.
            entries += (p->engine.historyIndex.load() - before + 600) % 600;
        }
        // The 1e-9 keeps the truncating cast from dropping an entry if seconds * 10 lands a hair
        // below the whole number.
        EXPECT_EQ (entries, static_cast<int> (c.seconds * 10.0 + 1e-9)) << c.fs << " Hz, block " << c.block;
    }
}

// The meter reset asked for by another thread is carried out again by the
// audio thread at its next chunk, so a statistic update racing with it
// cannot bring the old values back.
TEST (MeterFeed, MeterResetIsNotUndoneByTheAudioThread)
{
    auto p = makePrepared();
    p->setParameterValue ("li_on", 0.0f);
    // Two seconds of opposite-sign sines at amplitude 1.2 push the peak above 1, count overs and
    // drive correlation towards -1.
    const auto loud = Stereo { sine (1000.0, 48000.0, 96000, 1.2), sine (1000.0, 48000.0, 96000, -1.2) };
    const auto quiet = Stereo { sine (1000.0, 48000.0, 96000, 0.5), sine (1000.0, 48000.0, 96000, 0.5) };
    run (*p, loud);
    run (*p, quiet); // the loud audio leaves the chain's delays
    EXPECT_GT (p->engine.maxSamplePeak.load(), 1.1f);
    EXPECT_GT (p->engine.overCount.load(), 0);
    EXPECT_LT (p->engine.lowestCorrelation.load(), -0.9f);
    EXPECT_GT (p->engine.outputLoudness.integratedLoudness(), -10.0f);

    // A reset sets the peak and overs to 0 and correlation to 1. Integrated loudness reads -100,
    // as for no measured audio.
    p->resetMeters();
    EXPECT_EQ (p->engine.maxSamplePeak.load(), 0.0f);
    EXPECT_EQ (p->engine.overCount.load(), 0);
    EXPECT_EQ (p->engine.lowestCorrelation.load(), 1.0f);
    EXPECT_EQ (p->engine.outputTruePeak.peak.load(), 0.0f);
    EXPECT_EQ (p->engine.outputLoudness.integratedLoudness(), -100.0f);

    // What a racing audio update would have left behind.
    p->engine.maxSamplePeak.store (1.2f);
    p->engine.overCount.store (17);
    p->engine.lowestCorrelation.store (-1.0f);
    p->engine.outputTruePeak.peak.store (1.3f);

    // After the reset is applied again, only the quiet run counts: an in-phase 0.5 sine gives a
    // peak near 0.5 and a correlation above 0.5.
    run (*p, quiet);
    EXPECT_NEAR (p->engine.maxSamplePeak.load(), 0.5f, 1e-3f);
    EXPECT_EQ (p->engine.overCount.load(), 0);
    EXPECT_LT (p->engine.outputTruePeak.peak.load(), 0.51f);
    EXPECT_GT (p->engine.lowestCorrelation.load(), 0.5f);

    // The 600-entry histories are not touched by a reset.
    EXPECT_GT (p->engine.outShortTermHistory[5].load(), -20.0f);
}

namespace
{
// One flag or value per listening aid, each mirrored onto an engine field by switchAids.
struct Aids
{
    bool compare, mono, side, small, delta;
    int solo, preview;
    float snapshotDb;
};

// Sets the engine fields directly rather than through host parameters, so an aid takes effect from
// the first processed sample.
void switchAids (QuellhavenProcessor& p, const Aids& a)
{
    p.engine.compareOn = a.compare;
    p.engine.monitoring.monoOn = a.mono;
    p.engine.monitoring.sideOn = a.side;
    p.engine.monitoring.smallOn = a.small;
    p.engine.deltaOn = a.delta;
    p.engine.monitoring.bandSolo = a.solo;
    p.engine.monitoring.streamPreview = a.preview;
    p.engine.snapshotMatchDb = a.snapshotDb;
}

// Statistics must match exactly and the three histories bit for bit. Both scopes are compared over
// their latest 8192 samples per channel.
void expectSameMeasurements (const QuellhavenProcessor& a, const QuellhavenProcessor& b)
{
    EXPECT_EQ (a.engine.outputLoudness.momentary.load(), b.engine.outputLoudness.momentary.load());
    EXPECT_EQ (a.engine.outputLoudness.shortTerm.load(), b.engine.outputLoudness.shortTerm.load());
    EXPECT_EQ (a.engine.outputLoudness.integratedLoudness(), b.engine.outputLoudness.integratedLoudness());
    EXPECT_EQ (a.engine.outputTruePeak.peak.load(), b.engine.outputTruePeak.peak.load());
    EXPECT_EQ (a.engine.correlationMeter.correlation.load(), b.engine.correlationMeter.correlation.load());
    EXPECT_EQ (a.engine.maxSamplePeak.load(), b.engine.maxSamplePeak.load());
    EXPECT_EQ (a.engine.overCount.load(), b.engine.overCount.load());
    EXPECT_EQ (a.engine.lowestCorrelation.load(), b.engine.lowestCorrelation.load());
    EXPECT_EQ (a.engine.historyIndex.load(), b.engine.historyIndex.load());
    EXPECT_EQ (0, std::memcmp (a.engine.outShortTermHistory, b.engine.outShortTermHistory, sizeof (a.engine.outShortTermHistory)));
    EXPECT_EQ (0, std::memcmp (a.engine.outMomentaryHistory, b.engine.outMomentaryHistory, sizeof (a.engine.outMomentaryHistory)));
    EXPECT_EQ (0, std::memcmp (a.engine.limiterReductionHistory, b.engine.limiterReductionHistory, sizeof (a.engine.limiterReductionHistory)));
    std::vector<float> al (8192), ar (8192), bl (8192), br (8192);
    a.engine.outputScope.readLatest (al.data(), ar.data(), 8192);
    b.engine.outputScope.readLatest (bl.data(), br.data(), 8192);
    EXPECT_EQ (al, bl);
    EXPECT_EQ (ar, br);
}
} // namespace

// Listening aids are heard but never measured; offline they are not even
// heard.
TEST (MeterFeed, ListeningAidsNeverChangeWhatIsMeasuredAndAreOffOffline)
{
    const int n = 4 * 48000;
    // A hot, partly correlated mix, so the limiter works and DELTA has
    // something to play.
    auto l = whiteNoise (n, 0.9, 5), r = whiteNoise (n, 0.9, 6);
    // Each right sample becomes the mean of itself and the left, giving a partly correlated pair.
    for (int i = 0; i < n; ++i)
        r[static_cast<size_t> (i)] = 0.5f * (r[static_cast<size_t> (i)] + l[static_cast<size_t> (i)]);
    const Stereo in { l, r };

    // Each of the first eight rows switches on one aid alone: compare, mono, side, small, delta,
    // solo band 3, preview 2, snapshot -3 dB. The last row switches on every aid at once.
    const Aids everything[] {
        { true, false, false, false, false, 0, 0, 0.0f },
        { false, true, false, false, false, 0, 0, 0.0f },
        { false, false, true, false, false, 0, 0, 0.0f },
        { false, false, false, true, false, 0, 0, 0.0f },
        { false, false, false, false, true, 0, 0, 0.0f },
        { false, false, false, false, false, 3, 0, 0.0f },
        { false, false, false, false, false, 0, 2, 0.0f },
        { false, false, false, false, false, 0, 0, -3.0f },
        { true, true, true, true, true, 4, 1, 2.0f },
    };

    auto reference = makePrepared();
    // A block of 1300 samples keeps chunk boundaries off any power-of-two grid.
    const auto plain = run (*reference, in, 1300);

    for (const auto& aids : everything)
    {
        auto heard = makePrepared();
        switchAids (*heard, aids);
        const auto withAids = run (*heard, in, 1300);
        expectSameMeasurements (*reference, *heard);
        // A maximum difference above 1e-3 against the plain left channel shows the aid really
        // changed the audio.
        EXPECT_GT (maxAlignmentError (withAids.left, plain.left, 0), 1e-3) << "the aid is not heard";

        auto offline = makePrepared();
        // Offline, the rendered output must equal the plain run sample for sample, so no aid may
        // reach it.
        offline->setNonRealtime (true);
        switchAids (*offline, aids);
        const auto rendered = run (*offline, in, 1300);
        EXPECT_EQ (rendered.left, plain.left);
        EXPECT_EQ (rendered.right, plain.right);
    }
}
