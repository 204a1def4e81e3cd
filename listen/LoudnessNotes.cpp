/*
 * Writes the loudness group of report notes for a gain solution. writeLoudnessNotes first strips
 * every note flagged loud, then appends in a fixed order: the gain line, a warning of heavy
 * limiting or of a gain at the top of the search, the result line, and notes on streaming
 * normalisation, vinyl and estimated values. Each note goes in through addLoudNote, which sets the
 * loud flag, so the next call replaces exactly this group. Notes about the limiter carry
 * limiterIndex and general ones carry -1. The helpers print numbers with one decimal or as rounded
 * integers.
 */
#include "listen/LoudnessNotes.h"

#include "listen/GenreTables.h"

#include <algorithm>

namespace qh
{
namespace
{
// One fixed decimal place, so 2.46f prints as "2.5".
juce::String oneDecimal (float value) { return juce::String (value, 1); }
// Rounds to the nearest integer, so 69.6 prints as "70".
juce::String integer (float value) { return juce::String (juce::roundToInt (value)); }

// Upper-cases only the first character. An empty string stays empty.
juce::String capitalised (const juce::String& text)
{
    return text.substring (0, 1).toUpperCase() + text.substring (1);
}

// Every comparison in single precision, as the values are floats: 23.9f
// against the double 23.9 would never meet at the edge.
juce::String gainNote (const dsp::LimiterSettings& limiter, const GainSolution& s, bool limiterOn)
{
    // Gains below -0.05 print as a cut. Anything from -0.05 up prints as a boost, with negatives
    // clamped to 0, so -0.04 reads +0.0.
    const float g = s.gainDb;
    // The sign is chosen the same way as when the limiter is on, so the off note names the same
    // figure the on note would.
    if (! limiterOn)
        return "The limiter is off, so GAIN does nothing now. GAIN "
               + (g < -0.05f ? "-" + oneDecimal (-g) : "+" + oneDecimal (g > 0.0f ? g : 0.0f))
               + " dB is solved for this target and plays once the LIMITER is switched on.";
    // At -0.05 a gain would print as -0.1 or -0.0, so the cut branch starts just below it: -0.06
    // reads as a 0.1 dB cut.
    if (g < -0.05f)
        return "The mix is already louder than the target: GAIN turns it down " + oneDecimal (-g)
               + " dB; the limiter only holds the ceiling.";
    // A gain that rounds to zero from below reads +0.0, not +-0.0.
    return "Gain +" + oneDecimal (g > 0.0f ? g : 0.0f) + " dB into a " + oneDecimal (limiter.ceilingDb)
           + " dBTP ceiling: " + oneDecimal (s.averageReductionDb) + " dB average reduction, "
           + oneDecimal (s.maxReductionDb) + " dB at most. " + capitalised (limiterDescription (limiter))
           + ", 8x true-peak detection.";
}

// At full gain either the input is too quiet for the target even without
// limiting, or the limiter's held reduction takes what more gain would add.
juce::String fullGainNote (const dsp::LimiterSettings& limiter, const GainSolution& s, float t, bool limiterOn)
{
    // Adds the search's top gain to the loudness reached at zero gain. With a top of 24 dB, -40
    // LUFS + 24 = -16 is still short of a -14 target, so the input itself is too quiet and
    // limiting is not the cause.
    if (s.zeroGainLufs + searchMaxGainDb < t)
        return "Even +24 dB of gain does not reach the target: the input is very quiet. Raise INPUT, or the level "
               "going into this plugin.";

    // With ADAPTIVE at 0 % the release returns to no reduction: nothing to lower.
    const bool adaptive = juce::roundToInt (limiter.adaptivePercent) > 0;
    // The verb follows limiterOn: the reduction is held now, or would be once the limiter is
    // switched on.
    juce::String text = juce::String ("Even +24 dB of gain does not reach the target: the limiter ")
                        + (limiterOn ? "holds " : "would hold ")
                        + oneDecimal (s.averageReductionDb) + " dB of average reduction, ";
    // Both the ADAPTIVE sentence and the "lower ADAPTIVE" option depend on the rounded percent, so
    // 0.4 % counts as off.
    if (adaptive)
        text << "ADAPTIVE " << integer (limiter.adaptivePercent) << " % keeps it held through dense passages, ";
    text << "and at that depth each dB of gain adds only a fraction of a dB of loudness. Options: a lower target, "
         << (adaptive ? "a lower ADAPTIVE, " : "") << "or the LOUD AND DENSE recipe (the clipper takes more of the peaks).";
    return text;
}

juce::String resultNote (const GainSolution& s, float t, float c, bool limiterOn)
{
    // Without a render the result is the analysis' estimate; say so. While the
    // limiter is off the result is what it will give, not what plays.
    const juce::String result = limiterOn ? (s.rendered ? " Result on what it heard: " : " Estimated result from the analysis: ")
                                          : (s.rendered ? " With the LIMITER on, the result on what it heard: "
                                                        : " With the LIMITER on, the estimated result from the analysis: ");
    return "Target " + oneDecimal (t) + " LUFS, peaks at most " + oneDecimal (c) + " dBTP." + result
           + lufsText (s.resultLufs) + ", " + oneDecimal (s.resultTruePeakDbtp) + " dBTP, PLR "
           + oneDecimal (s.resultTruePeakDbtp - s.resultLufs) + " dB.";
}
} // namespace

// The builder's notes use this too, so every LUFS figure in the report reads the same way.
juce::String lufsText (float lufs) { return oneDecimal (lufs) + " LUFS"; }

juce::String limiterDescription (const dsp::LimiterSettings& limiter)
{
    auto text = "release " + integer (limiter.releaseMs) + " ms, adaptive " + integer (limiter.adaptivePercent)
                + " %, look-ahead " + oneDecimal (limiter.lookaheadMs) + " ms";
    // 99.5 is where rounding reaches 100: a link of 99.6 is left out, while 99.4 prints "link 99
    // %".
    if (limiter.linkPercent < 99.5f)
        text << ", link " << integer (limiter.linkPercent) << " %";
    return text;
}

// Bits at recipeCount and above are ignored. An empty set gives an empty string. For example,
// 0b101 lists recipes 0 and 2.
juce::String recipeListText (int recipeBits)
{
    juce::StringArray names;
    // The int is cast to unsigned before shifting, so a set sign bit still reads as bit 31.
    for (int bit = 0; bit < recipeCount; ++bit)
        if ((static_cast<uint32_t> (recipeBits) >> bit) & 1u)
            names.add (juce::String (recipeName (bit)).toLowerCase());
    return names.joinIntoString (", ");
}

// The third field is the loud flag that writeLoudnessNotes removes by.
void addLoudNote (std::vector<ReportNote>& notes, int module, const juce::String& text)
{
    notes.push_back ({ module, text, true });
}

void writeLoudnessNotes (std::vector<ReportNote>& notes, const dsp::LimiterSettings& limiter,
                         const GainSolution& solution, const BuildInputs& inputs, bool limiterOn)
{
    // remove_if keeps the other notes in their relative order, and the group is rebuilt at the
    // end. Calling again therefore replaces the group instead of piling up copies.
    notes.erase (std::remove_if (notes.begin(), notes.end(), [] (const ReportNote& n) { return n.loud; }), notes.end());

    const float t = inputs.targetLufs, c = inputs.ceilingDbtp;
    // Only limiting that plays is warned of.
    const float average = limiterOn ? solution.averageReductionDb : 0.0f;

    // The gain line always opens the group.
    addLoudNote (notes, limiterIndex, gainNote (limiter, solution, limiterOn));

    // Above 3 dB the heavy-limiting warning wins. The KEEP DYNAMICS note can only fire between 2
    // and 3 dB, so at most one of the two appears. With the limiter off, average is 0 and neither
    // appears.
    if (average > 3.0f)
        addLoudNote (notes, limiterIndex,
                     "That is heavy limiting for this mix. It will sound denser and lose punch. Options: a lower target, "
                     "the LOUD AND DENSE recipe (the clipper takes more of the peaks), or fewer stray peaks going in "
                     "(Kestrun's CLIPPER in AUTO-FINISH).");
    else if (average > 2.0f && hasRecipe (inputs.recipes, RecipeBit::KeepDynamics))
        addLoudNote (notes, limiterIndex,
                     "KEEP DYNAMICS is on, but this target still takes " + oneDecimal (average)
                         + " dB of average limiting. A lower target keeps more of the dynamics.");

    // Any gain from 23.9 dB up counts as full gain. This note comes whether the limiter is on or
    // off.
    if (solution.gainDb >= 23.9f)
        addLoudNote (notes, limiterIndex, fullGainNote (limiter, solution, t, limiterOn));

    // The result and heard-part notes belong to no module.
    addLoudNote (notes, -1, resultNote (solution, t, c, limiterOn));
    addLoudNote (notes, -1,
                 "LISTEN measures the part it heard. A whole track with quiet intros or breaks reads lower: play it "
                 "through and press TO TARGET to correct.");

    // Only targets louder than -14 LUFS get these notes. At -9 the "quieter" figures read 5.0 and
    // 7.0 dB.
    if (t > -14.0f)
    {
        addLoudNote (notes, -1,
                     "Spotify, YouTube and Tidal play it about " + oneDecimal (t + 14.0f)
                         + " dB quieter (they normalise to -14 LUFS), Apple Music about " + oneDecimal (t + 16.0f)
                         + " dB quieter (-16).");
        // Nested, so the ceiling advice needs both a target above -14 and a ceiling above -2 dBTP.
        if (c > -2.0f)
            addLoudNote (notes, -1,
                         "Spotify asks for peaks at -2 dBTP or lower on masters louder than -14 LUFS, because encoding "
                         "can push peaks over. For the streaming version, set CEILING to -2.0.");
    }

    // Either the vinyl input flag or the VinylPrep recipe triggers the vinyl note.
    if (inputs.vinyl || hasRecipe (inputs.recipes, RecipeBit::VinylPrep))
        addLoudNote (notes, -1,
                     "Vinyl: many cutting engineers prefer a master with no limiting and some headroom. Ask yours, and "
                     "if so switch the LIMITER off and use GAIN for level only.");

    // Last in the group, and only when the figures came from the analysis instead of a render.
    if (! solution.rendered)
        addLoudNote (notes, -1, "Settings estimated from the saved analysis. Press LISTEN again for exact values.");
}

} // namespace qh
