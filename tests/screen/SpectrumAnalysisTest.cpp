// The screen's analysis of the output against a processor that played
// known audio.
#include "screen/ScreenRig.h"

#include "listen/TrackAnalysis.h"
#include "ui/screen/DeliveryReport.h"

#include <limits>

using qh::test::ScreenRig;
using qh::ui::ScreenPage;
using qh::ui::SpectrumAnalysis;

namespace
{
int loudestBand (const SpectrumAnalysis& a)
{
    return (int) (std::max_element (std::begin (a.spectrumDb), std::end (a.spectrumDb)) - std::begin (a.spectrumDb));
}

int bandNearest (float hz)
{
    int best = 0;
    for (int k = 1; k < SpectrumAnalysis::bandCount; ++k)
        if (std::abs (std::log (SpectrumAnalysis::bandCentre (k) / hz)) < std::abs (std::log (SpectrumAnalysis::bandCentre (best) / hz)))
            best = k;
    return best;
}
} // namespace

TEST (SpectrumAnalysis, BandCentresSpanThreeDecades)
{
    EXPECT_FLOAT_EQ (SpectrumAnalysis::bandCentre (0), 20.0f);
    EXPECT_NEAR (SpectrumAnalysis::bandCentre (159), 20000.0f, 0.05f);
    EXPECT_NEAR (SpectrumAnalysis::bandCentre (53), 20.0f * std::pow (1000.0f, 53.0f / 159.0f), 1e-3f);
}

TEST (SpectrumAnalysis, SinePeaksInItsBandAtItsLevelAndFallsAtTheLimitedRate)
{
    ScreenRig rig;
    rig.playSine (997.0, -12.0, 1.0);
    rig.tick();

    auto& a = rig.screen->analysis;
    const int band = loudestBand (a);
    EXPECT_EQ (band, bandNearest (997.0f));
    // Mid plus side power of a sine at -12 dBFS on both channels; the
    // limiter at -1 dBTP leaves it alone.
    EXPECT_NEAR (a.spectrumDb[band], -12.0f, 0.5f);

    // Silence: every band falls by exactly 0.6 dB per tick.
    float before[SpectrumAnalysis::bandCount];
    std::copy (std::begin (a.spectrumDb), std::end (a.spectrumDb), before);
    rig.play (std::vector<float> (48000, 0.0f), std::vector<float> (48000, 0.0f));
    rig.tick();
    for (int k = 0; k < SpectrumAnalysis::bandCount; ++k)
        ASSERT_FLOAT_EQ (a.spectrumDb[k], before[k] - 0.6f) << k;
    rig.tick();
    EXPECT_FLOAT_EQ (a.spectrumDb[band], before[band] - 1.2f);

    // A rise shows at once.
    rig.playSine (997.0, -12.0, 0.25);
    rig.tick();
    EXPECT_NEAR (a.spectrumDb[band], -12.0f, 0.5f);
}

TEST (SpectrumAnalysis, SideMinusMidIsCurrentOnEveryPageFromTheFirstTick)
{
    ScreenRig rig;
    rig.screen->setPage (ScreenPage::eq); // not a page that shows it
    const double fs = 48000.0;
    const auto bass = qh::test::sine (60.0, fs, 48000, 0.3);
    std::vector<float> right (bass.size());
    for (size_t i = 0; i < bass.size(); ++i)
        right[i] = 0.2f * bass[i];
    rig.play (bass, right);
    rig.tick();

    // Mid 0.6 s, side 0.4 s: the side is 3.5 dB under the mid, from the
    // first measurement on rather than gliding up from -40.
    const int band = bandNearest (60.0f);
    EXPECT_NEAR (rig.screen->analysis.sideMinusMidDb[band], 20.0f * std::log10 (0.4f / 0.6f), 0.3f);
    EXPECT_NEAR (qh::ui::stereoBassFigure (rig.screen->analysis.sideMinusMidDb), -3.5f, 1.0f);

}

TEST (SpectrumAnalysis, SilenceLeavesSideMinusMidAlone)
{
    // Two floors are no measurement: a silent output neither seeds the
    // bands nor pulls them towards "side as loud as the mid".
    ScreenRig rig;
    rig.tick (5);
    for (float d : rig.screen->analysis.sideMinusMidDb)
        ASSERT_FLOAT_EQ (d, -40.0f);
}

TEST (SpectrumAnalysis, ThirdOctavesOnlyOnTheEqPageWithEmptyBandsAtHighRates)
{
    {
        ScreenRig rig;
        rig.playSine (997.0, -12.0, 0.5);
        rig.tick();
        EXPECT_FALSE (rig.screen->analysis.thirdOctaveValid);
        rig.screen->setPage (ScreenPage::eq);
        rig.tick();
        EXPECT_TRUE (rig.screen->analysis.thirdOctaveValid);
        // Only the 20 Hz band lies between two bins of 5.9 Hz.
        for (int i = 0; i < qh::thirdOctaveBandCount; ++i)
            EXPECT_EQ (rig.screen->analysis.thirdOctaveEmpty[i], i == 0) << i;
        // The 1 kHz band holds the sine: about -12 dB after one tick (the
        // first reading is taken as it is).
        EXPECT_NEAR (rig.screen->analysis.thirdOctaveDb[17], -12.0f, 0.5f);
    }
    {
        // At 192 kHz a bin is 23.4 Hz wide and several low bands hold none.
        ScreenRig rig (192000.0);
        rig.screen->setPage (ScreenPage::eq);
        rig.play (qh::test::whiteNoise (192000, 0.1, 7), qh::test::whiteNoise (192000, 0.1, 8));
        rig.tick();
        const auto& empty = rig.screen->analysis.thirdOctaveEmpty;
        int emptyCount = 0;
        for (int i = 0; i < qh::thirdOctaveBandCount; ++i)
        {
            const double bin = 192000.0 / 8192.0, lo = 0.8909 * qh::thirdOctaveCentres[i], hi = 1.1225 * qh::thirdOctaveCentres[i];
            bool holdsBin = false;
            for (int k = 1; k * bin < hi; ++k)
                holdsBin = holdsBin || k * bin >= lo;
            EXPECT_EQ (empty[i], ! holdsBin) << i;
            emptyCount += empty[i] ? 1 : 0;
        }
        EXPECT_GE (emptyCount, 3);
    }
}

TEST (SpectrumAnalysis, NonFiniteAudioReadsAsTheFloorAndDoesNotStick)
{
    ScreenRig rig;
    rig.screen->setPage (ScreenPage::stereo);
    std::vector<float> bad (8192, std::numeric_limits<float>::quiet_NaN());
    bad[100] = std::numeric_limits<float>::infinity();
    rig.processor->engine.outputScope.write (bad.data(), bad.data(), (int) bad.size());
    rig.tick();
    const auto& a = rig.screen->analysis;
    for (int k = 0; k < SpectrumAnalysis::bandCount; ++k)
    {
        ASSERT_TRUE (std::isfinite (a.spectrumDb[k])) << k;
        ASSERT_TRUE (std::isfinite (a.sideMinusMidDb[k])) << k;
    }
    for (float s : a.scatterLeft)
        ASSERT_TRUE (std::isfinite (s));

    rig.playSine (997.0, -12.0, 0.5);
    rig.tick();
    EXPECT_NEAR (a.spectrumDb[bandNearest (997.0f)], -12.0f, 0.5f);

    // Meter words that went bad read as their floors, never as "nan".
    rig.processor->engine.outputTruePeak.peak.store (std::numeric_limits<float>::quiet_NaN());
    rig.processor->engine.outputLoudness.shortTerm.store (std::numeric_limits<float>::infinity());
    rig.processor->engine.correlationMeter.correlation.store (std::numeric_limits<float>::quiet_NaN());
    rig.tick();
    EXPECT_EQ (rig.screen->readings.truePeakDb, -240.0f);
    EXPECT_EQ (rig.screen->readings.shortTermLufs, -100.0f);
    EXPECT_TRUE (std::isfinite (rig.screen->readings.correlation));
}
