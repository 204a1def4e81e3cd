// Saving and loading a full plug-in state and a preset file, as the host and
// the presets page do on the message thread: time per call and size.
// Target: under 5 ms each, but for a preset save: it waits for the disk to
// hold the file (two syncs), 10 to 20 ms on an ordinary disk.
#include "model/ParameterTable.h"
#include "plugin/QuellhavenProcessor.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
// Four snapshots, a learned reference, a measured analysis and 20 notes.
void makeFullState (QuellhavenProcessor& p)
{
    p.listenWork.changeChoices ([] (qh::BuildInputs& c) {
        c.referenceLearned = true;
        c.useReference = true;
        for (int i = 0; i < qh::thirdOctaveBandCount; ++i)
            c.referenceCurveDb[i] = 0.25f * (float) (i - 15);
    });
    qh::TrackAnalysis analysis;
    analysis.measured = 1;
    analysis.integratedLufs = -9.5f;
    p.listenWork.restoreAnalysis (analysis);
    {
        const juce::ScopedLock sl (p.report.lock);
        p.report.headline = "Techno / Punchy / -8.0 LUFS";
        p.report.notes.clear();
        for (int i = 0; i < 20; ++i)
            p.report.notes.push_back ({ i % 8 - 1, "Note " + juce::String (i) + ": the band at 250 Hz comes down by 1.5 dB to clear the low mids.", i >= 17 });
    }

    for (int slot = 0; slot < qh::snapshotSlotCount; ++slot)
    {
        for (const auto& row : qh::parameterTable)
            p.setParameterValue (row.id, row.minValue + (row.maxValue - row.minValue) * (0.2f + 0.15f * (float) slot));
        p.storeSnapshot (slot);
    }
    p.recallSnapshot (2);
}

// Presets go to a temporary documents folder, never the user's.
struct TemporaryHome
{
    TemporaryHome()
    {
        folder.createDirectory();
        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }
    ~TemporaryHome() { folder.deleteRecursively(); }

    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("qh-bench-home", "", false);
};

void useTemporaryHome()
{
    static TemporaryHome home;
}

void stateSave (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    QuellhavenProcessor p;
    makeFullState (p);
    juce::MemoryBlock block;
    for (auto _ : state)
    {
        p.getStateInformation (block);
        benchmark::DoNotOptimize (block.getData());
    }
    state.counters["bytes"] = (double) block.getSize();
}

void stateLoad (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    QuellhavenProcessor source;
    makeFullState (source);
    juce::MemoryBlock block;
    source.getStateInformation (block);

    QuellhavenProcessor p;
    for (auto _ : state)
        p.setStateInformation (block.getData(), (int) block.getSize());
    state.counters["bytes"] = (double) block.getSize();
}

void presetSave (benchmark::State& state)
{
    useTemporaryHome();
    const juce::ScopedJuceInitialiser_GUI juce;
    QuellhavenProcessor p;
    makeFullState (p);
    for (auto _ : state)
        benchmark::DoNotOptimize (p.savePreset ("Bench"));
    state.counters["bytes"] = (double) qh::getPresetFolder().getChildFile ("Bench.quellhaven").getSize();
}

void presetLoad (benchmark::State& state)
{
    useTemporaryHome();
    const juce::ScopedJuceInitialiser_GUI juce;
    QuellhavenProcessor source;
    makeFullState (source);
    source.savePreset ("Bench");

    QuellhavenProcessor p;
    for (auto _ : state)
        benchmark::DoNotOptimize (p.loadPreset ("Bench"));
    state.counters["bytes"] = (double) qh::getPresetFolder().getChildFile ("Bench.quellhaven").getSize();
}
} // namespace

BENCHMARK (stateSave)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (stateLoad)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (presetSave)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (presetLoad)->Unit (benchmark::kMillisecond)->UseRealTime();
