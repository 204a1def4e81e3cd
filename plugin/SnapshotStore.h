#pragma once

#include "model/ChainSettings.h"
#include "model/ListenRecords.h"
#include "model/ModuleOrder.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <atomic>
#include <cstdint>

class QuellhavenProcessor;

namespace qh
{

constexpr int snapshotSlotCount = 4;

// One of the snapshot slots A-D.
struct SnapshotSlot
{
    bool used = false;
    juce::ValueTree snap; // a SNAP tree with a "label" property
    juce::String label;
    float chainGainDb = 0.0f; // output minus input short-term loudness learned while it played
    bool chainGainKnown = false;
};

// The master applied last: what LISTEN can fit instead of building fresh.
struct FitSource
{
    bool valid = false;
    ChainSettings settings; // the parameters just after it was applied
    ModuleOrder order {};
    WorkingAmounts amounts;
    juce::String name;
    uint64_t fingerprint = 0;
};

// What the snapshot level match reads at each timer tick.
struct LevelMatchReadings
{
    int64_t processedSamples = 0;
    double sampleRate = 48000.0;
    bool compareOn = false;
    float inputShortTermLufs = -100.0f;
    float outputShortTermLufs = -100.0f;
    float chainGainDb = 0.0f; // the audio path's output minus input short-term loudness
};

// Everything the store keeps that the plug-in state saves.
struct SnapshotContents
{
    std::array<SnapshotSlot, snapshotSlotCount> slots;
    int activeSnapshot = -1;
    FitSource fitSource;
    juce::String presetName;
};

// "14:05  House / Warm / -9.0 LUFS": the time of day the snapshot was taken
// and the headline it had.
juce::String snapshotLabel (const juce::Time& when, const juce::String& headline);

// "snapshot A" .. "snapshot D".
juce::String snapshotSourceName (int slot);

// The four snapshot slots, the fit source and fit basis, the current preset
// name, and the SNAP trees that carry a whole master into a slot or a preset.
//
// Threads: the message thread, but JUCE's VST3 wrapper on Linux may run the
// processor timer on a thread of its own while the host calls the state
// functions on its UI thread. Every record here is therefore copied in and
// out under the store's own lock, which the audio thread never takes and
// which is never held while parameters are written or while the processor's
// lock is held. Trees handed out are deep copies.
class SnapshotStore
{
public:
    explicit SnapshotStore (QuellhavenProcessor& owner);

    // The current master as a SNAP tree: every parameter, the order, the
    // working amounts, the choices and the report.
    juce::ValueTree writeSnapTree() const;

    // Applies a SNAP tree (parameters inside host gestures, order, choices,
    // report) and makes it the fit source named sourceName. Missing or
    // unreadable parts fall back as a damaged file must: nothing fails.
    void applySnapTree (const juce::ValueTree& snap, const juce::String& sourceName);

    // Slots 0-3; any other number, or an empty slot for recall and clear,
    // does nothing.
    void storeSnapshot (int slot);
    void recallSnapshot (int slot);
    void clearSnapshot (int slot);

    // One timer tick of the level match: learns the active slot's chain gain
    // from new samples only, and returns the gain that lets the active slot
    // be heard at the loudness of the first used slot, dB.
    float updateLevelMatch (const LevelMatchReadings& readings);

    // The next LISTEN fits the current settings.
    void setFitBasisFromCurrent();

    // The fit source's name while the parameters are exactly as it left
    // them, else "the current settings".
    juce::String getBasisName() const;

    // What the running chain is doing now.
    WorkingAmounts currentAmounts() const;

    //==============================================================================
    // For the listen work.

    // fit, basis, basisAmounts and basisName from the fit basis when a fit is
    // pending; otherwise fit is false.
    void fillFitInputs (BuildInputs& inputs) const;
    bool isFitPending() const;
    ModuleOrder getFitBasisOrder() const;
    void cancelFit();
    // A built master replaced what was applied: no fit, no fit source, no
    // active snapshot.
    void forgetAppliedMaster();

    //==============================================================================
    // For the plug-in state, preset files and the editor.

    SnapshotSlot getSlot (int slot) const; // an empty slot for numbers outside 0-3
    int getActiveSnapshot() const { return activeSnapshot.load(); }
    void endActiveSnapshot();
    FitSource getFitSource() const;
    juce::String getPresetName() const;
    void setPresetName (const juce::String& name);

    // Everything at once, as one consistent picture.
    SnapshotContents getContents() const;

    // Replaces the slots, the active slot and the fit source (the preset name
    // is left alone). An active slot that is not used becomes -1; the fit
    // source's fingerprint is taken from its settings.
    void restoreContents (const SnapshotContents& contents);

private:
    QuellhavenProcessor& owner;

    mutable juce::CriticalSection storeLock;
    std::array<SnapshotSlot, snapshotSlotCount> slots; // under storeLock
    std::atomic<int> activeSnapshot { -1 };             // written under storeLock
    FitSource fitSource;                                // under storeLock
    bool fitPending = false;                            // under storeLock
    BuildInputs fitBasis;                               // under storeLock; fit, basis, basisAmounts, basisName
    ModuleOrder fitBasisOrder {};                       // under storeLock
    juce::String presetName;                            // under storeLock
    int64_t activationSampleCount = 0;                  // under storeLock
    int64_t lastMatchSampleCount = 0;                   // under storeLock

    void activate (int slot); // under storeLock
};

} // namespace qh
