#include "plugin/AudioEngine.h"

#include "plugin/EqSettingsDiffer.h"

#include <cmath>

// The timer's duties for the audio path (message thread).

namespace qh
{

void AudioEngine::runDelayedMeterReset (uint32_t now)
{
    // The millisecond counter wraps: compare by the difference.
    const uint32_t due = meterResetAtMs.load();
    if (due != 0 && static_cast<int32_t> (now - due) >= 0)
    {
        meterResetAtMs = 0;
        resetMeters();
    }
}

// Linear-phase designs are made here, off the audio thread, and handed to
// the EQ's engine; the phase request follows only once the engine holds a
// design of exactly the settings in force.
void AudioEngine::handOffLinearPhaseDesign()
{
    const int phase = static_cast<int> (std::lround (phaseValue->load()));
    const auto settings = captureSettings();

    const juce::ScopedLock preparationShut (preparationLock);

    // designIntoIdleSet is false while the engine still holds an unread
    // design or is not prepared; a later tick tries again.
    if ((phase == 1 || linearPhaseActive.load())
        && (! lastDesignedEqValid || eqSettingsDiffer (lastDesignedEq, settings.eq))
        && eqModule.engine.designIntoIdleSet (settings.eq))
    {
        lastDesignedEq = settings.eq;
        lastDesignedEqValid = true;
    }

    if (phase != requestedPhase.load())
    {
        if (phase == 0)
            requestedPhase.store (0);
        else if (lastDesignedEqValid && ! eqSettingsDiffer (lastDesignedEq, settings.eq))
            requestedPhase.store (1);
    }
}

} // namespace qh
