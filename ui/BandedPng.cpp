/*
 * Writes an image as a PNG whose pixel data is cut into bands of whole rows, each of which can be
 * inflated on its own, and reads such a file back one band at a time. write picks a filter for
 * each row and resets the compressor at each band's first row with a full flush. It records every
 * band's byte offset in an extra bnDS chunk. readLayout walks the chunks and validates the header,
 * the band list and the single IDAT. It returns pointers into the caller's buffer, which must
 * outlive the Layout. decodeBand then inflates one band from its offset into a full-size ARGB
 * bitmap.
 */
#include "ui/BandedPng.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>

namespace qh::ui::bandedPng
{

namespace
{
const uint8_t signature[8] = { 137, 80, 78, 71, 13, 10, 26, 10 };
// 16384, the largest width or height that write accepts and readLayout admits.
constexpr int maxSide = 1 << 14;
constexpr int bytesPerPixel = 4;

// PNG stores every integer big-endian; appendWord is the inverse.
uint32_t readWord (const uint8_t* p)
{
    return ((uint32_t) p[0] << 24) | ((uint32_t) p[1] << 16) | ((uint32_t) p[2] << 8) | (uint32_t) p[3];
}

void appendWord (std::vector<uint8_t>& bytes, uint32_t word)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back ((uint8_t) (word >> shift));
}

bool writeChunk (juce::OutputStream& out, const char* type, const std::vector<uint8_t>& data)
{
    // The CRC covers the 4 type bytes and the data, but not the length word.
    auto crc = crc32 (0, reinterpret_cast<const Bytef*> (type), 4);
    if (! data.empty()) // crc32 of a null buffer is its starting value, not a no-op
        crc = crc32 (crc, data.data(), (uInt) data.size());
    return out.writeIntBigEndian ((int) data.size()) && out.write (type, 4) && (data.empty() || out.write (data.data(), data.size()))
           && out.writeIntBigEndian ((int) (uint32_t) crc);
}

//==============================================================================
// Row filters over 4-byte pixels (PNG filter types 0 to 4).
uint8_t paeth (int left, int up, int upLeft)
{
    // Picks whichever neighbour is nearest to left + up - upLeft, with ties going first to left
    // and then to up. For left 10, up 20 and upLeft 15, p is 15, the distances are 5, 5 and 0, and
    // upLeft wins.
    const auto p = left + up - upLeft;
    const auto toLeft = std::abs (p - left), toUp = std::abs (p - up), toUpLeft = std::abs (p - upLeft);
    if (toLeft <= toUp && toLeft <= toUpLeft)
        return (uint8_t) left;
    return (uint8_t) (toUp <= toUpLeft ? up : upLeft);
}

// Filters one row with the given type; `above` is all zeros for a row that
// refers to none.
void filterRow (int type, const uint8_t* row, const uint8_t* above, size_t size, uint8_t* out)
{
    for (size_t i = 0; i < size; ++i)
    {
        const int left = i >= bytesPerPixel ? row[i - bytesPerPixel] : 0;
        const int up = above[i];
        const int upLeft = i >= bytesPerPixel ? above[i - bytesPerPixel] : 0;
        // Subtraction wraps mod 256, and the average rounds down. With left 200 and up 101 the
        // prediction is 150, so a byte of 140 is stored as 246.
        const int predicted = type == 1 ? left : type == 2 ? up : type == 3 ? (left + up) / 2 : type == 4 ? paeth (left, up, upLeft) : 0;
        out[i] = (uint8_t) (row[i] - predicted);
    }
}

// Undoes filterRow in place, from left to right, so each left neighbour is already restored. Type
// 0 and unknown types leave the row as it is; decodeBand rejects types above 4 before calling.
void unfilterRow (int type, uint8_t* row, const uint8_t* above, size_t size)
{
    switch (type)
    {
        case 1:
            // The first pixel has no left neighbour and adds 0, so Sub starts at byte 4.
            for (size_t i = bytesPerPixel; i < size; ++i)
                row[i] = (uint8_t) (row[i] + row[i - bytesPerPixel]);
            break;
        case 2:
            for (size_t i = 0; i < size; ++i)
                row[i] = (uint8_t) (row[i] + above[i]);
            break;
        case 3:
            for (size_t i = 0; i < size; ++i)
                row[i] = (uint8_t) (row[i] + ((i >= bytesPerPixel ? row[i - bytesPerPixel] : 0) + above[i]) / 2);
            break;
        case 4:
            for (size_t i = 0; i < size; ++i)
                row[i] = (uint8_t) (row[i] + (i >= bytesPerPixel ? paeth (row[i - bytesPerPixel], above[i], above[i - bytesPerPixel])
                                                                 : paeth (0, above[i], 0)));
            break;
        default:
            break;
    }
}

// Deflates into a growing buffer.
bool deflateInto (z_stream& z, std::vector<uint8_t>& out, int flush)
{
    // A 64 KiB block on the stack; only the part deflate filled is appended.
    uint8_t chunk[1 << 16];
    int result = Z_OK;
    do
    {
        z.next_out = chunk;
        z.avail_out = sizeof (chunk);
        result = deflate (&z, flush);
        if (result == Z_STREAM_ERROR)
            return false;
        out.insert (out.end(), chunk, chunk + (sizeof (chunk) - z.avail_out));
    } while (z.avail_out == 0 || (flush == Z_FINISH && result != Z_STREAM_END));
    return true;
}
} // namespace

//==============================================================================
bool write (const juce::Image& source, juce::OutputStream& out, size_t bytesPerBand)
{
    if (source.isNull() || source.getWidth() > maxSide || source.getHeight() > maxSide)
        return false;

    const auto image = source.convertedToFormat (juce::Image::ARGB);
    const auto width = image.getWidth(), height = image.getHeight();
    const auto rowBytes = (size_t) width * bytesPerPixel;
    // Whole rows that fit in bytesPerBand, between 1 and the height. A 1000-wide image has
    // 4000-byte rows, so 65536 bytes give 16 rows, and 800 rows make 50 bands.
    const auto rowsPerBand = (int) juce::jlimit ((size_t) 1, (size_t) height, bytesPerBand / rowBytes);

    z_stream z {};
    // Positive window bits give a zlib wrapper, whose 2-byte header is why the first band's offset
    // is 2.
    if (deflateInit2 (&z, Z_BEST_COMPRESSION, Z_DEFLATED, MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;

    // Each row is written unpremultiplied, with the filter that leaves the
    // smallest sum of bytes taken as signed, the usual guess at what
    // compresses best. Only None, Sub and Up are tried: the others cost the
    // reader more than they save here.
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    std::vector<uint8_t> row (rowBytes), above (rowBytes), zeros (rowBytes, 0), best (rowBytes + 1), trial (rowBytes + 1);
    std::vector<uint8_t> compressed, bands;
    appendWord (bands, (uint32_t) rowsPerBand);

    bool ok = true;
    for (int y = 0; y < height && ok; ++y)
    {
        // A full flush ends on a byte boundary and empties the dictionary, so the next band starts
        // at compressed.size() and refers to no earlier bytes.
        const auto firstOfBand = y % rowsPerBand == 0;
        if (firstOfBand && y > 0)
            ok = deflateInto (z, compressed, Z_FULL_FLUSH);
        if (firstOfBand)
            appendWord (bands, (uint32_t) (y == 0 ? 2 : compressed.size())); // after the stream's 2-byte header

        const auto* line = reinterpret_cast<const juce::PixelARGB*> (pixels.getLinePointer (y));
        for (int x = 0; x < width; ++x)
        {
            auto p = line[x];
            // JUCE ARGB pixels are premultiplied, while PNG stores straight alpha; decodeBand
            // premultiplies again.
            p.unpremultiply();
            row[(size_t) x * 4 + 0] = p.getRed();
            row[(size_t) x * 4 + 1] = p.getGreen();
            row[(size_t) x * 4 + 2] = p.getBlue();
            row[(size_t) x * 4 + 3] = p.getAlpha();
        }

        // A band's first row is filtered against zeros so that it needs no row from the band
        // before. Up against zeros equals None, so only None and Sub are tried there.
        const auto& prior = firstOfBand ? zeros : above;
        long bestCost = -1;
        for (int type = 0; type <= (firstOfBand ? 1 : 2); ++type)
        {
            trial[0] = (uint8_t) type;
            filterRow (type, row.data(), prior.data(), rowBytes, trial.data() + 1);
            long cost = 0;
            for (size_t i = 1; i <= rowBytes; ++i)
                cost += std::abs ((int) (int8_t) trial[i]);
            if (bestCost < 0 || cost < bestCost)
            {
                // Swapping keeps the winner without a copy; trial is fully overwritten on the next
                // try.
                std::swap (best, trial);
                bestCost = cost;
            }
        }

        z.next_in = best.data();
        z.avail_in = (uInt) best.size();
        ok = ok && deflateInto (z, compressed, Z_NO_FLUSH);
        // above now holds this row's unfiltered bytes; every byte of row is rewritten before it is
        // read again.
        std::swap (row, above);
    }
    // The finish adds the stream's checksum after the last band, inside the IDAT bytes that the
    // last band runs to.
    ok = ok && deflateInto (z, compressed, Z_FINISH);
    deflateEnd (&z);
    if (! ok)
        return false;

    std::vector<uint8_t> header;
    appendWord (header, (uint32_t) width);
    appendWord (header, (uint32_t) height);
    header.insert (header.end(), { 8, 6, 0, 0, 0 }); // 8-bit RGBA, deflate, standard filters, not interlaced

    // bnDS has a lowercase first letter, which marks it ancillary, so standard PNG readers skip it
    // and inflate the IDAT as one zlib stream.
    return out.write (signature, sizeof (signature)) && writeChunk (out, "IHDR", header) && writeChunk (out, "bnDS", bands)
           && writeChunk (out, "IDAT", compressed) && writeChunk (out, "IEND", {});
}

//==============================================================================
std::optional<Layout> readLayout (const void* data, size_t size)
{
    const auto* bytes = static_cast<const uint8_t*> (data);
    if (bytes == nullptr || size < sizeof (signature) || std::memcmp (bytes, signature, sizeof (signature)) != 0)
        return std::nullopt;

    Layout layout;
    const uint8_t* bandList = nullptr;
    size_t bandListSize = 0;
    int imageDataChunks = 0;
    bool headerOk = false;

    // Each chunk takes 12 bytes beyond its data: length, type and CRC.
    for (size_t at = sizeof (signature); at + 12 <= size;)
    {
        const auto length = (size_t) readWord (bytes + at);
        // Written as a subtraction from size, which cannot wrap because at + 12 <= size.
        if (length > size - at - 12)
            return std::nullopt;

        const auto* type = bytes + at + 4;
        const auto* body = bytes + at + 8;
        if (std::memcmp (type, "IHDR", 4) == 0 && length == 13)
        {
            // Clamped to maxSide + 1 before the cast, so an oversized value fails the check below
            // instead of turning negative.
            layout.width = (int) juce::jmin (readWord (body), (uint32_t) maxSide + 1);
            layout.height = (int) juce::jmin (readWord (body + 4), (uint32_t) maxSide + 1);
            // Only 8-bit RGBA, deflate, standard filters and no interlace are accepted, matching
            // what write emits.
            headerOk = std::memcmp (body + 8, "\x08\x06\x00\x00\x00", 5) == 0;
        }
        else if (std::memcmp (type, "bnDS", 4) == 0)
        {
            bandList = body;
            bandListSize = length;
        }
        else if (std::memcmp (type, "IDAT", 4) == 0)
        {
            ++imageDataChunks;
            layout.imageData = body;
            layout.imageDataSize = length;
        }
        else if (std::memcmp (type, "IEND", 4) == 0)
            break;

        // Unknown chunks are skipped by their length.
        at += length + 12;
    }

    // The band list needs at least the row-count word plus one offset; a second IDAT is rejected.
    if (! headerOk || layout.width < 1 || layout.height < 1 || layout.width > maxSide || layout.height > maxSide
        || imageDataChunks != 1 || bandList == nullptr || bandListSize < 8 || bandListSize % 4 != 0)
        return std::nullopt;

    layout.rowsPerBand = (int) juce::jmin (readWord (bandList), (uint32_t) maxSide);
    // There must be exactly one offset per band. For 800 rows in bands of 16, that is (800 + 15) /
    // 16 = 50 offsets, a 204-byte chunk.
    if (layout.rowsPerBand < 1 || (int) (bandListSize / 4 - 1) != (layout.height + layout.rowsPerBand - 1) / layout.rowsPerBand)
        return std::nullopt;

    for (size_t i = 4; i < bandListSize; i += 4)
    {
        const auto offset = readWord (bandList + i);
        // Offsets must rise strictly, start at 2 or later, and fall inside the image data, so
        // every band has at least one byte.
        if (offset >= layout.imageDataSize || (layout.bandOffsets.empty() ? offset < 2 : offset <= layout.bandOffsets.back()))
            return std::nullopt;
        layout.bandOffsets.push_back (offset);
    }

    return layout;
}

bool decodeBand (const Layout& layout, int band, const juce::Image::BitmapData& into)
{
    // The bitmap must cover the whole image; only this band's rows are written.
    if (band < 0 || band >= layout.bandCount() || into.width != layout.width || into.height != layout.height
        || into.pixelFormat != juce::Image::ARGB)
        return false;

    const auto begin = layout.bandOffsets[(size_t) band];
    // The last band runs to the end of the IDAT data, trailer included; inflate stops at the end
    // of the deflate stream.
    const auto end = band + 1 < layout.bandCount() ? layout.bandOffsets[(size_t) band + 1] : (uint32_t) layout.imageDataSize;
    const auto firstRow = band * layout.rowsPerBand;
    const auto lastRow = juce::jmin (layout.height, firstRow + layout.rowsPerBand);
    const auto rowBytes = (size_t) layout.width * bytesPerPixel;

    // Each band is a raw deflate stream of its own (its dictionary was reset).
    z_stream z {};
    // Negative window bits read bare deflate with no header, which is what each offset points at.
    if (inflateInit2 (&z, -MAX_WBITS) != Z_OK)
        return false;
    z.next_in = const_cast<Bytef*> (layout.imageData + begin);
    z.avail_in = (uInt) (end - begin);

    std::vector<uint8_t> filtered (rowBytes + 1), above (rowBytes, 0);
    bool ok = true;
    for (int y = firstRow; y < lastRow && ok; ++y)
    {
        z.next_out = filtered.data();
        z.avail_out = (uInt) filtered.size();
        // Fills exactly one row of 1 + rowBytes bytes. The end of the stream counts only if it
        // completes the row; any other result, such as a truncated band, fails.
        while (ok && z.avail_out > 0)
        {
            const auto result = inflate (&z, Z_NO_FLUSH);
            ok = result == Z_OK || (result == Z_STREAM_END && z.avail_out == 0);
        }

        // Only the first band's first row may refer to the (empty) row above.
        const auto type = filtered[0];
        // Rows above a band's first row are not decoded here, so only band 0's first row may use
        // Up, Average or Paeth against the zero row.
        ok = ok && type <= 4 && ! (y == firstRow && band > 0 && type >= 2);
        if (! ok)
            break;

        auto* row = filtered.data() + 1;
        unfilterRow (type, row, above.data(), rowBytes);

        auto* out = reinterpret_cast<juce::PixelARGB*> (into.getLinePointer (y));
        for (int x = 0; x < layout.width; ++x)
        {
            const auto* p = row + (size_t) x * 4;
            // Bytes are stored R, G, B, A while setARGB takes alpha first; premultiplying restores
            // JUCE's pixel form.
            out[x].setARGB (p[3], p[0], p[1], p[2]);
            out[x].premultiply();
        }
        // The unfiltered row becomes the reference for the next row's Up, Average and Paeth.
        std::memcpy (above.data(), row, rowBytes);
    }

    inflateEnd (&z);
    return ok;
}

} // namespace qh::ui::bandedPng
