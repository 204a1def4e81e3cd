/*
 * Tests the parameter table and the text helpers built on it. It checks table lookups and per-kind
 * consistency rules, formatParameterValue against fixed expected strings for each unit kind, and
 * parameterValueFromText against typed inputs. It then checks that every float row reads its own
 * text back within the precision of that text, and that the log-range mapping pair is inverse and
 * clamps at both ends.
 */
#include "model/ParameterTable.h"
#include "model/ParameterText.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
const qh::ParamSpec& row (const char* id)
{
    const auto* spec = qh::findParamSpec (id);
    // Throwing makes a mistyped case id fail at once instead of dereferencing a null pointer.
    if (spec == nullptr)
        throw std::runtime_error (std::string ("no row ") + id);
    return *spec;
}

std::string text (const char* id, float value)
{
    return qh::formatParameterValue (row (id), value).toStdString();
}

float typed (const char* id, const char* input)
{
    return qh::parameterValueFromText (row (id), input);
}
} // namespace

TEST (ParameterTable, IdsAreUniqueAndLookupIsExact)
{
    // The table has exactly 77 rows, and li_gain is at index 68.
    ASSERT_EQ (qh::parameterTable.size(), 77u);

    for (int i = 0; i < qh::parameterCount; ++i)
        EXPECT_EQ (qh::parameterIndexOf (qh::parameterTable[(size_t) i].id), i) << qh::parameterTable[(size_t) i].id;

    EXPECT_EQ (qh::findParamSpec ("li_gain"), &qh::parameterTable[68]);
    // Lookup is exact: no case folding, no prefix match and no trimming, and an empty string or a
    // null pointer returns null.
    EXPECT_EQ (qh::findParamSpec ("LI_GAIN"), nullptr);
    EXPECT_EQ (qh::findParamSpec ("li_gai"), nullptr);
    EXPECT_EQ (qh::findParamSpec ("li_gain "), nullptr);
    EXPECT_EQ (qh::findParamSpec (""), nullptr);
    EXPECT_EQ (qh::findParamSpec (nullptr), nullptr);
}

TEST (ParameterTable, RowsAreConsistentWithTheirKind)
{
    for (const auto& spec : qh::parameterTable)
    {
        SCOPED_TRACE (spec.id);
        EXPECT_LT (spec.minValue, spec.maxValue);
        EXPECT_GE (spec.defaultValue, spec.minValue);
        EXPECT_LE (spec.defaultValue, spec.maxValue);
        // A row has a choices string exactly when it is a choice row.
        EXPECT_EQ (spec.choices != nullptr, spec.unitKind == qh::UnitKind::choice);
        if (spec.logScale)
        {
            EXPECT_GT (spec.minValue, 0.0f);
        }
        if (spec.unitKind == qh::UnitKind::choice)
        {
            EXPECT_EQ (spec.minValue, 0.0f);
            // The number of '|'-separated items equals max + 1, so a choice value is an item index
            // from 0 to max.
            EXPECT_EQ (juce::StringArray::fromTokens (spec.choices, "|", "").size(), (int) spec.maxValue + 1);
        }
        if (spec.unitKind == qh::UnitKind::toggle)
        {
            EXPECT_TRUE (spec.minValue == 0.0f && spec.maxValue == 1.0f);
        }

        const auto id = std::string (spec.id);
        // eq_phase and tgt_lufs are the only rows not marked automatable.
        EXPECT_EQ (spec.automatable, id != "eq_phase" && id != "tgt_lufs");
    }
}

TEST (ParameterText, ValueTextsByUnitKind)
{
    struct Case
    {
        const char* id;
        float value;
        const char* expected;
    };

    // Worked rules from these cases. Decibels print unsigned inside a small band around zero
    // (±0.04), yet 0.0495 keeps its plus. Frequencies switch to kHz from 999.5 Hz. hertzOrOff rows
    // print their off word at or below 20.5. Milliseconds drop the decimal once the value rounds
    // to 10. Negative zero never prints a minus. Choices take the nearer item, clamped to the
    // list, and a toggle at 0.5 is off.
    const Case cases[] {
        // decibels: the sign rule and the dead band around zero
        { "in", 3.0f, "+3.0 dB" },
        { "in", -0.04f, "0.0 dB" },
        { "in", 0.04f, "0.0 dB" },
        { "in", 0.0495f, "+0.0 dB" },
        { "in", 0.0f, "0.0 dB" },
        { "in", -3.25f, "-3.2 dB" }, // the binary value below the half is rounded
        { "mb_lo_thr", -50.0f, "-50.0 dB" },
        // frequency boundaries
        { "eq_b1_f", 9995.0f, "10.0 kHz" },
        { "eq_b1_f", 9994.0f, "9.99 kHz" },
        { "eq_b1_f", 999.5f, "1.00 kHz" },
        { "eq_b1_f", 999.0f, "999 Hz" },
        { "eq_b1_f", 100.0f, "100 Hz" },
        { "eq_b1_f", 99.4f, "99.4 Hz" },
        { "eq_b1_f", 45.3f, "45.3 Hz" },
        { "eq_b1_f", 30.0f, "30 Hz" },
        { "eq_b1_f", 29.96f, "30.0 Hz" },
        { "eq_b1_f", 21.0f, "21.0 Hz" },
        { "eq_b1_f", 20000.0f, "20.0 kHz" },
        { "eq_hp_f", 10.0f, "10.0 Hz" },
        // hertzOrOff
        { "st_mono", 20.0f, "Off" },
        { "st_mono", 20.5f, "Off" },
        { "sa_x", 20.0f, "Full band" },
        { "sa_x", 21.0f, "21.0 Hz" },
        { "st_mono", 21.0f, "21.0 Hz" },
        { "st_mono", 120.0f, "120 Hz" },
        // milliseconds
        { "li_look", 2.0f, "2.0 ms" },
        { "mb_lo_att", 9.96f, "10 ms" },
        { "mb_lo_att", 9.94f, "9.9 ms" },
        { "li_rel", 120.0f, "120 ms" },
        // percent and signed percent
        { "sa_mix", 100.0f, "100 %" },
        { "sa_mix", 49.6f, "50 %" },
        { "st_bal", 20.0f, "+20 %" },
        { "st_bal", -20.0f, "-20 %" },
        { "st_bal", 0.4f, "0 %" },
        { "st_bal", 0.0f, "0 %" },
        // ratio, plain, lufs, dbtp
        { "mb_lo_rat", 4.0f, "4.0 : 1" },
        { "mb_lo_rat", 1.0f, "1.0 : 1" },
        { "mb_lo_rat", 8.0f, "8.0 : 1" },
        { "eq_b1_q", 0.7f, "0.70" },
        { "eq_ls_q", 1.5f, "1.50" },
        { "tgt_lufs", -9.0f, "-9.0 LUFS" },
        { "li_ceil", -1.0f, "-1.0 dBTP" },
        { "li_ceil", -0.04f, "0.0 dBTP" }, // what shows as zero carries no minus
        { "li_ceil", -0.0f, "0.0 dBTP" },
        { "li_ceil", -0.06f, "-0.1 dBTP" },
        { "li_ceil", 0.0f, "0.0 dBTP" },
        // choices: the nearer item, clamped to the list; toggles
        { "eq_hp_sl", 2.4f, "24 dB/oct" },
        { "eq_hp_sl", 2.6f, "48 dB/oct" },
        { "eq_hp_sl", 7.0f, "48 dB/oct" },
        { "eq_hp_sl", -1.0f, "6 dB/oct" },
        { "sa_type", 2.0f, "Transformer" },
        { "li_on", 1.0f, "On" },
        { "li_on", 0.5f, "Off" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (text (c.id, c.value), c.expected) << c.id << " at " << c.value;
}

TEST (ParameterText, ValueTextOfAnUnknownUnitKindIsEmpty)
{
    auto spec = row ("in");
    // Casting 12 gives a kind outside the known ones, and formatting then returns empty text.
    spec.unitKind = static_cast<qh::UnitKind> (12);
    EXPECT_TRUE (qh::formatParameterValue (spec, 1.0f).isEmpty());
}

TEST (ParameterText, TypedTextToValue)
{
    struct Case
    {
        const char* id;
        const char* input;
        float expected;
    };

    // Worked rules from these cases. A k suffix multiplies frequencies by 1000 but not decibels.
    // The off words, in any case, give the minimum of 20. Letters are removed before reading, so
    // "1e3" becomes 13. Text with no digits reads as 0 here. Results clamp to the row's range, and
    // a ratio's ":1" tail is ignored.
    const Case cases[] {
        { "eq_hs_f", "2.5k", 2500.0f },
        { "eq_hs_f", "2.5 kHz", 2500.0f },
        { "eq_b1_f", "440 Hz", 440.0f },
        { "mb_lo_thr", "2k", 0.0f }, // no kilo for decibels: 2, clamped to the top
        { "mb_lo_thr", "-12.5 dB", -12.5f },
        { "st_mono", "OFF", 20.0f },
        { "sa_x", "Full", 20.0f },
        { "sa_x", "full band", 20.0f },
        { "st_mono", "150", 150.0f },
        { "in", "1e3", 13.0f }, // letters are dropped before reading
        { "in", "abc", 0.0f },
        { "in", "", 0.0f },
        { "in", "40", 24.0f },
        { "in", "-40", -24.0f },
        { "in", "+6", 6.0f },
        { "mb_lo_rat", "4.0 : 1", 4.0f },
        { "mb_lo_rat", "4:1", 4.0f },
        { "mb_lo_rat", "2.5", 2.5f },
        { "mb_lo_rat", "3 :1", 3.0f },
        { "li_rel", "250 ms", 250.0f },
        { "tgt_lufs", "-14 LUFS", -14.0f },
        { "li_ceil", "-0.3 dBTP", -0.3f },
        { "st_bal", "+35 %", 35.0f },
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (typed (c.id, c.input), c.expected) << c.id << " <- \"" << c.input << "\"";
}

// Hosts show the value text and hand it back when a user confirms a field:
// the text must read back as the value it shows.
TEST (ParameterText, EveryFloatRowReadsItsOwnTextBack)
{
    for (const auto& spec : qh::parameterTable)
    {
        // Choice and toggle rows are skipped; only numeric rows are checked here.
        if (spec.unitKind == qh::UnitKind::choice || spec.unitKind == qh::UnitKind::toggle)
            continue;

        const auto lo = spec.minValue;
        const auto hi = spec.maxValue;
        // The probes are both ends, the default and four interior points at fixed fractions of the
        // range.
        const float probes[] { lo, hi, spec.defaultValue, lo + (hi - lo) * 0.137f, lo + (hi - lo) * 0.5f,
                               lo + (hi - lo) * 0.731f, lo + (hi - lo) * 0.9f };

        for (auto v : probes)
        {
            const auto shown = qh::formatParameterValue (spec, v);
            const auto back = qh::parameterValueFromText (spec, shown);
            SCOPED_TRACE (std::string (spec.id) + " at " + std::to_string (v) + " shows \"" + shown.toStdString() + "\"");

            // The parsed value shows the same text again ...
            EXPECT_EQ (qh::formatParameterValue (spec, back), shown);

            // ... and lies within the precision of the text.
            if (spec.unitKind == qh::UnitKind::hertzOrOff && v <= 20.5f)
            {
                // Text at or below 20.5 on these rows is the off word, which parses back as the
                // minimum, so there is no number whose precision could be checked.
                EXPECT_EQ (back, spec.minValue);
                continue;
            }
            const auto number = shown.upToFirstOccurrenceOf (" ", false, false);
            // Decimals are counted in the number before the first space, e.g. "9.99 kHz" has 2.
            const auto decimals = number.containsChar ('.') ? number.fromFirstOccurrenceOf (".", false, false).length() : 0;
            const auto scale = shown.contains ("kHz") ? 1000.0 : 1.0;
            // The tolerance is half a unit in the last shown digit, times 1000 for kHz, with 0.1%
            // slack and a tiny relative term. For "9.99 kHz" that is 0.5 * 0.01 * 1000 * 1.001 =
            // 5.005 Hz, plus about 0.01.
            const auto tolerance = 0.5 * std::pow (10.0, -decimals) * scale * 1.001 + 1.0e-6 * std::abs (v);
            EXPECT_NEAR (back, v, tolerance);
        }
    }
}

TEST (ParameterText, LogRangeMapping)
{
    for (const auto& spec : qh::parameterTable)
    {
        if (! spec.logScale)
            continue;

        SCOPED_TRACE (spec.id);
        const auto lo = spec.minValue;
        const auto hi = spec.maxValue;
        // On a log range the geometric mean sits at position 0.5.
        const auto mean = std::sqrt (lo * hi);

        EXPECT_NEAR (qh::logRangeTo0to1 (lo, hi, lo), 0.0f, 1e-6f);
        EXPECT_NEAR (qh::logRangeTo0to1 (lo, hi, hi), 1.0f, 1e-6f);
        EXPECT_NEAR (qh::logRangeTo0to1 (lo, hi, mean), 0.5f, 1e-5f);
        // Out-of-range inputs clamp: half the minimum gives exactly 0, and twice the maximum gives
        // the same position as the maximum.
        EXPECT_EQ (qh::logRangeTo0to1 (lo, hi, lo * 0.5f), 0.0f);
        EXPECT_EQ (qh::logRangeTo0to1 (lo, hi, hi * 2.0f), qh::logRangeTo0to1 (lo, hi, hi));

        EXPECT_NEAR (qh::logRangeFrom0to1 (lo, hi, 0.0f), lo, lo * 1e-6f);
        EXPECT_NEAR (qh::logRangeFrom0to1 (lo, hi, 1.0f), hi, hi * 1e-6f);
        EXPECT_NEAR (qh::logRangeFrom0to1 (lo, hi, 0.5f), mean, mean * 1e-5f);
        // Positions outside 0..1 clamp to the range ends.
        EXPECT_NEAR (qh::logRangeFrom0to1 (lo, hi, -0.5f), lo, lo * 1e-6f);
        EXPECT_NEAR (qh::logRangeFrom0to1 (lo, hi, 1.5f), hi, hi * 1e-6f);

        // The round trip from position to value and back must return each eighth from 0 to 1.
        for (float x = 0.0f; x <= 1.0f; x += 0.125f)
            EXPECT_NEAR (qh::logRangeTo0to1 (lo, hi, qh::logRangeFrom0to1 (lo, hi, x)), x, 1e-5f);

        // snapUnchanged returns a value below the range exactly as given.
        EXPECT_EQ (qh::snapUnchanged (lo * 0.5f), lo * 0.5f);
    }
}
