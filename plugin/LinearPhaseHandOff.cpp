#include "plugin/QuellhavenProcessor.h"

// The EQ's linear-phase designs, made off the audio thread.

// Preparation: while no audio runs, the engine's current set takes the live
// EQ settings, so linear phase starts with the right filter.
void QuellhavenProcessor::designLinearPhaseForPreparation()
{
    eqModule.engine.designIntoCurrentSet (liveSettings.eq);
}

// Message thread: false when the engine still holds an unread design or is
// not prepared; a later tick tries again.
bool QuellhavenProcessor::designIntoIdleSet (const qh::dsp::EqSettings& settings)
{
    return eqModule.engine.designIntoIdleSet (settings);
}
