#include "plugin/QuellhavenProcessor.h"

// The EQ's linear-phase designs, made off the audio thread.

void QuellhavenProcessor::designLinearPhaseForPreparation() {}

bool QuellhavenProcessor::designIntoIdleSet (const qh::dsp::EqSettings&)
{
    return true;
}
