#pragma once

#include <array>
#include <cstring>

namespace qh::ui
{

// The key image families: pixel size of their images and the margin (in
// panel units, the images being at twice that) between a key component's
// edge and the key face drawn inside it. The artwork draws the face inside
// the margin and keys take clicks only there, so neighbouring key components
// may overlap without a click on one pressing the other.
struct KeyFace
{
    const char* family;
    int pixelWidth, pixelHeight;
    int marginX, marginY;
    bool hasLit;
};

inline constexpr std::array<KeyFace, 10> keyFaces { {
    { "bigkey", 232, 116, 8, 8, true },
    { "refkey", 232, 84, 8, 8, true },
    { "cmpkey", 240, 116, 8, 8, true },
    { "trimkey", 244, 80, 8, 8, false },
    { "widekey", 272, 80, 8, 8, true },
    { "storekey", 124, 76, 8, 8, true },
    { "snapkey", 84, 76, 8, 8, true },
    { "monkey", 148, 80, 8, 8, true },
    { "bandkey", 136, 80, 7, 4, true }, // placed 58 apart: faces 54 wide
    { "modkey", 92, 76, 6, 5, true },   // placed 33 apart: faces 28 high, level with the chain strips
} };

inline const KeyFace* findKeyFace (const char* family)
{
    for (const auto& face : keyFaces)
        if (family != nullptr && std::strcmp (face.family, family) == 0)
            return &face;

    return nullptr;
}

} // namespace qh::ui
