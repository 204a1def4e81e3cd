#pragma once

#include "dsp/LevelHistory.h"
#include "model/ListenRecords.h"

#include <array>

class QuellhavenProcessor;

namespace qh::ui
{

// Everything the pages show from the live processor, copied once per panel
// tick so that a paint never reads a value the audio thread is writing, and
// every page of one frame shows the same moment. Histories are stored oldest
// first. Values that are not finite arrive here as their floor.
// Message thread; taking a copy allocates nothing.
struct ScreenReadings
{
    static constexpr int historyLength = 600;        // one per 100 ms
    static constexpr int levelHistoryLength = dsp::LevelHistory::size; // one per 10 ms

    double sampleRate = 48000.0;
    bool moduleOn[7] {}; // the raw on switches above 0.5

    // Output loudness, peaks and phase.
    float shortTermLufs = -100.0f;
    float integratedLufs = -100.0f;
    float loudnessRange = 0.0f;
    float truePeakDb = -240.0f;
    float correlation = 1.0f;
    float lowestCorrelation = 1.0f;
    bool correlationMeasured = false;
    int overCount = 0;

    std::array<float, historyLength> outShortTerm {}, inShortTerm {}, outMomentary {}, limiterReduction {};

    // Modules.
    float multibandReductionDb[3] {};
    std::array<float, levelHistoryLength> clipHistory {}, limiterReductionHistory {}, limiterInputPeaks {},
        limiterOutputPeaks {};
    float limiterLastReductionDb = 0.0f;
    float limiterReleaseTargetDb = 0.0f;
    int limiterLatencySamples = 0;
    bool deltaOn = false;
    float saturationPeakDb = -100.0f;
    int eqLinearLatencySamples = 0; // N / 2 + P of the linear-phase engine

    // The tonal target of the EQ page, from the processor's choices.
    float targetCurveDb[thirdOctaveBandCount] {};
    bool useReference = false;
};

// What the presets page shows of the processor's snapshots, recipes and fit
// basis; taken only while that page is shown (the names are strings).
struct PresetsReadings
{
    struct Slot
    {
        bool used = false;
        juce::String label;
        float chainGainDb = 0.0f;
        bool chainGainKnown = false;
    };

    bool hasAnalysis = false;
    bool fitSourceValid = false;
    juce::String basisName;
    uint32_t recipes = 0;
    Slot slots[4];
    int activeSnapshot = -1;
    float snapshotMatchDb = 0.0f;
    juce::String presetName;
};

// Fills the readings from the processor (takes the processor's lock once,
// for the target curve).
void takeReadings (QuellhavenProcessor& processor, ScreenReadings& out);

void takePresetsReadings (QuellhavenProcessor& processor, PresetsReadings& out);

// A level that is not finite reads as the floor given.
float finiteOr (float value, float floor);

} // namespace qh::ui
