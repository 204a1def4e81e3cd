#pragma once

#include "listen/TrackAnalysis.h"
#include "model/ListenRecords.h"
#include "model/ModuleOrder.h"
#include "plugin/SnapshotStore.h"

#include <juce_data_structures/juce_data_structures.h>

#include <optional>
#include <vector>

// The plug-in state: the parameter tree "PARAMS" with one product child
// "QUELLHAVEN" for everything that is not a host parameter, as single-line
// XML in JUCE's binary wrapper ("VC2!", the text length, the text, a zero).
namespace qh
{

// Everything of a master the state keeps beside the host parameters.
struct SavedProduct
{
    // Written always; read back only when it is seven numbers forming a
    // valid order (none: the running order stays).
    std::optional<ModuleOrder> order;
    // genre, style, recipes, useReference and the learned reference
    // (referenceLearned, referenceCurveDb, referenceLufs); nothing else.
    BuildInputs choices;
    int loudnessChoice = 3;
    // Saved only when measured. A state without one, or with a damaged one,
    // reads as the default record: no analysis.
    TrackAnalysis analysis;
    juce::String headline { "Quellhaven" };
    std::vector<ReportNote> notes;
    // Slots, active slot and fit source (its presetName is not used).
    SnapshotContents snapshots;
    // Written always; none when a loaded state has no "SNAPS" (the name stays).
    std::optional<juce::String> presetName;
    // Read back only: the saved basis holds exactly the saved parameters, so
    // after the load it is the restored parameters (which the host's 0..1
    // mapping may have moved by a float step).
    bool basisIsSavedParameters = false;
};

struct DecodedState
{
    juce::ValueTree parameters;          // "PARAMS" without the product child; no non-finite values
    std::optional<SavedProduct> product; // none in a state saved before the product child
};

// The product child's choice fields copied from one record into another.
void copyChoiceFields (const BuildInputs& from, BuildInputs& to);

// parameterTree is a copy of the parameter tree; the product child is
// appended to it. destination's previous content is replaced.
void encodeState (juce::ValueTree parameterTree, const SavedProduct& product, juce::MemoryBlock& destination);

// The state in a block, or none when the block is not a state of ours:
// larger than a state can be, not the binary wrapper, XML that is malformed
// or nested deeper than a state, or a root other than "PARAMS". Inside a
// state every damaged or missing value has its fallback.
std::optional<DecodedState> decodeState (const void* data, int size);

} // namespace qh
