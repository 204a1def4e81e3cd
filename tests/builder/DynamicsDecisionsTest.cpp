/*
 * Tests the builder's dynamics decisions: the limiter character, the multiband, saturation and
 * clipper decisions, and the half-beat release and starting clipper ceiling helpers. Most tests
 * are tables of cases; each case builds a DynamicsFixture for a genre and style, sets recipes,
 * target, vinyl or a fit basis, runs one decision and compares the settings written, the
 * DynamicsToSolve flags and amounts, and the exact note text. The fixture builds a fresh context
 * for every decision call, so inputs changed between calls take effect.
 */
#include "builder/DecisionFixture.h"

#include "listen/DynamicsDecisions.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qh
{
namespace
{

// Genre and style numbers as BuildInputs carries them; only those the cases use are named.
constexpr int house = 0, techno = 2, electronica = 5, idm = 6, ambient = 7, breaks = 8;
constexpr int clean = 0, warm = 1, punchy = 2, dense = 3;

// Every case starts at a PLR of 10 dB and 120 BPM unless it changes them.
struct DynamicsFixture : test::DecisionFixture
{
    // Filled by the multiband and clipper decisions with what remains to be solved: which bands to
    // fit, their amounts and the clipper's amount.
    DynamicsToSolve toSolve;

    DynamicsFixture (int genre, int style)
    {
        inputs.genre = genre;
        inputs.style = style;
        analysis.plrDb = 10.0f;
        // 120 BPM makes a beat 500 ms, so the half-beat low-band release expected below is 250 ms.
        analysis.tempoBpm = 120.0f;
    }

    void multiband()
    {
        // Rebuilt on every call from the fixture's current analysis, inputs and result.
        auto c = context();
        decideMultiband (c, toSolve);
    }
    void saturation()
    {
        auto c = context();
        decideSaturation (c);
    }
    void clipper()
    {
        auto c = context();
        decideClipper (c, toSolve);
    }

    const ChainSettings& s() const { return result.settings; }
};

// The gain set before the call must come back unchanged and the ceiling must come from
// inputs.ceilingDbtp, while release, adaptive, lookahead and link follow the table.
TEST (LimiterChoice, GenreStyleAndRecipesShapeTheCharacter)
{
    struct Case
    {
        int genre, style;
        uint32_t recipes;
        bool vinyl;
        float release, adaptive, lookahead, link;
    };
    const auto bit = [] (RecipeBit b) { return recipeMask (b); };
    const Case cases[] = {
        { house, clean, 0, false, 140.0f, 80.0f, 3.0f, 100.0f },
        { techno, punchy, 0, false, 70.0f, 55.0f, 1.2f, 85.0f },
        { breaks, punchy, bit (RecipeBit::MorePunch), false, 70.0f, 40.0f, 1.0f, 85.0f },
        { house, warm, 0, false, 125.0f, 70.0f, 2.5f, 100.0f },
        { house, dense, 0, false, 70.0f, 80.0f, 2.0f, 85.0f },
        { ambient, clean, 0, false, 420.0f, 95.0f, 5.0f, 100.0f },
        // 300 x 1.25 x 1.2 x 1.5 x 1.5 = 1012.5 holds at 1000 ms.
        { ambient, warm, bit (RecipeBit::Warmth) | bit (RecipeBit::KeepDynamics), true, 1000.0f, 95.0f, 5.0f, 100.0f },
        { house, warm, bit (RecipeBit::LoudAndDense), false, 100.0f, 80.0f, 2.5f, 100.0f },
        { house, clean, bit (RecipeBit::VinylPrep), false, 210.0f, 80.0f, 3.0f, 100.0f },
        { house, clean, bit (RecipeBit::MorePunch), false, 140.0f, 70.0f, 2.1f, 85.0f },
    };
    for (const auto& c : cases)
    {
        BuildInputs inputs;
        inputs.genre = c.genre;
        inputs.style = c.style;
        inputs.recipes = c.recipes;
        inputs.vinyl = c.vinyl;
        inputs.ceilingDbtp = -1.3f;
        dsp::LimiterSettings limiter;
        limiter.gainDb = 7.5f;
        chooseLimiterSettings (limiter, genreProfileFor (c.genre), inputs);
        // Release and link are compared exactly, so their expected values must come out as exact
        // whole numbers; adaptive and lookahead only within a few ulps.
        EXPECT_EQ (limiter.releaseMs, c.release) << c.genre << "/" << c.style;
        EXPECT_FLOAT_EQ (limiter.adaptivePercent, c.adaptive) << c.genre << "/" << c.style;
        EXPECT_FLOAT_EQ (limiter.lookaheadMs, c.lookahead) << c.genre << "/" << c.style;
        EXPECT_EQ (limiter.linkPercent, c.link) << c.genre << "/" << c.style;
        EXPECT_EQ (limiter.ceilingDb, -1.3f);
        EXPECT_EQ (limiter.gainDb, 7.5f);
    }
}

TEST (LimiterChoice, ClampsAndTheBasisCharacterInFitMode)
{
    // No profile goes past the clamps by itself: a fit basis does.
    BuildInputs inputs;
    inputs.fit = true;
    inputs.ceilingDbtp = -2.0f;
    // Values beyond every range: release comes back clamped to 1000 ms, adaptive to 0 % and
    // lookahead to 5 ms; link 42 passes through and the ceiling is still the inputs', not the
    // basis'.
    inputs.basis.limiter = { 3.0f, -0.5f, 2000.0f, -20.0f, 7.77f, 42.0f };
    dsp::LimiterSettings limiter;
    chooseLimiterSettings (limiter, genreProfileFor (house), inputs);
    EXPECT_EQ (limiter.ceilingDb, -2.0f);
    EXPECT_EQ (limiter.releaseMs, 1000.0f);
    EXPECT_EQ (limiter.adaptivePercent, 0.0f);
    EXPECT_FLOAT_EQ (limiter.lookaheadMs, 5.0f);
    EXPECT_EQ (limiter.linkPercent, 42.0f);

    // The lower clamps: a 3.4 ms release rises to 5 ms, 101 % adaptive falls to 100 % and 0.26 ms
    // lookahead rises to 0.5 ms.
    inputs.basis.limiter = { 0.0f, -1.0f, 3.4f, 101.0f, 0.26f, 100.0f };
    chooseLimiterSettings (limiter, genreProfileFor (house), inputs);
    EXPECT_EQ (limiter.releaseMs, 5.0f);
    EXPECT_EQ (limiter.adaptivePercent, 100.0f);
    EXPECT_FLOAT_EQ (limiter.lookaheadMs, 0.5f);

    // Inside the ranges the values are rounded: release to whole ms (123.4 to 123) and lookahead
    // to tenths (1.26 to 1.3).
    inputs.basis.limiter = { 0.0f, -1.0f, 123.4f, 50.0f, 1.26f, 100.0f };
    chooseLimiterSettings (limiter, genreProfileFor (house), inputs);
    EXPECT_EQ (limiter.releaseMs, 123.0f);
    EXPECT_FLOAT_EQ (limiter.lookaheadMs, 1.3f);
}

TEST (MultibandDecision, LowBandForPunchOrDensityTimedToHalfABeat)
{
    DynamicsFixture f (techno, punchy);
    // A mono-below of 150 Hz lies inside 90 to 160, so the low crossover follows it exactly.
    f.result.settings.stereo.monoBelowHz = 150.0f;
    f.multiband();
    const auto& mb = f.s().multiband;
    EXPECT_TRUE (f.s().moduleOn[multibandIndex]);
    EXPECT_EQ (mb.crossoverLow, 150.0f);
    EXPECT_EQ (mb.crossoverHigh, 6000.0f);
    EXPECT_EQ (mb.band[0].ratio, 2.0f);
    EXPECT_EQ (mb.band[0].attackMs, 30.0f);
    EXPECT_EQ (mb.band[0].releaseMs, 250.0f);
    EXPECT_TRUE (f.toSolve.fitBand[0]);
    EXPECT_FLOAT_EQ (f.toSolve.bandAmountDb[0], 1.0f);
    EXPECT_FALSE (f.toSolve.fitBand[1]);
    EXPECT_FALSE (f.toSolve.fitBand[2]);
    EXPECT_EQ (mb.band[1].ratio, 1.0f);
    EXPECT_EQ (mb.band[2].ratio, 1.0f);
    // Unused bands are left at 1:1 with the -20 dB threshold the test expects.
    EXPECT_EQ (mb.band[2].thresholdDb, -20.0f);
    ASSERT_EQ (f.notesOf (multibandIndex).size(), 1u);
    EXPECT_EQ (f.notesOf (multibandIndex)[0],
               "Low band below 150 Hz at 2.0:1, 30 ms attack, 250 ms release: holds kick and bass steady, about 1.0 dB.");

    DynamicsFixture d (house, dense);
    d.setRecipe (RecipeBit::LoudAndDense);
    d.setRecipe (RecipeBit::MorePunch);
    d.multiband();
    // Expected as 0.8 dB scaled by 1.3 twice, about 1.352 dB, with both recipes set.
    EXPECT_FLOAT_EQ (d.toSolve.bandAmountDb[0], 0.8f * 1.3f * 1.3f);
    EXPECT_EQ (d.s().multiband.band[0].ratio, 2.5f);
    EXPECT_EQ (d.s().multiband.band[0].attackMs, 40.0f);
}

TEST (MultibandDecision, WhenTheLowBandStaysOut)
{
    struct Case
    {
        int genre, style;
        uint32_t recipes;
        bool lowBand;
        float amount;
    };
    const auto bit = [] (RecipeBit b) { return recipeMask (b); };
    const Case cases[] = {
        { house, clean, 0, false, 0.0f },                                   // style and recipes do not ask
        { house, warm, 0, false, 0.0f },
        { electronica, punchy, 0, false, 0.0f },                            // profile has no low band
        { electronica, punchy, bit (RecipeBit::CleanerLowEnd), true, 0.6f },
        { house, clean, bit (RecipeBit::CleanerLowEnd), true, 0.8f },
        { house, punchy, bit (RecipeBit::KeepDynamics), false, 0.0f },
        { house, clean, bit (RecipeBit::LoudAndDense), true, 0.8f * 1.3f },
    };
    for (const auto& c : cases)
    {
        DynamicsFixture f (c.genre, c.style);
        f.inputs.recipes = c.recipes;
        f.multiband();
        EXPECT_EQ (f.toSolve.fitBand[0], c.lowBand) << c.genre << "/" << c.style;
        EXPECT_FLOAT_EQ (f.toSolve.bandAmountDb[0], c.amount) << c.genre << "/" << c.style;
        // In these cases no other band is triggered, so the module is on exactly when the low band
        // is fitted.
        EXPECT_EQ (f.s().moduleOn[multibandIndex], c.lowBand);
    }
}

TEST (MultibandDecision, LowCrossoverFollowsMonoBelowInsideNinetyToOneSixty)
{
    struct Case
    {
        int genre;
        float mono, crossover;
    };
    // 179.2 Hz clamps to 160 and 70 Hz to 90, while 130 Hz passes unchanged; a 20 Hz mono-below
    // gives 120 Hz for house but 90 Hz for ambient, so that value is not simply clamped.
    const Case cases[] = { { house, 179.2f, 160.0f }, { house, 70.0f, 90.0f }, { ambient, 20.0f, 90.0f },
                           { house, 20.0f, 120.0f }, { house, 130.0f, 130.0f } };
    for (const auto& c : cases)
    {
        DynamicsFixture f (c.genre, punchy);
        f.result.settings.stereo.monoBelowHz = c.mono;
        f.multiband();
        EXPECT_EQ (f.s().multiband.crossoverLow, c.crossover) << c.mono;
    }
}

TEST (MultibandDecision, HalfBeatReleaseAtAnyTempo)
{
    // Half of 60000 / BPM ms: 120 BPM gives 250 ms and 240 BPM gives 125 ms.
    EXPECT_FLOAT_EQ (halfBeatReleaseMs (120.0f), 250.0f);
    EXPECT_FLOAT_EQ (halfBeatReleaseMs (240.0f), 125.0f);
    // 60 BPM would give 500 ms and 500 BPM 60 ms; these expectations show limits at 300 ms and 80
    // ms.
    EXPECT_FLOAT_EQ (halfBeatReleaseMs (60.0f), 300.0f);
    EXPECT_FLOAT_EQ (halfBeatReleaseMs (500.0f), 80.0f);
    // Zero, negative and NaN tempos all give 250 ms, the value for 120 BPM.
    EXPECT_FLOAT_EQ (halfBeatReleaseMs (0.0f), 250.0f);
    EXPECT_FLOAT_EQ (halfBeatReleaseMs (-90.0f), 250.0f);
    EXPECT_FLOAT_EQ (halfBeatReleaseMs (std::nanf ("")), 250.0f);
}

TEST (MultibandDecision, TopBandWhenTheHighsSpikeOverTheRest)
{
    // Every band's P50 is -40 dB; the P98 spread is topSpread for centres 6.3 to 12.5 kHz and
    // restSpread elsewhere, so the top bands spike by their difference.
    const auto withSpread = [] (DynamicsFixture& f, float topSpread, float restSpread) {
        for (int i = 0; i < thirdOctaveBandCount; ++i)
        {
            const float c = thirdOctaveCentres[i];
            f.analysis.bandP50Db[i] = -40.0f;
            f.analysis.bandP98Db[i] = -40.0f + ((c >= 6300.0f && c <= 12500.0f) ? topSpread : restSpread);
        }
    };
    struct Case
    {
        int style;
        uint32_t recipes;
        float topSpread;
        bool topBand;
        float amount;
    };
    const auto tame = recipeMask (RecipeBit::TameHarshness);
    // With a rest spread of 5 dB, dense triggers between a 4.0 and a 4.5 dB difference and Tame
    // harshness between 2.0 and 2.5 dB; dense fits 0.6 dB and clean with the recipe 0.8 dB.
    const Case cases[] = {
        { dense, 0, 9.0f, false, 0.0f },  // spread 9 - 5 = 4: not above the trigger
        { dense, 0, 9.5f, true, 0.6f },
        { clean, tame, 7.5f, true, 0.8f }, // lower trigger with Tame harshness
        { clean, tame, 7.0f, false, 0.0f },
        { punchy, 0, 20.0f, false, 0.0f },  // the style does not ask
        { dense, recipeMask (RecipeBit::KeepDynamics), 20.0f, false, 0.0f },
    };
    for (const auto& c : cases)
    {
        DynamicsFixture f (idm, c.style);
        f.inputs.recipes = c.recipes;
        withSpread (f, c.topSpread, 5.0f);
        f.multiband();
        EXPECT_EQ (f.toSolve.fitBand[2], c.topBand) << c.topSpread;
        EXPECT_FLOAT_EQ (f.toSolve.bandAmountDb[2], c.amount) << c.topSpread;
        EXPECT_EQ (f.s().moduleOn[multibandIndex], c.topBand);
        if (c.topBand)
        {
            const auto& high = f.s().multiband.band[2];
            EXPECT_EQ (high.ratio, 2.0f);
            EXPECT_EQ (high.attackMs, 1.5f);
            EXPECT_EQ (high.releaseMs, 70.0f);
            ASSERT_EQ (f.notesOf (multibandIndex).size(), 1u);
            // The excess spread is printed with one decimal, e.g. 9.5 - 5 gives "4.5".
            EXPECT_EQ (f.notesOf (multibandIndex)[0], "Top band above 6.00 kHz spikes "
                                                          + juce::String (c.topSpread - 5.0f, 1)
                                                          + " dB more than the rest: 2:1, fast, only on the peaks.");
        }
    }
}

TEST (MultibandDecision, FitSolvesTheWorkingBandsOfTheBasis)
{
    struct Case
    {
        bool known;
        float working[3];
        float amounts[3];
    };
    const Case cases[] = {
        { false, { 2.0f, 2.0f, 2.0f }, { 0.8f, 0.0f, 0.6f } },
        { true, { 1.7f, 2.0f, 0.03f }, { 1.7f, 0.0f, 0.6f } },
    };
    for (const auto& c : cases)
    {
        DynamicsFixture f (house, clean);
        f.inputs.fit = true;
        f.inputs.basis.moduleOn[multibandIndex] = true;
        auto& basis = f.inputs.basis.multiband;
        basis.crossoverLow = 101.0f;
        basis.crossoverHigh = 5000.0f;
        // Low band at 3:1; the middle band's 1.001:1 below is not fitted, and the high band runs
        // at 1.5:1 with 0.5 dB gain.
        basis.band[0] = { -18.0f, 3.0f, 20.0f, 150.0f, 1.0f };
        basis.band[1] = { -22.0f, 1.001f, 10.0f, 100.0f, -1.0f };
        basis.band[2] = { -30.0f, 1.5f, 2.0f, 60.0f, 0.5f };
        // Without known amounts the low and high bands fall back to 0.8 and 0.6 dB; with them the
        // low band takes its measured 1.7 dB, while the high band's 0.03 dB still gives 0.6.
        f.inputs.basisAmounts.known = c.known;
        for (int b = 0; b < 3; ++b)
            f.inputs.basisAmounts.multibandReduction[b] = c.working[b];
        f.multiband();

        EXPECT_TRUE (f.s().moduleOn[multibandIndex]);
        EXPECT_EQ (f.s().multiband.crossoverLow, 101.0f);
        EXPECT_EQ (f.s().multiband.band[1].ratio, 1.001f);
        EXPECT_EQ (f.s().multiband.band[2].gainDb, 0.5f);
        for (int b = 0; b < 3; ++b)
        {
            EXPECT_EQ (f.toSolve.fitBand[b], b != 1) << b;
            EXPECT_FLOAT_EQ (f.toSolve.bandAmountDb[b], c.amounts[b]) << b;
        }
        const auto notes = f.notesOf (multibandIndex);
        ASSERT_EQ (notes.size(), 2u);
        EXPECT_EQ (notes[0], "Low band kept at 3.0:1, threshold solved for about " + juce::String (c.amounts[0], 1) + " dB.");
        EXPECT_EQ (notes[1], "High band kept at 1.5:1, threshold solved for about 0.6 dB.");
    }

    // A fit whose basis has the multiband off leaves the module off, fits nothing and writes no
    // note, yet the crossover still comes out at 150 Hz.
    DynamicsFixture off (techno, punchy);
    off.inputs.fit = true;
    off.multiband();
    EXPECT_FALSE (off.s().moduleOn[multibandIndex]);
    EXPECT_FALSE (off.toSolve.fitBand[0]);
    EXPECT_EQ (off.s().multiband.crossoverLow, 150.0f);
    EXPECT_TRUE (off.result.notes.empty());
}

TEST (SaturationDecision, ProfileStyleRecipesAndDensity)
{
    struct Case
    {
        int genre, style;
        uint32_t recipes;
        float plr;
        int type;
        float drive, tone, cleanBelow, mix;
        const char* note; // null: off
    };
    const auto bit = [] (RecipeBit b) { return recipeMask (b); };
    const Case cases[] = {
        { house, clean, 0, 10.0f, 0, 0.0f, 0.0f, 20.0f, 100.0f, nullptr },
        { techno, punchy, 0, 8.0f, 2, 2.0f, 0.0f, 90.0f, 100.0f,
          "Transformer at 2.0 dB drive for colour, level-matched, clean below 90 Hz so the sub stays tight." },
        { electronica, dense, 0, 10.0f, 1, 3.0f, 0.0f, 20.0f, 70.0f,
          "Tube at 3.0 dB drive for colour, level-matched, 70 % parallel." },
        { electronica, dense, 0, 7.0f, 1, 1.5f, 0.0f, 20.0f, 70.0f,
          "Tube at 1.5 dB drive for colour, level-matched, 70 % parallel. Less drive than usual: the mix is already dense." },
        { house, warm, 0, 10.0f, 0, 2.5f, -10.0f, 20.0f, 100.0f, "Tape at 2.5 dB drive for colour, level-matched." },
        { electronica, dense, bit (RecipeBit::Warmth), 10.0f, 0, 3.5f, -15.0f, 20.0f, 100.0f,
          "Tape at 3.5 dB drive for colour, level-matched." },
        { house, warm, bit (RecipeBit::TameHarshness) | bit (RecipeBit::CleanerLowEnd), 10.0f, 0, 2.5f, -25.0f, 90.0f,
          100.0f, "Tape at 2.5 dB drive for colour, level-matched, clean below 90 Hz so the sub stays tight." },
        { house, punchy, bit (RecipeBit::LoudAndDense), 10.0f, 2, 2.5f, 0.0f, 90.0f, 100.0f,
          "Transformer at 2.5 dB drive for colour, level-matched, clean below 90 Hz so the sub stays tight." },
        // 1.5 x 0.5 x 0.6 = 0.45 rounds to 0.5 dB: written, but off.
        { idm, punchy, bit (RecipeBit::KeepDynamics), 7.0f, 2, 0.5f, 0.0f, 90.0f, 100.0f, nullptr },
        { idm, punchy, bit (RecipeBit::KeepDynamics), 10.0f, 2, 1.0f, 0.0f, 90.0f, 100.0f,
          "Transformer at 1.0 dB drive for colour, level-matched, clean below 90 Hz so the sub stays tight." },
    };
    for (const auto& c : cases)
    {
        DynamicsFixture f (c.genre, c.style);
        f.inputs.recipes = c.recipes;
        f.analysis.plrDb = c.plr;
        // A non-zero trim set beforehand must come back as 0, so the decision overwrites it in
        // every case.
        f.result.settings.saturation.trimDb = 5.0f;
        f.saturation();
        const auto& sat = f.s().saturation;
        EXPECT_EQ (sat.type, c.type) << c.genre << "/" << c.style;
        EXPECT_FLOAT_EQ (sat.driveDb, c.drive) << c.genre << "/" << c.style;
        EXPECT_EQ (sat.tonePercent, c.tone) << c.genre << "/" << c.style;
        EXPECT_EQ (sat.cleanBelowHz, c.cleanBelow) << c.genre << "/" << c.style;
        EXPECT_EQ (sat.mixPercent, c.mix) << c.genre << "/" << c.style;
        EXPECT_EQ (sat.trimDb, 0.0f);
        // The module is on exactly when a note is expected; the KeepDynamics case at PLR 7 still
        // writes its 0.5 dB drive but stays off.
        EXPECT_EQ (f.s().moduleOn[saturationIndex], c.note != nullptr);
        const auto notes = f.notesOf (saturationIndex);
        if (c.note == nullptr)
        {
            EXPECT_TRUE (notes.empty());
        }
        else
        {
            ASSERT_EQ (notes.size(), 1u);
            EXPECT_EQ (notes[0], c.note);
        }
    }
}

TEST (SaturationDecision, FitCopiesTheBasis)
{
    for (bool on : { false, true })
    {
        DynamicsFixture f (techno, punchy);
        f.inputs.fit = true;
        f.inputs.basis.moduleOn[saturationIndex] = on;
        // The module switch is checked both ways, and the six basis values must come back
        // unchanged in either case with no note written.
        f.inputs.basis.saturation = { 1, 7.0f, 33.0f, 150.0f, 45.0f, -2.0f };
        f.saturation();
        const auto& sat = f.s().saturation;
        EXPECT_EQ (sat.type, 1);
        EXPECT_EQ (sat.driveDb, 7.0f);
        EXPECT_EQ (sat.tonePercent, 33.0f);
        EXPECT_EQ (sat.cleanBelowHz, 150.0f);
        EXPECT_EQ (sat.mixPercent, 45.0f);
        EXPECT_EQ (sat.trimDb, -2.0f);
        EXPECT_EQ (f.s().moduleOn[saturationIndex], on);
        EXPECT_TRUE (f.result.notes.empty());
    }
}

TEST (ClipperDecision, FreshClipperByTargetStyleAndRecipes)
{
    struct Case
    {
        int genre, style;
        float target;
        uint32_t recipes;
        bool vinyl;
        float amount; // 0: no clipper
    };
    const auto bit = [] (RecipeBit b) { return recipeMask (b); };
    const Case cases[] = {
        { techno, punchy, -11.5f, 0, false, 2.0f },
        { techno, punchy, -12.0f, 0, false, 0.0f },
        { techno, dense, -12.0f, bit (RecipeBit::LoudAndDense), false, 0.0f },
        { techno, punchy, -9.0f, bit (RecipeBit::KeepDynamics), false, 0.0f },
        { techno, punchy, -9.0f, bit (RecipeBit::VinylPrep), false, 0.0f },
        { techno, punchy, -9.0f, 0, true, 0.0f },
        { house, clean, -9.0f, 0, false, 0.0f },
        { house, clean, -9.0f, bit (RecipeBit::MorePunch), false, 1.5f * 1.2f },
        { house, clean, -9.0f, bit (RecipeBit::LoudAndDense), false, 1.5f * 1.4f },
        { house, warm, -9.0f, 0, false, 0.7f * 1.5f },
        { house, dense, -9.0f, bit (RecipeBit::MorePunch), false, 1.4f * 1.5f * 1.2f },
        { ambient, dense, -9.0f, 0, false, 0.0f }, // no clip amount in the profile
    };
    for (const auto& c : cases)
    {
        DynamicsFixture f (c.genre, c.style);
        f.inputs.targetLufs = c.target;
        f.inputs.recipes = c.recipes;
        f.inputs.vinyl = c.vinyl;
        f.clipper();
        const bool on = c.amount > 0.0f;
        // Techno punchy needs a target above -12 LUFS: -11.5 switches the clipper on, -12.0 does
        // not.
        EXPECT_EQ (f.s().moduleOn[clipperIndex], on) << c.genre << "/" << c.style << " " << c.target;
        EXPECT_EQ (f.toSolve.clipper, on);
        EXPECT_FLOAT_EQ (f.toSolve.clipAmountDb, c.amount);
        EXPECT_EQ (f.s().clipper.ceilingDb, -1.0f); // solved later
        EXPECT_EQ (f.s().clipper.driveDb, 0.0f);
        const auto notes = f.notesOf (clipperIndex);
        // The note carries the amount with one decimal, e.g. 1.5 x 1.2 = 1.8 prints as "1.8".
        ASSERT_EQ (notes.size(), on ? 1u : 0u);
        if (on)
        {
            EXPECT_EQ (notes[0], "Shaves about " + juce::String (c.amount, 1)
                                     + " dB off the loudest drum peaks before the limiter, so the limiter has less to do on them.");
        }
    }

    DynamicsFixture soft (techno, punchy);
    soft.setRecipe (RecipeBit::TameHarshness);
    soft.clipper();
    // Tame harshness gives 60 % softness; without it the clipper gets 40 %.
    EXPECT_EQ (soft.s().clipper.softnessPercent, 60.0f);
    DynamicsFixture hard (techno, punchy);
    hard.clipper();
    EXPECT_EQ (hard.s().clipper.softnessPercent, 40.0f);
}

TEST (ClipperDecision, FitAimsForTheBasisPeakWhenItIsKnown)
{
    struct Case
    {
        int genre;
        bool basisOn, known;
        float peak, amount;
    };
    const Case cases[] = {
        { ambient, true, false, 3.0f, 1.0f },  // no measured amounts: at least 1.0 dB
        { techno, true, false, 3.0f, 2.0f },
        { idm, true, true, 0.03f, 1.0f },      // too small to aim for: the profile, at least 1.0
        { idm, true, true, 2.4f, 2.4f },
        { techno, false, true, 2.4f, 0.0f },
    };
    for (const auto& c : cases)
    {
        DynamicsFixture f (c.genre, clean);
        f.inputs.fit = true;
        f.inputs.targetLufs = -14.0f; // would rule a fresh clipper out
        f.inputs.basis.moduleOn[clipperIndex] = c.basisOn;
        f.inputs.basis.clipper = { -3.0f, 75.0f, 2.5f };
        f.inputs.basisAmounts.known = c.known;
        f.inputs.basisAmounts.clipperPeak = c.peak;
        f.clipper();
        EXPECT_EQ (f.s().moduleOn[clipperIndex], c.basisOn);
        EXPECT_FLOAT_EQ (f.toSolve.clipAmountDb, c.amount);
        // With the basis clipper on, its softness and drive are copied; with it off the fresh
        // defaults of 40 % and 0 dB remain.
        EXPECT_EQ (f.s().clipper.softnessPercent, c.basisOn ? 75.0f : 40.0f);
        EXPECT_EQ (f.s().clipper.driveDb, c.basisOn ? 2.5f : 0.0f);
    }
}

TEST (ClipperDecision, StartingCeilingInTenthsOfADecibel)
{
    // Each expectation is the first argument minus the second, rounded to a tenth: 0.5 - 1.5 =
    // -1.0, -0.33 - 2.0 = -2.33 to -2.3, and -0.36 - 1.2 = -1.56 to -1.6.
    EXPECT_FLOAT_EQ (startingClipperCeiling (0.5f, 1.5f), -1.0f);
    EXPECT_FLOAT_EQ (startingClipperCeiling (-0.33f, 2.0f), -2.3f);
    EXPECT_FLOAT_EQ (startingClipperCeiling (-0.36f, 1.2f), -1.6f);
}

} // namespace
} // namespace qh
