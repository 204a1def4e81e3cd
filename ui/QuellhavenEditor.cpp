#include "ui/QuellhavenEditor.h"

#include "plugin/QuellhavenProcessor.h"
#include "ui/EmbeddedResources.h"
#include "ui/Panel.h"
#include "ui/PanelLayout.h"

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

} // namespace qh::ui

// Defined here rather than beside the rest of the processor: the editor sits
// above the processor, and the processor's folder never includes it.
juce::AudioProcessorEditor* QuellhavenProcessor::createEditor()
{
    return new QuellhavenEditor (*this);
}

QuellhavenEditor::QuellhavenEditor (QuellhavenProcessor& p)
    : juce::AudioProcessorEditor (p)
{
    setOpaque (true);

    // Decoding is most of what opening costs: done at once, on a few threads,
    // so the widgets find every image decoded.
    const auto images = qh::ui::preloadEmbeddedImages();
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
