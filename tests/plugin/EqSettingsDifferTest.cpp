/*
 * Tests qh::eqSettingsDiffer against a table of one-field edits to a default EQ record. Each case
 * copies the default, applies its edit and expects the stated verdict in both argument orders. The
 * cases show that gains are compared within a tolerance: a shift of 1e-4 counts as equal and 2e-4
 * as different. A phase change alone counts as no difference, and any change to Q, frequency,
 * filter switch, slope or channel mode counts as a difference.
 */
#include "plugin/EqSettingsDiffer.h"

#include <gtest/gtest.h>

#include <functional>

TEST (EqSettingsDiffer, ToleranceAndExactFields)
{
    using Edit = std::function<void (qh::dsp::EqSettings&)>;
    struct Case
    {
        const char* what;
        Edit edit;
        bool differs;
    };
    const Case cases[] {
        { "nothing", [] (auto&) {}, false },
        { "phase only", [] (auto& s) { s.phase = 1; }, false },
        { "bell gain by 1e-4", [] (auto& s) { s.bellGain[1] = 1.0e-4f; }, false },
        { "bell gain by 2e-4", [] (auto& s) { s.bellGain[1] = 2.0e-4f; }, true },
        { "low shelf gain by -1e-4", [] (auto& s) { s.lowShelfGain = -1.0e-4f; }, false },
        { "high shelf gain by 2e-4", [] (auto& s) { s.highShelfGain = 2.0e-4f; }, true },
        { "low shelf Q", [] (auto& s) { s.lowShelfQ += 0.01f; }, true },
        { "high shelf Q", [] (auto& s) { s.highShelfQ += 0.01f; }, true },
        { "bell Q", [] (auto& s) { s.bellQ[2] += 0.01f; }, true },
        { "bell frequency", [] (auto& s) { s.bellFreq[0] += 1.0f; }, true },
        { "low shelf frequency", [] (auto& s) { s.lowShelfFreq += 1.0f; }, true },
        { "high shelf frequency", [] (auto& s) { s.highShelfFreq += 1.0f; }, true },
        { "high-pass frequency", [] (auto& s) { s.hpFreq += 1.0f; }, true },
        { "low-pass frequency", [] (auto& s) { s.lpFreq -= 1.0f; }, true },
        { "high-pass on", [] (auto& s) { s.hpOn = true; }, true },
        { "low-pass on", [] (auto& s) { s.lpOn = true; }, true },
        { "high-pass slope", [] (auto& s) { s.hpSlope = 2; }, true },
        { "low-pass slope", [] (auto& s) { s.lpSlope = 0; }, true },
        { "low shelf channel", [] (auto& s) { s.lowShelfMode = 1; }, true },
        { "high shelf channel", [] (auto& s) { s.highShelfMode = 2; }, true },
        { "bell channel", [] (auto& s) { s.bellMode[2] = 1; }, true },
    };

    for (const auto& c : cases)
    {
        // Every case starts from the same default-constructed record, and b begins as a copy of
        // it, so the edit is the only difference between the two.
        const qh::dsp::EqSettings a;
        auto b = a;
        c.edit (b);
        EXPECT_EQ (qh::eqSettingsDiffer (a, b), c.differs) << c.what;
        // Swapping the arguments must give the same verdict, so the gain tolerance has to hold for
        // a negative shift, such as the low shelf's -1e-4, as well as for a positive one.
        EXPECT_EQ (qh::eqSettingsDiffer (b, a), c.differs) << c.what << " (swapped)";
    }
}
