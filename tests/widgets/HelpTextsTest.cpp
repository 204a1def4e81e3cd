/*
 * Checks the help table: that ids are unique and texts are real, that lookups fold per-band ids
 * onto a shared entry, and that each text fits three lines of the help window without being cut or
 * squeezed.
 */
#include "ui/Fonts.h"
#include "ui/HelpTexts.h"

#include <gtest/gtest.h>

#include <set>

TEST (HelpTexts, TableHasUniqueIdsAndNoEmptyTexts)
{
    std::set<std::string> ids;
    for (const auto& entry : qh::ui::helpTable)
    {
        EXPECT_TRUE (ids.insert (entry.id).second) << entry.id;
        EXPECT_GT (std::strlen (entry.text), 10u) << entry.id;
        EXPECT_EQ (qh::ui::helpTextFor (entry.id), juce::String (entry.text)) << entry.id;
    }
    // The table holds 75 entries in a fixed order, from in to di_shape.
    EXPECT_EQ (ids.size(), 75u);
    EXPECT_STREQ (qh::ui::helpTable.front().id, "in");
    EXPECT_STREQ (qh::ui::helpTable.back().id, "di_shape");
}

TEST (HelpTexts, PerBandIdsFoldToTheirSharedEntry)
{
    const auto text = [] (const char* id) { return qh::ui::helpTextFor (id); };
    // The band part of an id is dropped in lookup, so mb_lo_thr reads as mb_thr and eq_b1_g as
    // eq_b_g. The crossover and shelf Q ids keep entries of their own, which differ from their
    // neighbours.
    const struct { const char* id; const char* readsAs; } folded[] = {
        { "mb_lo_thr", "mb_thr" }, { "mb_mi_rat", "mb_rat" }, { "mb_hi_att", "mb_att" }, { "mb_lo_rel", "mb_rel" },
        { "mb_hi_g", "mb_g" },     { "eq_b1_g", "eq_b_g" },   { "eq_b2_f", "eq_b_f" },   { "eq_b3_q", "eq_b_q" },
        { "eq_b2_ms", "eq_b_ms" }, { "mb_x2", "mb_x2" },      { "eq_ls_q", "eq_ls_q" },  { "eq_hs_q", "eq_hs_q" },
    };
    for (const auto& f : folded)
    {
        EXPECT_EQ (text (f.id), text (f.readsAs)) << f.id;
        EXPECT_FALSE (text (f.id).isEmpty()) << f.id;
    }
    EXPECT_NE (text ("eq_ls_q"), text ("eq_b_q"));
    EXPECT_NE (text ("mb_x1"), text ("mb_x2"));

    EXPECT_TRUE (text ("listen").startsWith ("Play the drop and press LISTEN"));
    // Lookup is exact and case-sensitive: prefixes, partial ids and the empty id all find nothing.
    for (const auto* unknown : { "LISTEN", "mb_lo", "eq_b", "eq_b1", "a0", "a7", "", "winA", "mb_" })
        EXPECT_TRUE (text (unknown).isEmpty()) << unknown;
}

TEST (HelpTexts, EveryTextFitsThreeLinesOfTheHelpWindow)
{
    // The help window's text area: 500 x 36 units in the sans at 11.
    const auto font = qh::ui::uiFont (11.0f);
    auto fits = [&font] (const juce::String& text)
    {
        juce::GlyphArrangement glyphs;
        // Allows at most three lines with a minimum horizontal scale of 1.0, so text that cannot
        // fit is cut with an ellipsis rather than compressed.
        glyphs.addFittedText (font, text, 0.0f, 0.0f, 500.0f, 36.0f, juce::Justification::centredLeft, 3, 1.0f);

        juce::String drawn;
        for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
            if (! glyphs.getGlyph (i).isWhitespace())
                drawn << juce::String::charToString (glyphs.getGlyph (i).getCharacter());

        // Nothing was cut off for an ellipsis, and nothing squeezed.
        return drawn == text.removeCharacters (" ") && glyphs.getBoundingBox (0, -1, true).getHeight() <= 37.0f;
    };

    for (const auto& entry : qh::ui::helpTable)
        EXPECT_TRUE (fits (entry.text)) << entry.id;

    // Four texts' worth does not fit: the check can fail.
    const juce::String listen (qh::ui::helpTextFor ("listen"));
    // Tripling the longest-named text must fail, which shows the check can reject a text.
    EXPECT_FALSE (fits (listen + " " + listen + " " + listen));

}
