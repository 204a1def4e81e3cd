/*
 * Name tables and per-genre starting profiles, all indexed by the same small integers the rest of
 * the program stores. Each lookup function clamps its index into range before reading, so a stored
 * index that is out of range reads the nearest row.
 */
#include "listen/GenreTables.h"

#include <algorithm>

namespace qh
{

// Entry n names genre n, the same index that selects row n of genreProfiles below, so the two
// tables must keep one order.
const char* const genreNames[genreCount] = {
    "House", "Deep House", "Techno", "Dub Techno", "Minimal", "Electronica", "IDM", "Ambient", "Breaks / Electro"
};

// Entry n names Style value n, from Clean = 0 to Dense = 3.
const char* const styleNames[styleCount] = { "Clean", "Warm", "Punchy", "Dense" };

// Entry n names the recipe at bit n of a recipe set (RecipeBit n), so the order must follow
// RecipeBit.
const char* const recipeNames[recipeCount] = {
    "Cleaner low end", "Stereo clarity", "Tame harshness", "More punch",
    "Warmth", "Keep dynamics", "Loud and dense", "Vinyl prep"
};

// Entry n names the saturation type that a profile's saturationType value n selects.
const char* const saturationTypeNames[saturationTypeCount] = { "Tape", "Tube", "Transformer" };

// Per row: curve (20 Hz .. 20 kHz), then mono-below Hz, low-band dB, clip dB,
// saturation type (0 Tape, 1 Tube, 2 Transformer), drive dB, clean-below Hz,
// release ms, look-ahead ms, adaptive %.
const GenreProfile genreProfiles[genreCount] = {
    // House
    { { -2.0f, 2.0f, 5.0f, 7.5f, 9.0f, 9.5f, 8.5f, 7.0f,
        5.5f, 4.0f, 3.0f, 2.5f, 2.0f, 1.5f, 1.0f, 0.6f,
        0.3f, 0.0f, -0.4f, -0.9f, -1.5f, -2.1f, -2.8f, -3.6f,
        -4.5f, -5.5f, -6.8f, -8.3f, -10.0f, -12.5f, -18.0f },
      120.0f, 0.8f, 1.5f, 0, 2.0f, 20.0f, 100.0f, 2.0f, 70.0f },
    // Deep House
    { { -2.0f, 2.0f, 5.0f, 7.5f, 9.0f, 9.5f, 8.8f, 7.5f,
        6.0f, 4.6f, 3.6f, 3.0f, 2.4f, 1.8f, 1.2f, 0.8f,
        0.4f, 0.0f, -0.5f, -1.1f, -1.8f, -2.5f, -3.3f, -4.2f,
        -5.2f, -6.3f, -7.6f, -9.1f, -11.0f, -13.8f, -19.0f },
      110.0f, 0.6f, 1.0f, 0, 2.5f, 20.0f, 150.0f, 3.0f, 75.0f },
    // Techno
    { { -1.0f, 3.0f, 6.0f, 8.5f, 10.0f, 10.0f, 9.0f, 7.5f,
        6.0f, 4.5f, 3.2f, 2.4f, 1.6f, 1.0f, 0.5f, 0.2f,
        0.0f, 0.0f, -0.3f, -0.8f, -1.3f, -1.9f, -2.5f, -3.2f,
        -4.0f, -4.9f, -6.0f, -7.4f, -9.2f, -11.8f, -17.0f },
      150.0f, 1.0f, 2.0f, 2, 2.0f, 90.0f, 70.0f, 1.5f, 65.0f },
    // Dub Techno
    { { 0.0f, 3.5f, 6.5f, 9.0f, 10.5f, 10.5f, 9.5f, 8.0f,
        6.5f, 5.2f, 4.2f, 3.5f, 2.8f, 2.1f, 1.5f, 1.0f,
        0.5f, 0.0f, -0.6f, -1.3f, -2.1f, -3.0f, -3.9f, -4.9f,
        -6.0f, -7.2f, -8.6f, -10.3f, -12.5f, -15.5f, -21.0f },
      110.0f, 0.6f, 1.0f, 0, 2.5f, 20.0f, 200.0f, 3.0f, 80.0f },
    // Minimal
    { { -3.0f, 1.0f, 4.0f, 7.0f, 8.5f, 9.0f, 8.0f, 6.5f,
        5.0f, 3.5f, 2.5f, 1.8f, 1.2f, 0.8f, 0.4f, 0.2f,
        0.0f, 0.0f, -0.3f, -0.7f, -1.2f, -1.7f, -2.3f, -3.0f,
        -3.8f, -4.7f, -5.8f, -7.2f, -9.0f, -11.5f, -17.0f },
      130.0f, 0.6f, 1.5f, 2, 1.5f, 100.0f, 80.0f, 1.5f, 65.0f },
    // Electronica
    { { -5.0f, -1.0f, 2.0f, 4.5f, 6.0f, 6.5f, 6.3f, 5.8f,
        5.0f, 4.2f, 3.5f, 2.9f, 2.3f, 1.7f, 1.2f, 0.8f,
        0.4f, 0.0f, -0.4f, -0.9f, -1.4f, -2.0f, -2.6f, -3.3f,
        -4.1f, -5.0f, -6.1f, -7.4f, -9.1f, -11.6f, -17.0f },
      100.0f, 0.0f, 1.0f, 1, 2.0f, 20.0f, 150.0f, 2.5f, 75.0f },
    // IDM
    { { -5.0f, -1.5f, 1.5f, 4.0f, 5.5f, 6.0f, 5.8f, 5.2f,
        4.5f, 3.7f, 3.0f, 2.4f, 1.8f, 1.3f, 0.9f, 0.5f,
        0.2f, 0.0f, -0.2f, -0.5f, -0.9f, -1.3f, -1.8f, -2.4f,
        -3.1f, -3.9f, -4.9f, -6.1f, -7.7f, -10.0f, -15.0f },
      90.0f, 0.0f, 0.5f, 1, 1.5f, 20.0f, 120.0f, 2.0f, 70.0f },
    // Ambient
    { { -4.0f, -1.0f, 1.5f, 3.5f, 4.8f, 5.5f, 5.8f, 5.6f,
        5.1f, 4.5f, 3.9f, 3.3f, 2.7f, 2.1f, 1.5f, 1.0f,
        0.5f, 0.0f, -0.5f, -1.1f, -1.8f, -2.5f, -3.3f, -4.2f,
        -5.1f, -6.2f, -7.4f, -8.8f, -10.6f, -13.2f, -18.5f },
      70.0f, 0.0f, 0.0f, 0, 1.5f, 20.0f, 300.0f, 4.0f, 85.0f },
    // Breaks / Electro
    { { -4.0f, 0.0f, 3.0f, 6.0f, 7.5f, 8.0f, 7.5f, 6.5f,
        5.5f, 4.5f, 3.8f, 3.0f, 2.2f, 1.5f, 1.0f, 0.5f,
        0.2f, 0.0f, -0.2f, -0.6f, -1.0f, -1.5f, -2.0f, -2.7f,
        -3.5f, -4.4f, -5.5f, -6.9f, -8.7f, -11.3f, -17.0f },
      120.0f, 0.8f, 2.0f, 2, 2.0f, 90.0f, 70.0f, 1.5f, 60.0f },
};

// Returns a reference into the static table, which stays valid for the life of the program. For
// example, genre -1 reads row 0 (House) and genre 9 reads row 8 (Breaks / Electro).
const GenreProfile& genreProfileFor (int genre)
{
    return genreProfiles[std::clamp (genre, 0, genreCount - 1)];
}

// Same clamp as genreProfileFor, so name and profile agree for any index: genreName (12) and
// genreProfileFor (12) both give the last row.
const char* genreName (int genre)
{
    return genreNames[std::clamp (genre, 0, genreCount - 1)];
}

// Clamped to 0..3: style 4 reads "Dense".
const char* styleName (int style)
{
    return styleNames[std::clamp (style, 0, styleCount - 1)];
}

// Takes a recipe index, not a recipe set mask: recipe 7 gives "Vinyl prep", and so does any index
// above 7.
const char* recipeName (int recipe)
{
    return recipeNames[std::clamp (recipe, 0, recipeCount - 1)];
}

// Clamped to 0..2, so a saved type of 5 reads "Transformer".
const char* saturationTypeName (int type)
{
    return saturationTypeNames[std::clamp (type, 0, saturationTypeCount - 1)];
}

} // namespace qh
