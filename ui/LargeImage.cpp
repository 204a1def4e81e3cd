/*
 * Builds images whose pixels, on Linux and BSD, live in a private anonymous memory mapping rounded
 * up to whole large pages and advised for huge-page backing; everywhere else, and for any image
 * under one large page, they are plain JUCE software images. makeLargeImage creates the image
 * through LargeImageType, whose create picks between the mapping and a software image.
 * LargePixelData hands out bitmap data pointing straight into its mapping and unmaps it on
 * destruction. Its clone and createType go back through LargeImageType, so copies and conversions
 * of a large image are made the same way.
 */
#include "ui/LargeImage.h"

#if JUCE_LINUX || JUCE_BSD
 #include <sys/mman.h>
#endif

namespace qh::ui
{

namespace
{
#if JUCE_LINUX || JUCE_BSD
// 2u << 20 is 2,097,152 bytes: the threshold for mapping and the unit a mapping is rounded up to.
constexpr size_t largePageBytes = 2u << 20;

// Software pixels in their own anonymous mapping, which the system fills with
// zeros and may back with large pages.
class LargePixelData final : public juce::ImagePixelData
{
public:
    // Takes ownership of a mapping of mappedBytes; the destructor hands it back with munmap.
    LargePixelData (juce::Image::PixelFormat format, int w, int h, void* memory, size_t mappedBytes)
        : juce::ImagePixelData (format, w, h),
          pixelStride (strideOf (format)),
          lineStride (lineStrideOf (format, w)),
          pixels (static_cast<juce::uint8*> (memory)),
          mapped (mappedBytes)
    {
    }

    ~LargePixelData() override { munmap (pixels, mapped); }

    static int strideOf (juce::Image::PixelFormat format)
    {
        // Bytes per pixel: 3 for RGB, 4 for ARGB, 1 for any other format.
        return format == juce::Image::RGB ? 3 : (format == juce::Image::ARGB ? 4 : 1);
    }

    // Rows are padded up to a multiple of 4 bytes, and width is taken as at least 1. For example,
    // RGB at width 5 gives 15 + 3 = 18, masked down to 16.
    static int lineStrideOf (juce::Image::PixelFormat format, int w) { return (strideOf (format) * juce::jmax (1, w) + 3) & ~3; }

    // Null when the system gives no mapping.
    static LargePixelData* create (juce::Image::PixelFormat format, int w, int h)
    {
        const auto bytes = (size_t) lineStrideOf (format, w) * (size_t) juce::jmax (1, h);
        // Rounds up to whole large pages. For example, ARGB 1000 x 1000 is 4,000,000 bytes, which
        // becomes 2 pages, or 4,194,304 bytes.
        const auto mappedBytes = (bytes + largePageBytes - 1) / largePageBytes * largePageBytes;
        // A fresh anonymous mapping reads as zeros, so this path takes no clear flag and writes
        // nothing to the memory.
        auto* memory = mmap (nullptr, mappedBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED)
            return nullptr;

       #ifdef MADV_HUGEPAGE
        madvise (memory, mappedBytes, MADV_HUGEPAGE); // only advice: without large pages it still works
       #endif
        return new LargePixelData (format, w, h, memory, mappedBytes);
    }

    std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override
    {
        // Listeners are told of a change before the renderer gets the pixels, since anything drawn
        // through it writes into them.
        sendDataChangeMessage();
        return std::make_unique<juce::LowLevelGraphicsSoftwareRenderer> (juce::Image (*this));
    }

    void initialiseBitmapData (juce::Image::BitmapData& bitmap, int x, int y, juce::Image::BitmapData::ReadWriteMode mode) override
    {
        // Byte offset of pixel (x, y). The reported size runs from there to the end of the last
        // row.
        const auto offset = (size_t) x * (size_t) pixelStride + (size_t) y * (size_t) lineStride;
        bitmap.data = pixels + offset;
        bitmap.size = (size_t) height * (size_t) lineStride - offset;
        bitmap.pixelFormat = pixelFormat;
        bitmap.lineStride = lineStride;
        bitmap.pixelStride = pixelStride;

        // Only writable access counts as a change of the pixels.
        if (mode != juce::Image::BitmapData::readOnly)
            sendDataChangeMessage();
    }

    juce::ImagePixelData::Ptr clone() override;
    std::unique_ptr<juce::ImageType> createType() const override;

private:
    const int pixelStride, lineStride;
    juce::uint8* const pixels;
    const size_t mapped;
};
#endif

// Large images in their own mappings; anything smaller than a large page, or
// anything the system will not map, as an ordinary software image. Copies,
// rescaled and converted images of a large image come from here too.
class LargeImageType final : public juce::ImageType
{
public:
    juce::ImagePixelData::Ptr create (juce::Image::PixelFormat format, int w, int h, bool clear) const override
    {
       #if JUCE_LINUX || JUCE_BSD
        // Only images needing at least one large page are mapped. ARGB 1280 x 800 (4,096,000
        // bytes) qualifies; ARGB 512 x 256 (524,288 bytes) does not. A failed mapping falls
        // through to the software image.
        if ((size_t) LargePixelData::lineStrideOf (format, w) * (size_t) juce::jmax (1, h) >= largePageBytes)
            if (auto* data = LargePixelData::create (format, w, h))
                return *data;
       #endif
        return juce::SoftwareImageType().create (format, w, h, clear);
    }

    int getTypeID() const override { return 0x51480002; }
};

#if JUCE_LINUX || JUCE_BSD
juce::ImagePixelData::Ptr LargePixelData::clone()
{
    // Rows are copied one at a time, width * pixelStride bytes each, because the copy may be a
    // software image with its own line stride.
    auto copy = LargeImageType().create (pixelFormat, width, height, false);
    const juce::Image::BitmapData from (juce::Image (*this), juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData to (juce::Image (copy), juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < height; ++y)
        memcpy (to.getLinePointer (y), from.getLinePointer (y), (size_t) (width * pixelStride));
    return copy;
}

std::unique_ptr<juce::ImageType> LargePixelData::createType() const { return std::make_unique<LargeImageType>(); }
#endif
} // namespace

juce::Image makeLargeImage (juce::Image::PixelFormat format, int width, int height)
{
    // Asks for a cleared image. The software fallback honours the flag, and a mapping is already
    // zero.
    return juce::Image (format, width, height, true, LargeImageType());
}

} // namespace qh::ui
