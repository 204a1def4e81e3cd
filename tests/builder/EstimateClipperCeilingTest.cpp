#include "builder/BuiltTrack.h"

#include "listen/MasterBuilder.h"

#include <gtest/gtest.h>

namespace qh
{
namespace
{

// Without the heard audio the clipper ceiling is the analysis' true peak
// minus the amount, unrounded, and clamped to the clipper's -24..0 dB: a hot
// track gets no ceiling above full scale, a quiet one none below -24 dB.
TEST (EstimateMode, TheClipperCeilingIsClampedToTheClippersRange)
{
    struct Case
    {
        float truePeakDbtp, ceilingDb;
    };
    // Techno, Punchy at -11.5 LUFS shaves 2.0 dB.
    const Case cases[] = { { 3.0f, 0.0f }, { 2.0f, 0.0f }, { -3.33f, -5.33f }, { -22.0f, -24.0f }, { -30.0f, -24.0f } };
    for (const auto& c : cases)
    {
        auto analysis = test::twentySecondTrack().analysis;
        analysis.truePeakDbtp = c.truePeakDbtp;
        BuildInputs in;
        in.genre = 2;
        in.style = 2;
        in.targetLufs = -11.5f;
        const auto r = buildMaster (analysis, nullptr, in);
        ASSERT_TRUE (r.settings.moduleOn[clipperIndex]) << c.truePeakDbtp;
        EXPECT_FLOAT_EQ (r.settings.clipper.ceilingDb, c.ceilingDb) << c.truePeakDbtp;
    }
}

} // namespace
} // namespace qh
