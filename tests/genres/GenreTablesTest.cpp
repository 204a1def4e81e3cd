/*
 * Pins the listen genre tables to their tabled values. Covered are the display names of genres,
 * styles, recipes and saturation types in index order, the recipe bit helpers, every builder
 * setting and sampled curve points of the nine genre profiles, the clamping of index lookups, and
 * the 31 band centres. Exact float equality is used throughout because the values are literal
 * transcriptions, not results of arithmetic.
 */
#include "listen/GenreTables.h"
#include "listen/TrackAnalysis.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>

using namespace qh;

TEST (GenreTables, NamesInIndexOrder)
{
    const char* genres[] = { "House", "Deep House", "Techno", "Dub Techno", "Minimal",
                             "Electronica", "IDM", "Ambient", "Breaks / Electro" };
    const char* styles[] = { "Clean", "Warm", "Punchy", "Dense" };
    const char* recipes[] = { "Cleaner low end", "Stereo clarity", "Tame harshness", "More punch",
                              "Warmth", "Keep dynamics", "Loud and dense", "Vinyl prep" };
    const char* types[] = { "Tape", "Tube", "Transformer" };

    // The static_asserts fail the build if a table grows or shrinks, so the fixed-count loops
    // below cannot silently miss entries.
    static_assert (std::size (genreNames) == 9 && std::size (genreProfiles) == 9);
    static_assert (std::size (styleNames) == 4 && std::size (recipeNames) == 8);
    static_assert (std::size (saturationTypeNames) == 3);
    for (int i = 0; i < 9; ++i)
        EXPECT_STREQ (genreNames[i], genres[i]);
    for (int i = 0; i < 4; ++i)
        EXPECT_STREQ (styleNames[i], styles[i]);
    for (int i = 0; i < 8; ++i)
        EXPECT_STREQ (recipeNames[i], recipes[i]);
    for (int i = 0; i < 3; ++i)
        EXPECT_STREQ (saturationTypeNames[i], types[i]);

    // A recipe's mask is one bit at its index in recipeNames: CleanerLowEnd at 0 gives 1, Warmth
    // at 4 gives 16, and VinylPrep at 7 gives 128.
    EXPECT_EQ (recipeMask (RecipeBit::CleanerLowEnd), 1u);
    EXPECT_EQ (recipeMask (RecipeBit::Warmth), 16u);
    EXPECT_EQ (recipeMask (RecipeBit::VinylPrep), 128u);
    // 0x60 is bits 5 and 6, which are KeepDynamics and LoudAndDense; MorePunch is bit 3 and stays
    // clear.
    EXPECT_TRUE (hasRecipe (0x60u, RecipeBit::KeepDynamics));
    EXPECT_TRUE (hasRecipe (0x60u, RecipeBit::LoudAndDense));
    EXPECT_FALSE (hasRecipe (0x60u, RecipeBit::MorePunch));
}

// Every builder setting of every row, and spot values of each curve: a
// transcription fault in any column or any curve segment shows here.
TEST (GenreTables, ProfileRowsAsTabled)
{
    struct Row
    {
        // Fields follow the profile members checked below; type indexes saturationTypeNames, so 2
        // is Transformer.
        float mono, lowBand, clip;
        int type;
        float drive, cleanBelow, release, lookahead, adaptive;
    };
    // Row g is genre g in genreNames order, starting with House.
    const Row rows[9] = {
        { 120, 0.8f, 1.5f, 0, 2, 20, 100, 2, 70 },   { 110, 0.6f, 1, 0, 2.5f, 20, 150, 3, 75 },
        { 150, 1, 2, 2, 2, 90, 70, 1.5f, 65 },       { 110, 0.6f, 1, 0, 2.5f, 20, 200, 3, 80 },
        { 130, 0.6f, 1.5f, 2, 1.5f, 100, 80, 1.5f, 65 }, { 100, 0, 1, 1, 2, 20, 150, 2.5f, 75 },
        { 90, 0, 0.5f, 1, 1.5f, 20, 120, 2, 70 },     { 70, 0, 0, 0, 1.5f, 20, 300, 4, 85 },
        { 120, 0.8f, 2, 2, 2, 90, 70, 1.5f, 60 },
    };
    for (int g = 0; g < 9; ++g)
    {
        SCOPED_TRACE (genreNames[g]);
        const auto& p = genreProfiles[g];
        EXPECT_EQ (p.monoBelowHz, rows[g].mono);
        EXPECT_EQ (p.lowBandAmountDb, rows[g].lowBand);
        EXPECT_EQ (p.clipAmountDb, rows[g].clip);
        EXPECT_EQ (p.saturationType, rows[g].type);
        EXPECT_EQ (p.driveDb, rows[g].drive);
        EXPECT_EQ (p.cleanBelowHz, rows[g].cleanBelow);
        EXPECT_EQ (p.releaseMs, rows[g].release);
        EXPECT_EQ (p.lookaheadMs, rows[g].lookahead);
        EXPECT_EQ (p.adaptivePercent, rows[g].adaptive);
        EXPECT_EQ (p.curveDb[17], 0.0f) << "1 kHz is the reference";
    }

    // {genre, band, value}: first and last band of each of the four segments
    // of every row, plus interior points.
    struct Spot
    {
        int genre, band;
        float db;
    };
    // Bands index thirdOctaveCentres, so band 0 is 20 Hz, band 17 is 1 kHz and band 30 is 20 kHz.
    const Spot spots[] = {
        { 0, 0, -2 }, { 0, 5, 9.5f }, { 0, 7, 7 }, { 0, 8, 5.5f }, { 0, 15, 0.6f }, { 0, 16, 0.3f }, { 0, 23, -3.6f }, { 0, 24, -4.5f }, { 0, 30, -18 },
        { 1, 6, 8.8f }, { 1, 8, 6 }, { 1, 15, 0.8f }, { 1, 16, 0.4f }, { 1, 23, -4.2f }, { 1, 24, -5.2f }, { 1, 29, -13.8f }, { 1, 30, -19 },
        { 2, 0, -1 }, { 2, 4, 10 }, { 2, 5, 10 }, { 2, 10, 3.2f }, { 2, 16, 0 }, { 2, 23, -3.2f }, { 2, 28, -9.2f }, { 2, 30, -17 },
        { 3, 0, 0 }, { 3, 4, 10.5f }, { 3, 9, 5.2f }, { 3, 15, 1 }, { 3, 22, -3.9f }, { 3, 27, -10.3f }, { 3, 30, -21 },
        { 4, 0, -3 }, { 4, 3, 7 }, { 4, 11, 1.8f }, { 4, 16, 0 }, { 4, 23, -3 }, { 4, 24, -3.8f }, { 4, 30, -17 },
        { 5, 0, -5 }, { 5, 1, -1 }, { 5, 6, 6.3f }, { 5, 12, 2.3f }, { 5, 21, -2 }, { 5, 26, -6.1f }, { 5, 29, -11.6f },
        { 6, 1, -1.5f }, { 6, 7, 5.2f }, { 6, 9, 3.7f }, { 6, 18, -0.2f }, { 6, 24, -3.1f }, { 6, 29, -10 }, { 6, 30, -15 },
        { 7, 4, 4.8f }, { 7, 6, 5.8f }, { 7, 7, 5.6f }, { 7, 8, 5.1f }, { 7, 20, -1.8f }, { 7, 28, -10.6f }, { 7, 30, -18.5f },
        { 8, 0, -4 }, { 8, 1, 0 }, { 8, 5, 8 }, { 8, 10, 3.8f }, { 8, 15, 0.5f }, { 8, 19, -0.6f }, { 8, 25, -4.4f }, { 8, 30, -17 },
    };
    for (const auto& s : spots)
        EXPECT_EQ (genreProfiles[s.genre].curveDb[s.band], s.db) << genreNames[s.genre] << " band " << s.band;
}

TEST (GenreTables, LookupsClampIndicesFromCorruptProjects)
{
    // Out-of-range indices clamp to the nearest end of each table, and in-range ones pass through.
    EXPECT_STREQ (genreName (12), "Breaks / Electro");
    EXPECT_STREQ (genreName (-1), "House");
    EXPECT_STREQ (genreName (4), "Minimal");
    EXPECT_STREQ (styleName (4), "Dense");
    EXPECT_STREQ (styleName (-7), "Clean");
    EXPECT_STREQ (recipeName (8), "Vinyl prep");
    EXPECT_STREQ (recipeName (-1), "Cleaner low end");
    EXPECT_STREQ (saturationTypeName (3), "Transformer");
    EXPECT_STREQ (saturationTypeName (-1), "Tape");
    // genreProfileFor returns a reference into genreProfiles, so addresses are compared. A very
    // large index such as 1 << 30 still lands on the last row.
    EXPECT_EQ (&genreProfileFor (9), &genreProfiles[8]);
    EXPECT_EQ (&genreProfileFor (1 << 30), &genreProfiles[8]);
    EXPECT_EQ (&genreProfileFor (-1), &genreProfiles[0]);
    EXPECT_EQ (&genreProfileFor (3), &genreProfiles[3]);
}

TEST (GenreTables, ThirdOctaveCentres)
{
    // The 31 nominal third-octave centres from 20 Hz to 20 kHz; curveDb and the target curve use
    // the same band indices.
    const float expected[31] = { 20, 25, 31.5f, 40, 50, 63, 80, 100, 125, 160, 200, 250, 315, 400, 500, 630,
                                 800, 1000, 1250, 1600, 2000, 2500, 3150, 4000, 5000, 6300, 8000, 10000,
                                 12500, 16000, 20000 };
    for (int i = 0; i < 31; ++i)
        EXPECT_EQ (thirdOctaveCentres[i], expected[i]);
}
