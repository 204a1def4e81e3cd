#pragma once

#include "listen/TrackAnalysis.h"
#include "plugin/QuellhavenProcessor.h"
#include "snapshots/SnapshotFixture.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

// A master in which every part of the plug-in state differs from a fresh
// processor's, and ways to look into saved states.
namespace qh::test
{

// A measured analysis with a distinct value in every field.
TrackAnalysis measuredAnalysis();

// Parameters, order, genre, style, loudness choice, recipes, a learned
// reference, a measured analysis, the report (notes with and without the
// loud flag), snapshots in slots B and D with B active and B the basis, and
// a preset name. The parameters are those of slot B.
void makeRichState (QuellhavenProcessor& p);

// The rich state as a processor saves it after opening it: what every later
// reopening saves to the byte.
juce::MemoryBlock reopenedRichState();

juce::MemoryBlock stateOf (juce::AudioProcessor& p);
void loadState (juce::AudioProcessor& p, const juce::MemoryBlock& block);

// The XML inside a state block (asserts that it unwraps).
std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& block);
juce::MemoryBlock blockOf (const juce::XmlElement& xml);

// The kept analysis (choices, headline and notes: see SnapshotFixture.h).
TrackAnalysis analysisOf (QuellhavenProcessor& p);

} // namespace qh::test
