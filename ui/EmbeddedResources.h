#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <vector>

// The PNG images compiled into the library and their lookup by name.
// Message thread only (the image cache is not meant for the audio thread),
// except decodeEmbeddedImage.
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

// The entry's image decoded afresh, pixel for pixel what the image cache
// makes of the same bytes, with large images in large-page memory; a null
// image when the bytes cannot be decoded. Any thread: it touches no cache.
juce::Image decodeEmbeddedImage (const EmbeddedResource& resource);

// Decodes every entry that the image cache does not hold yet, the largest
// first and on a few threads at once, and puts each into the cache where
// loadImage finds it, so that building the panel decodes nothing. Returns
// every entry's image, in table order: the cache keeps them while they are
// held. Message thread.
std::vector<juce::Image> preloadEmbeddedImages();

} // namespace qh::ui
