#include "plugin/QuellhavenProcessor.h"

#include "plugin/StateCodec.h"

// The host's thread of choice. The parameter tree's lock is held only for its
// copy, the processor's lock only for the records it guards.
void QuellhavenProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    qh::SavedProduct product;
    product.order = getModuleOrder();
    {
        const juce::ScopedLock sl (report.lock);
        qh::copyChoiceFields (listenWork.getChoices(), product.choices);
        if (const auto analysis = listenWork.getAnalysis())
            product.analysis = *analysis;
        product.headline = report.headline;
        product.notes = report.notes;
    }
    product.loudnessChoice = listenWork.loudnessChoice.load();
    product.snapshots = snapshotStore.getContents();
    product.presetName = product.snapshots.presetName;

    qh::encodeState (parameters.copyState(), product, destData);
}

// Restores what was saved and starts no work. Blocks that are not a state of
// ours change nothing.
void QuellhavenProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto state = qh::decodeState (data, sizeInBytes);
    if (! state)
        return;

    // What was loaded wins over work asked for before it.
    listenWork.discardWorkInFlight();

    parameters.replaceState (state->parameters);

    // The restored target is not a move of the user's, and neither a target
    // move nor a fit asked for before the load is still pending after it.
    listenWork.acceptTargetAsLoaded();
    snapshotStore.cancelFit();

    if (! state->product)
        return;
    auto& product = *state->product;

    if (product.order)
        engine.requestedOrder.store (qh::packModuleOrder (*product.order));

    // The host's 0..1 mapping may have moved the restored parameters by a
    // float step; a basis that was the saved parameters is the restored ones.
    if (product.basisIsSavedParameters)
        product.snapshots.fitSource.settings = captureSettings();
    snapshotStore.restoreContents (product.snapshots);
    if (product.presetName)
        snapshotStore.setPresetName (*product.presetName);

    {
        const juce::ScopedLock sl (report.lock);
        listenWork.changeChoices ([&product] (qh::BuildInputs& choices) { qh::copyChoiceFields (product.choices, choices); });
        listenWork.restoreAnalysis (product.analysis); // heard audio is never restored
        report.headline = product.headline;
        report.notes = std::move (product.notes);
    }
    listenWork.loudnessChoice.store (product.loudnessChoice);
    ++report.changeCounter;
}
