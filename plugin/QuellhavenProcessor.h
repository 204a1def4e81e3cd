#pragma once

#include "plugin/AudioEngine.h"
#include "plugin/ListenWork.h"
#include "plugin/PresetLibrary.h"
#include "plugin/Report.h"
#include "plugin/SnapshotStore.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

// The plug-in's audio processor: the owner of the parameters, the audio
// engine, the report, the listen work, the snapshots and the presets. Its
// timer runs on the message thread every 66 ms; its thread is the listen
// worker. Which thread writes what is said in each owned object's header.
class QuellhavenProcessor : public juce::AudioProcessor,
                            public juce::Timer,
                            public juce::Thread
{
public:
    static constexpr int timerIntervalMs = 66;

    QuellhavenProcessor();
    ~QuellhavenProcessor() override;

    // Host answers.
    const juce::String getName() const override { return "Quellhaven"; }
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override;
    // The host's bypass: the input delayed by the reported latency.
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override;
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "Quellhaven"; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // Settings and parameters. captureSettings: any thread but audio
    // processing; the others on the message thread, each parameter as one
    // host gesture, nothing sent when the normalised value would not change.
    qh::ChainSettings captureSettings() const { return engine.captureSettings(); }
    void writeSettingsToParameters (const qh::ChainSettings& settings);
    void setParameterValue (const juce::String& id, float value);
    qh::ModuleOrder getModuleOrder() const; // the seven slots of the requested order
    void resetMeters() { engine.resetMeters(); }

    // Listen work (see qh::ListenWork).
    void timerCallback() override; // message thread, every 66 ms
    void run() override;           // the listen worker
    void finishListening() { listenWork.finishListening(); }
    void requestRebuild() { listenWork.requestRebuild(); }
    void setRecipe (int bit, bool on) { listenWork.setRecipe (bit, on); }
    int getLoudnessTargetIndex() const { return listenWork.getLoudnessTargetIndex(); }
    qh::BuildInputs makeBuildInputs() const { return listenWork.makeBuildInputs(); }
    void applyBuildResult (const qh::BuildResult& result) { listenWork.applyBuildResult (result); }
    void applyLimiterOnlySetup() { listenWork.applyLimiterOnlySetup(); }

    // The millisecond counter of the timer's housekeeping; tests may set it.
    uint32_t nowMs() const { return clock ? clock() : juce::Time::getMillisecondCounter(); }
    void setClock (std::function<uint32_t()> newClock) { clock = std::move (newClock); }

    // Snapshots, SNAP trees and the fit basis (message thread; see qh::SnapshotStore).
    juce::ValueTree writeSnapTree() const { return snapshotStore.writeSnapTree(); }
    void applySnapTree (const juce::ValueTree& snap, const juce::String& sourceName) { snapshotStore.applySnapTree (snap, sourceName); }
    void storeSnapshot (int slot) { snapshotStore.storeSnapshot (slot); }
    void recallSnapshot (int slot) { snapshotStore.recallSnapshot (slot); }
    void clearSnapshot (int slot) { snapshotStore.clearSnapshot (slot); }
    void setFitBasisFromCurrent() { snapshotStore.setFitBasisFromCurrent(); }
    juce::String getBasisName() const { return snapshotStore.getBasisName(); }
    qh::WorkingAmounts currentAmounts() const { return snapshotStore.currentAmounts(); }
    int activeSnapshot() const { return snapshotStore.getActiveSnapshot(); }
    qh::SnapshotSlot getSnapshot (int slot) const { return snapshotStore.getSlot (slot); }
    juce::String getPresetName() const { return snapshotStore.getPresetName(); }
    void updateSnapshotLevelMatch(); // timer: learns the active snapshot's chain gain

    // Preset files (message thread; see qh::PresetLibrary).
    bool savePreset (const juce::String& name) { return presetLibrary.savePreset (name); }
    bool loadPreset (const juce::String& name) { return presetLibrary.loadPreset (name); }
    bool deletePreset (const juce::String& name) { return presetLibrary.deletePreset (name); }

    juce::AudioProcessorValueTreeState parameters; // host, message
    qh::Report report;
    qh::ListenWork listenWork { *this };
    qh::AudioEngine engine { parameters, listenWork.workState };
    qh::SnapshotStore snapshotStore { *this };
    qh::PresetLibrary presetLibrary { *this };

private:
    std::function<uint32_t()> clock;

    // Timer duty: a changed latency for the host.
    void reportChangedLatency();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuellhavenProcessor)
};
