/*
 * Checks BuildInputs::targetCurveAt. A band's target is the genre profile's curve plus tilts from
 * the style and the Warmth recipe, and a learned reference curve replaces it when enabled.
 * Out-of-range genre and style values still give a defined curve.
 */
#include "listen/GenreTables.h"
#include "listen/TrackAnalysis.h"

#include <gtest/gtest.h>

using namespace qh;

namespace
{
// Builds inputs with only genre, style and recipe mask set, leaving everything else at its
// defaults.
BuildInputs inputs (int genre, Style style, uint32_t recipes = 0)
{
    BuildInputs in;
    in.genre = genre;
    in.style = static_cast<int> (style);
    in.recipes = recipes;
    return in;
}

// Tilt = curve with the choice minus the bare genre curve.
float tilt (const BuildInputs& in, int band)
{
    // genreProfileFor clamps the genre, so the subtraction uses the same row targetCurveAt reads,
    // even for out-of-range genres.
    return in.targetCurveAt (band) - genreProfileFor (in.genre).curveDb[band];
}
} // namespace

TEST (TargetCurve, CleanWithoutWarmthIsTheGenreCurveExactly)
{
    for (int g = 0; g < 9; ++g)
    {
        // CleanerLowEnd and LoudAndDense are set to show that recipes other than Warmth leave the
        // curve alone.
        const auto in = inputs (g, Style::Clean, recipeMask (RecipeBit::CleanerLowEnd) | recipeMask (RecipeBit::LoudAndDense));
        for (int b = 0; b < 31; ++b)
            EXPECT_EQ (in.targetCurveAt (b), genreProfiles[g].curveDb[b]) << g << " " << b;
    }
}

TEST (TargetCurve, TiltsAboveFourKilohertz)
{
    // Bands 24-30 (5 kHz .. 20 kHz), as the tilt table gives them.
    const float warm[] = { -0.161f, -0.328f, -0.5f, -0.661f, -0.822f, -1.0f, -1.161f };
    // Each warmth value is 0.8 of the warm one (band 24: 0.8 × -0.161 ≈ -0.129). The two reach -1
    // and -0.8 dB at band 29, 16 kHz.
    const float warmth[] = { -0.129f, -0.262f, -0.4f, -0.529f, -0.658f, -0.8f, -0.929f };
    const auto warmStyle = inputs (2, Style::Warm);
    const auto warmthRecipe = inputs (2, Style::Clean, recipeMask (RecipeBit::Warmth));
    const auto both = inputs (2, Style::Warm, recipeMask (RecipeBit::Warmth));
    for (int i = 0; i < 7; ++i)
    {
        const int band = 24 + i;
        EXPECT_NEAR (tilt (warmStyle, band), warm[i], 0.0015f) << band;
        EXPECT_NEAR (tilt (warmthRecipe, band), warmth[i], 0.0015f) << band;
        // Style and recipe tilts add, so the tolerance doubles.
        EXPECT_NEAR (tilt (both, band), warm[i] + warmth[i], 0.003f) << band;
    }
    // The tests are strictly above 4 kHz: band 23 is untouched, as is
    // everything below.
    for (int band = 0; band <= 23; ++band)
    {
        EXPECT_EQ (tilt (warmStyle, band), 0.0f) << band;
        EXPECT_EQ (tilt (both, band), 0.0f) << band;
    }
}

TEST (TargetCurve, PunchyAndDenseTiltTheirBandsOnly)
{
    const auto punchy = inputs (0, Style::Punchy);
    const auto dense = inputs (7, Style::Dense);
    for (int band = 0; band < 31; ++band)
    {
        // Punchy lifts bands 19 to 24 (1.6 to 5 kHz) by 0.5 dB; Dense lifts bands 0 to 6 (20 to 80
        // Hz).
        EXPECT_EQ (tilt (punchy, band), (band >= 19 && band <= 24) ? 0.5f : 0.0f) << band;
        EXPECT_EQ (tilt (dense, band), band <= 6 ? 0.5f : 0.0f) << band;
    }
    // The Warmth recipe adds on top of Punchy at 5 kHz.
    EXPECT_NEAR (tilt (inputs (0, Style::Punchy, recipeMask (RecipeBit::Warmth)), 24), 0.5f - 0.129f, 0.0015f);
}

TEST (TargetCurve, ReferenceReplacesGenreOnlyWhenLearned)
{
    // The reference rises 0.25 dB per band from -3 dB and reaches 4.5 dB at band 30, where the
    // Warm tilts would also apply.
    auto in = inputs (3, Style::Warm, recipeMask (RecipeBit::Warmth));
    for (int b = 0; b < 31; ++b)
        in.referenceCurveDb[b] = 0.25f * static_cast<float> (b) - 3.0f;

    // useReference alone is not enough: without referenceLearned, the curve is the genre-and-tilt
    // one.
    in.useReference = true;
    in.referenceLearned = false;
    EXPECT_EQ (in.targetCurveAt (30), inputs (3, Style::Warm, recipeMask (RecipeBit::Warmth)).targetCurveAt (30));
    EXPECT_NE (in.targetCurveAt (30), in.referenceCurveDb[30]);

    // Once learned, the reference replaces the whole curve, tilts included.
    in.referenceLearned = true;
    for (int b = 0; b < 31; ++b)
        EXPECT_EQ (in.targetCurveAt (b), in.referenceCurveDb[b]) << b;

    in.useReference = false;
    EXPECT_NE (in.targetCurveAt (30), in.referenceCurveDb[30]);
}

TEST (TargetCurve, OutOfRangeGenreAndStyleReadTheNearestRowOrNoTilt)
{
    for (int b = 0; b < 31; ++b)
    {
        EXPECT_EQ (inputs (9, Style::Clean).targetCurveAt (b), genreProfiles[8].curveDb[b]);
        EXPECT_EQ (inputs (-4, Style::Clean).targetCurveAt (b), genreProfiles[0].curveDb[b]);
        BuildInputs odd = inputs (5, Style::Clean);
        // A style past the last one adds no tilt.
        odd.style = 9;
        EXPECT_EQ (odd.targetCurveAt (b), genreProfiles[5].curveDb[b]);
    }
}
