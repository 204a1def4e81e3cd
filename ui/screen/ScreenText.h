#pragma once

#include <juce_core/juce_core.h>

class QuellhavenProcessor;

// Number texts of the Screen and the one way it writes a host parameter.
namespace qh::ui
{

// "+1.5 dB", "0.0 dB", "-3.2 dB": a plus sign above 0.049.
juce::String formatGainDb (float db);

// A loudness with one decimal, or "--" at -70 and below (and for a value that
// is not finite).
juce::String formatLufs (float lufs);

// The value a reader sees once it is printed with that many decimals; every
// decision about a printed number is taken on this, so a text never
// contradicts its own colour or wording.
double shownValue (double value, int decimals);

// Sets a host parameter by id to a real value, snapped to its range, and
// tells the host, without a gesture of its own: the caller holds the
// gesture. An id the processor does not have does nothing. Message thread.
void setParamFromReal (QuellhavenProcessor& processor, const juce::String& id, float value);

} // namespace qh::ui
