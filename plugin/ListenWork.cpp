#include "plugin/QuellhavenProcessor.h"

// Message thread, every 66 ms. The hand-over of work to the worker and of its
// results to the parameters arrives with the listen work itself.
void QuellhavenProcessor::timerCallback()
{
    const auto now = juce::Time::getMillisecondCounter();
    runDelayedMeterReset (now);
    handOffLinearPhaseDesign();
    updateSnapshotLevelMatch();
    reportChangedLatency();
}

// The listen worker: sleeps until asked for work or to exit.
void QuellhavenProcessor::run()
{
    while (! threadShouldExit())
    {
        workerEvent.wait (-1);

        if (threadShouldExit())
            return;
    }
}
