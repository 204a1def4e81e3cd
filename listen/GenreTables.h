#pragma once

#include "model/ListenRecords.h"

#include <cstdint>

namespace qh
{

constexpr int genreCount = 9;
constexpr int styleCount = 4;
constexpr int recipeCount = 8;
constexpr int saturationTypeCount = 3;

enum class Style : int
{
    Clean = 0,
    Warm = 1,
    Punchy = 2,
    Dense = 3
};

// Bit positions in a recipe set (bit n of the 32-bit word is recipe n).
enum class RecipeBit : int
{
    CleanerLowEnd = 0,
    StereoClarity = 1,
    TameHarshness = 2,
    MorePunch = 3,
    Warmth = 4,
    KeepDynamics = 5,
    LoudAndDense = 6,
    VinylPrep = 7
};

constexpr uint32_t recipeMask (RecipeBit bit) { return 1u << static_cast<int> (bit); }
constexpr bool hasRecipe (uint32_t recipes, RecipeBit bit) { return (recipes & recipeMask (bit)) != 0; }

// What a genre aims for: its tonal balance and the builder's starting settings.
struct GenreProfile
{
    float curveDb[thirdOctaveBandCount]; // target balance at each band centre, 0 dB at 1 kHz
    float monoBelowHz;
    float lowBandAmountDb;  // average multiband low-band reduction; 0: unused unless a recipe asks
    float clipAmountDb;     // clipper peak reduction; 0: no clipper
    int32_t saturationType; // sa_type index
    float driveDb;
    float cleanBelowHz;     // 20 leaves the whole band saturated
    float releaseMs;
    float lookaheadMs;
    float adaptivePercent;
};

extern const char* const genreNames[genreCount];
extern const char* const styleNames[styleCount];
extern const char* const recipeNames[recipeCount];
extern const char* const saturationTypeNames[saturationTypeCount];
extern const GenreProfile genreProfiles[genreCount];

// Lookups by an index that may come from a saved project: an index outside
// the table reads the nearest row instead of past the array.
const GenreProfile& genreProfileFor (int genre);
const char* genreName (int genre);
const char* styleName (int style);
const char* recipeName (int recipe);
const char* saturationTypeName (int type);

} // namespace qh
