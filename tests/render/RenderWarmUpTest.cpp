#include "RenderFixtures.h"

#include "listen/OfflineRender.h"
#include "support/LoudnessReference.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace
{
namespace test = qh::test;

// A capture shorter than 2 s warms up for a quarter of its length (integer
// division), not for half a second: on 1 s of audio the meters and the
// limiter's figures count from 250 ms on. A loud burst shortly before that
// point is heard but not counted; one shortly after it is counted, though
// half a second of warm-up would still have hidden it.
TEST (OfflineRender, AShortCaptureWarmsUpForAQuarterOfItsLength)
{
    struct Case
    {
        double fs;
        int count;
    };
    for (const auto c : { Case { 48000.0, 48000 }, Case { 44100.0, 44100 }, Case { 48000.0, 43210 } })
    {
        const int warmUp = c.count / 4;
        ASSERT_LT (warmUp + 2000, (int) (0.5 * c.fs));
        const auto burst = test::sine (80.0, c.fs, 480, 1.4);

        for (const bool counted : { false, true })
        {
            SCOPED_TRACE (std::to_string (c.count) + " samples at " + std::to_string ((int) c.fs) + " Hz, burst "
                          + (counted ? "after" : "before") + " the warm-up");
            auto p = test::movingProgramme (c.fs, 1.0, -30.0);
            p.left.resize ((size_t) c.count);
            p.right.resize ((size_t) c.count);
            const int at = counted ? warmUp + 500 : warmUp - 2000;
            std::copy (burst.begin(), burst.end(), p.left.begin() + at);
            std::copy (burst.begin(), burst.end(), p.right.begin() + at);

            std::vector<float> outL, outR;
            qh::RenderStats stats;
            // Nothing on in the range: the capture itself is measured.
            qh::renderChainOffline (qh::ChainSettings {}, p.left.data(), p.right.data(), c.count, c.fs, outL, outR,
                                    stats, 0, 7);
            const double expectedPeak = test::ebuTruePeakDbtp (p.left, p.right, c.fs, warmUp);
            EXPECT_NEAR (stats.truePeakDbtp, expectedPeak, 0.2);
            EXPECT_EQ (stats.truePeakDbtp > 0.0f, counted) << stats.truePeakDbtp;

            auto limiter = test::limiterOnly (0.0f);
            limiter.limiter.releaseMs = 5.0f;
            limiter.limiter.adaptivePercent = 0.0f;
            qh::renderChainOffline (limiter, p.left.data(), p.right.data(), c.count, c.fs, outL, outR, stats, 5, 6);
            if (counted)
            {
                EXPECT_GT (stats.limiterMaxReductionDb, 3.0f);
            }
            else
            {
                EXPECT_LT (stats.limiterMaxReductionDb, 0.1f);
            }
        }
    }
}

} // namespace
