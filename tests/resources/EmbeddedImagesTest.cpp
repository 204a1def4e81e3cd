/*
 * Checks the table of embedded PNG resources against known names and pixel sizes. It reads each
 * entry's IHDR bytes directly and then loads the entry by base name through loadImage. Also
 * covered are the name hash, lookups that miss, cache sharing between loads, and the key-face
 * families against their up, down and lit images. The film strips have to hold square frames in
 * which the pointer turns from lower left through straight up to lower right, and the
 * value-to-frame mapping is checked.
 */
#include "ui/EmbeddedResources.h"
#include "ui/FilmStrip.h"
#include "ui/widgets/KeyFaces.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
// One expected entry: the name without the "_png" suffix, and the pixel size the PNG header must
// state.
struct ImageSize
{
    const char* baseName;
    int width, height;
};

// Every embedded image with its pixel size.
const ImageSize allImages[] = {
    { "face", 2560, 1600 },       { "knobM", 128, 7808 },       { "knobS", 100, 6100 },
    { "meter_glass", 256, 208 },  { "screen_glass", 1808, 952 }, { "lamp_on", 70, 70 },
    { "lamp_off", 70, 70 },       { "bigkey_up", 232, 116 },     { "bigkey_down", 232, 116 },
    { "bigkey_lit", 232, 116 },   { "refkey_up", 232, 84 },      { "refkey_down", 232, 84 },
    { "refkey_lit", 232, 84 },    { "cmpkey_up", 240, 116 },     { "cmpkey_down", 240, 116 },
    { "cmpkey_lit", 240, 116 },   { "trimkey_up", 244, 80 },     { "trimkey_down", 244, 80 },
    { "widekey_up", 272, 80 },    { "widekey_down", 272, 80 },   { "widekey_lit", 272, 80 },
    { "storekey_up", 124, 76 },   { "storekey_down", 124, 76 },  { "storekey_lit", 124, 76 },
    { "snapkey_up", 84, 76 },     { "snapkey_down", 84, 76 },    { "snapkey_lit", 84, 76 },
    { "monkey_up", 148, 80 },     { "monkey_down", 148, 80 },    { "monkey_lit", 148, 80 },
    { "bandkey_up", 136, 80 },    { "bandkey_down", 136, 80 },   { "bandkey_lit", 136, 80 },
    { "modkey_up", 92, 76 },      { "modkey_down", 92, 76 },     { "modkey_lit", 92, 76 },
};

// Entries are stored under the base name plus "_png"; size is an out-parameter filled by the
// lookup.
const unsigned char* bytesOf (const juce::String& baseName, int& size)
{
    return reinterpret_cast<const unsigned char*> (
        qh::ui::findEmbeddedResource ((baseName + "_png").toRawUTF8(), size));
}
} // namespace

TEST (EmbeddedImages, EveryNameResolvesToAnRgbaPngOfItsSize)
{
    // Matches the 36 rows of allImages, so an entry added without a row here fails.
    ASSERT_EQ (qh::ui::embedded::imageCount, 36);

    for (const auto& expected : allImages)
    {
        SCOPED_TRACE (expected.baseName);
        int size = 0;
        const auto* png = bytesOf (expected.baseName, size);
        ASSERT_NE (png, nullptr);
        // The 8-byte signature, the 8-byte chunk header, the 13-byte IHDR body and its 4-byte CRC
        // make 33 bytes, enough for every field read below.
        ASSERT_GT (size, 33);

        // IHDR: width and height big-endian at 16 and 20, bit depth at 24, colour type at 25.
        auto readBigEndian = [png] (int at) { return (png[at] << 24) | (png[at + 1] << 16) | (png[at + 2] << 8) | png[at + 3]; };
        // Bytes 1 to 3 of the PNG signature spell "PNG".
        EXPECT_EQ (juce::String ((const char*) png + 1, 3), "PNG");
        EXPECT_EQ (readBigEndian (16), expected.width);
        EXPECT_EQ (readBigEndian (20), expected.height);
        EXPECT_EQ (png[24], 8);
        EXPECT_EQ (png[25], 6) << "8-bit RGBA";

        const auto image = qh::ui::loadImage (expected.baseName);
        ASSERT_FALSE (image.isNull());
        EXPECT_EQ (image.getWidth(), expected.width);
        EXPECT_EQ (image.getHeight(), expected.height);
        EXPECT_TRUE (image.hasAlphaChannel());
    }
}

TEST (EmbeddedImages, NamesHaveDistinctHashesAndTheHashIsTheSignedByteRule)
{
    std::set<uint32_t> hashes;
    for (int i = 0; i < qh::ui::embedded::imageCount; ++i)
        hashes.insert (qh::ui::resourceNameHash (qh::ui::embedded::images[i].name));
    // A set drops duplicates, so its size equals the entry count only if no two names share a
    // hash.
    EXPECT_EQ ((int) hashes.size(), qh::ui::embedded::imageCount);

    EXPECT_EQ (qh::ui::resourceNameHash (""), 0u);
    EXPECT_EQ (qh::ui::resourceNameHash ("a"), 97u);
    // The rule is h = h * 31 + byte, starting from 0: "a" gives 97, then "ab" gives 97 * 31 + 98 =
    // 3105.
    EXPECT_EQ (qh::ui::resourceNameHash ("ab"), 97u * 31u + 98u);
    // A byte above 127 counts as negative: 0xE9 is -23.
    EXPECT_EQ (qh::ui::resourceNameHash ("\xE9"), (uint32_t) -23);
    // Wraps modulo 2^32 like Java's String hash.
    EXPECT_EQ (qh::ui::resourceNameHash ("face_png"), (uint32_t) 0x1DA04147u);
}

TEST (EmbeddedImages, MissingNamesGiveNothing)
{
    // size starts at 7 so that each check shows a miss resets it to 0 rather than leaving it
    // alone.
    int size = 7;
    EXPECT_EQ (qh::ui::findEmbeddedResource (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);
    size = 7;
    EXPECT_EQ (qh::ui::findEmbeddedResource ("", size), nullptr);
    EXPECT_EQ (size, 0);
    size = 7;
    EXPECT_EQ (qh::ui::findEmbeddedResource ("face", size), nullptr) << "the entry name carries _png";
    EXPECT_EQ (size, 0);

    // trimkey has no lit image, lookup is case-sensitive, loadImage takes base names so "face_png"
    // finds nothing, and "knob" is only a prefix of real names.
    for (const auto* name : { "trimkey_lit", "", "Face", "face_png", "knob" })
        EXPECT_TRUE (qh::ui::loadImage (name).isNull()) << name;
}

TEST (EmbeddedImages, LoadingAgainSharesTheDecodedImage)
{
    const auto first = qh::ui::loadImage ("knobS");
    const auto second = qh::ui::loadImage ("knobS");
    ASSERT_FALSE (first.isNull());
    // Equal pixel-data pointers mean the second load returned the same decoded image rather than a
    // fresh decode.
    EXPECT_EQ (first.getPixelData(), second.getPixelData());
}

TEST (EmbeddedImages, KeyFamiliesMatchTheirImagesAndLitImages)
{
    for (const auto& face : qh::ui::keyFaces)
    {
        const juce::String family (face.family);
        SCOPED_TRACE (face.family);
        const auto up = qh::ui::loadImage (family + "_up");
        ASSERT_FALSE (up.isNull());
        EXPECT_EQ (up.getWidth(), face.pixelWidth);
        EXPECT_EQ (up.getHeight(), face.pixelHeight);
        EXPECT_FALSE (qh::ui::loadImage (family + "_down").isNull());
        // The lit image has to exist exactly when the family's hasLit flag is set.
        EXPECT_EQ (! qh::ui::loadImage (family + "_lit").isNull(), face.hasLit);

        // The margin holds only shadow: the key face is opaque at its centre
        // and the outermost pixel row is (almost) clear.
        EXPECT_EQ (up.getPixelAt (face.pixelWidth / 2, face.pixelHeight / 2).getAlpha(), 255);
        EXPECT_LT (up.getPixelAt (face.pixelWidth / 2, 0).getAlpha(), 40);
    }
}

TEST (FilmStrip, FramesAreSquareAndTurnThePointer)
{
    for (const auto* name : { "knobS", "knobM" })
    {
        SCOPED_TRACE (name);
        const auto strip = qh::ui::loadImage (name);
        ASSERT_FALSE (strip.isNull());
        const auto w = strip.getWidth();
        // Frames are stacked vertically, each w by w, so the strip is filmStripFrames widths tall.
        EXPECT_EQ (strip.getHeight(), w * qh::ui::filmStripFrames);

        // The pointer is cream; find where it lies in the first, middle and
        // last frames: left-down at -150, straight up at 0, right-down at +150.
        auto pointerCentroid = [&] (int frame)
        {
            const auto area = qh::ui::filmStripFrameArea (w, frame);
            juce::Point<float> sum;
            int count = 0;
            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = 0; x < w; ++x)
                    if (const auto p = strip.getPixelAt (x, y); p.getRed() > 200 && p.getGreen() > 190 && p.getAlpha() > 200)
                    {
                        sum += { (float) x, (float) (y - area.getY()) };
                        ++count;
                    }
            EXPECT_GT (count, 10) << "frame " << frame;
            // The mean pointer position minus the frame centre (w/2, w/2); y grows downward, so a
            // negative y means the pointer is above the centre.
            return (sum / (float) juce::jmax (count, 1)) - juce::Point<float> ((float) w, (float) w) * 0.5f;
        };

        const auto first = pointerCentroid (0), middle = pointerCentroid (30), last = pointerCentroid (60);
        EXPECT_LT (first.x, -2.0f);
        EXPECT_GT (first.y, 2.0f);
        EXPECT_NEAR (middle.x, 0.0f, 1.5f);
        EXPECT_LT (middle.y, -5.0f);
        EXPECT_GT (last.x, 2.0f);
        EXPECT_GT (last.y, 2.0f);
    }
}

TEST (FilmStrip, FrameForValue)
{
    // Values scale by 60 and round to the nearest frame, clamped to 0..60: 0.0083 * 60 = 0.498
    // gives 0, 0.0084 * 60 = 0.504 gives 1, 0.9999 gives 60, and -0.5 and 1.5 clamp.
    const struct { float v; int frame; } cases[] = {
        { 0.0f, 0 },   { 0.25f, 15 }, { 0.5f, 30 },  { 1.0f, 60 },          { -0.5f, 0 },
        { 1.5f, 60 },  { 0.0083f, 0 }, { 0.0084f, 1 }, { 1.0f / 60.0f, 1 }, { 0.9999f, 60 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (qh::ui::filmStripFrame (c.v), c.frame) << c.v;

    EXPECT_EQ (qh::ui::filmStripFrame (std::numeric_limits<float>::quiet_NaN()), 0);
    // Frame 15 of a 100-wide strip starts 15 * 100 = 1500 pixels down and is 100 by 100.
    EXPECT_EQ (qh::ui::filmStripFrameArea (100, 15), juce::Rectangle<int> (0, 1500, 100, 100));
}
