/*
 * Tests a banded PNG format in which image rows are split into bands that can be decoded
 * separately. A synthetic picture is written with a byte budget per band, and readLayout parses
 * the band list out of the file. decodeBand then fills rows of one shared BitmapData, and the
 * result is compared with what JUCE's own decoder reads. Damaged or plain PNG files must yield no
 * layout, and a bad band fails alone. The embedded image table, the image cache filled by
 * preloading and makeLargeImage are checked as well.
 */
#include "ui/BandedPng.h"
#include "ui/EmbeddedResources.h"
#include "ui/LargeImage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

namespace
{
using qh::ui::bandedPng::Layout;

// Equal only when both images are non-null with the same bounds and pixel format and every row's
// pixel bytes match.
bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (a.isNull() || b.isNull() || a.getBounds() != b.getBounds() || a.getFormat() != b.getFormat())
        return false;

    const juce::Image::BitmapData x (a, juce::Image::BitmapData::readOnly), y (b, juce::Image::BitmapData::readOnly);
    // Only width * pixelStride bytes per row are compared, so any padding past the last pixel is
    // ignored.
    for (int row = 0; row < x.height; ++row)
        if (std::memcmp (x.getLinePointer (row), y.getLinePointer (row), (size_t) (x.width * x.pixelStride)) != 0)
            return false;
    return true;
}

// Flat runs, gradients, noise and every kind of alpha, so that every filter
// and long and short matches all occur.
juce::Image testPicture (int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    std::mt19937 random (1234);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // Diagonal blocks 7 wide and 5 tall cycle through four fills: x = 14, y = 5 gives (2 +
            // 1) % 4 = 3, the x-driven colour with varying alpha.
            const auto region = (x / 7 + y / 5) % 4;
            const auto noise = (juce::uint8) (random() & 0xff);
            const auto colour = region == 0   ? juce::Colour (0xff203040)
                                : region == 1 ? juce::Colour ((juce::uint8) (x * 5), (juce::uint8) (y * 3), 90, (juce::uint8) 255)
                                : region == 2 ? juce::Colour (noise, (juce::uint8) (255 - noise), 17, noise)
                                              : juce::Colour ((juce::uint8) x, 200, (juce::uint8) y, (juce::uint8) (x * 9));
            image.setPixelAt (x, y, colour);
        }
    return image;
}

// The EXPECT records a failed write but still returns whatever was written, so later assertions
// report the damage.
juce::MemoryBlock bandedBytes (const juce::Image& image, size_t bytesPerBand)
{
    juce::MemoryOutputStream out;
    EXPECT_TRUE (qh::ui::bandedPng::write (image, out, bytesPerBand));
    return out.getMemoryBlock();
}

// Decodes the bands in the given order into one cleared image and returns a null image as soon as
// any band fails, so a partial result is never compared.
juce::Image decodeBands (const Layout& layout, std::vector<int> order)
{
    juce::Image image (juce::Image::ARGB, layout.width, layout.height, true);
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
    for (const auto band : order)
        if (! qh::ui::bandedPng::decodeBand (layout, band, pixels))
            return {};
    return image;
}

// A name not in the table gets a static empty entry with null data instead of a dangling
// reference.
const qh::ui::EmbeddedResource& entryNamed (const char* name)
{
    for (int i = 0; i < qh::ui::embedded::imageCount; ++i)
        if (juce::String (qh::ui::embedded::images[i].name) == name)
            return qh::ui::embedded::images[i];
    static const qh::ui::EmbeddedResource none { "", nullptr, 0 };
    return none;
}
} // namespace

TEST (BandedPng, BandsDecodeApartInAnyOrderToWhatAnyDecoderReads)
{
    struct Case
    {
        int width, height;
        size_t bytesPerBand;
        int rowsPerBand;
    };
    // A budget under one row still gives one row per band, and a budget far above the image puts
    // everything in a single band.
    const Case cases[] = {
        { 1, 1, 1u << 20, 1 },      // one pixel
        { 37, 23, 37 * 4 * 5, 5 },  // the last band short
        { 64, 40, 1, 1 },           // a band per row
        { 300, 7, 1u << 20, 7 },    // one band
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        const auto picture = testPicture (c.width, c.height);
        const auto bytes = bandedBytes (picture, c.bytesPerBand);

        const auto layout = qh::ui::bandedPng::readLayout (bytes.getData(), bytes.getSize());
        ASSERT_TRUE (layout.has_value());
        EXPECT_EQ (layout->rowsPerBand, c.rowsPerBand);
        // Rounds up: 23 rows at 5 per band give (23 + 4) / 5 = 5 bands, the last holding 3 rows.
        ASSERT_EQ (layout->bandCount(), (c.height + c.rowsPerBand - 1) / c.rowsPerBand);

        // The framework's decoder reads it as an ordinary PNG.
        const auto reference = juce::ImageFileFormat::loadFrom (bytes.getData(), bytes.getSize());
        ASSERT_TRUE (reference.isValid());
        EXPECT_EQ (reference.getFormat(), juce::Image::ARGB);

        std::vector<int> backwards;
        // Starts at bandCount and decrements before testing, pushing bandCount - 1 down to 0.
        for (int band = layout->bandCount(); --band >= 0;)
            backwards.push_back (band);
        // Decoding back to front still matching shows that no band depends on one decoded before
        // it.
        EXPECT_TRUE (samePixels (decodeBands (*layout, backwards), reference));

        // Opaque pixels survive the round trip exactly.
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                if (picture.getPixelAt (x, y).isOpaque())
                    ASSERT_EQ (reference.getPixelAt (x, y), picture.getPixelAt (x, y)) << x << ", " << y;
    }
}

TEST (BandedPng, FilesWhoseBandsDoNotAddUpHaveNoLayout)
{
    // 640 bytes per band at 160 bytes of pixels per row leaves room for about 4 rows, so the file
    // has several bands and offsets to damage.
    const auto good = bandedBytes (testPicture (40, 30), 40 * 4 * 4);
    ASSERT_TRUE (qh::ui::bandedPng::readLayout (good.getData(), good.getSize()).has_value());

    // Offsets into the file: IHDR's body at 16, its colour type at 25; the
    // band list's body follows IHDR (8 + 25 bytes) and its own header.
    const auto* bytes = static_cast<const juce::uint8*> (good.getData());
    ASSERT_EQ (std::memcmp (bytes + 37, "bnDS", 4), 0);
    const size_t bandList = 41;

    // Each damage hits one check: the file length, the IHDR colour type, the band-list word the
    // test calls band height, and the offset words from bandList + 4 on. One sets the high byte of
    // an offset past the data, another copies the first offset over the next, and the last renames
    // the chunk.
    const std::pair<const char*, std::function<void (juce::MemoryBlock&)>> damages[] = {
        { "cut short", [] (juce::MemoryBlock& b) { b.setSize (b.getSize() / 2); } },
        { "not RGBA", [] (juce::MemoryBlock& b) { b[25] = 2; } },
        { "another band height", [=] (juce::MemoryBlock& b) { b[bandList + 3] = 5; } },
        { "a band beyond the data", [=] (juce::MemoryBlock& b) { b[bandList + 8] = 0x7f; } },
        { "bands out of order", [=] (juce::MemoryBlock& b) { std::memcpy (b.begin() + bandList + 8, b.begin() + bandList + 4, 4); } },
        { "no band list", [] (juce::MemoryBlock& b) { b[37] = 'x'; } },
    };
    for (const auto& [what, damage] : damages)
    {
        // Each damage gets a fresh copy, so one failure cannot mask another.
        auto copy = good;
        damage (copy);
        EXPECT_FALSE (qh::ui::bandedPng::readLayout (copy.getData(), copy.getSize()).has_value()) << what;
    }

    juce::MemoryOutputStream plain;
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (testPicture (40, 30), plain));
    // A valid PNG without the band list is not banded.
    EXPECT_FALSE (qh::ui::bandedPng::readLayout (plain.getData(), plain.getDataSize()).has_value());
    EXPECT_FALSE (qh::ui::bandedPng::readLayout (nullptr, 0).has_value());
}

TEST (BandedPng, ADamagedBandFailsAloneAndTheImageComesOutNull)
{
    // A 400-byte budget gives 10 rows per band, so 30 rows make exactly 3 bands.
    auto bytes = bandedBytes (testPicture (40, 30), 40 * 4 * 10);
    const auto layout = qh::ui::bandedPng::readLayout (bytes.getData(), bytes.getSize());
    ASSERT_TRUE (layout.has_value());
    ASSERT_EQ (layout->bandCount(), 3);

    // A deflate block of the reserved type 3 opens the second band.
    const_cast<juce::uint8*> (layout->imageData)[layout->bandOffsets[1]] = 0xff;
    juce::Image image (juce::Image::ARGB, 40, 30, true);
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
    EXPECT_TRUE (qh::ui::bandedPng::decodeBand (*layout, 0, pixels));
    // Only band 1 was damaged, so bands 0 and 2 still decode; index 3 is past the last band and
    // fails.
    EXPECT_FALSE (qh::ui::bandedPng::decodeBand (*layout, 1, pixels));
    EXPECT_TRUE (qh::ui::bandedPng::decodeBand (*layout, 2, pixels));
    EXPECT_FALSE (qh::ui::bandedPng::decodeBand (*layout, 3, pixels));

    const qh::ui::EmbeddedResource damaged { "x_png", static_cast<const unsigned char*> (bytes.getData()), (int) bytes.getSize() };
    // One bad band makes the whole-image decode return null rather than an image with a gap.
    EXPECT_TRUE (qh::ui::decodeEmbeddedImage (damaged).isNull());
}

TEST (EmbeddedImages, DecodeInBandsToExactlyWhatTheImageCacheWouldMake)
{
    for (int i = 0; i < qh::ui::embedded::imageCount; ++i)
    {
        const auto& entry = qh::ui::embedded::images[i];
        SCOPED_TRACE (entry.name);
        const auto layout = qh::ui::bandedPng::readLayout (entry.data, (size_t) entry.size);
        ASSERT_TRUE (layout.has_value());
        // The band decoder must produce byte-for-byte what JUCE's ordinary loader reads from the
        // same entry.
        EXPECT_TRUE (samePixels (qh::ui::decodeEmbeddedImage (entry), juce::ImageFileFormat::loadFrom (entry.data, (size_t) entry.size)));
    }

    // The large ones decode on several threads.
    for (const auto* name : { "face_png", "knobM_png", "knobS_png", "screen_glass_png" })
        EXPECT_GE (qh::ui::bandedPng::readLayout (entryNamed (name).data, (size_t) entryNamed (name).size)->bandCount(), 3) << name;
}

TEST (EmbeddedImages, PreloadingFillsTheCacheThatLoadImageReads)
{
    // Drops cached images nothing else holds, so preloading has to decode them instead of finding
    // them already there.
    juce::ImageCache::releaseUnusedImages();
    const auto images = qh::ui::preloadEmbeddedImages();
    ASSERT_EQ ((int) images.size(), qh::ui::embedded::imageCount);

    for (int i = 0; i < qh::ui::embedded::imageCount; ++i)
    {
        const juce::String name (qh::ui::embedded::images[i].name);
        SCOPED_TRACE (name);
        ASSERT_TRUE (images[(size_t) i].isValid());
        // dropLastCharacters (4) strips "_png"; the same pixel-data pointer shows loadImage
        // returns the preloaded object.
        EXPECT_EQ (qh::ui::loadImage (name.dropLastCharacters (4)).getPixelData(), images[(size_t) i].getPixelData());
    }

    // Decoded on several threads, band by band: the same pixels.
    const auto face = std::find_if (images.begin(), images.end(), [] (const juce::Image& im) { return im.getWidth() == 2560; });
    ASSERT_NE (face, images.end());
    EXPECT_TRUE (samePixels (*face, qh::ui::decodeEmbeddedImage (entryNamed ("face_png"))));

    // What is cached is not decoded again.
    const auto again = qh::ui::preloadEmbeddedImages();
    // A second preload returns the same cached objects, compared by pixel-data pointer.
    for (size_t i = 0; i < images.size(); ++i)
        EXPECT_EQ (again[i].getPixelData(), images[i].getPixelData());
}

TEST (LargeImage, IsAClearedSoftwareImageThatDrawsCopiesAndResamples)
{
    const std::tuple<juce::Image::PixelFormat, int, int> sizes[] = {
        { juce::Image::ARGB, 2560, 1600 }, { juce::Image::RGB, 1280, 800 }, { juce::Image::RGB, 1021, 638 }, { juce::Image::ARGB, 10, 3 },
    };
    for (const auto& [format, width, height] : sizes)
    {
        SCOPED_TRACE (juce::String (width) + " x " + juce::String (height));
        auto image = qh::ui::makeLargeImage (format, width, height);
        ASSERT_EQ (image.getFormat(), format);
        ASSERT_EQ (image.getBounds(), juce::Rectangle<int> (width, height));

        {
            const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
            // A zero buffer one row of pixels long; rows are compared through their line pointers,
            // so line padding is skipped.
            const std::vector<juce::uint8> zeros ((size_t) (width * pixels.pixelStride), 0);
            for (int y = 0; y < height; ++y)
                ASSERT_EQ (std::memcmp (pixels.getLinePointer (y), zeros.data(), zeros.size()), 0) << y;
        }

        {
            juce::Graphics g (image);
            g.setColour (juce::Colours::orange);
            g.fillRect (width / 2, height / 2, 2, 2);
        }
        EXPECT_EQ (image.getPixelAt (width / 2, height / 2), juce::Colours::orange);

        auto copy = image.createCopy();
        copy.setPixelAt (0, 0, juce::Colours::red);
        EXPECT_EQ (copy.getPixelAt (width / 2, height / 2), juce::Colours::orange);
        // Changing the copy must leave the original alone.
        EXPECT_NE (image.getPixelAt (0, 0), juce::Colours::red);

        // jmax keeps each halved size at least 1.
        const auto half = image.rescaled (juce::jmax (1, width / 2), juce::jmax (1, height / 2));
        EXPECT_EQ (half.getWidth(), juce::jmax (1, width / 2));
        // The 1-pixel clip starts at the centre, so its only pixel is the orange one drawn there.
        EXPECT_EQ (image.getClippedImage ({ width / 2, height / 2, 1, 1 }).getPixelAt (0, 0), juce::Colours::orange);
    }
}
