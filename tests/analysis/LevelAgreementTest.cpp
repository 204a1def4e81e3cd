#include "dsp/LoudnessMeter.h"
#include "dsp/TruePeakMeter.h"
#include "listen/AnalyseTrack.h"
#include "listen/LevelMeasures.h"
#include "support/Signals.h"
#include "support/TruePeakReference.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace qh;

namespace
{
// 12 s of softened noise in sections of different loudness, faded in over
// the first 100 samples, different in each channel.
ListenCapture programme (double fs)
{
    const int n = static_cast<int> (12.0 * fs);
    ListenCapture c;
    c.sampleRate = fs;
    c.left = qh::test::whiteNoise (n, 1.0, 31);
    c.right = qh::test::whiteNoise (n, 1.0, 32);
    const double gains[] = { 0.5, 0.12, 0.9, 0.3, 0.6, 0.05 };
    double stateL = 0.0, stateR = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double g = gains[(size_t) (i / (2.0 * fs))] * std::min (1.0, i / 100.0);
        stateL += 0.3 * (c.left[(size_t) i] - stateL);
        stateR += 0.3 * (c.right[(size_t) i] - stateR);
        c.left[(size_t) i] = static_cast<float> (g * 1.6 * stateL);
        c.right[(size_t) i] = static_cast<float> (g * 1.4 * stateR);
    }
    return c;
}
} // namespace

// The analysis reads what the live meters read on the same audio, whatever
// block size feeds them.
TEST (LevelAgreement, LevelsEqualTheMeters)
{
    for (double fs : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE (fs);
        const auto c = programme (fs);
        const int n = static_cast<int> (c.left.size());
        const auto a = analyseTrack (c, false);
        ASSERT_EQ (a.measured, 1);

        auto loudness = std::make_unique<dsp::LoudnessMeter>();
        loudness->prepare (fs);
        dsp::TruePeakMeter truePeak;
        float maxMomentary = -100.0f;
        const int step = 480;
        for (int start = 0; start < n; start += step)
        {
            const int len = std::min (step, n - start);
            loudness->process (c.left.data() + start, c.right.data() + start, len);
            truePeak.process (c.left.data() + start, c.right.data() + start, len);
            maxMomentary = std::max (maxMomentary, loudness->momentary.load());
        }
        const float tp = 20.0f * std::log10 (truePeak.peak.load());

        EXPECT_EQ (a.integratedLufs, loudness->integratedLoudness());
        EXPECT_EQ (a.loudnessRangeLu, loudnessRangeFromHistogram (*loudness));
        EXPECT_FLOAT_EQ (a.truePeakDbtp, tp);
        EXPECT_FLOAT_EQ (a.plrDb, tp - a.integratedLufs);
        EXPECT_EQ (a.maxMomentaryLufs, maxMomentary);
        EXPECT_GT (a.loudnessRangeLu, 5.0f);

        // And an independent implementation agrees.
        std::vector<float> interleaved ((size_t) n * 2);
        for (int i = 0; i < n; ++i)
        {
            interleaved[(size_t) (2 * i)] = c.left[(size_t) i];
            interleaved[(size_t) (2 * i + 1)] = c.right[(size_t) i];
        }
        auto* st = ebur128_init (2, static_cast<unsigned long> (fs), EBUR128_MODE_I | EBUR128_MODE_LRA);
        ebur128_add_frames_float (st, interleaved.data(), (size_t) n);
        double integrated = 0.0, range = 0.0;
        ebur128_loudness_global (st, &integrated);
        ebur128_loudness_range (st, &range);
        ebur128_destroy (&st);
        EXPECT_NEAR (a.integratedLufs, integrated, 0.1);
        EXPECT_NEAR (a.loudnessRangeLu, range, 0.5);

        const double samplePeak = std::max (qh::test::peakAbs (c.left), qh::test::peakAbs (c.right));
        EXPECT_FLOAT_EQ (a.samplePeakDb, static_cast<float> (20.0 * std::log10 (samplePeak)));
        // The loudest section (4-6 s) holds the peak; the slow reference only
        // needs that stretch.
        const auto from = static_cast<std::ptrdiff_t> (3.99 * fs), to = static_cast<std::ptrdiff_t> (6.01 * fs);
        const std::vector<float> loudL (c.left.begin() + from, c.left.begin() + to), loudR (c.right.begin() + from, c.right.begin() + to);
        EXPECT_NEAR (a.truePeakDbtp, 20.0 * std::log10 (qh::test::truePeakReference (loudL, loudR)), 0.3);
    }
}

// The true-peak meter is primed on the first 32 samples: a click there is a
// sample peak but no true peak.
TEST (LevelAgreement, ClickInTheFirstSamplesCountsAsSamplePeakOnly)
{
    const double fs = 48000.0;
    const int n = 4 * 48000;
    // Silence, then a quiet sine from a zero crossing at sample 1000.
    const auto tone = qh::test::sine (997.0, fs, n - 1000, 0.25);
    std::vector<float> left (1000, 0.0f);
    left.insert (left.end(), tone.begin(), tone.end());
    auto right = left;
    left[10] = 1.0f;

    ListenCapture c;
    c.left = left;
    c.right = right;
    c.sampleRate = fs;
    const auto a = analyseTrack (c, false);
    EXPECT_FLOAT_EQ (a.samplePeakDb, 0.0f);
    EXPECT_NEAR (a.truePeakDbtp, 20.0f * std::log10 (0.25f), 0.1f);

    // Past the primed samples the same click counts (the interpolator reads
    // a lone full-scale sample a little below 0 dB).
    c.left[10] = 0.0f;
    c.left[500] = 1.0f;
    EXPECT_GT (analyseTrack (c, false).truePeakDbtp, -0.5f);
}

TEST (LevelAgreement, FullScaleSineFigures)
{
    const double fs = 48000.0;
    const int n = 4 * 48000;
    const std::pair<double, float> cases[] = { { 1000.0, 0.17f }, { 100.0, 1.37f } };
    for (const auto& [hz, db] : cases)
    {
        ListenCapture c;
        c.left = c.right = qh::test::sine (hz, fs, n);
        c.sampleRate = fs;
        const auto a = analyseTrack (c, false);
        for (int i = 1; i <= 20; ++i)
            EXPECT_NEAR (a.levelPercentilesDb[i], db, 0.02f) << hz << " entry " << i;
        // A steady tone sits in one short-term bin: no range.
        EXPECT_EQ (a.loudnessRangeLu, 0.0f) << hz;
        EXPECT_NEAR (a.samplePeakDb, 0.0f, 0.01f);
        EXPECT_NEAR (hz > 150.0 ? a.crestHighDb : a.crestLowDb, 0.0f, 0.1f);
    }
}
