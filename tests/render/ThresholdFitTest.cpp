#include "listen/ThresholdFit.h"
#include "support/Programme.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
namespace test = qh::test;

qh::dsp::MultibandSettings compressing (float ratio)
{
    qh::dsp::MultibandSettings s;
    for (auto& b : s.band)
        b.ratio = ratio;
    return s;
}

// Nine midpoints move towards where the reduction crosses the amount, and
// resolve it to within the range / 1024.
TEST (ThresholdFit, NineBisectionStepsFindTheCrossing)
{
    for (float crossing : { -37.3f, -12.05f, -0.2f, -49.9f })
    {
        std::vector<float> asked;
        const float found = qh::searchBandThreshold (2.0f, -50.0f, 0.0f, [&] (float thr) {
            asked.push_back (thr);
            return thr < crossing ? 3.0f : 1.0f; // more reduction under the crossing
        });
        ASSERT_EQ (asked.size(), 9u);
        EXPECT_EQ (asked[0], -25.0f);
        EXPECT_NEAR (found, crossing, 50.0 / 1024.0) << crossing;
    }
}

TEST (ThresholdFit, WithoutAudioTheAnalysisGivesTheThreshold)
{
    qh::TrackAnalysis a;
    for (auto& level : a.bandP90Db)
        level = -30.0f;
    a.bandP90Db[6] = -20.2f;
    a.bandP90Db[27] = -33.6f;

    qh::dsp::MultibandSettings settings;
    const std::vector<float> none;
    qh::BandFitContext context { settings, none, none, 48000.0, a };
    EXPECT_FLOAT_EQ (qh::fitBandThreshold (context, 0, 1.0f), -23.0f);
    EXPECT_FLOAT_EQ (settings.band[0].thresholdDb, -23.0f);
    EXPECT_FLOAT_EQ (qh::fitBandThreshold (context, 2, 1.0f), -36.5f); // -36.6 to the nearest 0.5
    EXPECT_FLOAT_EQ (qh::fitBandThreshold (context, 1, 1.0f), -36.5f);
    EXPECT_FLOAT_EQ (settings.band[2].thresholdDb, -36.5f);

    // At 176.4 and 192 kHz the 80 Hz band can be empty: the next band up speaks.
    a.bandP90Db[6] = -240.0f;
    a.bandP90Db[7] = -18.0f;
    EXPECT_FLOAT_EQ (qh::estimateBandThreshold (a, 0), -21.0f);

    // Nothing but empty bands, or levels beyond the range: the range holds.
    for (auto& level : a.bandP90Db)
        level = -240.0f;
    EXPECT_FLOAT_EQ (qh::estimateBandThreshold (a, 0), -50.0f);
    a.bandP90Db[27] = 6.0f;
    EXPECT_FLOAT_EQ (qh::estimateBandThreshold (a, 2), 0.0f);

    // A band that does not exist changes nothing.
    settings.band[1].thresholdDb = -7.0f;
    EXPECT_EQ (qh::fitBandThreshold (context, 3, 1.0f), 0.0f);
    EXPECT_EQ (qh::fitBandThreshold (context, -1, 1.0f), 0.0f);
    EXPECT_FLOAT_EQ (settings.band[1].thresholdDb, -7.0f);
}

TEST (ThresholdFit, MeasuredReductionFollowsThresholdAndRatio)
{
    const auto p = test::movingProgramme (48000.0, 2.0, -6.0);
    EXPECT_EQ (qh::measureMultibandReduction (compressing (1.0f), 0, p.left, p.right, 48000.0), 0.0f);

    auto s = compressing (4.0f);
    float previous = -1.0f;
    for (float thr : { -10.0f, -20.0f, -30.0f })
    {
        s.band[0].thresholdDb = thr;
        const float r = qh::measureMultibandReduction (s, 0, p.left, p.right, 48000.0);
        EXPECT_GT (r, previous) << thr;
        previous = r;
    }
    EXPECT_EQ (qh::measureMultibandReduction (s, 3, p.left, p.right, 48000.0), 0.0f);
    EXPECT_EQ (qh::measureMultibandReduction (s, 0, {}, {}, 48000.0), 0.0f);
}

// The fit runs the crossovers once and the band's detector per step; what it
// measures is what a whole compressor measures, to the bit.
TEST (ThresholdFit, TheBandDetectorAloneMeasuresWhatTheCompressorMeasures)
{
    for (double fs : { 44100.0, 192000.0 })
    {
        const auto p = test::movingProgramme (fs, 1.0, -3.0);
        auto s = compressing (3.0f);
        s.crossoverLow = 300.0f; // both glide from their constructed values
        s.crossoverHigh = 3000.0f;
        s.band[1].attackMs = 0.5f;
        s.band[2].releaseMs = 1000.0f;
        for (int band = 0; band < 3; ++band)
        {
            const auto input = qh::bandDetectorInput (s, band, p.left, p.right, fs);
            ASSERT_EQ (input.size(), p.left.size());
            for (float thr : { -45.0f, -22.3f, -6.0f })
            {
                s.band[band].thresholdDb = thr;
                EXPECT_EQ (qh::bandReductionOnInput (s, band, input, fs), qh::measureMultibandReduction (s, band, p.left, p.right, fs))
                    << fs << " " << band << " " << thr;
            }
        }
    }

    const auto p = test::movingProgramme (48000.0, 2.0, -6.0);
    qh::TrackAnalysis a;
    auto settings = compressing (2.0f);
    qh::BandFitContext context { settings, p.left, p.right, 48000.0, a };
    const float fitted = qh::fitBandThreshold (context, 0, 1.2f);
    EXPECT_EQ (context.crossoverPasses, 1);
    EXPECT_EQ (context.detectorPasses, 9);
    auto trial = compressing (2.0f);
    const float plain = qh::searchBandThreshold (1.2f, -50.0f, 0.0f, [&] (float thr) {
        trial.band[0].thresholdDb = thr;
        return qh::measureMultibandReduction (trial, 0, p.left, p.right, 48000.0);
    });
    EXPECT_EQ (fitted, std::round (2.0f * plain) / 2.0f);
}

// On audio, the fitted threshold makes the band work by about the amount,
// and it stays in the parameter's range even when the amount is out of reach.
TEST (ThresholdFit, OnAudioTheBandWorksByTheAmount)
{
    const auto p = test::movingProgramme (48000.0, 3.0, -6.0);
    qh::TrackAnalysis a;
    auto settings = compressing (2.0f);
    qh::BandFitContext context { settings, p.left, p.right, 48000.0, a };

    for (int band : { 0, 2 })
    {
        const float thr = qh::fitBandThreshold (context, band, 1.5f);
        EXPECT_EQ (thr, settings.band[band].thresholdDb);
        EXPECT_EQ (thr, std::round (2.0f * thr) / 2.0f);
        auto probe = settings;
        probe.band[band].thresholdDb = thr + 0.5f;
        EXPECT_LT (qh::measureMultibandReduction (probe, band, p.left, p.right, 48000.0), 1.5f) << band;
        probe.band[band].thresholdDb = thr - 0.5f;
        EXPECT_GT (qh::measureMultibandReduction (probe, band, p.left, p.right, 48000.0), 1.5f) << band;
    }

    EXPECT_EQ (qh::fitBandThreshold (context, 1, 40.0f), -50.0f);
}

} // namespace
