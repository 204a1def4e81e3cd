#include "plugin/QuellhavenProcessor.h"

// Message thread, every 66 ms: the audio path's housekeeping, then the
// listen work's hand-overs and results.
void QuellhavenProcessor::timerCallback()
{
    const auto now = nowMs();
    engine.runDelayedMeterReset (now);
    engine.handOffLinearPhaseDesign();
    updateSnapshotLevelMatch();
    reportChangedLatency();
    listenWork.timerTick (now);
}

void QuellhavenProcessor::run()
{
    listenWork.runWorker (*this);
}

void QuellhavenProcessor::reportChangedLatency()
{
    const juce::ScopedLock preparationShut (engine.preparationLock);
    const int latency = engine.publishedLatency.load();
    if (latency != getLatencySamples())
        setLatencySamples (latency);
}

// Learns the active snapshot's chain gain and hands the level match to the
// audio thread.
void QuellhavenProcessor::updateSnapshotLevelMatch()
{
    qh::LevelMatchReadings readings;
    readings.processedSamples = engine.processedSamples.load();
    readings.sampleRate = engine.sampleRate.load();
    readings.compareOn = engine.compareOn.load();
    readings.inputShortTermLufs = engine.inputLoudness.shortTerm.load();
    readings.outputShortTermLufs = engine.outputLoudness.shortTerm.load();
    readings.chainGainDb = engine.compareMatchDb.load();
    engine.snapshotMatchDb.store (snapshotStore.updateLevelMatch (readings));
}
