/*
 * Compares two EQ settings field by field and returns at the first difference it meets. Discrete
 * fields (switches, slopes, and shelf and bell modes) must match exactly. Continuous ones only
 * need to agree within a small absolute tolerance.
 */
#include "plugin/EqSettingsDiffer.h"

#include <cmath>

namespace qh
{

namespace
{
bool beyondTolerance (float a, float b)
{
    // A gap of 1.0e-4 or less counts as equal, so gains 0.5 and 0.50005 match while 0.5 and 0.5002
    // differ, whatever the unit.
    return std::abs (a - b) > 1.0e-4f;
}
} // namespace

bool eqSettingsDiffer (const dsp::EqSettings& a, const dsp::EqSettings& b)
{
    if (a.hpOn != b.hpOn || a.lpOn != b.lpOn || a.hpSlope != b.hpSlope || a.lpSlope != b.lpSlope
        || a.lowShelfMode != b.lowShelfMode || a.highShelfMode != b.highShelfMode)
        return true;

    // The bell arrays are compared at indexes 0 to 2.
    for (int i = 0; i < 3; ++i)
        if (a.bellMode[i] != b.bellMode[i])
            return true;

    if (beyondTolerance (a.hpFreq, b.hpFreq) || beyondTolerance (a.lpFreq, b.lpFreq)
        || beyondTolerance (a.lowShelfGain, b.lowShelfGain) || beyondTolerance (a.lowShelfFreq, b.lowShelfFreq)
        || beyondTolerance (a.lowShelfQ, b.lowShelfQ) || beyondTolerance (a.highShelfGain, b.highShelfGain)
        || beyondTolerance (a.highShelfFreq, b.highShelfFreq) || beyondTolerance (a.highShelfQ, b.highShelfQ))
        return true;

    for (int i = 0; i < 3; ++i)
        if (beyondTolerance (a.bellGain[i], b.bellGain[i]) || beyondTolerance (a.bellFreq[i], b.bellFreq[i])
            || beyondTolerance (a.bellQ[i], b.bellQ[i]))
            return true;

    return false;
}

} // namespace qh
