/*
 * Checks the EQ decisions: the decibel text helpers, the gain limiter with its dead zone and
 * clean-style cap, the two band searches, and decideEq as a whole through EqFixture. Each decision
 * test builds a fresh fixture and shifts analysis.bandLevelDb at chosen third-octave bands. It
 * then calls decide and reads what was written into result.settings.eq, the EQ module switch and
 * the notes filed under eqIndex. Tests that touch nothing else rely on the fixture's flat balance,
 * so any move they see comes from their own shifts.
 */
#include "builder/DecisionFixture.h"

#include "listen/EqDecisions.h"
#include "model/ParameterText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace qh
{
namespace
{

// Short alias so the fixture arrays and loops are sized to the same band count as the analysis
// arrays they mirror.
constexpr int bands = thirdOctaveBandCount;

// A flat target and a heard balance that matches it, with the sub bands well
// under the 50-63 Hz bands so no high-pass fires unless a test asks.
struct EqFixture : test::DecisionFixture
{
    // Target curve handed to decideEq; all zeros unless a test fills it, as the on-target test
    // does with the House profile curve.
    float target[bands] {};

    // Sets only the fields the EQ decision reads; the expected notes name House, so genre 0 must
    // stay the genre the tests assume.
    EqFixture()
    {
        inputs.genre = 0; // House
        inputs.style = static_cast<int> (Style::Warm);
        for (int i = 0; i < bands; ++i)
            analysis.bandLevelDb[i] = -20.0f;
        analysis.bandLevelDb[0] = analysis.bandLevelDb[1] = -40.0f;
    }

    // Builds the context at call time, so inputs or analysis changed after construction are what
    // decideEq sees; decideEq writes into result.
    void decide()
    {
        auto c = context();
        decideEq (c, target);
    }

    // Shortcut to the EQ part of the settings that decideEq produced.
    const dsp::EqSettings& eq() const { return result.settings.eq; }
};

// dbText drops the sign and signedDbText adds a plus for positive values; both keep one decimal,
// so -2.34 gives 2.3 dB, and zero shows no sign.
TEST (EqText, DecibelTextsShowOneDecimal)
{
    EXPECT_EQ (dbText (-2.34f), "2.3 dB");
    EXPECT_EQ (dbText (1.0f), "1.0 dB");
    EXPECT_EQ (signedDbText (1.5f), "+1.5 dB");
    EXPECT_EQ (signedDbText (-0.8f), "-0.8 dB");
    EXPECT_EQ (signedDbText (0.0f), "0.0 dB");
}

// Each case is a fitted gain, whether clean style applies, and the gain limitedEqGain must return.
TEST (EqGain, DeadZoneWorksOnTheFittedGainThenStepsOfATenth)
{
    struct Case
    {
        float fitted;
        bool clean;
        float expected;
    };
    // Below 0.4 dB in magnitude the gain is zeroed (0.39 gives 0). From 0.4 it rounds to the
    // nearest tenth, with 1.25 going to 1.3 and -1.25 to -1.3. It is capped at 2.0 dB, or 1.5 dB
    // in clean style: 2.7 gives 2.0 or 1.5, -9.0 gives -1.5 and 1.74 gives 1.5.
    const Case cases[] = {
        { 0.35f, false, 0.0f }, { 0.39f, false, 0.0f }, { 0.4f, false, 0.4f }, { -0.42f, false, -0.4f },
        { 1.25f, false, 1.3f }, { -1.25f, false, -1.3f }, { 2.7f, false, 2.0f }, { 2.7f, true, 1.5f },
        { -9.0f, true, -1.5f }, { 1.74f, true, 1.5f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (limitedEqGain (c.fitted, c.clean), c.expected) << c.fitted << (c.clean ? " clean" : "");
    // A NaN fit must come back as no gain rather than pass NaN into a setting.
    EXPECT_EQ (limitedEqGain (std::nanf (""), false), 0.0f);
}

TEST (EqSearch, WorstExcessNeedsAStrictlyLargerBandAndFallsBackToTheDefault)
{
    // An all-zero excess has no band strictly larger than zero, so the default 250 Hz comes back.
    float excess[bands] {};
    EXPECT_EQ (worstExcessFrequency (excess, 160.0f, 630.0f, 250.0f), 250.0f);

    // -1 at 200 Hz beats +1 at 400 Hz: the search compares magnitudes and keeps the first band on
    // a tie, sign included.
    excess[test::bandOf (200.0f)] = -1.0f;
    excess[test::bandOf (400.0f)] = 1.0f; // equal magnitude, later: does not win
    EXPECT_EQ (worstExcessFrequency (excess, 160.0f, 630.0f, 250.0f), 200.0f);

    // The 630 Hz upper bound is inside the range and wins with 1.5, while 800 Hz lies past it and
    // is ignored despite its 9 dB.
    excess[test::bandOf (630.0f)] = 1.5f; // the range's top edge counts
    excess[test::bandOf (800.0f)] = 9.0f; // outside
    EXPECT_EQ (worstExcessFrequency (excess, 160.0f, 630.0f, 250.0f), 630.0f);
}

TEST (EqSearch, LargestDeviationStartsAtZeroAndTheLowEdge)
{
    // With only zeros the outputs are reset to 0 and to the 35 Hz low bound, overwriting the 1.0
    // passed in.
    float smoothed[bands] {};
    float value = 1.0f, frequency = 0.0f;
    largestDeviationIn (smoothed, 35.0f, 160.0f, value, frequency);
    EXPECT_EQ (value, 0.0f);
    EXPECT_EQ (frequency, 35.0f);

    // -2.5 at 80 Hz and +2.5 at 125 Hz tie on magnitude; the earlier band is kept with its own
    // negative sign.
    smoothed[test::bandOf (50.0f)] = 2.0f;
    smoothed[test::bandOf (80.0f)] = -2.5f;
    smoothed[test::bandOf (125.0f)] = 2.5f;
    largestDeviationIn (smoothed, 35.0f, 160.0f, value, frequency);
    EXPECT_EQ (value, -2.5f);
    EXPECT_EQ (frequency, 80.0f);
}

TEST (EqDecision, BalanceOnTargetPlusAnOffsetNeedsNoEq)
{
    EqFixture f;
    // Target is the House profile curve and the balance sits 13 dB under it in every band, a
    // constant offset the decision must not treat as a deviation.
    for (int i = 0; i < bands; ++i)
        f.target[i] = genreProfiles[0].curveDb[i];
    for (int i = 0; i < bands; ++i)
        f.analysis.bandLevelDb[i] = f.target[i] - 13.0f;
    // Bands 0 and 1 go a further 10 dB down so the sub-energy rule adds no high-pass and the
    // module can stay off.
    f.analysis.bandLevelDb[0] -= 10.0f;
    f.analysis.bandLevelDb[1] -= 10.0f;
    f.decide();

    EXPECT_EQ (f.eq().lowShelfGain, 0.0f);
    for (float g : f.eq().bellGain)
        EXPECT_EQ (g, 0.0f);
    EXPECT_EQ (f.eq().highShelfGain, 0.0f);
    // With every gain zero and no pass filter the module stays off, and the single no-EQ note is
    // the only EQ note.
    EXPECT_FALSE (f.result.settings.moduleOn[eqIndex]);
    ASSERT_EQ (f.notesOf (eqIndex).size(), 1u);
    EXPECT_EQ (f.notesOf (eqIndex)[0], "Tonal balance within the tolerance of the House target: no EQ needed.");
    // Placement happens whether or not a band is used.
    EXPECT_EQ (f.eq().bellFreq[0], 250.0f);
    EXPECT_EQ (f.eq().bellQ[0], 0.8f);
    // The high shelf keeps its 10 kHz place when no top band pushes it up.
    EXPECT_EQ (f.eq().highShelfFreq, 10000.0f);
    EXPECT_EQ (f.eq().lowShelfQ, 0.6f);
}

TEST (EqDecision, ALowMidBumpGetsACutBellAtItsCentreWithItsNote)
{
    EqFixture f;
    // Three adjacent bands raised by 6 dB form a bump centred on 400 Hz, so the first bell must
    // land on the middle band.
    for (float centre : { 315.0f, 400.0f, 500.0f })
        f.analysis.bandLevelDb[test::bandOf (centre)] += 6.0f;
    f.decide();

    const auto& eq = f.eq();
    EXPECT_EQ (eq.bellFreq[0], 400.0f);
    // The cut lies between the 0.4 dB dead zone and the 2 dB cap that limitedEqGain enforces
    // outside clean style.
    EXPECT_LE (eq.bellGain[0], -0.4f);
    EXPECT_GE (eq.bellGain[0], -2.0f);
    EXPECT_TRUE (f.result.settings.moduleOn[eqIndex]);
    // Deviation 6 - 18/19 at 400 Hz, its neighbours as high: 5.1 dB.
    const auto notes = f.notesOf (eqIndex);
    // The expected note embeds the chosen gain through signedDbText, so it matches whatever gain
    // within those bounds was picked.
    const juce::String expected = "Low mids 5.1 dB above the House target around 400 Hz: broad bell "
                                + signedDbText (eq.bellGain[0]) + " at 400 Hz.";
    EXPECT_NE (std::find (notes.begin(), notes.end(), expected), notes.end()) << expected;
}

TEST (EqDecision, ShelvesAnswerTheEndsAndTheHighShelfMovesUpForTheTopBands)
{
    // Equal excess at two bands: the lower one is the worst.
    struct Case
    {
        float centre, offset, expectedShelf;
    };
    // A two-band rise starting at 10 kHz keeps the shelf at 10 kHz, one starting at 12.5 kHz moves
    // it to 12 kHz, and a 10 dB dip starting at 16 kHz also gives 12 kHz.
    const Case cases[] = { { 10000.0f, 6.0f, 10000.0f }, { 12500.0f, 6.0f, 12000.0f }, { 16000.0f, -10.0f, 12000.0f } };
    for (const auto& c : cases)
    {
        EqFixture f;
        f.analysis.bandLevelDb[test::bandOf (c.centre)] += c.offset;
        // The next band up gets the same offset, making a two-band plateau where the lower band
        // must be chosen as the worst.
        f.analysis.bandLevelDb[test::bandOf (c.centre) + 1] += c.offset;
        f.decide();
        EXPECT_EQ (f.eq().highShelfFreq, c.expectedShelf) << c.centre;
        EXPECT_NE (f.eq().highShelfGain, 0.0f) << c.centre;
        // A negative product means opposite signs: a rise is answered with a cut and a dip with a
        // lift.
        EXPECT_LT (f.eq().highShelfGain * c.offset, 0.0f) << "the shelf works against the deviation";
        const auto notes = f.notesOf (eqIndex);
        ASSERT_FALSE (notes.empty());
        // The shelf note is the last EQ note, and its opening depends on the direction of the
        // deviation.
        EXPECT_TRUE (notes.back().startsWith (c.offset > 0 ? "Top end brighter than the House target by "
                                                           : "Top end darker than the House target by "))
            << notes.back();
        EXPECT_TRUE (notes.back().endsWith (": high shelf " + signedDbText (f.eq().highShelfGain) + " at "
                                            + formatFrequency (c.expectedShelf) + "."))
            << notes.back();
    }

    EqFixture low;
    // Raising 50 to 80 Hz gives a low-end excess that the low shelf cuts at 90 Hz, with a note
    // naming the deviation against the House target.
    for (float centre : { 50.0f, 63.0f, 80.0f })
        low.analysis.bandLevelDb[test::bandOf (centre)] += 6.0f;
    low.decide();
    EXPECT_LT (low.eq().lowShelfGain, 0.0f);
    EXPECT_EQ (low.eq().lowShelfFreq, 90.0f);
    ASSERT_FALSE (low.notesOf (eqIndex).empty());
    EXPECT_TRUE (low.notesOf (eqIndex)[0].startsWith ("Low end ")) << low.notesOf (eqIndex)[0];
    EXPECT_TRUE (low.notesOf (eqIndex)[0].contains (" above the House target around ")) << low.notesOf (eqIndex)[0];
}

TEST (EqDecision, BandsOutsideThirtyHertzToSixteenKilohertzTakeNoPartInTheFit)
{
    // Large smoothed deviations at 20, 25 Hz and 20 kHz, their neighbours
    // within tolerance: nothing may move.
    EqFixture f;
    // Bands 0 and 1 lifted to 0 dB and band 2 dropped to -30 dB make big swings at the bottom;
    // bands 29 and 30 do the same at the top.
    f.analysis.bandLevelDb[0] = f.analysis.bandLevelDb[1] = 0.0f;
    f.analysis.bandLevelDb[2] = -30.0f;
    f.analysis.bandLevelDb[29] = -25.0f;
    f.analysis.bandLevelDb[30] = 0.0f;
    f.decide();
    EXPECT_EQ (f.eq().lowShelfGain, 0.0f);
    for (float g : f.eq().bellGain)
        EXPECT_EQ (g, 0.0f);
    EXPECT_EQ (f.eq().highShelfGain, 0.0f);
    EXPECT_TRUE (f.eq().hpOn); // the sub energy still asks for the high-pass
}

TEST (EqDecision, CleanStyleHoldsGainsToOneAndAHalfDecibels)
{
    // Style 0 is clean and style 1 is not; a 12 dB plateau over four bands drives the second bell
    // to its cap, so each style shows its limit.
    for (int style : { 0, 1 })
    {
        EqFixture f;
        f.inputs.style = style;
        for (float centre : { 800.0f, 1000.0f, 1250.0f, 1600.0f })
            f.analysis.bandLevelDb[test::bandOf (centre)] += 12.0f;
        f.decide();
        EXPECT_FLOAT_EQ (f.eq().bellGain[1], style == 0 ? -1.5f : -2.0f) << style;
    }
}

TEST (EqDecision, TameHarshnessNarrowsOnlyWhereThePresenceIsTooLoud)
{
    // Shifts the three presence bands by offset, optionally with the TameHarshness recipe, and
    // returns the third bell's gain for comparison.
    const auto run = [] (float offset, bool tame) {
        EqFixture f;
        if (tame)
            f.setRecipe (RecipeBit::TameHarshness);
        for (float centre : { 3150.0f, 4000.0f, 5000.0f })
            f.analysis.bandLevelDb[test::bandOf (centre)] += offset;
        f.decide();
        return f.eq().bellGain[2];
    };
    EXPECT_LT (run (4.0f, false), 0.0f);
    EXPECT_LT (run (4.0f, true), run (4.0f, false)); // a larger cut
    // A 4 dB dip is lifted without the recipe, giving the baseline that the recipe must leave
    // unchanged.
    EXPECT_GT (run (-4.0f, false), 0.0f);
    EXPECT_EQ (run (-4.0f, true), run (-4.0f, false)); // a dip keeps the full tolerance
}

TEST (EqDecision, HighPassFromSubEnergyRecipesOrVinyl)
{
    struct Case
    {
        float subDb; // at 20 and 25 Hz, against 0 dB at 50 and 63 Hz
        bool cleaner, vinylChoice, vinylRecipe;
        bool on;
        float frequency;
        const char* note;
    };
    // A sub level of -8 dB is the first case with no high-pass and -7.9 the first with one. The
    // cleaner-low-end recipe alone turns it on at 22 Hz. Either the vinyl choice or the vinyl
    // recipe sets 25 Hz, which wins over the cleaner recipe's 22 Hz when both apply.
    const Case cases[] = {
        { -8.0f, false, false, false, false, 20.0f, nullptr },
        { -7.9f, false, false, false, true, 22.0f,
          "Energy below 30 Hz only 7.9 dB under 50-63 Hz: high-pass at 22.0 Hz (24 dB/oct) frees headroom for the limiter." },
        { -12.0f, true, false, false, true, 22.0f, "High-pass at 22.0 Hz (24 dB/oct) for the cleaner low end recipe." },
        { -12.0f, true, true, false, true, 25.0f, "High-pass at 25.0 Hz (24 dB/oct) for the vinyl recipe." },
        { -12.0f, false, false, true, true, 25.0f, "High-pass at 25.0 Hz (24 dB/oct) for the vinyl recipe." },
        { -3.0f, false, true, false, true, 25.0f,
          "Energy below 30 Hz only 3.0 dB under 50-63 Hz: high-pass at 25.0 Hz (24 dB/oct) frees headroom for the limiter." },
    };
    for (const auto& c : cases)
    {
        EqFixture f;
        // Every band is reset to 0 dB, so the two sub bands sit exactly subDb under 50-63 Hz.
        for (int i = 0; i < bands; ++i)
            f.analysis.bandLevelDb[i] = 0.0f;
        f.analysis.bandLevelDb[0] = f.analysis.bandLevelDb[1] = c.subDb;
        if (c.cleaner)
            f.setRecipe (RecipeBit::CleanerLowEnd);
        if (c.vinylRecipe)
            f.setRecipe (RecipeBit::VinylPrep);
        f.inputs.vinyl = c.vinylChoice;
        f.decide();

        const auto& eq = f.eq();
        EXPECT_EQ (eq.hpOn, c.on) << c.subDb;
        EXPECT_EQ (eq.hpFreq, c.frequency) << c.subDb;
        // In these cases a high-pass that is on always has slope 2, quoted in the notes as 24
        // dB/oct; one that is off stays at 1.
        EXPECT_EQ (eq.hpSlope, c.on ? 2 : 1) << c.subDb;
        EXPECT_EQ (f.result.settings.moduleOn[eqIndex], c.on) << c.subDb;
        const auto notes = f.notesOf (eqIndex);
        // Without a high-pass the balance note is the only note; with one, the high-pass note
        // comes second, after it.
        if (c.note == nullptr)
        {
            ASSERT_EQ (notes.size(), 1u);
        }
        else
        {
            ASSERT_EQ (notes.size(), 2u);
            EXPECT_EQ (notes[1], c.note);
        }
    }
}

TEST (EqDecision, LowPassOnlyWhenTheAirStandsMoreThanTwoAndAHalfOverTolerance)
{
    for (float offset : { 6.0f, 6.1f })
    {
        EqFixture f;
        // The three top bands are raised together so that the air region alone deviates; 6.0 dB
        // must not switch the low-pass on and 6.1 dB must.
        for (int i = 28; i <= 30; ++i)
            f.analysis.bandLevelDb[i] += offset; // outside the mean: the deviation is the offset
        f.decide();
        const bool expected = offset > 6.0f;
        EXPECT_EQ (f.eq().lpOn, expected) << offset;
        // Frequency and slope hold 19 kHz and 1 whether or not the low-pass is on.
        EXPECT_EQ (f.eq().lpFreq, 19000.0f);
        EXPECT_EQ (f.eq().lpSlope, 1);
        const auto notes = f.notesOf (eqIndex);
        EXPECT_EQ (! notes.empty() && notes.back() == "Excess air above 16 kHz: gentle low-pass at 19 kHz.", expected);
    }
}

TEST (EqDecision, FitKeepsTheBasisPassFiltersOrLeavesAnEqThatWasOffAlone)
{
    // Fit mode with the basis EQ off: despite the 6 dB bump at 400 Hz the module stays off, no
    // note of any kind is written and the first bell is neither placed nor given gain.
    EqFixture off;
    off.inputs.fit = true;
    off.analysis.bandLevelDb[test::bandOf (400.0f)] += 6.0f;
    off.decide();
    EXPECT_FALSE (off.result.settings.moduleOn[eqIndex]);
    EXPECT_TRUE (off.result.notes.empty());
    EXPECT_EQ (off.eq().bellGain[0], 0.0f);
    EXPECT_EQ (off.eq().bellFreq[0], 250.0f);

    EqFixture on;
    on.inputs.fit = true;
    on.inputs.basis.moduleOn[eqIndex] = true;
    auto& basis = on.inputs.basis.eq;
    // The basis pass filters carry values a fresh decision would not pick, so keeping them is
    // visible; the 4 dB bell is meant to be dropped and refitted.
    basis.hpOn = false;
    basis.hpFreq = 31.7f;
    basis.hpSlope = 3;
    basis.lpOn = true;
    basis.lpFreq = 15123.0f;
    basis.lpSlope = 0;
    basis.bellGain[0] = 4.0f; // bands are fitted afresh
    // Raising the sub bands to the level of the rest would switch a high-pass on in a fresh build;
    // here hpOn must stay false as the basis has it.
    on.analysis.bandLevelDb[0] = on.analysis.bandLevelDb[1] = -20.0f; // would ask for a high-pass
    on.decide();
    // The module stays on because the basis had it on, even with every fitted band gain at zero.
    EXPECT_TRUE (on.result.settings.moduleOn[eqIndex]);
    EXPECT_FALSE (on.eq().hpOn);
    EXPECT_EQ (on.eq().hpFreq, 31.7f);
    EXPECT_EQ (on.eq().hpSlope, 3);
    EXPECT_TRUE (on.eq().lpOn);
    EXPECT_EQ (on.eq().lpFreq, 15123.0f);
    EXPECT_EQ (on.eq().lpSlope, 0);
    EXPECT_EQ (on.eq().bellGain[0], 0.0f);
    ASSERT_EQ (on.notesOf (eqIndex).size(), 1u);
    EXPECT_TRUE (on.notesOf (eqIndex)[0].startsWith ("Tonal balance within"));
}

TEST (EqDecision, NotesNameTheReferenceOnlyWhenOneIsFollowed)
{
    struct Case
    {
        bool useReference, learned;
        const char* name;
    };
    // The reference is named only when the inputs ask to use it and one has been learned;
    // otherwise the genre target is named.
    const Case cases[] = { { true, true, "the reference" }, { true, false, "the House target" }, { false, true, "the House target" } };
    for (const auto& c : cases)
    {
        EqFixture f;
        f.inputs.useReference = c.useReference;
        f.inputs.referenceLearned = c.learned;
        f.decide();
        ASSERT_EQ (f.notesOf (eqIndex).size(), 1u);
        EXPECT_EQ (f.notesOf (eqIndex)[0], juce::String ("Tonal balance within the tolerance of ") + c.name + ": no EQ needed.");
    }
}

TEST (EqDecision, AnEmptyBandCarriesNoInformation)
{
    // The lowest bands of a high-rate analysis can hold no bins at all.
    EqFixture full, empty;
    for (auto* f : { &full, &empty })
        for (float centre : { 31.5f, 40.0f, 50.0f, 63.0f, 80.0f })
            f->analysis.bandLevelDb[test::bandOf (centre)] += 6.0f;
    // -240 dB marks a band with no bins. The EQ must skip it rather than read it as a huge dip, so
    // both fixtures must end with the same shelf gain and notes.
    empty.analysis.bandLevelDb[0] = -240.0f;
    empty.analysis.bandLevelDb[test::bandOf (40.0f)] = -240.0f;
    full.decide();
    empty.decide();
    EXPECT_LT (full.eq().lowShelfGain, 0.0f);
    EXPECT_EQ (empty.eq().lowShelfGain, full.eq().lowShelfGain);
    EXPECT_EQ (empty.notesOf (eqIndex), full.notesOf (eqIndex));
}

} // namespace
} // namespace qh
