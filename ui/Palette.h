#pragma once

#include <juce_graphics/juce_graphics.h>

namespace qh::ui
{

// The only colours the editor draws with. A colour is never derived from
// another except by replacing its alpha (juce::Colour::withAlpha).
struct Palette
{
    juce::Colour screenBackground { 0xFF0E1110 };
    juce::Colour keyLabel { 0xFF1D201D };
    juce::Colour gridMajor { 0xFF313A37 };
    juce::Colour cream { 0xFFE8E2CF };
    juce::Colour brightAmber { 0xFFFFB24E };
    juce::Colour orange { 0xFFF2A23C };
    juce::Colour ink { 0xFF1E1B16 };
    juce::Colour amber { 0xFFFFAE45 };
    juce::Colour redOrange { 0xFFEF6A48 };
    juce::Colour cyan { 0xFF74C8CF };
    juce::Colour faceCream { 0xFFE9E1C8 };
    juce::Colour red { 0xFFB3301D };
    juce::Colour grey { 0xFF7D8880 };
    juce::Colour gridDark { 0xFF212826 };
    juce::Colour lightText { 0xFFD6DDD5 };
    juce::Colour midGrey { 0xFF5F6964 };
    juce::Colour green { 0xFF6FCF97 };
};

inline const Palette palette;

} // namespace qh::ui
