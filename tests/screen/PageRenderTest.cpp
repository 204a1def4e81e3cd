// Every page rendered against a processor that played known audio, at both
// scales, with checks at coordinates computed from the page's geometry and
// the DSP's own functions.
#include "screen/ScreenRig.h"

#include "dsp/Dither.h"
#include "dsp/EqResponse.h"
#include "dsp/Saturation.h"
#include "ui/Palette.h"

using qh::test::around;
using qh::test::findColour;
using qh::test::ScreenRig;
using qh::ui::ScreenPage;
namespace ui = qh::ui;

namespace
{
const auto& palette = ui::palette;
constexpr float scales[] { 1.0f, 2.0f };

// A colour at an alpha over the screen's background, as the page blends it.
juce::Colour over (juce::Colour c, float alpha) { return palette.screenBackground.interpolatedWith (c, alpha); }
} // namespace

TEST (PageRender, EveryPageAtBothScales)
{
    ScreenRig rig;
    for (auto* id : { "eq_on", "mb_on", "sa_on", "di_on" })
        rig.set (id, 1.0f);
    rig.playSine (997.0, -12.0, 3.0);

    for (int page : { -1, 0, 1, 2, 3, 4, 5, 6, 99, 42 })
    {
        rig.screen->setPage (page);
        rig.tick (3);
        for (float scale : scales)
        {
            const auto image = rig.render (scale, "page" + juce::String (page));
            EXPECT_EQ (image.getWidth(), (int) (904 * scale));
            EXPECT_EQ (image.getHeight(), (int) (476 * scale));
            // Opaque: the corner shows the face behind, never nothing.
            EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 255);
            // The title sits in the title row, light text on the dark screen.
            EXPECT_TRUE (findColour (image, scale, { 14.0f, 8.0f, 60.0f, 14.0f }, palette.lightText, 60)) << page;
        }
    }
}

TEST (PageRender, EqCurveFromTheEqResponse)
{
    ScreenRig rig;
    rig.set ("eq_on", 1.0f);
    rig.set ("eq_b2_f", 1000.0f);
    rig.set ("eq_b2_g", 6.0f);
    rig.set ("eq_b3_ms", 2.0f); // a side band
    rig.set ("eq_b3_f", 5000.0f);
    rig.set ("eq_b3_g", -6.0f);
    rig.screen->setPage (ScreenPage::eq);
    rig.tick();
    auto& s = *rig.screen;

    // Points of the curve on either side of the +6 dB bell's node, and at
    // its top, from the EQ's own response.
    auto curveY = [&] (float hz) { return s.gainToY ((float) qh::dsp::eqMagnitudeDb (s.settings.eq, hz, 48000.0), 15.0f); };
    for (float scale : scales)
    {
        const auto image = rig.render (scale, "eq-bell");
        for (float hz : { 700.0f, 1400.0f, 300.0f })
            EXPECT_TRUE (findColour (image, scale, around (s.freqToX (hz), curveY (hz), 1.5f), palette.amber, 30)) << hz;
        // The node sits at the top of the bell.
        EXPECT_NEAR (s.nodes[3].y, curveY (1000.0f), 0.5f);
        // The side curve dips at 5 kHz, -6 dB.
        EXPECT_TRUE (findColour (image, scale, around (s.freqToX (5000.0f) + 14.0f, s.gainToY (-4.5f, 15.0f), 6.0f), palette.cyan, 30));
    }

    rig.set ("eq_on", 0.0f);
    rig.tick();
    const auto image = rig.render (1.0f, "eq-off");
    EXPECT_TRUE (findColour (image, 1.0f, around (s.freqToX (700.0f), curveY (700.0f), 1.5f), palette.grey, 20));
    EXPECT_FALSE (findColour (image, 1.0f, around (s.freqToX (700.0f), curveY (700.0f), 1.5f), palette.amber, 30));
}

TEST (PageRender, OutputLineBreaksAtEmptyBands)
{
    ScreenRig rig (192000.0);
    rig.set ("eq_on", 1.0f); // an amber response, unlike the cream output line
    rig.screen->setPage (ScreenPage::eq);
    rig.play (qh::test::whiteNoise (192000, 0.3, 3), qh::test::whiteNoise (192000, 0.3, 4));
    rig.tick (2);
    auto& s = *rig.screen;
    ASSERT_TRUE (s.analysis.thirdOctaveEmpty[2]);
    ASSERT_TRUE (s.analysis.thirdOctaveEmpty[3]);
    const auto lineColour = over (palette.cream, 0.55f);
    for (float scale : scales)
    {
        const auto image = rig.render (scale, "eq-192k");
        // Between 31.5 and 40 Hz the line has no reading: nothing is drawn
        // in that column, least of all down to the floor.
        const float x = s.freqToX (35.5f);
        EXPECT_FALSE (findColour (image, scale, { x - 1.0f, s.plotArea.getCentreY() + 10.0f, 2.0f, s.plotArea.getHeight() * 0.5f - 10.0f }, lineColour, 25));
        // Where bands hold bins, the line is there (around 1 kHz).
        bool found = false;
        for (float hz : { 800.0f, 1000.0f, 1250.0f })
            found = found || findColour (image, scale, { s.freqToX (hz) - 1.0f, s.plotArea.getY(), 2.0f, s.plotArea.getHeight() }, lineColour, 25);
        EXPECT_TRUE (found);
    }
}

TEST (PageRender, MultibandSpectrumAndReduction)
{
    ScreenRig rig;
    rig.set ("mb_on", 1.0f);
    rig.set ("mb_mi_rat", 4.0f);
    rig.set ("mb_mi_thr", -40.0f);
    rig.screen->setPage (ScreenPage::multiband);
    // A tone the mid band compresses, and one in the high band, which does not.
    auto left = qh::test::sine (997.0, 48000.0, 48000, 0.25);
    const auto high = qh::test::sine (8000.0, 48000.0, 48000, 0.25);
    for (size_t i = 0; i < left.size(); ++i)
        left[i] += high[i];
    rig.play (left, left);
    rig.tick();
    auto& s = *rig.screen;
    const float r = s.readings.multibandReductionDb[1];
    ASSERT_GT (r, 3.0f);

    int band = 0;
    for (int k = 0; k < ui::SpectrumAnalysis::bandCount; ++k)
        if (ui::SpectrumAnalysis::bandCentre (k) > 7000.0f && ui::SpectrumAnalysis::bandCentre (k) < 9000.0f && s.analysis.spectrumDb[k] > s.analysis.spectrumDb[band])
            band = k;
    ASSERT_GT (s.analysis.spectrumDb[band], -20.0f);
    const float peakX = s.freqToX (ui::SpectrumAnalysis::bandCentre (band));
    const float peakY = s.plotArea.getY() + s.plotArea.getHeight() * -s.analysis.spectrumDb[band] / 90.0f;
    const float barBottom = s.plotArea.getY() + s.plotArea.getHeight() * 0.5f * std::min (r / 12.0f, 1.0f);
    const float midX = 0.5f * (s.freqToX (120.0f) + s.freqToX (6000.0f));
    for (float scale : scales)
    {
        const auto image = rig.render (scale, "multiband");
        // The 8 kHz peak of the spectrum line: drawn just below its computed
        // top, nothing above it.
        auto line = [] (juce::Colour c) { return c.getGreen() > 0x11 + 50; };
        EXPECT_TRUE (qh::test::findPixel (image, scale, around (peakX, peakY + 3.0f, 2.5f), line));
        EXPECT_FALSE (qh::test::findPixel (image, scale, { peakX - 2.0f, peakY - 14.0f, 4.0f, 10.0f }, line));
        // The mid band's reduction hangs from the top: red above its end,
        // nothing of it below.
        EXPECT_TRUE (findColour (image, scale, around (midX + 40.0f, barBottom - 4.0f, 1.0f), over (palette.redOrange, 0x66 / 255.0f), 25));
        EXPECT_FALSE (findColour (image, scale, around (midX + 40.0f, barBottom + 6.0f, 1.0f), over (palette.redOrange, 0x66 / 255.0f), 25));
    }
}

TEST (PageRender, LimiterCeilingAndClipperHistory)
{
    ScreenRig rig;
    rig.set ("li_ceil", -3.0f);
    rig.set ("cl_on", 1.0f);
    rig.playSine (997.0, 0.0, 1.0);
    rig.screen->setPage (ScreenPage::limiter);
    rig.tick();
    auto& s = *rig.screen;
    const float d = 0.58f * s.plotArea.getHeight();
    const float ceilingY = s.plotArea.getY() + d - (-3.0f + 24.0f) / 36.0f * d;
    for (float scale : scales)
        EXPECT_TRUE (findColour (rig.render (scale, "limiter"), scale, around (s.plotArea.getX() + 20.0f, ceilingY + 0.75f, 1.0f), palette.amber, 20));

    s.setPage (ScreenPage::clipper);
    rig.tick();
    const float clipped = s.readings.clipHistory.back();
    ASSERT_GT (clipped, 0.2f);
    const float boxHeight = 0.6f * s.plotArea.getHeight();
    for (float scale : scales)
        EXPECT_TRUE (findColour (rig.render (scale, "clipper"), scale,
                                 around (s.plotArea.getRight() - 3.0f, s.plotArea.getY() + clipped / 6.0f * boxHeight, 2.0f), palette.redOrange, 30));
}

TEST (PageRender, SaturationCurveAndDitherNoise)
{
    ScreenRig rig;
    rig.set ("sa_drive", 12.0f);
    rig.set ("di_on", 1.0f);
    rig.screen->setPage (ScreenPage::saturation);
    rig.tick();
    auto& s = *rig.screen;
    const float left = s.plotArea.getX() + 10.0f, bottom = s.plotArea.getY() + 6.0f + 280.0f;
    const double drive = 0.5 * std::pow (10.0, 12.0 / 20.0);
    for (float scale : scales)
    {
        const auto image = rig.render (scale, "saturation");
        for (double x : { -0.7, 0.35, 0.9 })
        {
            const double y = juce::jlimit (-1.2, 1.2, qh::dsp::saturationCurve (0, x * drive) / drive);
            EXPECT_TRUE (findColour (image, scale, around (left + (float) (x + 1.0) * 140.0f, bottom - (float) (y + 1.0) * 140.0f, 1.5f), palette.amber, 30)) << x;
        }
    }

    s.setPage (ScreenPage::dither);
    rig.tick();
    // Shaped noise at 2 kHz: the flat level spread to half the rate, read in
    // a third octave, through the error feedback.
    const double fs = 48000.0, f = 2000.0, w = 2.0 * juce::MathConstants<double>::pi * f / fs;
    const auto* h = qh::dsp::Dither::shapingCoefficients;
    const std::complex<double> z = std::polar (1.0, -w);
    const double shaped = 10.0 * std::log10 (f * 0.2316 / (fs / 2.0)) + 20.0 * std::log10 (0.5 / 32768.0)
                          + 10.0 * std::log10 (std::norm (1.0 - h[0] * z - h[1] * z * z - h[2] * z * z * z));
    const float y = s.plotArea.getY() + (float) ((-80.0 - shaped) / 100.0) * s.plotArea.getHeight();
    for (float scale : scales)
        EXPECT_TRUE (findColour (rig.render (scale, "dither"), scale, around (s.freqToX ((float) f), y, 1.5f), palette.amber, 30));
}

TEST (PageRender, CorrelationBarAndScatterForAntiPhase)
{
    ScreenRig rig;
    rig.playSine (200.0, -10.0, 1.0, true);
    rig.tick();
    auto& s = *rig.screen;
    ASSERT_LT (s.readings.correlation, -0.9f);
    const auto b = s.bottomArea;
    const float w = b.getWidth() / 2.0f, d = b.getY() + 58.0f;
    for (float scale : scales)
    {
        const auto image = rig.render (scale, "overview-antiphase");
        EXPECT_TRUE (findColour (image, scale, around (b.getX() + w * 0.3f, d + 4.0f, 1.0f), palette.redOrange, 10));
        EXPECT_TRUE (findColour (image, scale, around (b.getX() + w * 0.8f, d + 4.0f, 1.0f), palette.gridDark, 6));
    }

    s.setPage (ScreenPage::stereo);
    rig.tick();
    const float half = s.plotArea.getHeight() * 0.5f, qx = s.plotArea.getX() + half, qy = s.plotArea.getY() + half;
    const auto dot = over (palette.cream, 0.35f);
    for (float scale : scales)
    {
        const auto image = rig.render (scale, "stereo-antiphase");
        // All side, no mid: the dots lie on the horizontal axis.
        EXPECT_TRUE (findColour (image, scale, { qx + 0.3f * half, qy - 2.0f, 0.4f * half, 4.0f }, dot, 20));
        EXPECT_FALSE (findColour (image, scale, { qx - 3.0f, qy - 0.9f * half, 6.0f, 0.7f * half }, dot, 20));
    }

    ScreenRig mono;
    mono.playSine (200.0, -10.0, 1.0);
    mono.tick();
    const auto image = mono.render (1.0f, "overview-mono");
    EXPECT_TRUE (findColour (image, 1.0f, around (b.getX() + w * 0.9f, d + 4.0f, 1.0f), palette.green, 10));
    EXPECT_TRUE (findColour (image, 1.0f, around (b.getX() + w * 0.2f, d + 4.0f, 1.0f), palette.gridDark, 6));
}

TEST (PageRender, OverviewLoudnessLineAndTarget)
{
    ScreenRig rig;
    rig.playSine (997.0, -12.0, 4.0);
    rig.tick();
    auto& s = *rig.screen;
    const float lufs = s.readings.outShortTerm.back();
    ASSERT_GT (lufs, -20.0f);
    const float plotHeight = 0.66f * s.plotArea.getHeight();
    auto y = [&] (float v) { return s.plotArea.getY() + plotHeight - (v + 36.0f) / 36.0f * plotHeight; };
    for (float scale : scales)
    {
        const auto image = rig.render (scale, "overview-loudness");
        // The newest short-term reading at the right edge, in cream.
        EXPECT_TRUE (findColour (image, scale, around (s.plotArea.getRight() - 2.0f, y (lufs), 2.0f), palette.cream, 30));
        // Nothing was measured a minute ago: no line at the left.
        EXPECT_FALSE (findColour (image, scale, { s.plotArea.getX() + 2.0f, s.plotArea.getY() + 20.0f, 200.0f, plotHeight - 20.0f }, palette.cream, 30));
        // The target's dashed line at -9 LUFS.
        EXPECT_TRUE (qh::test::findPixel (image, scale, { s.plotArea.getX() + 250.0f, y (-9.0f) - 1.0f, 10.0f, 2.0f },
                                          [] (juce::Colour c) { return c.getRed() > 130 && c.getRed() > c.getBlue() + 60; }));
    }
}

// The explanations under the CLIPPER, LIMITER and DITHER graphs are wrapped
// at full size, never squeezed onto one line: at scale 1 their ink falls
// into separate text lines, each as tall as the 10.4 unit font's letters.
TEST (PageRender, ExplanationsWrapOntoLinesAtFullSize)
{
    ScreenRig rig;
    auto& s = *rig.screen;
    const auto p = s.plotArea, b = s.bottomArea;
    const struct
    {
        int page;
        juce::Rectangle<float> area;
        int maximumLines;
    } pages[] {
        { ScreenPage::clipper, { p.getX(), p.getY() + 0.6f * p.getHeight() + 14.0f, p.getWidth(), 60.0f }, 3 },
        { ScreenPage::limiter, { b.getX(), b.getY() + 40.0f, b.getWidth(), b.getHeight() - 40.0f }, 4 },
        { ScreenPage::dither, { b.getX(), b.getY() + 22.0f, b.getWidth(), b.getHeight() - 22.0f }, 5 },
    };

    for (const auto& c : pages)
    {
        SCOPED_TRACE (c.page);
        s.setPage (c.page);
        rig.tick();
        const auto image = rig.render (1.0f, "explanation" + juce::String (c.page));
        const auto inked = [&] (int y) {
            for (int x = (int) c.area.getX(); x < (int) c.area.getRight(); ++x)
                if (qh::test::colourDistance (image.getPixelAt (x, y), palette.screenBackground) > 30)
                    return true;
            return false;
        };

        // Runs of inked rows are the text lines.
        std::vector<int> lineHeights;
        for (int y = (int) c.area.getY(), run = 0; y <= (int) c.area.getBottom(); ++y)
        {
            if (y < (int) c.area.getBottom() && inked (y))
                ++run;
            else if (run > 0)
                lineHeights.push_back (std::exchange (run, 0));
        }

        EXPECT_GE (lineHeights.size(), 2u);
        EXPECT_LE (lineHeights.size(), (size_t) c.maximumLines);
        for (const int h : lineHeights)
            EXPECT_GE (h, 7) << "a line's letters at least the font's capital height";
    }
}
