#include "plugin/QuellhavenProcessor.h"

#include "plugin/EqSettingsDiffer.h"

#include <cmath>

// The processor timer's duties for the audio path (message thread).

void QuellhavenProcessor::runDelayedMeterReset (uint32_t now)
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
void QuellhavenProcessor::handOffLinearPhaseDesign()
{
    const float raw = parameters.getRawParameterValue ("eq_phase")->load();
    const int phase = static_cast<int> (std::lround (raw));
    const auto settings = captureSettings();

    const juce::ScopedLock preparationShut (preparationLock);

    if ((phase == 1 || linearPhaseActive.load())
        && (! lastDesignedEqValid || qh::eqSettingsDiffer (lastDesignedEq, settings.eq)))
    {
        if (designIntoIdleSet (settings.eq))
        {
            lastDesignedEq = settings.eq;
            lastDesignedEqValid = true;
        }
    }

    if (phase != requestedPhase.load())
    {
        if (phase == 0)
            requestedPhase.store (0);
        else if (lastDesignedEqValid && ! qh::eqSettingsDiffer (lastDesignedEq, settings.eq))
            requestedPhase.store (1);
    }
}

void QuellhavenProcessor::reportChangedLatency()
{
    const juce::ScopedLock preparationShut (preparationLock);
    const int latency = publishedLatency.load();
    if (latency != getLatencySamples())
        setLatencySamples (latency);
}

void QuellhavenProcessor::updateSnapshotLevelMatch()
{
    qh::LevelMatchReadings readings;
    readings.processedSamples = processedSamples.load();
    readings.sampleRate = sampleRate.load();
    readings.compareOn = compareOn.load();
    readings.inputShortTermLufs = inputLoudness.shortTerm.load();
    readings.outputShortTermLufs = outputLoudness.shortTerm.load();
    readings.chainGainDb = static_cast<float> (compareMatchDb);
    snapshotMatchDb.store (snapshotStore.updateLevelMatch (readings));
}
