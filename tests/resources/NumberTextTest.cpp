/*
 * Checks formatNumber and formatSignedNumber. Halves round away from zero, and a result that
 * rounds to zero never prints with a minus sign. NaN and the infinities get fixed readable text,
 * and the signed form adds a plus to anything not negative after rounding.
 */
#include "ui/NumberText.h"

#include <gtest/gtest.h>

TEST (FormatNumber, RoundsHalvesAwayFromZeroAndNeverPrintsMinusZero)
{
    // 1.15f and 99.95f are stored slightly below their decimal values yet are expected to round
    // up, while 1.1499 rounds down; -0.04 and -1e-9 round to zero and print without a minus.
    const struct { double value; int decimals; const char* text; } cases[] = {
        { 2.25, 1, "2.3" },      { -1.25, 1, "-1.3" },     { 0.05, 1, "0.1" },       { -0.05, 1, "-0.1" },
        { 1.15f, 1, "1.2" },     { -2.45f, 1, "-2.5" },    { 0.125, 2, "0.13" },     { 0.5, 0, "1" },
        { 2.5, 0, "3" },         { -2.5, 0, "-3" },        { -0.04, 1, "0.0" },      { -0.0, 1, "0.0" },
        { -1e-9, 2, "0.00" },    { -0.4, 0, "0" },         { 0.0, 0, "0" },          { 12.34, 1, "12.3" },
        { -14.0, 1, "-14.0" },   { 1234.5678, 2, "1234.57" }, { 0.96f, 2, "0.96" },  { -0.999, 2, "-1.00" },
        { 99.95f, 1, "100.0" },  { 1.1499, 1, "1.1" },     { 100.0, 0, "100" },      { -70.0, 1, "-70.0" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (qh::ui::formatNumber (c.value, c.decimals), juce::String (c.text)) << c.value << " / " << c.decimals;
}

TEST (FormatNumber, NonFiniteValuesStayReadable)
{
    EXPECT_EQ (qh::ui::formatNumber (std::numeric_limits<double>::quiet_NaN(), 1), "--");
    EXPECT_EQ (qh::ui::formatNumber (std::numeric_limits<double>::infinity(), 1), "inf");
    EXPECT_EQ (qh::ui::formatNumber (-std::numeric_limits<double>::infinity(), 1), "-inf");
}

TEST (FormatNumber, SignedTextPutsAPlusOnAnythingNotNegative)
{
    // -0.04 rounds to zero at one decimal, so it gets a plus like 0.0, while -0.05 rounds to -0.1
    // and keeps its minus.
    const struct { double value; const char* text; } cases[] = {
        { 0.0, "+0.0" }, { -0.0, "+0.0" }, { -0.04, "+0.0" }, { 0.04, "+0.0" },
        { -0.05, "-0.1" }, { 1.25, "+1.3" }, { -1.25, "-1.3" },
        { std::numeric_limits<double>::quiet_NaN(), "--" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (qh::ui::formatSignedNumber (c.value, 1), juce::String (c.text)) << c.value;
}
