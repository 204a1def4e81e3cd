/*
 * Keeps the four snapshot slots, the fit source and fit basis that LISTEN reads, and the preset
 * name, all behind storeLock, and turns the current master into SNAP trees and back. applySnapTree
 * writes parameters first with no lock held, then the order, then the choices and report under the
 * report lock, and only then records the fit source from the settings as they now stand. Recall
 * copies a slot's tree under storeLock, drops the lock to apply it, then takes it again to
 * activate the slot. The timer's updateLevelMatch learns each slot's chain gain while it plays and
 * returns the gain that matches it to the first used slot.
 */
#include "plugin/SnapshotStore.h"

#include "model/ParameterTable.h"
#include "plugin/QuellhavenProcessor.h"
#include "plugin/StateKeys.h"
#include "plugin/TreeValues.h"

#include <algorithm>

namespace qh
{

namespace
{
using namespace stateKeys;

// Loudness targets are clamped to indices 0-7.
constexpr int loudnessChoiceCount = 8;
// At 48000 Hz, learning starts 168000 processed samples after a slot is activated, once the chain
// has settled on the new settings.
constexpr double learningDelaySeconds = 3.5;
constexpr float learningFloorLufs = -50.0f;
// Smoothing step of the learned chain gain: a known -2 dB with a reading of -4 dB becomes -2 +
// 0.05 * (-2) = -2.1 dB.
constexpr float learningRate = 0.05f;
constexpr float largestMatchDb = 18.0f;

bool isSlot (int slot) { return slot >= 0 && slot < snapshotSlotCount; }

// ValueTree copies share one underlying tree, so createCopy gives the caller a tree whose edits
// cannot reach the stored slot.
SnapshotSlot deepCopy (const SnapshotSlot& slot)
{
    auto copy = slot;
    copy.snap = slot.snap.createCopy();
    return copy;
}
} // namespace

juce::String snapshotLabel (const juce::Time& when, const juce::String& headline)
{
    return when.formatted ("%H:%M") + "  " + headline;
}

juce::String snapshotSourceName (int slot)
{
    // Slot 0 gives "snapshot A" and slot 3 gives "snapshot D".
    return "snapshot " + juce::String::charToString ((juce::juce_wchar) ('A' + slot));
}

SnapshotStore::SnapshotStore (QuellhavenProcessor& o) : owner (o) {}

//==============================================================================
juce::ValueTree SnapshotStore::writeSnapTree() const
{
    juce::ValueTree snap (snapType);

    juce::ValueTree values (parametersType);
    for (const auto& row : parameterTable)
        values.setProperty (row.id, (double) owner.parameters.getRawParameterValue (row.id)->load(), nullptr);
    snap.appendChild (values, nullptr);

    snap.setProperty (orderKey, moduleOrderText (owner.getModuleOrder()), nullptr);
    writeWorkingAmounts (snap, currentAmounts());

    // The choices are listen-work records, which the report lock guards along with the headline
    // and notes.
    const juce::ScopedLock sl (owner.report.lock);
    const auto choices = owner.listenWork.getChoices();
    snap.setProperty (genreKey, choices.genre, nullptr);
    snap.setProperty (styleKey, choices.style, nullptr);
    snap.setProperty (recipesKey, (int) choices.recipes, nullptr);
    snap.setProperty (useRefKey, choices.useReference, nullptr);
    snap.setProperty (targetKey, owner.listenWork.loudnessChoice.load(), nullptr);
    snap.setProperty (headlineKey, owner.report.headline, nullptr);
    appendNoteChildren (snap, owner.report.notes);
    return snap;
}

void SnapshotStore::applySnapTree (const juce::ValueTree& snap, const juce::String& sourceName)
{
    // What this tree brings wins over work asked for before it.
    owner.listenWork.discardWorkInFlight();

    // Parameters first, with no lock held: each write is a host gesture.
    const auto values = snap.getChildWithName (parametersType);
    if (values.isValid())
        for (const auto& row : parameterTable)
            if (values.hasProperty (row.id))
            {
                // A value that is not a finite number is treated as missing:
                // the parameter ranges would pass it to the audio unclamped.
                if (const auto v = finiteFloatOf (values.getProperty (row.id)))
                    owner.setParameterValue (row.id, *v);
            }

    ModuleOrder order = defaultModuleOrder;
    // A missing, unparsable or invalid order text falls back to the default order.
    if (const auto parsed = parseModuleOrderText (snap.getProperty (orderKey).toString()); parsed && isValidModuleOrder (*parsed))
        order = *parsed;
    owner.engine.requestedOrder.store (packModuleOrder (order));

    {
        const juce::ScopedLock sl (owner.report.lock);
        // A missing genre or style keeps the current choice; either way it is clamped to 0-8 or
        // 0-3. Recipes keep only the low eight bits, and the reference is used only when one has
        // been learned.
        owner.listenWork.changeChoices ([&snap] (BuildInputs& c) {
            if (snap.hasProperty (genreKey))
                c.genre = intOf (snap.getProperty (genreKey));
            c.genre = std::clamp (c.genre, 0, 8);
            if (snap.hasProperty (styleKey))
                c.style = intOf (snap.getProperty (styleKey));
            c.style = std::clamp (c.style, 0, 3);
            c.recipes = (uint32_t) intOf (snap.getProperty (recipesKey, 0)) & 0xffu;
            c.useReference = c.referenceLearned && (bool) snap.getProperty (useRefKey, false);
        });

        auto& loudnessChoice = owner.listenWork.loudnessChoice;
        // A missing target keeps the current choice.
        const int target = snap.hasProperty (targetKey) ? intOf (snap.getProperty (targetKey)) : loudnessChoice.load();
        loudnessChoice.store (std::clamp (target, 0, loudnessChoiceCount - 1));

        if (snap.hasProperty (headlineKey))
            owner.report.headline = snap.getProperty (headlineKey).toString();
        // The notes are always replaced, whether or not the tree has any.
        owner.report.notes = readNoteChildren (snap);
    }

    // The loaded target is not a move of the user's.
    owner.listenWork.acceptTargetAsLoaded();

    FitSource source;
    source.valid = true;
    // Captured after the parameter writes above, so the fingerprint describes the settings this
    // tree left behind; getBasisName and setFitBasisFromCurrent later compare against it.
    source.settings = owner.captureSettings();
    source.order = order;
    source.amounts = readWorkingAmounts (snap);
    source.name = sourceName;
    source.fingerprint = ChainSettings::fingerprint (source.settings);

    {
        const juce::ScopedLock sl (storeLock);
        fitSource = source;
        // A fit basis chosen earlier belonged to the old settings and is dropped.
        fitPending = false;
    }

    owner.resetMeters();
    ++owner.report.changeCounter;
}

//==============================================================================
void SnapshotStore::storeSnapshot (int slot)
{
    if (! isSlot (slot))
        return;

    // writeSnapTree takes the report lock itself, so the headline is read afterwards under its own
    // short hold, and storeLock is not held meanwhile.
    auto snap = writeSnapTree();
    juce::String headline;
    {
        const juce::ScopedLock sl (owner.report.lock);
        headline = owner.report.headline;
    }
    const auto label = snapshotLabel (juce::Time::getCurrentTime(), headline);
    snap.setProperty (labelKey, label, nullptr);

    {
        const juce::ScopedLock sl (storeLock);
        auto& s = slots[(size_t) slot];
        s.used = true;
        s.snap = snap;
        s.label = label;
        // New content makes any learned gain stale, so learning starts over.
        s.chainGainDb = 0.0f;
        s.chainGainKnown = false;
        activate (slot);
    }
    ++owner.report.changeCounter;
}

void SnapshotStore::recallSnapshot (int slot)
{
    if (! isSlot (slot))
        return;

    juce::ValueTree snap;
    {
        const juce::ScopedLock sl (storeLock);
        if (! slots[(size_t) slot].used)
            return;
        // A deep copy, so applySnapTree can run with storeLock released, as its parameter writes
        // require.
        snap = slots[(size_t) slot].snap.createCopy();
    }

    applySnapTree (snap, snapshotSourceName (slot));

    // The lock was dropped during the apply, so the slot is checked again before it becomes
    // active.
    const juce::ScopedLock sl (storeLock);
    presetName = {};
    if (slots[(size_t) slot].used) // unless it was cleared meanwhile
        activate (slot);
}

void SnapshotStore::clearSnapshot (int slot)
{
    if (! isSlot (slot))
        return;

    {
        const juce::ScopedLock sl (storeLock);
        if (! slots[(size_t) slot].used)
            return;
        slots[(size_t) slot] = {};
        // Clearing the active slot ends the activation; clearing another slot leaves it.
        if (activeSnapshot.load() == slot)
            activeSnapshot.store (-1);
    }
    ++owner.report.changeCounter;
}

void SnapshotStore::activate (int slot)
{
    activeSnapshot.store (slot);
    // Start point for the learning delay in updateLevelMatch.
    activationSampleCount = owner.engine.processedSamples.load();
}

//==============================================================================
float SnapshotStore::updateLevelMatch (const LevelMatchReadings& r)
{
    const juce::ScopedLock sl (storeLock);

    const int a = activeSnapshot.load();
    const int64_t c = r.processedSamples;
    // Learning needs samples that arrived since the last tick, so a stopped transport does not
    // keep pulling the average towards stale meter readings.
    const bool moved = c != lastMatchSampleCount;
    lastMatchSampleCount = c;

    // Learns only for a used active slot, after the delay, with compare off and both short-term
    // readings above -50 LUFS. The first reading is taken as it is and later ones are smoothed.
    if (isSlot (a) && slots[(size_t) a].used && moved
        && (double) (c - activationSampleCount) > learningDelaySeconds * r.sampleRate && ! r.compareOn
        && r.inputShortTermLufs > learningFloorLufs && r.outputShortTermLufs > learningFloorLufs)
    {
        auto& s = slots[(size_t) a];
        s.chainGainDb = s.chainGainKnown ? s.chainGainDb + learningRate * (r.chainGainDb - s.chainGainDb) : r.chainGainDb;
        s.chainGainKnown = true;
    }

    const auto firstUsed = std::find_if (slots.begin(), slots.end(), [] (const SnapshotSlot& s) { return s.used; });
    const auto usedCount = std::count_if (slots.begin(), slots.end(), [] (const SnapshotSlot& s) { return s.used; });
    // usedCount of at least two is tested before firstUsed is dereferenced, so the find always
    // succeeded. With fewer than two used slots, or no active slot, or either gain not yet
    // learned, no match is applied.
    if (! isSlot (a) || usedCount < 2 || ! firstUsed->chainGainKnown || ! slots[(size_t) a].chainGainKnown)
        return 0.0f;
    // First used slot at -3 dB and active at -5 dB give +2 dB. When the active slot is the first
    // used one, the result is 0.
    return std::clamp (firstUsed->chainGainDb - slots[(size_t) a].chainGainDb, -largestMatchDb, largestMatchDb);
}

//==============================================================================
void SnapshotStore::setFitBasisFromCurrent()
{
    const auto settings = owner.captureSettings();
    const auto fingerprint = ChainSettings::fingerprint (settings);
    const auto order = owner.getModuleOrder();

    bool fromSource = false;
    WorkingAmounts sourceAmounts;
    juce::String sourceName;
    {
        const juce::ScopedLock sl (storeLock);
        // The settings are unchanged since the last applied master, so its stored amounts and name
        // describe them better than a measurement now.
        fromSource = fitSource.valid && fitSource.fingerprint == fingerprint;
        sourceAmounts = fitSource.amounts;
        sourceName = fitSource.name;
    }
    // Measured outside the lock: the amounts read only the modules' words.
    const auto amounts = fromSource ? sourceAmounts : currentAmounts();

    const juce::ScopedLock sl (storeLock);
    fitBasis.fit = true;
    fitBasis.basis = settings;
    fitBasis.basisAmounts = amounts;
    fitBasis.basisName = fromSource ? sourceName : juce::String ("the current settings");
    fitBasisOrder = order;
    fitPending = true;
}

juce::String SnapshotStore::getBasisName() const
{
    const auto fingerprint = ChainSettings::fingerprint (owner.captureSettings());
    const juce::ScopedLock sl (storeLock);
    if (fitSource.valid && fitSource.fingerprint == fingerprint)
        return fitSource.name;
    return "the current settings";
}

WorkingAmounts SnapshotStore::currentAmounts() const
{
    // A switch parameter counts as on above 0.5.
    const auto isOn = [this] (const char* id) { return owner.parameters.getRawParameterValue (id)->load() > 0.5f; };

    WorkingAmounts amounts;
    // Amounts count as known only while the input is louder than -50 LUFS. Modules that are off
    // keep the default amounts.
    amounts.known = owner.engine.inputLoudness.shortTerm.load() > learningFloorLufs;
    if (isOn ("mb_on"))
        for (int band = 0; band < 3; ++band)
            amounts.multibandReduction[band] = owner.engine.multibandModule.averageReductionDb[band].load();
    if (isOn ("cl_on"))
        amounts.clipperPeak = std::max (0.0f, owner.engine.clipperModule.clipHistory.largest());
    return amounts;
}

//==============================================================================
void SnapshotStore::fillFitInputs (BuildInputs& inputs) const
{
    const juce::ScopedLock sl (storeLock);
    inputs.fit = fitPending;
    if (! fitPending)
        return;
    inputs.basis = fitBasis.basis;
    inputs.basisAmounts = fitBasis.basisAmounts;
    inputs.basisName = fitBasis.basisName;
    // The fit keeps the order the basis was taken in, not whatever order is requested when LISTEN
    // runs.
    inputs.basisOrder = fitBasisOrder; // the builder solves in the order the fit will play in
}

bool SnapshotStore::isFitPending() const
{
    const juce::ScopedLock sl (storeLock);
    return fitPending;
}

ModuleOrder SnapshotStore::getFitBasisOrder() const
{
    const juce::ScopedLock sl (storeLock);
    return fitBasisOrder;
}

void SnapshotStore::cancelFit()
{
    const juce::ScopedLock sl (storeLock);
    fitPending = false;
}

void SnapshotStore::forgetAppliedMaster()
{
    const juce::ScopedLock sl (storeLock);
    fitPending = false;
    fitSource.valid = false;
    // The applied master replaced any recalled slot, so no slot stays active.
    activeSnapshot.store (-1);
}

//==============================================================================
SnapshotSlot SnapshotStore::getSlot (int slot) const
{
    if (! isSlot (slot))
        return {};
    const juce::ScopedLock sl (storeLock);
    return deepCopy (slots[(size_t) slot]);
}

void SnapshotStore::endActiveSnapshot()
{
    const juce::ScopedLock sl (storeLock);
    activeSnapshot.store (-1);
}

FitSource SnapshotStore::getFitSource() const
{
    const juce::ScopedLock sl (storeLock);
    return fitSource;
}

juce::String SnapshotStore::getPresetName() const
{
    const juce::ScopedLock sl (storeLock);
    return presetName;
}

void SnapshotStore::setPresetName (const juce::String& name)
{
    const juce::ScopedLock sl (storeLock);
    presetName = name;
}

SnapshotContents SnapshotStore::getContents() const
{
    const juce::ScopedLock sl (storeLock);
    SnapshotContents contents;
    for (int i = 0; i < snapshotSlotCount; ++i)
        contents.slots[(size_t) i] = deepCopy (slots[(size_t) i]);
    contents.activeSnapshot = activeSnapshot.load();
    contents.fitSource = fitSource;
    contents.presetName = presetName;
    return contents;
}

void SnapshotStore::restoreContents (const SnapshotContents& contents)
{
    auto source = contents.fitSource;
    // Recomputed from the settings, so a saved fingerprint that does not match them cannot make
    // getBasisName name the wrong source.
    source.fingerprint = ChainSettings::fingerprint (source.settings);

    const juce::ScopedLock sl (storeLock);
    for (int i = 0; i < snapshotSlotCount; ++i)
        slots[(size_t) i] = deepCopy (contents.slots[(size_t) i]);
    fitSource = source;

    const int active = contents.activeSnapshot;
    // Activating again resets the activation count, so learning waits the full delay after a
    // restore.
    if (isSlot (active) && slots[(size_t) active].used)
        activate (active);
    else
        activeSnapshot.store (-1);
}

} // namespace qh
