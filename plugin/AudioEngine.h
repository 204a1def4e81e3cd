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
#include "dsp/TruePeakMeter.h"
#include "model/ChainSettings.h"
#include "model/ModuleOrder.h"
#include "model/ParameterBinding.h"
#include "plugin/ModuleSwitch.h"
#include "plugin/Monitoring.h"
#include "plugin/OnePoleSmoother.h"
#include "plugin/SampleDelay.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace qh
{

// The audio thread's side of the plug-in: the live chain with its latency,
// order and phase, the meters, histories and delivery statistics, COMPARE and
// the listening aids, and the LISTEN capture.
//
//   in -> input meter -> [dry delay for COMPARE]
//      -> input gain -> LISTEN capture
//      -> slot 0 .. slot 6 (each crossfaded against its own latency-aligned dry path)
//      -> order/phase fade -> output meters, statistics, histories
//      -> (DELTA) -> COMPARE -> monitoring -> out
//
// Threads: "audio" is the host's audio thread, "preparation" the host's
// thread that prepares playback, "timer" and "editor" the message thread,
// "worker" the listen worker. The audio thread takes no lock; what it shares
// is atomic (arrays of relaxed atomics whose readers accept a mix of older
// and newer values).
class AudioEngine
{
public:
    static constexpr int historyLength = 600; // one entry per 100 ms
    static constexpr int chunkSize = 512;     // the audio path's internal block

    // workState is the listen work's word: the capture runs while it says
    // listening, and a preparation ends a capture.
    AudioEngine (juce::AudioProcessorValueTreeState& parameters, std::atomic<int>& workState);

    //==============================================================================
    // Preparation: sizes everything at the rate and returns the chain's
    // latency. The caller holds preparationLock, so the timer's duties wait
    // for it.
    int prepare (double sampleRate);

    // Audio: one host block in chunks of at most chunkSize frames. bypassed
    // plays the input delayed by the latency while the chain runs unheard;
    // offline skips COMPARE, DELTA and the listening aids.
    void processHostBlock (juce::AudioBuffer<float>& buffer, bool bypassed, bool offline);

    // Any thread but audio: integrated loudness and delivery statistics start
    // again. Done at once and once more by the audio thread at its next chunk.
    void resetMeters();

    // The parameters' current values as a record (any thread but audio processing).
    ChainSettings captureSettings() const;

    //==============================================================================
    // Timer duties.

    // Resets the meters once more when meterResetAtMs has come.
    void runDelayedMeterReset (uint32_t now);

    // Designs the linear-phase EQ off the audio thread for the settings in
    // force and asks for linear phase only once the engine holds that design.
    void handOffLinearPhaseDesign();

    //==============================================================================
    // The live chain (audio); other threads read only their meter words.
    dsp::Eq eqModule;
    dsp::Multiband multibandModule;
    dsp::Saturation saturationModule;
    dsp::Stereo stereoModule;
    dsp::Clipper clipperModule;
    dsp::Limiter limiterModule;
    dsp::Dither ditherModule;

    dsp::Module* modules[moduleCount] {};           // by module index; constant
    std::atomic<float>* onSwitchValues[moduleCount] {}; // raw eq_on .. di_on; constant

    std::vector<ParameterBinding> bindings; // into liveSettings; constant after construction
    ChainSettings liveSettings;              // audio only

    std::atomic<double> sampleRate { 48000.0 }; // written by preparation
    int blockSize = chunkSize;                  // audio only
    juce::AudioBuffer<float> scratch;           // audio only

    ModuleSwitch moduleSwitches[moduleCount]; // audio only
    int moduleLatency[moduleCount] {};        // audio only
    int totalLatency = 0;                     // audio only
    std::atomic<int> publishedLatency { 0 };  // audio -> timer

    std::atomic<uint64_t> requestedOrder { defaultModuleOrderWord }; // any writer stores valid orders only
    ModuleOrder currentOrder = defaultModuleOrder;                   // audio only
    std::atomic<int> requestedPhase { 0 };                           // preparation, timer -> audio
    std::atomic<bool> linearPhaseActive { false };                   // audio -> timer, editor

    bool orderChangePending = false; // audio only
    float orderFadeGain = 1.0f;      // audio only
    int orderHoldSamples = 0;        // audio only

    OnePoleSmoother inputGain, compareGain, compareMix; // audio only
    SampleDelay dryDelay[2];                            // audio only

    int historySampleCounter = 0;    // audio only
    float periodMaxReduction = 0.0f; // audio only

    // Preparation runs on the host's thread and the timer on JUCE's own thread
    // until an editor attaches: what both write (the design record below and
    // the latency told to the host) is under this lock, which the audio thread
    // never takes.
    juce::CriticalSection preparationLock;
    dsp::EqSettings lastDesignedEq; // the settings of the last linear-phase design
    bool lastDesignedEqValid = false;

    // Meters (audio writes, others read their atomics).
    dsp::LoudnessMeter inputLoudness, outputLoudness;
    dsp::TruePeakMeter outputTruePeak;
    dsp::CorrelationMeter correlationMeter;
    dsp::ScopeRing outputScope;

    // Histories and statistics (audio writes, resetMeters too; editor reads).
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

    // COMPARE and DELTA (editor -> audio); the other listening aids and their
    // filters are in monitoring.
    std::atomic<bool> compareOn { false }, deltaOn { false };
    Monitoring monitoring;
    std::atomic<float> snapshotMatchDb { 0.0f }; // timer -> audio

    std::atomic<int64_t> processedSamples { 0 }; // frames since construction (audio)

    std::atomic<uint32_t> meterResetAtMs { 0 }; // listen work -> timer: the meters are reset once more then; 0 none

    // LISTEN capture: audio appends while the work state says listening;
    // the timer reads it after captureComplete.
    std::atomic<int>& workState;
    std::vector<float> captureLeft, captureRight;
    std::atomic<int> captureCount { 0 }, captureCapacity { 0 }; // editor may zero the count when arming
    std::atomic<bool> captureComplete { false };
    // Preparation resizes the capture and the timer copies it out under this
    // lock; the audio thread never takes it.
    juce::CriticalSection captureLock;

private:
    std::atomic<float>* phaseValue = nullptr; // raw eq_phase; constant
    std::atomic<bool> meterResetRequested { false }; // message -> audio

    // Audio thread.
    void processChunk (float* left, float* right, int numSamples, bool offline);
    void captureChunk (const float* left, const float* right, int numSamples);
    void runSlots (float* left, float* right, int numSamples, bool deltaActive, bool& deltaReady);
    void runOrderFade (float* left, float* right, int numSamples, uint64_t orderWord, int phase);
    void applyOrderAndPhase (uint64_t orderWord, int phase);
    void clearMeterStatistics();
    void prepareCapture (double sampleRate);

    JUCE_DECLARE_NON_COPYABLE (AudioEngine)
};

} // namespace qh
