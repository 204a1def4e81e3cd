#pragma once

#include "model/ChainSettings.h"
#include "model/ModuleOrder.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace qh
{

constexpr int thirdOctaveBandCount = 31;

// The audio LISTEN heard, handed from the processor to the analysis and builder.
struct ListenCapture
{
    std::vector<float> left, right;
    double sampleRate = 48000.0;
    float tempoBpm = 120.0f;
};

// One line of the report; loud notes form the group a gain re-solve rewrites.
struct ReportNote
{
    int module = -1; // -1 general, else a module index
    juce::String text;
    bool loud = false;
};

// What a running chain was doing, measured while audio played.
struct WorkingAmounts
{
    bool known = false;
    float multibandReduction[3] { 0.0f, 0.0f, 0.0f };
    float clipperPeak = 0.0f;
};

// What the master builder is asked.
struct BuildInputs
{
    int genre = 0;
    int style = 0;
    float targetLufs = -9.0f;
    float ceilingDbtp = -1.0f;
    bool vinyl = false;
    bool useReference = false;
    float referenceCurveDb[thirdOctaveBandCount] {};
    bool referenceLearned = false;
    float referenceLufs = -100.0f;
    float inputShortTermLufs = -100.0f;
    float currentGainDb = 0.0f;
    uint32_t recipes = 0;
    bool fit = false;
    ChainSettings basis;
    WorkingAmounts basisAmounts;
    juce::String basisName;
    // The module order the basis runs in: a fit is solved in the order the
    // chain will play it.
    ModuleOrder basisOrder = defaultModuleOrder;

    // Target level of a third-octave band (defined with the genre tables).
    float targetCurveAt (int band) const;
};

// What the master builder returns.
struct BuildResult
{
    ChainSettings settings;
    std::vector<ReportNote> notes;
    juce::String headline;
    bool keepBasisOrder = false;

    // Takes other's notes and headline, leaving it with none (a move
    // assignment of juce::String swaps, so other would keep this headline).
    void moveFrom (BuildResult& other)
    {
        settings = other.settings;
        notes = std::exchange (other.notes, {});
        headline = std::exchange (other.headline, {});
        keepBasisOrder = other.keepBasisOrder;
    }
};

} // namespace qh
