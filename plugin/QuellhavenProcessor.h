#pragma once

#include "dsp/Clipper.h"
#include "dsp/CorrelationMeter.h"
#include "dsp/Dither.h"
#include "dsp/Eq.h"
#include "dsp/Limiter.h"
#include "dsp/LoudnessMeter.h"
#include "dsp/Multiband.h"
#include "dsp/Saturation.h"
#include "dsp/ScopeRing.h"
#include "dsp/Stereo.h"
#include "dsp/Svf.h"
#include "dsp/TruePeakMeter.h"
#include "model/ChainSettings.h"
#include "model/ListenRecords.h"
#include "model/ModuleOrder.h"
#include "model/ParameterBinding.h"
#include "plugin/ListenWork.h"
#include "plugin/ModuleSwitch.h"
#include "plugin/OnePoleSmoother.h"
#include "plugin/PresetLibrary.h"
#include "plugin/SampleDelay.h"
#include "plugin/SnapshotStore.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

// The plug-in's audio processor: owner of the parameters, the chain and the
// listen work. Its timer runs on the message thread every 66 ms; its thread
// is the listen worker.
//
// Threads: "audio" is the host's audio thread, "message" the message thread
// (timer and editor), "worker" the listen worker. The audio thread never takes
// `lock`; what it shares with the others is atomic (arrays of relaxed atomics
// whose readers accept a mix of older and newer values).
class QuellhavenProcessor : public juce::AudioProcessor,
                            public juce::Timer,
                            public juce::Thread
{
public:
    static constexpr int historyLength = 600;   // one entry per 100 ms
    static constexpr int chunkSize = 512;       // the audio path's internal block
    static constexpr int timerIntervalMs = 66;

    QuellhavenProcessor();
    ~QuellhavenProcessor() override;

    //==============================================================================
    // Host answers.
    const juce::String getName() const override { return "Quellhaven"; }

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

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

    //==============================================================================
    // Settings and parameters.

    // The parameters' current values as a record (any thread but audio processing).
    qh::ChainSettings captureSettings() const;

    // Message thread: every parameter from the record, each as its own gesture.
    void writeSettingsToParameters (const qh::ChainSettings& settings);

    // Message thread: one parameter by id to a real value as one host gesture;
    // nothing is sent when the normalised value would not change.
    void setParameterValue (const juce::String& id, float value);

    // The seven slots of requestedOrder.
    qh::ModuleOrder getModuleOrder() const;

    //==============================================================================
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

    // The millisecond counter of the timer's housekeeping; tests may set clock.
    uint32_t nowMs() const { return clock ? clock() : juce::Time::getMillisecondCounter(); }
    std::function<uint32_t()> clock;

    //==============================================================================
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

    // Timer: learns the active snapshot's chain gain and sets snapshotMatchDb.
    void updateSnapshotLevelMatch();

    //==============================================================================
    // Preset files (message thread; see qh::PresetLibrary).
    bool savePreset (const juce::String& name) { return presetLibrary.savePreset (name); }
    bool loadPreset (const juce::String& name) { return presetLibrary.loadPreset (name); }
    bool deletePreset (const juce::String& name) { return presetLibrary.deletePreset (name); }

    //==============================================================================
    // Members other parts of the system read or write. Each says who writes it.

    juce::AudioProcessorValueTreeState parameters; // host, message

    // The live chain (audio); other threads read only their meter words.
    qh::dsp::Eq eqModule;
    qh::dsp::Multiband multibandModule;
    qh::dsp::Saturation saturationModule;
    qh::dsp::Stereo stereoModule;
    qh::dsp::Clipper clipperModule;
    qh::dsp::Limiter limiterModule;
    qh::dsp::Dither ditherModule;

    qh::dsp::Module* modules[qh::moduleCount] {};           // by module index; constant
    std::atomic<float>* onSwitchValues[qh::moduleCount] {}; // raw eq_on .. di_on; constant

    std::vector<qh::ParameterBinding> bindings; // into liveSettings; constant after construction
    qh::ChainSettings liveSettings;              // audio only

    std::atomic<double> sampleRate { 48000.0 }; // written by preparation
    int blockSize = chunkSize;                  // audio only
    juce::AudioBuffer<float> scratch;           // audio only: five channels x 512

    qh::ModuleSwitch moduleSwitches[qh::moduleCount]; // audio only
    int moduleLatency[qh::moduleCount] {};            // audio only
    int totalLatency = 0;                             // audio only
    std::atomic<int> publishedLatency { 0 };          // audio -> timer

    std::atomic<uint64_t> requestedOrder { qh::defaultModuleOrderWord }; // any writer stores valid orders only
    qh::ModuleOrder currentOrder = qh::defaultModuleOrder;              // audio only
    std::atomic<int> requestedPhase { 0 };                               // preparation, timer -> audio
    std::atomic<bool> linearPhaseActive { false };                       // audio -> timer, editor

    bool orderChangePending = false; // audio only
    float orderFadeGain = 1.0f;      // audio only
    int orderHoldSamples = 0;        // audio only

    qh::OnePoleSmoother inputGain, compareGain, compareMix, monitorGain; // audio only
    qh::SampleDelay dryDelay[2];                                         // audio only

    int historySampleCounter = 0;   // audio only
    float periodMaxReduction = 0.0f; // audio only

    // Preparation runs on the host's thread and the timer on JUCE's own thread
    // until an editor attaches: what both write (the design record below and
    // the latency told to the host) is under this lock, which the audio thread
    // never takes.
    juce::CriticalSection preparationLock;
    qh::dsp::EqSettings lastDesignedEq; // the settings of the last linear-phase design
    bool lastDesignedEqValid = false;

    // Meters (audio writes, others read their atomics).
    qh::dsp::LoudnessMeter inputLoudness, outputLoudness;
    qh::dsp::TruePeakMeter outputTruePeak;
    qh::dsp::CorrelationMeter correlationMeter;
    qh::dsp::ScopeRing outputScope;

    // Histories and statistics: the audio thread writes (resetMeters too),
    // the editor reads. Relaxed atomics; readers accept a picture that mixes
    // older and newer entries.
    std::atomic<float> outShortTermHistory[historyLength];
    std::atomic<float> inShortTermHistory[historyLength];
    std::atomic<float> outMomentaryHistory[historyLength];
    std::atomic<float> limiterReductionHistory[historyLength];
    std::atomic<int> historyIndex { 0 };
    std::atomic<float> compareMatchDb { 0.0f };
    std::atomic<float> lowestCorrelation { 1.0f };
    std::atomic<bool> correlationMeasured { false }; // lowestCorrelation holds a reading since the reset
    std::atomic<float> maxSamplePeak { 0.0f };
    std::atomic<int> overCount { 0 };
    std::atomic<float> previewGainDb { 0.0f };

    // Listening aids (editor -> audio).
    std::atomic<bool> compareOn { false }, monoOn { false }, sideOn { false }, smallOn { false }, deltaOn { false };
    std::atomic<int> bandSolo { 0 };
    std::atomic<int> streamPreview { 0 };
    std::atomic<float> snapshotMatchDb { 0.0f };

    std::atomic<int64_t> processedSamples { 0 }; // frames since construction

    // LISTEN capture and work state.
    std::atomic<int> workState { 0 };  // qh::WorkState: 0 idle, 1 listening, 2 analysing, 3 building
    std::atomic<int> listenMode { 0 }; // qh::ListenMode: 0 LISTEN, 1 LEARN REF
    std::vector<float> captureLeft, captureRight; // audio appends; timer reads after captureComplete
    std::atomic<int> captureCount { 0 }, captureCapacity { 0 };
    std::atomic<bool> captureComplete { false };
    // Preparation resizes the capture and the timer copies it out under this
    // lock; the audio thread never takes it.
    juce::CriticalSection captureLock;

    // Guards the report and the listen work's records. Held only for copies
    // and short rewrites; never taken by the audio thread.
    juce::CriticalSection lock;
    juce::String headline;               // under lock
    std::vector<qh::ReportNote> notes;   // under lock
    std::atomic<int> changeCounter { 0 }; // bumped when notes, snapshots or presets change

    std::atomic<uint32_t> meterResetAtMs { 0 }; // the meters are reset once more then; 0 none

    // LISTEN, LEARN REF, rebuilds and re-solves: timer, worker and their records.
    qh::ListenWork listenWork { *this };

    // Snapshot slots, fit source and basis, preset name (its own lock).
    qh::SnapshotStore snapshotStore { *this };

    // Saving, loading and deleting preset files.
    qh::PresetLibrary presetLibrary { *this };

    //==============================================================================
    // Audio path (audio thread, but resetMeters).

    using juce::AudioProcessor::processBlockBypassed;
    // The host's bypass: the input delayed by the reported latency.
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    // One chunk of at most chunkSize frames, in place.
    void runHostBlock (juce::AudioBuffer<float>& buffer, bool bypassed);
    void processChunk (float* left, float* right, int numSamples, bool offline);

    // The listening aids on the output; never for offline renders.
    void applyMonitoring (float* left, float* right, int numSamples);

    // Any thread but audio: integrated loudness and delivery statistics start
    // again. Done at once and once more by the audio thread at its next chunk.
    void resetMeters();

    // Monitoring state (audio only).
    int soloDesignedBand = -1;                        // -1: stale
    qh::dsp::SvfCoefficients soloHighPass, soloLowPass;
    qh::dsp::SvfState soloStates[2][4];               // per channel: two high-pass, then two low-pass sections
    qh::dsp::Biquad smallSections[3];                 // high-pass, low-pass, peak
    qh::dsp::BiquadState smallStates[3];

private:
    void bindSettings();

    // Audio path (audio thread).
    void prepareMonitoring (double fs);
    void captureChunk (const float* left, const float* right, int numSamples);
    void runSlots (float* left, float* right, int numSamples, bool deltaActive, bool& deltaReady);
    void runOrderFade (float* left, float* right, int numSamples, uint64_t orderWord, int phase);
    void applyOrderAndPhase (uint64_t orderWord, int phase);
    void clearMeterStatistics();

    std::atomic<bool> meterResetRequested { false }; // message -> audio

    // Linear-phase EQ hand-over (preparation and message thread).
    void designLinearPhaseForPreparation();
    bool designIntoIdleSet (const qh::dsp::EqSettings& settings);

    // The processor timer's duties for the audio path (message thread).
    void runDelayedMeterReset (uint32_t now);
    void handOffLinearPhaseDesign();
    void reportChangedLatency();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuellhavenProcessor)
};
