/*
 * Checks the screen's text helpers: how gain and loudness figures are printed, and how setting a
 * parameter from a real value snaps it into range and sends one value change without opening a
 * gesture. A ScreenRig gives a prepared processor, and a GestureCounter on one parameter counts
 * its begins and changes.
 */
#include "screen/ScreenRig.h"
#include "support/GestureCounter.h"
#include "ui/screen/ScreenText.h"

#include <limits>

TEST (ScreenText, GainAndLoudnessTexts)
{
    using qh::ui::formatGainDb;
    using qh::ui::formatLufs;
    EXPECT_EQ (formatGainDb (1.5f), "+1.5 dB");
    EXPECT_EQ (formatGainDb (0.04f), "0.0 dB");
    EXPECT_EQ (formatGainDb (-0.04f), "0.0 dB");
    EXPECT_EQ (formatGainDb (-3.2f), "-3.2 dB");
    // 0.05 rounds up to +0.1, while 0.04 and -0.04 round to 0.0 and print with no sign.
    EXPECT_EQ (formatGainDb (0.05f), "+0.1 dB");
    EXPECT_EQ (formatLufs (-70.0f), "--");
    EXPECT_EQ (formatLufs (-69.95f), "-70.0"); // a number, as printed
    EXPECT_EQ (formatLufs (-9.04f), "-9.0");
    EXPECT_EQ (formatLufs (std::numeric_limits<float>::quiet_NaN()), "--");
    EXPECT_EQ (formatLufs (std::numeric_limits<float>::infinity()), "--");
}

TEST (ScreenText, SetParamFromRealSnapsAndLeavesTheGestureToTheCaller)
{
    qh::test::ScreenRig rig;
    auto* gain = rig.processor->parameters.getParameter ("eq_b2_g");
    ASSERT_NE (gain, nullptr);
    qh::test::GestureCounter counter (*gain);

    qh::ui::setParamFromReal (*rig.processor, "eq_b2_g", 40.0f); // above the range: snapped to its top
    EXPECT_FLOAT_EQ (gain->getNormalisableRange().convertFrom0to1 (gain->getValue()), 12.0f);
    EXPECT_EQ (counter.begins, 0);
    EXPECT_EQ (counter.changes, 1);

    qh::ui::setParamFromReal (*rig.processor, "no_such_id", 1.0f);
    qh::ui::setParamFromReal (*rig.processor, "eq_b2_g", std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (counter.changes, 1);
}
