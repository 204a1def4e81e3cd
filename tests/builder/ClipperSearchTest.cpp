#include "listen/ClipperSearch.h"

#include "listen/OfflineRender.h"
#include "support/Programme.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

namespace qh
{
namespace
{

// Peaks near -3 dBFS +6 dB: well into a clipper set around -1 dB.
test::StereoProgramme programme (double sampleRate) { return test::movingProgramme (sampleRate, 2.0, 6.0); }

// The clipper alone, rendered the way every offline render runs it.
float renderedFraction (const test::StereoProgramme& c, const dsp::ClipperSettings& clipper, float ceilingDb)
{
    ChainSettings settings;
    settings.moduleOn[clipperIndex] = true;
    settings.clipper = clipper;
    settings.clipper.ceilingDb = ceilingDb;
    std::vector<float> outL, outR;
    RenderStats stats;
    renderChainOffline (settings, c.left.data(), c.right.data(), static_cast<int> (c.left.size()), c.sampleRate, outL,
                        outR, stats, clipperIndex, clipperIndex + 1);
    return stats.clippedFraction;
}

class ClipperSearchRates : public ::testing::TestWithParam<double>
{
};

TEST_P (ClipperSearchRates, CountedFractionsEqualTheRenderedOnesBitForBit)
{
    const auto c = programme (GetParam());
    const dsp::ClipperSettings clipper { -1.0f, 60.0f, 1.5f };
    constexpr int candidates = 12;
    float counted[candidates];
    ASSERT_TRUE (clippedFractionsAt (c.left.data(), c.right.data(), static_cast<int> (c.left.size()), c.sampleRate,
                                     clipper, -9.0f, candidates, counted));
    float ceiling = -9.0f;
    for (int k = 0; k < candidates; k += 3)
    {
        EXPECT_EQ (counted[k], renderedFraction (c, clipper, ceiling)) << ceiling;
        ceiling += 0.75f;
    }
    EXPECT_GT (counted[0], counted[candidates - 1]);
    EXPECT_GT (counted[candidates - 1], 0.0f);
}

INSTANTIATE_TEST_SUITE_P (Rates, ClipperSearchRates, ::testing::Values (48000.0, 192000.0));

TEST (ClipperSearch, RaisesInQuarterDecibelsUntilAtMostFourInAThousandClip)
{
    const auto c = programme (48000.0);
    const int n = static_cast<int> (c.left.size());
    const dsp::ClipperSettings clipper { -1.0f, 40.0f, 0.0f };

    // Already clean at the start: the ceiling stays where it started.
    const auto clean = searchClipperCeiling (c.left.data(), c.right.data(), n, c.sampleRate, clipper, 6.0f);
    EXPECT_EQ (clean.ceilingDb, 6.0f);
    EXPECT_EQ (clean.candidatesTried, 1);

    // Far too low: twelve raises, 3 dB in all, still clipping.
    const auto deep = searchClipperCeiling (c.left.data(), c.right.data(), n, c.sampleRate, clipper, -30.0f);
    EXPECT_EQ (deep.candidatesTried, 12);
    EXPECT_FLOAT_EQ (deep.ceilingDb, -27.0f);

    // In between: the first candidate at or under 0.4 %, the one before over it.
    const auto found = searchClipperCeiling (c.left.data(), c.right.data(), n, c.sampleRate, clipper, 1.0f);
    ASSERT_GT (found.candidatesTried, 1);
    ASSERT_LT (found.candidatesTried, 12);
    EXPECT_LE (renderedFraction (c, clipper, found.ceilingDb), 0.004f);
    EXPECT_GT (renderedFraction (c, clipper, found.ceilingDb - 0.25f), 0.004f);
}

TEST (ClipperSearch, ExactlyFourInAThousandIsFewEnough)
{
    // A render reports its fraction as a float; 0.004f is a little above the
    // double 0.004.
    EXPECT_TRUE (clipsFewEnough (0.004f));
    EXPECT_TRUE (clipsFewEnough (static_cast<float> (4.0 / 1000.0)));
    EXPECT_FALSE (clipsFewEnough (std::nextafter (0.004f, 1.0f)));
    EXPECT_TRUE (clipsFewEnough (0.0f));
}

TEST (ClipperSearch, AStopRequestEndsTheCount)
{
    const auto c = programme (48000.0);
    std::atomic<bool> stop { true };
    const auto r = searchClipperCeiling (c.left.data(), c.right.data(), static_cast<int> (c.left.size()), c.sampleRate,
                                         dsp::ClipperSettings {}, -10.0f, StopCheck (&stop));
    EXPECT_TRUE (r.stopped);
}

} // namespace
} // namespace qh
