/*
 * Runs buildMaster end to end on the shared twenty-second track and checks what a full build must
 * deliver: headline, opening and closing notes, settings inside parameter ranges and a chain that
 * reaches the target. One parameterised test covers four genre, style, target and recipe
 * combinations built through inputsFor. Another runs the same build on two threads at once and
 * checks that the results agree and that the shared track is left unchanged. The last test
 * compares builds with and without RenderHelpers and expects equal results and solve counts.
 */
#include "builder/BuiltTrack.h"

#include "listen/GenreTables.h"
#include "listen/HeardAudioSolve.h"
#include "listen/MasterBuilder.h"
#include "listen/RenderHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>

namespace qh
{
namespace
{

// One build to check: genre and style indices, target LUFS, recipe bit mask, and the headline the
// build must produce.
struct Case
{
    int genre, style;
    float target;
    uint32_t recipes;
    const char* headline;
};

// Copies a case into fresh BuildInputs; every other field keeps its default.
BuildInputs inputsFor (const Case& c)
{
    BuildInputs in;
    in.genre = c.genre;
    in.style = c.style;
    in.targetLufs = c.target;
    in.recipes = c.recipes;
    return in;
}

class FreshBuild : public ::testing::TestWithParam<Case>
{
};

TEST_P (FreshBuild, ReachesTheTargetUnderTheCeilingAndExplainsItself)
{
    const auto& track = test::twentySecondTrack();
    const auto in = inputsFor (GetParam());
    const auto r = buildMaster (track.analysis, &track.capture, in);

    EXPECT_EQ (r.headline, GetParam().headline);
    EXPECT_FALSE (r.keepBasisOrder);
    ASSERT_GE (r.notes.size(), 3u);
    const auto& a = track.analysis;
    // The first note is general (module -1) and quotes the analysis figures each to one decimal;
    // the next check pins the duration and input level of the shared track.
    EXPECT_EQ (r.notes.front().module, -1);
    EXPECT_EQ (r.notes.front().text, "Heard 20.0 s: " + juce::String (a.integratedLufs, 1) + " LUFS, peaks "
                                         + juce::String (a.truePeakDbtp, 1) + " dBTP, PLR " + juce::String (a.plrDb, 1)
                                         + " dB, LRA " + juce::String (a.loudnessRangeLu, 1) + " LU.");
    EXPECT_TRUE (r.notes.front().text.startsWith ("Heard 20.0 s: -16.0 LUFS, peaks ")) << r.notes.front().text;
    // The last note is the dither advice under ditherIndex and is not loud, while at least one
    // other note must be.
    EXPECT_EQ (r.notes.back().module, ditherIndex);
    EXPECT_EQ (r.notes.back().text, "Export 24-bit with DITHER off. For a 16-bit file, switch DITHER on here (16-bit) and leave Live's export dither off, so the file is dithered once.");
    EXPECT_FALSE (r.notes.back().loud);
    const bool anyLoud = std::any_of (r.notes.begin(), r.notes.end(), [] (const ReportNote& n) { return n.loud; });
    EXPECT_TRUE (anyLoud);
    // Guards against non-finite numbers printed into any note text.
    for (const auto& note : r.notes)
        EXPECT_FALSE (note.text.containsIgnoreCase ("nan") || note.text.containsIgnoreCase ("inf")) << note.text;

    test::expectInsideParameterRanges (r.settings);
    EXPECT_TRUE (r.settings.moduleOn[limiterIndex]);
    EXPECT_FALSE (r.settings.moduleOn[ditherIndex]);
    EXPECT_EQ (r.settings.targetLufs, -9.0f); // the processor keeps its own target
    // Checks the built settings, run in the default module order on the capture, against the
    // requested target.
    test::expectReachesTheTarget (r, in, defaultModuleOrder, track.capture);
}

// Recipe masks computed once for the parameter table below.
const auto warmth = recipeMask (RecipeBit::Warmth);
const auto loudAndDense = recipeMask (RecipeBit::LoudAndDense);
INSTANTIATE_TEST_SUITE_P (Cases, FreshBuild,
                          ::testing::Values (Case { 0, 1, -9.0f, 0, "House / Warm / -9.0 LUFS" },
                                             Case { 2, 2, -11.5f, 0, "Techno / Punchy / -11.5 LUFS" },
                                             Case { 7, 0, -14.0f, warmth, "Ambient / Clean / -14.0 LUFS" },
                                             Case { 1, 3, -8.0f, loudAndDense, "Deep House / Dense / -8.0 LUFS" }));

TEST (FreshBuild, SameInputsGiveTheSameResultOnTwoThreadsAndStayUntouched)
{
    const auto& track = test::twentySecondTrack();
    BuildInputs in;
    in.genre = 2;
    in.style = 3;
    in.targetLufs = -10.0f;
    in.recipes = recipeMask (RecipeBit::TameHarshness) | recipeMask (RecipeBit::MorePunch);
    // Copies taken before the builds let the test show that neither thread wrote to the shared
    // analysis or capture.
    const auto analysisBefore = track.analysis;
    const auto captureBefore = track.capture;

    BuildResult first, second;
    // The first build runs on another thread while the second runs here, so both read the same
    // track concurrently.
    std::thread other ([&] { first = buildMaster (track.analysis, &track.capture, in); });
    second = buildMaster (track.analysis, &track.capture, in);
    other.join();

    test::expectSameResult (first, second);
    // Byte comparison of the whole record catches any write made during either build.
    EXPECT_EQ (std::memcmp (&analysisBefore, &track.analysis, sizeof (TrackAnalysis)), 0);
    EXPECT_EQ (captureBefore.left, track.capture.left);
    EXPECT_EQ (captureBefore.right, track.capture.right);
}

// Helpers change no build: the threshold fits of separate bands and the
// limiter renders made ahead give the settings, notes and counts of a build
// on one thread.
TEST (MasterBuilderHelpers, GiveTheResultOfABuildOnOneThread)
{
    // Two eight-second tracks at 48 kHz, a quieter and a louder one, for the three helper cases
    // below.
    const auto track = test::heardTrack (48000.0, 8.0, -16.0);
    const auto loudTrack = test::heardTrack (48000.0, 8.0, -8.0);
    // Read as a track whose top bands spike, so that a fresh build fits the
    // top band beside the low one.
    auto spiky = track;
    for (int i = 0; i < thirdOctaveBandCount; ++i)
        if (thirdOctaveCentres[i] >= 6300.0f && thirdOctaveCentres[i] <= 12500.0f)
            spiky.analysis.bandP98Db[i] += 6.0f;
    BuildInputs twoBands;
    twoBands.genre = 2;
    twoBands.style = 3;
    twoBands.targetLufs = -9.0f;
    twoBands.recipes = recipeMask (RecipeBit::TameHarshness);

    // Fit inputs: every module up to the limiter on in the basis, ratios 1.5, 2.0 and 2.5 on the
    // three multiband bands, known reductions for bands 0 and 2, and an order starting with module
    // 4.
    BuildInputs fit = twoBands;
    fit.fit = true;
    fit.basisName = "snapshot A";
    for (int m = 0; m <= limiterIndex; ++m)
        fit.basis.moduleOn[m] = true;
    for (int b = 0; b < 3; ++b)
        fit.basis.multiband.band[b].ratio = 1.5f + 0.5f * static_cast<float> (b);
    fit.basisAmounts.known = true;
    fit.basisAmounts.multibandReduction[0] = 1.0f;
    fit.basisAmounts.multibandReduction[2] = 0.5f;
    fit.basisOrder = { 4, 0, 1, 2, 3, 5, 6 };

    BuildInputs turnedDown;
    turnedDown.genre = 0;
    turnedDown.style = 1;
    turnedDown.targetLufs = -14.0f;

    struct HelperCase
    {
        const char* name;
        const test::HeardTrack& track;
        BuildInputs inputs;
        int bandsFitted;
    };
    // Expected crossover passes per case: two for the spiky fresh build, three for the fit, none
    // for the loud track turned down.
    const HelperCase cases[] = {
        { "fresh, two bands", spiky, twoBands, 2 },
        { "fit, three bands, clipper first", track, fit, 3 },
        { "loud track turned down", loudTrack, turnedDown, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SolveCounts alone, helped;
        const auto a = buildMaster (c.track.analysis, &c.track.capture, c.inputs, {}, &alone);
        // Four helpers; the helped build must give the same result and the same counts as the
        // one-thread build, and the lone build must drop no limiter render.
        RenderHelpers helpers (4);
        const auto b = buildMaster (c.track.analysis, &c.track.capture, c.inputs, {}, &helped, helpers);
        test::expectSameResult (a, b);
        EXPECT_EQ (alone.crossoverPasses, c.bandsFitted);
        EXPECT_EQ (helped.crossoverPasses, alone.crossoverPasses);
        EXPECT_EQ (helped.thresholdSteps, alone.thresholdSteps);
        EXPECT_EQ (helped.moduleRenders, alone.moduleRenders);
        EXPECT_EQ (helped.clipperCandidates, alone.clipperCandidates);
        EXPECT_EQ (helped.limiterRenders, alone.limiterRenders);
        EXPECT_EQ (alone.limiterRendersDropped, 0);
    }
}

} // namespace
} // namespace qh
