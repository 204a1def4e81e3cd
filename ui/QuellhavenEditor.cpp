#include "ui/QuellhavenEditor.h"

#include "plugin/QuellhavenProcessor.h"
#include "ui/EmbeddedResources.h"
#include "ui/Panel.h"
#include "ui/PanelLayout.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace qh::ui
{

float editorScaleFor (std::optional<juce::Rectangle<int>> userArea)
{
    if (! userArea.has_value())
        return 1.0f;

    const auto byWidth = (float) (userArea->getWidth() - 20) / (float) panelWidth;
    const auto byHeight = (float) (userArea->getHeight() - 90) / (float) panelHeight;
    return juce::jlimit (0.6f, 1.0f, juce::jmin (byWidth, byHeight));
}

std::optional<juce::Rectangle<int>> mainDisplayUserArea()
{
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return display->userArea;

    return std::nullopt;
}

namespace
{
// Decodes every embedded image into the image cache, the largest first, on
// a few threads at once: decoding is most of what opening the editor costs,
// and the panel's widgets then find each image decoded. The cache decodes
// outside its lock. Returns the images so they stay cached while the panel
// takes its own references.
std::vector<juce::Image> decodeEmbeddedImages()
{
    const auto count = embedded::imageCount;
    std::vector<juce::Image> images ((size_t) count);
    if (count == 0)
        return images;

    std::vector<int> order ((size_t) count);
    for (int i = 0; i < count; ++i)
        order[(size_t) i] = i;
    std::sort (order.begin(), order.end(),
               [] (int a, int b) { return embedded::images[a].size > embedded::images[b].size; });

    const auto decode = [&] (int i) {
        const auto& resource = embedded::images[i];
        images[(size_t) i] = juce::ImageCache::getFromMemory (resource.data, resource.size);
    };

    // The smallest on this thread first, so that the cache itself exists
    // before the other threads reach it.
    decode (order.back());

    std::atomic<int> next { 0 };
    const auto work = [&] {
        for (int k = next++; k < count - 1; k = next++)
            decode (order[(size_t) k]);
    };

    const auto helpers = (int) juce::jlimit (0u, 3u, std::thread::hardware_concurrency() - 1);
    std::vector<std::thread> threads;
    for (int t = 0; t < helpers; ++t)
        threads.emplace_back (work);
    work();
    for (auto& thread : threads)
        thread.join();

    return images;
}
} // namespace

} // namespace qh::ui

QuellhavenEditor::QuellhavenEditor (QuellhavenProcessor& p)
    : juce::AudioProcessorEditor (p)
{
    setOpaque (true);

    const auto decoded = qh::ui::decodeEmbeddedImages();
    panel = std::make_unique<qh::ui::Panel> (p);
    addAndMakeVisible (*panel);

    scale = qh::ui::editorScaleFor (qh::ui::mainDisplayUserArea());
    panel->setTransform (juce::AffineTransform::scale (scale));
    panel->setBounds (0, 0, qh::ui::panelWidth, qh::ui::panelHeight);

    setSize (juce::roundToInt ((float) qh::ui::panelWidth * scale), juce::roundToInt ((float) qh::ui::panelHeight * scale));
}

QuellhavenEditor::~QuellhavenEditor()
{
    panel.reset();
}

void QuellhavenEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff1a1a1a));
}
