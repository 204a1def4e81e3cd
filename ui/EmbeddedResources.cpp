#include "ui/EmbeddedResources.h"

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

} // namespace qh::ui
