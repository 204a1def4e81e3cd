#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

// The PNG images compiled into the library and their lookup by name.
// Message thread only (the image cache is not meant for the audio thread).
namespace qh::ui
{

struct EmbeddedResource
{
    const char* name; // base name + "_png"
    const unsigned char* data;
    int size;
};

// The generated table, drawn by the image generator at build time.
namespace embedded
{
extern const EmbeddedResource images[];
extern const int imageCount;
} // namespace embedded

// h = 31 h + b over the name's bytes taken as signed chars, wrapping modulo 2^32.
uint32_t resourceNameHash (const char* name);

// The bytes of the entry with this name (matched by hash only) and their count;
// null and 0 for a null, empty or unknown name.
const char* findEmbeddedResource (const char* name, int& size);

// The decoded image of base name + "_png", shared through juce::ImageCache;
// a null image when there is no such entry or it cannot be decoded.
juce::Image loadImage (const juce::String& baseName);

} // namespace qh::ui
