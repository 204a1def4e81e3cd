#pragma once

#include "model/ListenRecords.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace qh
{

// Nominal third-octave centres, band index 0-30 (band 17 is 1 kHz). Every
// per-band array of the system uses this index.
extern const float thirdOctaveCentres[thirdOctaveBandCount];

// The 0, 5, 10 .. 100 % points of a level distribution in dB, lowest first.
struct LevelPercentiles
{
    float db[21];
};

// What LISTEN measured. Stored byte for byte in the plug-in state, so the
// layout is a file format: little-endian, 1120 bytes, no gap but offsets 6-7.
// The flags are bytes, not bools: a saved project can hold any byte value.
struct TrackAnalysis
{
    static constexpr int32_t currentVersion = 1;
    static constexpr int byteSize = 1120;

    int32_t version = currentVersion;
    uint8_t measured = 0;      // 1 when a complete analysis was made
    uint8_t forReference = 0;  // 1 when made for LEARN REF
    uint8_t padding[2] {};     // always written as zero
    double sampleRate = 48000.0;
    float secondsHeard = 0.0f;
    float tempoBpm = 120.0f;
    float integratedLufs = -100.0f;
    float loudnessRangeLu = 0.0f;
    float truePeakDbtp = -100.0f;
    float samplePeakDb = -100.0f;
    float plrDb = 0.0f;
    float maxMomentaryLufs = -100.0f;
    float bandLevelDb[thirdOctaveBandCount] {};
    float sideMinusMidDb[thirdOctaveBandCount] {};
    float bandCorrelation[thirdOctaveBandCount] {};
    float bandP50Db[thirdOctaveBandCount] {};
    float bandP90Db[thirdOctaveBandCount] {};
    float bandP98Db[thirdOctaveBandCount] {};
    float tonalP90Db[thirdOctaveBandCount] {};
    float resonanceHz[3] {};
    float resonanceDb[3] {};
    int32_t resonanceCount = 0;
    float crestLowDb = 0.0f;
    float crestHighDb = 0.0f;
    float levelPercentilesDb[21] {};
    float levelPercentilesHpDb[21] {};
};

// A record that came from outside (saved bytes) is only used when every value
// is finite, both flags are 0 or 1 and the resonance count indexes its arrays.
bool isValidAnalysis (const TrackAnalysis& analysis);

// The framework's memory-block text: "1120." followed by the characters.
juce::String analysisToBase64 (const TrackAnalysis& analysis);

// Reads saved analysis text. Empty when the text holds no block at all (the
// caller keeps what it has). Otherwise the stored record, or the default
// record when the block has the wrong size or version or fails
// isValidAnalysis. Only text that starts with exactly "1120." is decoded: the
// framework's decoder allocates whatever count precedes the dot.
std::optional<TrackAnalysis> analysisFromBase64 (const juce::String& text);

} // namespace qh
