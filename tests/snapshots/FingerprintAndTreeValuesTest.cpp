/*
 * Tests that the settings fingerprint reacts to every field, to each field's place and to the sign
 * of zero, and that its field order is pinned. It then tests the readers that turn record fields,
 * module-order text and tree values into numbers. nudge alters one field of a ChainSettings
 * through whichever accessor its SettingsField carries, so each loop step changes one value.
 */
#include "model/ParameterBinding.h"
#include "plugin/TreeValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

namespace
{
// Moves one field of a record to another value of its kind.
void nudge (const qh::SettingsField& field, qh::ChainSettings& s)
{
    // The real accessor is tried first, then the choice; a field with neither is taken as a toggle
    // and flipped.
    if (field.real != nullptr)
        *field.real (s) += 1.0f;
    else if (field.choice != nullptr)
        *field.choice (s) += 1;
    else
        *field.toggle (s) = ! *field.toggle (s);
}
} // namespace

TEST (Fingerprint, EveryFieldCountsAndSoDoesItsPlace)
{
    const qh::ChainSettings base;
    const auto h0 = qh::ChainSettings::fingerprint (base);
    EXPECT_EQ (h0, qh::ChainSettings::fingerprint (qh::ChainSettings {}));

    // Seeding the set with the base hash makes the insert fail if a nudge left the hash unchanged
    // or matched another field's hash.
    std::set<uint64_t> seen { h0 };
    for (const auto& field : qh::settingsFields)
    {
        auto changed = base;
        nudge (field, changed);
        EXPECT_TRUE (seen.insert (qh::ChainSettings::fingerprint (changed)).second) << field.id;
    }

    // Two fields swapping values is a different master.
    auto a = base, b = base;
    // The two copies hold the same two numbers, 2 and the base gain, only in swapped fields; a
    // hash that ignored places would match them.
    a.eq.bellGain[0] = 2.0f;
    b.eq.bellFreq[0] = 2.0f;
    a.eq.bellFreq[0] = b.eq.bellGain[0] = base.eq.bellGain[0];
    EXPECT_NE (qh::ChainSettings::fingerprint (a), qh::ChainSettings::fingerprint (b));
}

TEST (Fingerprint, SignOfZeroCounts)
{
    qh::ChainSettings plus, minus;
    plus.inputGainDb = 0.0f;
    minus.inputGainDb = -0.0f;
    // 0.0 and -0.0 compare equal as floats, so these hashes differ only if the sign bit itself is
    // hashed.
    EXPECT_NE (qh::ChainSettings::fingerprint (plus), qh::ChainSettings::fingerprint (minus));
}

// The order in which the fingerprint folds the fields is also the order of a
// saved basis, so it is a file format: every field once, bells band by band.
TEST (Fingerprint, FieldsRunBandByBand)
{
    juce::StringArray ids;
    for (const auto* field : qh::bandByBandFields())
        ids.add (field->id);

    // The ids are listed by hand, so adding, removing or moving a field fails here.
    const juce::StringArray expected = juce::StringArray::fromTokens (
        "in tgt_lufs eq_on mb_on sa_on st_on cl_on li_on di_on eq_phase eq_hp_on eq_hp_f eq_hp_sl eq_ls_g eq_ls_f "
        "eq_ls_q eq_ls_ms eq_b1_g eq_b1_f eq_b1_q eq_b1_ms eq_b2_g eq_b2_f eq_b2_q eq_b2_ms eq_b3_g eq_b3_f eq_b3_q "
        "eq_b3_ms eq_hs_g eq_hs_f eq_hs_q eq_hs_ms eq_lp_on eq_lp_f eq_lp_sl mb_x1 mb_x2 mb_lo_thr mb_lo_rat "
        "mb_lo_att mb_lo_rel mb_lo_g mb_mi_thr mb_mi_rat mb_mi_att mb_mi_rel mb_mi_g mb_hi_thr mb_hi_rat mb_hi_att "
        "mb_hi_rel mb_hi_g sa_type sa_drive sa_tone sa_x sa_mix sa_trim st_mono st_x1 st_x2 st_wl st_wm st_wh st_bal "
        "cl_ceil cl_soft cl_drive li_gain li_ceil li_rel li_adapt li_look li_link di_bits di_shape",
        " ", "");
    EXPECT_EQ (ids, expected);
}

TEST (FieldValue, SwitchesAndChoicesAsNumbers)
{
    qh::ChainSettings s;
    s.moduleOn[qh::limiterIndex] = true;
    s.dither.bits = 2;
    s.limiter.gainDb = -0.5f;
    const std::pair<const char*, float> expected[] { { "li_on", 1.0f }, { "eq_on", 0.0f }, { "di_bits", 2.0f }, { "li_gain", -0.5f } };
    for (const auto& field : qh::settingsFields)
        for (const auto& [id, value] : expected)
        {
            if (juce::String (field.id) == id)
            {
                EXPECT_EQ (qh::fieldValue (field, s), value) << id;
            }
        }
}

TEST (ModuleOrderText, WritesAndReadsSevenPieces)
{
    EXPECT_EQ (qh::moduleOrderText (qh::defaultModuleOrder), "0,1,2,3,4,5,6");
    EXPECT_EQ (qh::moduleOrderText ({ 3, 0, 4, 1, 2, 5, 6 }), "3,0,4,1,2,5,6");

    struct Case
    {
        const char* text;
        std::optional<qh::ModuleOrder> expected;
    };
    // Each piece is read leniently: leading blanks and a sign are accepted, reading stops at the
    // first non-digit (1.9 and 1x read 1), a piece with no leading digits reads 0, and a huge
    // number clamps to int max. The range is not checked (-2 is kept); only the count of pieces
    // must be seven, so three pieces, a trailing comma giving eight, or an empty text return
    // nothing.
    const Case cases[] {
        { "0,1,2,3,4,5,6", qh::ModuleOrder { 0, 1, 2, 3, 4, 5, 6 } },
        { " 4,+3,-2,1x,  0 ,5,6", qh::ModuleOrder { 4, 3, -2, 1, 0, 5, 6 } },
        { ",,,,,,", qh::ModuleOrder { 0, 0, 0, 0, 0, 0, 0 } }, // empty pieces count and read 0
        { "x,1.9,2,3,4,5,6", qh::ModuleOrder { 0, 1, 2, 3, 4, 5, 6 } },
        { "99999999999999999999,1,2,3,4,5,6", qh::ModuleOrder { std::numeric_limits<int>::max(), 1, 2, 3, 4, 5, 6 } },
        { "0,1,2", std::nullopt },
        { "0,1,2,3,4,5,6,", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ (qh::parseModuleOrderText (c.text), c.expected) << c.text;
}

// intOf reads a string's leading integer and a bool as 0 or 1, clamps numbers beyond int to its
// limits, and reads NaN and a void var as 0.
TEST (TreeValues, NumbersNeverOverflow)
{
    EXPECT_EQ (qh::intOf (juce::var (7)), 7);
    EXPECT_EQ (qh::intOf (juce::var ("-2")), -2);
    EXPECT_EQ (qh::intOf (juce::var (" 12abc")), 12);
    EXPECT_EQ (qh::intOf (juce::var (true)), 1);
    EXPECT_EQ (qh::intOf (juce::var (1.0e12)), std::numeric_limits<int>::max());
    EXPECT_EQ (qh::intOf (juce::var (-1.0e12)), std::numeric_limits<int>::min());
    EXPECT_EQ (qh::intOf (juce::var (std::nan (""))), 0);
    EXPECT_EQ (qh::intOf (juce::var ("99999999999")), std::numeric_limits<int>::max());
    EXPECT_EQ (qh::intOf (juce::var()), 0);

    // A finite double beyond float range clamps to float max, while NaN, infinity and void give no
    // value.
    EXPECT_EQ (qh::finiteFloatOf (juce::var (2.5)), 2.5f);
    EXPECT_EQ (qh::finiteFloatOf (juce::var ("-3.25")), -3.25f);
    EXPECT_EQ (qh::finiteFloatOf (juce::var ("nan")), std::nullopt);
    EXPECT_EQ (qh::finiteFloatOf (juce::var ("inf")), std::nullopt);
    EXPECT_EQ (qh::finiteFloatOf (juce::var()), std::nullopt);
    EXPECT_EQ (qh::finiteFloatOf (juce::var (1.0e300)), std::numeric_limits<float>::max());
}

TEST (TreeValues, NotesRoundTripWithFallbacks)
{
    juce::ValueTree tree ("SNAP");
    const std::vector<qh::ReportNote> notes { { -1, "General", false }, { 5, "Limiter & <gain>", true } };
    // Beside the two written notes, an unrelated child and a NOTE with no properties are appended
    // to test the reader's skipping and fallbacks.
    qh::appendNoteChildren (tree, notes);
    tree.appendChild (juce::ValueTree ("OTHER"), nullptr);
    tree.appendChild (juce::ValueTree ("NOTE"), nullptr); // every property missing

    const auto read = qh::readNoteChildren (tree);
    // Three notes, not four: only NOTE children count, and the bare one falls back to module -1,
    // empty text and not loud.
    ASSERT_EQ (read.size(), 3u);
    EXPECT_EQ (read[0].module, -1);
    EXPECT_EQ (read[0].text, "General");
    EXPECT_FALSE (read[0].loud);
    EXPECT_EQ (read[1].module, 5);
    EXPECT_EQ (read[1].text, "Limiter & <gain>");
    EXPECT_TRUE (read[1].loud);
    EXPECT_EQ (read[2].module, -1);
    EXPECT_EQ (read[2].text, "");
    EXPECT_FALSE (read[2].loud);

    const auto child = tree.getChild (1);
    EXPECT_EQ (child.getPropertyName (0).toString(), "mod");
    EXPECT_EQ (child.getPropertyName (1).toString(), "text");
    EXPECT_EQ (child.getPropertyName (2).toString(), "loud");
}
