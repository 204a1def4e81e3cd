/*
 * Holds the help text for each control, keyed by a help id, and looks it up. helpTextFor first
 * folds per-band ids onto one shared entry per setting, then scans the table for an exact match.
 * It returns the text decoded from UTF-8, or an empty string when no entry matches.
 */
#include "ui/HelpTexts.h"

namespace qh::ui
{

// Ids are matched exactly and case by case, and the first match wins, so each id should appear
// once. A setting with one entry per band is listed only in its shared form (mb_thr, eq_b_g),
// which foldedHelpId produces. More initialisers than helpEntryCount fail to compile.
const std::array<HelpEntry, helpEntryCount> helpTable { {
    { "in",
      "Gain before the whole chain. LISTEN measured the level it heard, so leave this alone after listening unless the mix level changes." },
    { "li_gain",
      "How hard the mix is pushed into the limiter: the loudness control. LISTEN sets it for the target; TO TARGET corrects it from the integrated reading." },
    { "li_ceil",
      "The highest true peak the master may reach. -1 dBTP is the usual delivery value; Spotify asks for -2 on masters louder than -14 LUFS." },
    { "genre",
      "The genre the master is built for: its tonal target, mono bass, limiter character, saturation and how much the clipper may take. Changing it rebuilds the master from the same listen." },
    { "style",
      "CLEAN is transparent with a slow, gentle limiter. WARM adds tape and a softer top. PUNCHY clips the drum peaks and uses transformer colour and a faster limiter. DENSE clips more, glues the low end and holds the most." },
    { "loud",
      "The loudness the master aims for on the part LISTEN hears, and its true-peak ceiling. STREAMING -14 matches Spotify, YouTube and Tidal; CLUB -9 and LOUD CLUB -7 suit DJ releases. REFERENCE matches a track taught with LEARN REF." },
    { "tone",
      "Compare the tonal balance with the genre's target, or with a reference track you taught it with LEARN REF." },
    { "listen",
      "Play the drop and press LISTEN: it hears up to 20 s and builds the master. With a chain already set it asks: fit that chain to what it hears, or build fresh. Press again to finish early." },
    { "snap",
      "Snapshots: click an empty key to store the master as it is, a lit one to recall it. Right-click to clear. Each plays at the first snapshot's loudness, so you compare sound, not level." },
    { "store",
      "Press STORE, then a snapshot key, to overwrite that snapshot with the current settings." },
    { "presets",
      "Recipes (what LISTEN aims at, stackable), the four snapshots and your own preset files, on the screen." },
    { "ref",
      "Play a reference master through this plugin (solo it in the set) and press LEARN REF. Its tonal balance becomes the TONE target, and REFERENCE under LOUDNESS matches its level." },
    { "compare",
      "Bypasses the whole chain matched in loudness, so you hear what mastering does and not just that it is louder. Never active in an export." },
    { "target",
      "Corrects GAIN from what LUFS-I has measured since the meters were last reset: play the whole track through, then press. Shift-click resets the meters only." },
    { "overview",
      "Loudness over the last minute, the meters, the delivery checks and what LISTEN found." },
    { "default",
      "Put the modules back in the default order. The limiter and the dither always close the chain." },
    { "mono",
      "Listen in mono. Monitoring only: never printed and never saved." },
    { "side",
      "Listen to the side signal only: what disappears in mono." },
    { "small",
      "A small-speaker check: mono, 170 Hz to 7 kHz with a mid bump, like a cube monitor." },
    { "delta",
      "Plays only what the limiter takes away. Distortion or pumping you can hear here is what the limiting costs. Never printed." },
    { "solo",
      "Hear one region of the output: SUB below 60 Hz, LOW 60-250 Hz, MID 250 Hz-2 kHz, HIGH 2-6 kHz, AIR above 6 kHz." },
    { "stream",
      "Plays the master the way a normalising service would: turned down to -14 LUFS (Spotify, YouTube, Tidal) or -16 LUFS (Apple Music), or up as far as its peaks allow. Hear whether the loudness bought anything." },
    { "meterGR",
      "Gain reduction of the limiter. Short flicks of 1-3 dB are normal for a loud master; a needle that never comes back means the mix is being squashed." },
    { "meterLU",
      "Momentary loudness against the target: 0 is on target, the red zone above it is louder. It moves like a VU meter, about 300 ms." },
    { "chainKey",
      "Switches this module on or off. Off modules still delay by their own latency, so the timing never changes." },
    { "chainStrip",
      "Click to open the module on the screen and on the controls. Drag the first five up or down to reorder them; the limiter and dither always come last." },
    { "eq_phase",
      "NATURAL: the minimum-phase EQ, no latency. LINEAR: the same curve with no phase shift, so mid and side moves stay aligned, at about 100 ms of latency. Not automatable." },
    { "eq_hp_on",
      "The subsonic high-pass." },
    { "eq_hp_f",
      "High-pass frequency. Around 20-25 Hz clears energy you cannot hear that only costs the limiter headroom." },
    { "eq_hp_sl",
      "High-pass slope." },
    { "eq_lp_on",
      "The ultrasonic low-pass." },
    { "eq_lp_f",
      "Low-pass frequency." },
    { "eq_lp_sl",
      "Low-pass slope." },
    { "eq_ls_g",
      "Low shelf gain. On a master 1 dB is a clear move." },
    { "eq_ls_f",
      "Low shelf corner frequency." },
    { "eq_ls_q",
      "Shelf shape. Above 0.7 it overshoots slightly, like a passive EQ." },
    { "eq_ls_ms",
      "Which part of the stereo signal the band changes: both, the mid only, or the side only." },
    { "eq_b_g",
      "Bell gain. On a master keep it small and broad." },
    { "eq_b_f",
      "Bell frequency." },
    { "eq_b_q",
      "Bell width. Lower is broader; broad moves sound more natural." },
    { "eq_b_ms",
      "Which part of the stereo signal the band changes." },
    { "eq_hs_g",
      "High shelf gain." },
    { "eq_hs_f",
      "High shelf corner frequency." },
    { "eq_hs_q",
      "Shelf shape." },
    { "eq_hs_ms",
      "Which part of the stereo signal the band changes." },
    { "mb_x1",
      "Crossover between the low and mid bands." },
    { "mb_x2",
      "Crossover between the mid and high bands." },
    { "mb_thr",
      "Band threshold." },
    { "mb_rat",
      "Band ratio. 1:1 leaves the band alone." },
    { "mb_att",
      "Band attack." },
    { "mb_rel",
      "Band release." },
    { "mb_g",
      "Band level after compression." },
    { "sa_type",
      "Tape (soft, compresses highs), Tube (second harmonic, warm) or Transformer (firm lows, odd harmonics)." },
    { "sa_drive",
      "How hard the curve is driven. Level is matched, so louder never wins." },
    { "sa_tone",
      "Tilts what is driven harder: up saturates the top more, down the bottom." },
    { "sa_x",
      "Below this the signal stays clean, so the sub keeps its focus." },
    { "sa_mix",
      "Blend with the clean signal." },
    { "sa_trim",
      "Level after saturation." },
    { "st_mono",
      "Side signal removed below this: mono bass for clubs and vinyl." },
    { "st_x1",
      "Crossover between the low and mid width bands." },
    { "st_x2",
      "Crossover between the mid and high width bands." },
    { "st_wl",
      "Low band width." },
    { "st_wm",
      "Mid band width." },
    { "st_wh",
      "High band width. Widen highs, not lows, and watch the correlation." },
    { "st_bal",
      "Left-right balance." },
    { "cl_ceil",
      "Peaks above this are shaved off before the limiter." },
    { "cl_soft",
      "Softer starts rounding the peak before the ceiling." },
    { "cl_drive",
      "Pushes the mix into the clipper." },
    { "li_rel",
      "How fast the limiter lets go after a peak. Short is louder and denser, long is cleaner." },
    { "li_adapt",
      "How much the release follows the music: higher lets short peaks go fast but holds steady through dense passages, so it pumps less." },
    { "li_look",
      "How far ahead it looks, so the gain eases down before a peak instead of snapping. Longer is smoother, shorter keeps more snap." },
    { "li_link",
      "100 % treats left and right together, keeping the image still. Lower lets one side duck alone, which can keep more punch." },
    { "tgt_lufs",
      "The loudness target. Turning it re-solves GAIN from the last listen (the other modules stay as they are) and switches LOUDNESS to CUSTOM." },
    { "di_bits",
      "The bit depth of the file you export. 24-bit needs dither only for very quiet material; 16-bit always wants it." },
    { "di_shape",
      "Flat TPDF, or noise-shaped (at 44.1 and 48 kHz): less hiss around 1-6 kHz, where hearing is most sensitive, more above 10 kHz." },
} };

namespace
{
// True as soon as one ending matches, so the order of endings does not matter. False for an empty
// list.
bool endsWithAny (const juce::String& id, std::initializer_list<const char*> endings)
{
    for (const auto* ending : endings)
        if (id.endsWith (ending))
            return true;
    return false;
}

// Per-band ids share one entry per setting: mb_lo_thr, mb_mi_thr and mb_hi_thr
// read mb_thr; eq_b1_g, eq_b2_g and eq_b3_g read eq_b_g.
juce::String foldedHelpId (const juce::String& id)
{
    // This is the text after the last underscore, without the underscore. For example, mb_lo_thr
    // gives thr and eq_b2_ms gives ms.
    const auto setting = id.fromLastOccurrenceOf ("_", false, false);

    // Only these five settings are folded. Other mb_ ids, such as mb_x1 and mb_x2, fall through
    // and keep their own entries. For example, mb_hi_rel ends in _rel and becomes mb_rel.
    if (id.startsWith ("mb_") && endsWithAny (id, { "_thr", "_rat", "_att", "_rel", "_g" }))
        return "mb_" + setting;

    // The length test keeps the shared ids from being folded again: eq_b_g, eq_b_f and eq_b_q are
    // 6 characters and pass through. For example, eq_b1_g (7 characters) becomes eq_b_g and
    // eq_b3_ms becomes eq_b_ms. eq_b_ms itself is 7 characters but folds back to the same id.
    if (id.startsWith ("eq_b") && id.length() > 6)
        return "eq_b_" + setting;

    // Ids without per-band forms, and unknown ids, are looked up as given.
    return id;
}
} // namespace

// Callers may pass a per-band id or a shared one. Both reach the same entry after folding.
juce::String helpTextFor (const juce::String& helpId)
{
    const auto id = foldedHelpId (helpId);

    // This is a linear scan of the whole table on every call. There is no index, so the cost grows
    // with the table.
    for (const auto& entry : helpTable)
        if (id == entry.id)
            return juce::String::fromUTF8 (entry.text);

    // An empty string means there is no help for this id. Unknown ids raise no assertion.
    return {};
}

} // namespace qh::ui
