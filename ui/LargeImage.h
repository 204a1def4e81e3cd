#pragma once

#include <juce_graphics/juce_graphics.h>

namespace qh::ui
{

// A cleared software image for pixels counted in megabytes (the decoded
// artwork, the printed and the composed face). Its memory is asked of the
// system in large pages where the system offers them: touching the fresh
// memory of a full-size image page by page costs more than decoding or
// drawing it. Elsewhere it is an ordinary software image. Any thread; the
// image itself follows the usual rules of sharing.
juce::Image makeLargeImage (juce::Image::PixelFormat format, int width, int height);

} // namespace qh::ui
