#include "ui/EmbeddedResources.h"

#include "ui/BandedPng.h"
#include "ui/LargeImage.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <thread>

namespace qh::ui
{

uint32_t resourceNameHash (const char* name)
{
    uint32_t h = 0;

    if (name != nullptr)
        for (auto* p = name; *p != 0; ++p)
            h = 31u * h + (uint32_t) (int32_t) (signed char) *p;

    return h;
}

const char* findEmbeddedResource (const char* name, int& size)
{
    size = 0;

    if (name == nullptr || *name == 0)
        return nullptr;

    const auto h = resourceNameHash (name);

    for (int i = 0; i < embedded::imageCount; ++i)
    {
        const auto& entry = embedded::images[i];

        if (resourceNameHash (entry.name) == h)
        {
            size = entry.size;
            return reinterpret_cast<const char*> (entry.data);
        }
    }

    return nullptr;
}

juce::Image loadImage (const juce::String& baseName)
{
    int size = 0;
    const auto* bytes = findEmbeddedResource ((baseName + "_png").toRawUTF8(), size);

    if (bytes == nullptr || size <= 0)
        return {};

    return juce::ImageCache::getFromMemory (bytes, size);
}

namespace
{
// The key under which juce::ImageCache::getFromMemory files an image decoded
// from memory: the address of its bytes.
juce::int64 cacheKeyOf (const EmbeddedResource& resource)
{
    return (juce::int64) (juce::pointer_sized_int) resource.data;
}
} // namespace

namespace
{
// One image to decode: a banded PNG by its bands, anything else whole by the
// image cache's own decoder.
struct Decoding
{
    const EmbeddedResource* resource = nullptr;
    std::optional<bandedPng::Layout> layout;
    juce::Image image;
    // Made on the thread that made the decoding: an image's listeners are not
    // for several threads, its rows are.
    std::unique_ptr<juce::Image::BitmapData> pixels;
    std::atomic<int> failedBands { 0 };

    explicit Decoding (const EmbeddedResource& r)
        : resource (&r),
          layout (r.data != nullptr && r.size > 0 ? bandedPng::readLayout (r.data, (size_t) r.size) : std::nullopt)
    {
        if (! layout.has_value())
            return;
        image = makeLargeImage (juce::Image::ARGB, layout->width, layout->height);
        pixels = std::make_unique<juce::Image::BitmapData> (image, juce::Image::BitmapData::writeOnly);
    }

    int pieces() const { return layout.has_value() ? layout->bandCount() : 1; }

    // Any thread; each piece once.
    void decodePiece (int piece)
    {
        if (! layout.has_value())
        {
            if (resource->data != nullptr && resource->size > 0)
                image = juce::ImageFileFormat::loadFrom (resource->data, (size_t) resource->size);
            return;
        }

        if (! bandedPng::decodeBand (*layout, piece, *pixels))
            ++failedBands;
    }

    // After every piece, on the thread that made the decoding: a damaged band
    // leaves the image null, as an image the cache cannot decode.
    juce::Image result()
    {
        pixels.reset();
        return failedBands > 0 ? juce::Image() : image;
    }
};
} // namespace

juce::Image decodeEmbeddedImage (const EmbeddedResource& resource)
{
    Decoding decoding (resource);
    for (int piece = 0; piece < decoding.pieces(); ++piece)
        decoding.decodePiece (piece);
    return decoding.result();
}

std::vector<juce::Image> preloadEmbeddedImages()
{
    const auto count = (size_t) embedded::imageCount;
    std::vector<juce::Image> images (count);
    std::vector<std::unique_ptr<Decoding>> decodings;
    std::vector<size_t> indexOf;
    for (size_t i = 0; i < count; ++i)
    {
        images[i] = juce::ImageCache::getFromHashCode (cacheKeyOf (embedded::images[i]));
        if (images[i].isNull())
        {
            decodings.push_back (std::make_unique<Decoding> (embedded::images[i]));
            indexOf.push_back (i);
        }
    }

    // Every band of every image is a piece of work, the pieces of the largest
    // images first, so that the last piece to finish is a small one.
    std::vector<std::pair<Decoding*, int>> pieces;
    for (auto& decoding : decodings)
        for (int piece = 0; piece < decoding->pieces(); ++piece)
            pieces.emplace_back (decoding.get(), piece);
    std::stable_sort (pieces.begin(), pieces.end(), [] (const auto& a, const auto& b) {
        return a.first->resource->size / a.first->pieces() > b.first->resource->size / b.first->pieces();
    });

    // The helpers only decode; the cache is filled here, on this thread.
    std::atomic<size_t> next { 0 };
    const auto work = [&] {
        for (auto k = next++; k < pieces.size(); k = next++)
            pieces[k].first->decodePiece (pieces[k].second);
    };

    const auto helpers = (size_t) juce::jlimit (0, 5, juce::SystemStats::getNumCpus() - 1);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < juce::jmin (helpers, pieces.size()); ++t)
        threads.emplace_back (work);
    work();
    for (auto& thread : threads)
        thread.join();

    for (size_t d = 0; d < decodings.size(); ++d)
    {
        auto& image = images[indexOf[d]];
        image = decodings[d]->result();
        if (image.isValid())
            juce::ImageCache::addImageToCache (image, cacheKeyOf (embedded::images[indexOf[d]]));
    }

    return images;
}

} // namespace qh::ui
