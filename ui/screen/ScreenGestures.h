#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class QuellhavenProcessor;

namespace qh::ui
{

// The host gestures a node drag holds open. Whatever ends the drag (mouse up,
// a page change, the editor closing) ends every one of them, so the host
// never sees a begin without its end. Message thread.
class ScreenGestures
{
public:
    explicit ScreenGestures (QuellhavenProcessor& processor);
    ~ScreenGestures();

    // Begins a gesture on the parameter with this id (an unknown id, or one
    // already open, does nothing).
    void begin (const juce::String& id);
    void endAll();
    int openCount() const { return count; }

    // A complete gesture: begin, the real value (snapped), end.
    void setInOneGesture (const juce::String& id, float value);

private:
    QuellhavenProcessor& processor;
    juce::AudioProcessorParameter* open[2] {};
    int count = 0;
};

} // namespace qh::ui
