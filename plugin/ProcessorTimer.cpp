#include "plugin/QuellhavenProcessor.h"

// Message thread, every 66 ms: the audio path's housekeeping, then the
// listen work's hand-overs and results.
void QuellhavenProcessor::timerCallback()
{
    const auto now = nowMs();
    runDelayedMeterReset (now);
    handOffLinearPhaseDesign();
    updateSnapshotLevelMatch();
    reportChangedLatency();
    listenWork.timerTick (now);
}

void QuellhavenProcessor::run()
{
    listenWork.runWorker (*this);
}
