/*
 * Makes one typeface for each of four slots from font data compiled into the library, all at once
 * on the first request for any font, and keeps them in a singleton that JUCE deletes at shutdown.
 * Each public function maps to one slot and returns that face at the requested height. A slot
 * whose face could not be made falls back to the default font, made bold for the two bold slots.
 */
#include "ui/Fonts.h"

#include "QuellhavenFonts.h"

namespace qh::ui
{

namespace
{
// Indices into the faces array; slotCount sizes it, so a new slot needs a constructor line too.
enum FontSlot
{
    sansRegular,
    sansBold,
    monoRegular,
    condensedBold,
    slotCount
};

// The typefaces live until JUCE shuts down, not until static destruction,
// which would run after FreeType is gone.
class EmbeddedTypefaces : public juce::DeletedAtShutdown
{
public:
    EmbeddedTypefaces()
    {
        faces[sansRegular] = make (qh_fonts::LiberationSansRegular_ttf, qh_fonts::LiberationSansRegular_ttfSize);
        faces[sansBold] = make (qh_fonts::LiberationSansBold_ttf, qh_fonts::LiberationSansBold_ttfSize);
        faces[monoRegular] = make (qh_fonts::LiberationMonoRegular_ttf, qh_fonts::LiberationMonoRegular_ttfSize);
        faces[condensedBold] = make (qh_fonts::DejaVuSansCondensedBold_ttf, qh_fonts::DejaVuSansCondensedBold_ttfSize);
    }

    ~EmbeddedTypefaces() override { clearSingletonInstance(); }

    juce::Font font (FontSlot slot, float height) const
    {
        // A null entry means make rejected that slot's data.
        if (auto face = faces[slot]; face != nullptr)
            return juce::Font (face).withHeight (height);

        // Not reached with the embedded data; keeps text visible if it were.
        return juce::Font (height, slot == sansBold || slot == condensedBold ? juce::Font::bold : juce::Font::plain);
    }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (EmbeddedTypefaces)

private:
    // Null both when the platform cannot build a typeface from the bytes and when it builds one
    // with no name; either way font() uses its fallback.
    static juce::Typeface::Ptr make (const char* data, int size)
    {
        auto face = juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
        return face != nullptr && face->getName().isNotEmpty() ? face : nullptr;
    }

    juce::Typeface::Ptr faces[slotCount];
};

JUCE_IMPLEMENT_SINGLETON (EmbeddedTypefaces)

juce::Font embeddedFont (FontSlot slot, float height)
{
    // The first call builds all four faces. This singleton has no lock, so it must be called from
    // one thread only.
    return EmbeddedTypefaces::getInstance()->font (slot, height);
}
} // namespace

juce::Font uiFont (float height) { return embeddedFont (sansRegular, height); }
juce::Font uiBoldFont (float height) { return embeddedFont (sansBold, height); }
juce::Font uiMonoFont (float height) { return embeddedFont (monoRegular, height); }
juce::Font uiTitleFont (float height) { return embeddedFont (condensedBold, height); }

} // namespace qh::ui
