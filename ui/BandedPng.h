#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <optional>
#include <vector>

// PNG files whose rows are compressed in bands that can be decoded apart,
// so that one large image decodes on several threads at once. The file is
// an ordinary 8-bit RGBA PNG that any decoder reads: its one IDAT stream is
// flushed (the compressor's dictionary reset) after each band, the first row
// of a band refers to no row above it, and a private chunk "bnDS", before
// the IDAT, lists the bands: big-endian 32-bit words, the rows per band, then
// the offset of each band's first byte in the IDAT data. Any thread.
namespace qh::ui::bandedPng
{

// Writes the image (any format; an image without alpha is written opaque)
// as a banded RGBA PNG of about this many pixel bytes per band. False when
// the stream fails.
bool write (const juce::Image& image, juce::OutputStream& out, size_t bytesPerBand = 1u << 20);

// A banded file's layout, read from its chunks; the data it points into
// must outlive it.
struct Layout
{
    int width = 0, height = 0, rowsPerBand = 0;
    const uint8_t* imageData = nullptr; // the IDAT data
    size_t imageDataSize = 0;
    std::vector<uint32_t> bandOffsets;

    int bandCount() const { return (int) bandOffsets.size(); }
};

// The layout of a banded PNG; empty for any other file, or one whose list of
// bands does not fit its header and data.
std::optional<Layout> readLayout (const void* data, size_t size);

// Decodes one band into its rows of a premultiplied ARGB image of the file's
// size, pixel for pixel as juce::PNGImageFormat decodes the whole file.
// False, leaving the rows undefined, when the band's data is damaged.
bool decodeBand (const Layout& layout, int band, const juce::Image::BitmapData& into);

} // namespace qh::ui::bandedPng
