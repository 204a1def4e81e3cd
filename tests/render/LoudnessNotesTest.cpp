/*
 * Tests the notes that writeLoudnessNotes adds after a limiter gain solve: the exact wording and
 * order of the loud group, which optional warnings appear at threshold values, how the full-gain
 * note chooses between a quiet input and held limiting, the wording for estimated results and for
 * a limiter that is off, and that a rewrite replaces only the notes marked loud. Small builders
 * make limiter settings, solutions and inputs; loudGroup runs the writer on an empty list and
 * textsOf reduces its notes to their texts. Some cases feed real estimateLimiterGain and
 * solveLimiterGain results into the writer, so they also check the values the solver reports.
 */
#include "RenderFixtures.h"

#include "listen/GenreTables.h"
#include "listen/LoudnessNotes.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using qh::ReportNote;

// Ceiling fixed at -1 dB; the description in the gain note prints release as whole ms, adaptive as
// whole percent, look-ahead to one decimal and link only when it does not round to 100 (85 gives
// "link 85 %", 100 gives nothing).
qh::dsp::LimiterSettings limiterOf (float releaseMs, float adaptive, float lookahead, float link)
{
    qh::dsp::LimiterSettings l;
    l.ceilingDb = -1.0f;
    l.releaseMs = releaseMs;
    l.adaptivePercent = adaptive;
    l.lookaheadMs = lookahead;
    l.linkPercent = link;
    return l;
}

// Always rendered, at -9 LUFS and -1 dBTP, so every result note built from it reads PLR 8.0 dB (-1
// minus -9); zeroGainLufs stays at its default unless a test sets it.
qh::GainSolution solved (float gain, float average, float maximum)
{
    qh::GainSolution s;
    s.gainDb = gain;
    s.resultLufs = -9.0f;
    s.resultTruePeakDbtp = -1.0f;
    s.averageReductionDb = average;
    s.maxReductionDb = maximum;
    s.rendered = true;
    return s;
}

// recipes is a bit mask built with recipeMask; vinyl is the separate vinyl choice, and either one
// brings in the vinyl note.
qh::BuildInputs asking (float target, float ceiling, uint32_t recipes = 0, bool vinyl = false)
{
    qh::BuildInputs in;
    in.targetLufs = target;
    in.ceilingDbtp = ceiling;
    in.recipes = recipes;
    in.vinyl = vinyl;
    return in;
}

// These texts are matched word for word, so any change to the writer's wording must be repeated
// here.
const juce::String measuresNote = "LISTEN measures the part it heard. A whole track with quiet intros or breaks reads "
                                  "lower: play it through and press TO TARGET to correct.";
const juce::String heavyNote = "That is heavy limiting for this mix. It will sound denser and lose punch. Options: a "
                               "lower target, the LOUD AND DENSE recipe (the clipper takes more of the peaks), or fewer "
                               "stray peaks going in (Kestrun's CLIPPER in AUTO-FINISH).";
const juce::String quietNote = "Even +24 dB of gain does not reach the target: the input is very quiet. Raise INPUT, "
                               "or the level going into this plugin.";
const juce::String spotifyPeakNote = "Spotify asks for peaks at -2 dBTP or lower on masters louder than -14 LUFS, "
                                     "because encoding can push peaks over. For the streaming version, set CEILING to -2.0.";
const juce::String vinylNote = "Vinyl: many cutting engineers prefer a master with no limiting and some headroom. Ask "
                               "yours, and if so switch the LIMITER off and use GAIN for level only.";
const juce::String estimateNote = "Settings estimated from the saved analysis. Press LISTEN again for exact values.";

// The default limiter (release 100, adaptive 70, look-ahead 2, link 100) is what the expectedFirst
// texts in edgeCases describe; limiterOn false selects the limiter-off wording.
std::vector<ReportNote> loudGroup (const qh::GainSolution& s, const qh::BuildInputs& in,
                                   const qh::dsp::LimiterSettings& l = limiterOf (100.0f, 70.0f, 2.0f, 100.0f),
                                   bool limiterOn = true)
{
    std::vector<ReportNote> notes;
    qh::writeLoudnessNotes (notes, l, s, in, limiterOn);
    return notes;
}

std::vector<juce::String> textsOf (const std::vector<ReportNote>& notes)
{
    std::vector<juce::String> texts;
    for (const auto& n : notes)
        texts.push_back (n.text);
    return texts;
}

TEST (LoudnessNotes, TheWholeGroupWordForWordInOrder)
{
    // At a -9 target the normalisation note works out to 5.0 dB quieter against -14 and 7.0 dB
    // against -16, and the Spotify peak note appears because the target is louder than -14 while
    // the ceiling sits above -2.
    const auto notes = loudGroup (solved (6.3f, 1.5f, 4.2f), asking (-9.0f, -1.0f),
                                  limiterOf (140.0f, 80.0f, 3.0f, 85.0f));
    const std::vector<juce::String> expected {
        "Gain +6.3 dB into a -1.0 dBTP ceiling: 1.5 dB average reduction, 4.2 dB at most. Release 140 ms, adaptive "
        "80 %, look-ahead 3.0 ms, link 85 %, 8x true-peak detection.",
        "Target -9.0 LUFS, peaks at most -1.0 dBTP. Result on what it heard: -9.0 LUFS, -1.0 dBTP, PLR 8.0 dB.",
        measuresNote,
        "Spotify, YouTube and Tidal play it about 5.0 dB quieter (they normalise to -14 LUFS), Apple Music about 7.0 "
        "dB quieter (-16).",
        spotifyPeakNote,
    };
    EXPECT_EQ (textsOf (notes), expected);
    // Only the first note, the gain note, carries a module (5); the others carry -1, and all five
    // are marked loud.
    const std::vector<int> modules { 5, -1, -1, -1, -1 };
    for (size_t i = 0; i < notes.size(); ++i)
    {
        EXPECT_TRUE (notes[i].loud) << i;
        EXPECT_EQ (notes[i].module, modules[i]) << i;
    }
}

// Each case: the solution and inputs, and which of the optional notes appear
// (after the gain note, the result note and the measuring note always stand).
struct EdgeCase
{
    const char* name;
    qh::GainSolution solution;
    qh::BuildInputs inputs;
    std::vector<juce::String> expectedTail; // notes from the third on
    // Left empty, the first note's text is not checked.
    juce::String expectedFirst = {};
    // Warnings sit between the first note and the "Target" result note, in the order listed.
    std::vector<juce::String> expectedWarnings = {};
};

const uint32_t keepDynamics = qh::recipeMask (qh::RecipeBit::KeepDynamics);
const uint32_t vinylPrep = qh::recipeMask (qh::RecipeBit::VinylPrep);
// For the -13.9 target: 14 - 13.9 gives 0.1 dB and 16 - 13.9 gives 2.1 dB.
const juce::String normalisation14 = "Spotify, YouTube and Tidal play it about 0.1 dB quieter (they normalise to -14 "
                                     "LUFS), Apple Music about 2.1 dB quieter (-16).";

// The thresholds these cases pin down: gains of 0, -0 and -0.05 print as +0.0, while -0.1 switches
// to the turned-down wording; the KEEP DYNAMICS warning needs the recipe and an average of exactly
// 3.0 or more, and above 3.0 it gives way to the heavy note; the quiet note starts at 23.9 dB, not
// 23.8; the Spotify peak note stops at a ceiling of -2.0.
std::vector<EdgeCase> edgeCases()
{
    // Reports the 3.0 dB average of the case that uses it, to one decimal.
    const juce::String keep3 = "KEEP DYNAMICS is on, but this target still takes 3.0 dB of average limiting. A lower "
                               "target keeps more of the dynamics.";
    return {
        { "gain zero", solved (0.0f, 0.0f, 0.0f), asking (-14.0f, -1.0f), { measuresNote },
          "Gain +0.0 dB into a -1.0 dBTP ceiling: 0.0 dB average reduction, 0.0 dB at most. Release 100 ms, adaptive "
          "70 %, look-ahead 2.0 ms, 8x true-peak detection." },
        { "gain minus zero", solved (-0.0f, 0.0f, 0.0f), asking (-14.0f, -1.0f), { measuresNote },
          "Gain +0.0 dB into a -1.0 dBTP ceiling: 0.0 dB average reduction, 0.0 dB at most. Release 100 ms, adaptive "
          "70 %, look-ahead 2.0 ms, 8x true-peak detection." },
        { "gain at the turn-down edge", solved (-0.05f, 0.0f, 0.0f), asking (-14.0f, -1.0f), { measuresNote },
          "Gain +0.0 dB into a -1.0 dBTP ceiling: 0.0 dB average reduction, 0.0 dB at most. Release 100 ms, adaptive "
          "70 %, look-ahead 2.0 ms, 8x true-peak detection." },
        { "turned down", solved (-0.1f, 0.0f, 0.0f), asking (-14.0f, -1.0f), { measuresNote },
          "The mix is already louder than the target: GAIN turns it down 0.1 dB; the limiter only holds the ceiling." },
        { "average 2 with keep dynamics", solved (6.0f, 2.0f, 5.0f), asking (-14.0f, -1.0f, keepDynamics), { measuresNote } },
        { "average 3 with keep dynamics", solved (6.0f, 3.0f, 5.0f), asking (-14.0f, -1.0f, keepDynamics), { measuresNote },
          {}, { keep3 } },
        { "average 3 without", solved (6.0f, 3.0f, 5.0f), asking (-14.0f, -1.0f), { measuresNote } },
        { "average over 3", solved (6.0f, 3.1f, 5.0f), asking (-14.0f, -1.0f, keepDynamics), { measuresNote },
          {}, { heavyNote } },
        { "gain 23.9", solved (23.9f, 0.0f, 0.0f), asking (-14.0f, -1.0f), { measuresNote }, {}, { quietNote } },
        { "gain 23.8", solved (23.8f, 0.0f, 0.0f), asking (-14.0f, -1.0f), { measuresNote } },
        { "gain 24 and heavy", solved (24.0f, 6.0f, 9.0f), asking (-14.0f, -1.0f), { measuresNote }, {},
          { heavyNote, quietNote } },
        { "target -13.9", solved (6.0f, 0.0f, 0.0f), asking (-13.9f, -1.0f), { measuresNote, normalisation14, spotifyPeakNote } },
        { "ceiling just above -2", solved (6.0f, 0.0f, 0.0f), asking (-13.9f, -1.9f), { measuresNote, normalisation14, spotifyPeakNote } },
        { "ceiling at -2", solved (6.0f, 0.0f, 0.0f), asking (-13.9f, -2.0f), { measuresNote, normalisation14 } },
        { "vinyl choice", solved (6.0f, 0.0f, 0.0f), asking (-14.0f, -1.0f, 0, true), { measuresNote, vinylNote } },
        { "vinyl prep recipe", solved (6.0f, 0.0f, 0.0f), asking (-14.0f, -1.0f, vinylPrep), { measuresNote, vinylNote } },
    };
}

TEST (LoudnessNotes, NotesAtTheEdges)
{
    for (const auto& c : edgeCases())
    {
        // The expected layout is first note, warnings, result note starting "Target ", then the
        // tail, so the count is 2 + warnings + tail.
        const auto texts = textsOf (loudGroup (c.solution, c.inputs));
        const size_t warnings = c.expectedWarnings.size();
        ASSERT_EQ (texts.size(), 2 + warnings + c.expectedTail.size()) << c.name;
        if (c.expectedFirst.isNotEmpty())
        {
            EXPECT_EQ (texts[0], c.expectedFirst) << c.name;
        }
        for (size_t i = 0; i < warnings; ++i)
            EXPECT_EQ (texts[1 + i], c.expectedWarnings[i]) << c.name;
        EXPECT_TRUE (texts[1 + warnings].startsWith ("Target ")) << c.name;
        for (size_t i = 0; i < c.expectedTail.size(); ++i)
            EXPECT_EQ (texts[2 + warnings + i], c.expectedTail[i]) << c.name;
    }
}

// At +24 dB the note says what holds the loudness back: the input itself
// when even +24 dB without any limiting (the loudness at 0 dB plus 24) stays
// under the target, else the limiter's held reduction.
const juce::String heldNote70 = "Even +24 dB of gain does not reach the target: the limiter holds 16.2 dB of average "
                                "reduction, ADAPTIVE 70 % keeps it held through dense passages, and at that depth each "
                                "dB of gain adds only a fraction of a dB of loudness. Options: a lower target, a lower "
                                "ADAPTIVE, or the LOUD AND DENSE recipe (the clipper takes more of the peaks).";

// Returns a pointer into the given vector, valid only while that vector lives and is not resized.
const juce::String* fullGainNoteIn (const std::vector<ReportNote>& notes)
{
    for (const auto& n : notes)
        if (n.text.startsWith ("Even +24 dB"))
            return &n.text;
    return nullptr;
}

// The quiet note is chosen when zeroGainLufs + 24 stays under the -9 target (-33.1 + 24 = -9.1);
// at exactly -9 (-33 + 24) the limiter's held reduction is named instead.
TEST (LoudnessNotes, AtFullGainTheNoteNamesWhatHoldsTheLoudnessBack)
{
    struct Case
    {
        const char* name;
        float gainDb, averageDb, zeroGainLufs, adaptive;
        juce::String expected; // empty: no full-gain note
    };
    // With adaptive at 0.4 % the held note drops the ADAPTIVE clause and its option; 23.9 dB still
    // counts as full gain while 23.8 gives no full-gain note at all.
    const Case cases[] {
        { "quiet input", 24.0f, 0.4f, -40.0f, 70.0f, quietNote },
        { "held by the limiter", 24.0f, 16.2f, -15.3f, 70.0f, heldNote70 },
        { "held at 23.9", 23.9f, 16.2f, -15.3f, 70.0f, heldNote70 },
        // -33 + 24 is exactly the -9 target: unlimited, +24 dB would reach it.
        { "unlimited just reaches", 24.0f, 16.2f, -33.0f, 70.0f, heldNote70 },
        { "unlimited just misses", 24.0f, 16.2f, -33.1f, 70.0f, quietNote },
        { "no adaptive to lower", 24.0f, 9.5f, -20.0f, 0.4f,
          "Even +24 dB of gain does not reach the target: the limiter holds 9.5 dB of average reduction, and at that "
          "depth each dB of gain adds only a fraction of a dB of loudness. Options: a lower target, or the LOUD AND "
          "DENSE recipe (the clipper takes more of the peaks)." },
        { "short of full gain", 23.8f, 16.2f, -15.3f, 70.0f, {} },
    };
    for (const auto& c : cases)
    {
        // The maximum is set 4 dB over the average only so that it stays above the average.
        auto s = solved (c.gainDb, c.averageDb, c.averageDb + 4.0f);
        s.zeroGainLufs = c.zeroGainLufs;
        const auto notes = loudGroup (s, asking (-9.0f, -1.0f), limiterOf (100.0f, c.adaptive, 2.0f, 100.0f));
        const auto* note = fullGainNoteIn (notes);
        if (c.expected.isEmpty())
        {
            EXPECT_EQ (note, nullptr) << c.name;
            continue;
        }
        ASSERT_NE (note, nullptr) << c.name;
        EXPECT_EQ (*note, c.expected) << c.name;
    }
}

// The solver hands the note writer the loudness at 0 dB, rendered or, without
// heard audio, from the analysis.
TEST (LoudnessNotes, TheFullGainNoteFollowsWhatTheSolveFound)
{
    const auto limiter = limiterOf (100.0f, 70.0f, 2.0f, 100.0f);
    const auto noteFor = [&] (const qh::GainSolution& s, float target) -> juce::String {
        const auto notes = loudGroup (s, asking (target, -1.0f), limiter);
        const auto* note = fullGainNoteIn (notes);
        return note != nullptr ? *note : juce::String();
    };

    // Builds a measured analysis, the same as the analysed helper in the solver tests.
    auto analysis = [] (float lufs, float truePeak) {
        qh::TrackAnalysis a;
        a.measured = 1;
        a.integratedLufs = lufs;
        a.truePeakDbtp = truePeak;
        return a;
    };
    // -40 LUFS: +24 dB unlimited gives -16, far under -9.
    EXPECT_EQ (noteFor (qh::estimateLimiterGain (analysis (-40.0f, -20.0f), -9.0f, -1.0f), -9.0f), quietNote);
    // -30 LUFS peaking at -10: the estimate spends 24 dB, 15 of them past the
    // headroom (9.0 dB average reduction), while +24 unlimited would give -6.
    const auto estimated = noteFor (qh::estimateLimiterGain (analysis (-30.0f, -10.0f), -9.0f, -1.0f), -9.0f);
    EXPECT_TRUE (estimated.startsWith ("Even +24 dB of gain does not reach the target: the limiter holds 9.0 dB of "
                                       "average reduction, ADAPTIVE 70 %")) << estimated;

    // Solves the limiter alone with a -1 dBTP ceiling on a 3 s programme scaled by gainDb,
    // rendering the heard audio.
    const auto render = [] (double gainDb, float target) {
        const auto p = qh::test::movingProgramme (48000.0, 3.0, gainDb);
        qh::ListenCapture c;
        c.left = p.left;
        c.right = p.right;
        c.sampleRate = p.sampleRate;
        qh::BuildInputs in;
        in.targetLufs = target;
        in.ceilingDbtp = -1.0f;
        return qh::solveLimiterGain (qh::test::limiterOnly (0.0f), qh::defaultModuleOrder, qh::TrackAnalysis {}, &c, in);
    };
    // The programme reads about -15.5 LUFS at full level: 40 dB down, +24 dB
    // leaves it far under -9 with the limiter idle.
    const auto quiet = render (-40.0, -9.0f);
    // Full gain is needed first; the zeroGainLufs check shows the solver filled in a rendered
    // loudness at 0 dB rather than leaving it unset.
    ASSERT_EQ (quiet.gainDb, 24.0f);
    ASSERT_GT (quiet.zeroGainLufs, -70.0f);
    EXPECT_EQ (noteFor (quiet, -9.0f), quietNote);

    // At full level asked for -5 LUFS: unlimited, +24 dB would pass it by far,
    // but the limiter holds so much that +24 dB falls short.
    const auto held = render (0.0, -5.0f);
    ASSERT_EQ (held.gainDb, 24.0f);
    ASSERT_GT (held.averageReductionDb, 10.0f);
    // Builds the expected figure with one decimal, the precision the note prints the reduction
    // with.
    EXPECT_TRUE (noteFor (held, -5.0f).startsWith ("Even +24 dB of gain does not reach the target: the limiter holds "
                                                   + juce::String (held.averageReductionDb, 1) + " dB"))
        << noteFor (held, -5.0f);
}

// Without a render the result is an estimate, and the notes say so.
TEST (LoudnessNotes, AnEstimatedSolutionIsWordedAsAnEstimate)
{
    // An average of 3.78 dB is over 3, so the heavy warning takes index 1 and the result note
    // moves to index 2; the estimate note comes last.
    auto s = solved (6.3f, 3.78f, 6.3f);
    s.rendered = false;
    s.resultLufs = -9.0f;
    const auto texts = textsOf (loudGroup (s, asking (-9.0f, -1.0f)));
    EXPECT_EQ (texts[2], "Target -9.0 LUFS, peaks at most -1.0 dBTP. Estimated result from the analysis: -9.0 LUFS, "
                         "-1.0 dBTP, PLR 8.0 dB.");
    EXPECT_EQ (texts.back(), estimateNote);
}

// A gain solved while the limiter is off: the notes tell what it will play
// once the limiter is on, and warn of no limiting that does not play; the
// notes that hold whatever the limiter does stay as they are.
TEST (LoudnessNotes, WithTheLimiterOffNoLimitingIsClaimed)
{
    // With the limiter off, the limiter-off note takes the first note's place and the result note
    // gains "With the LIMITER on".
    const auto limiter = limiterOf (100.0f, 70.0f, 2.0f, 100.0f);
    auto estimated = solved (24.0f, 3.5f, 9.0f);
    estimated.rendered = false;
    struct Case
    {
        const char* name;
        qh::GainSolution solution;
        qh::BuildInputs inputs;
        std::vector<juce::String> expected;
    };
    // The heavy warning is not written with the limiter off even at 3.5 dB average; the quiet note
    // still follows the first note at +24 dB, and a turn-down of -3 dB gets the limiter-off
    // wording rather than the turned-down one.
    const std::vector<Case> cases {
        { "heavy and quiet", solved (24.0f, 3.5f, 9.0f), asking (-9.0f, -1.0f, keepDynamics),
          { "The limiter is off, so GAIN does nothing now. GAIN +24.0 dB is solved for this target and plays once the "
            "LIMITER is switched on.",
            quietNote,
            "Target -9.0 LUFS, peaks at most -1.0 dBTP. With the LIMITER on, the result on what it heard: -9.0 LUFS, "
            "-1.0 dBTP, PLR 8.0 dB.",
            measuresNote,
            "Spotify, YouTube and Tidal play it about 5.0 dB quieter (they normalise to -14 LUFS), Apple Music about "
            "7.0 dB quieter (-16).",
            spotifyPeakNote } },
        { "turned down", solved (-3.0f, 2.5f, 4.0f), asking (-14.0f, -1.0f, keepDynamics, true),
          { "The limiter is off, so GAIN does nothing now. GAIN -3.0 dB is solved for this target and plays once the "
            "LIMITER is switched on.",
            "Target -14.0 LUFS, peaks at most -1.0 dBTP. With the LIMITER on, the result on what it heard: -9.0 LUFS, "
            "-1.0 dBTP, PLR 8.0 dB.",
            measuresNote, vinylNote } },
        { "estimated", estimated, asking (-14.0f, -1.0f),
          { "The limiter is off, so GAIN does nothing now. GAIN +24.0 dB is solved for this target and plays once the "
            "LIMITER is switched on.",
            quietNote,
            "Target -14.0 LUFS, peaks at most -1.0 dBTP. With the LIMITER on, the estimated result from the analysis: "
            "-9.0 LUFS, -1.0 dBTP, PLR 8.0 dB.",
            measuresNote, estimateNote } },
    };
    for (const auto& c : cases)
    {
        const auto notes = loudGroup (c.solution, c.inputs, limiter, false);
        EXPECT_EQ (textsOf (notes), c.expected) << c.name;
        for (const auto& n : notes)
            EXPECT_TRUE (n.loud) << c.name;
        // The limiter-off note is tied to the limiter's module slot.
        EXPECT_EQ (notes.front().module, qh::limiterIndex) << c.name;
    }
}

TEST (LoudnessNotes, ARewriteReplacesOnlyTheLoudGroupAtTheEnd)
{
    // Loud notes ("X", "Y") are removed wherever they stand; notes not marked loud keep their
    // order and module.
    std::vector<ReportNote> notes { { -1, "A", false }, { 5, "X", true }, { 1, "B", false }, { -1, "Y", true } };
    const auto s = solved (4.0f, 1.0f, 2.0f);
    const auto in = asking (-14.0f, -1.0f);
    // The new group is appended after the kept notes, so the result is A, B, then the group.
    qh::writeLoudnessNotes (notes, limiterOf (100.0f, 70.0f, 2.0f, 100.0f), s, in, true);

    const auto group = loudGroup (s, in);
    ASSERT_EQ (notes.size(), 2 + group.size());
    EXPECT_EQ (notes[0].text, "A");
    EXPECT_EQ (notes[1].text, "B");
    EXPECT_EQ (notes[1].module, 1);
    for (size_t i = 0; i < group.size(); ++i)
    {
        EXPECT_EQ (notes[2 + i].text, group[i].text);
        EXPECT_TRUE (notes[2 + i].loud);
    }

    // Solving again keeps the builder's notes where they are.
    qh::writeLoudnessNotes (notes, limiterOf (100.0f, 70.0f, 2.0f, 100.0f), solved (2.0f, 0.5f, 1.0f), in, true);
    EXPECT_EQ (notes[0].text, "A");
    EXPECT_EQ (notes[1].text, "B");
    EXPECT_EQ (notes.size(), 2 + group.size());
    EXPECT_TRUE (notes[2].text.startsWith ("Gain +2.0 dB"));
}

TEST (LoudnessNotes, LimiterDescriptionAndSmallTexts)
{
    EXPECT_EQ (qh::limiterDescription (limiterOf (100.0f, 70.0f, 2.0f, 100.0f)),
               "release 100 ms, adaptive 70 %, look-ahead 2.0 ms");
    // A link of 99.5 rounds to 100 and is left out; 99.4 rounds to 99 and is shown, while a
    // release of 120.4 prints as 120.
    EXPECT_EQ (qh::limiterDescription (limiterOf (100.0f, 70.0f, 2.0f, 99.5f)),
               "release 100 ms, adaptive 70 %, look-ahead 2.0 ms");
    EXPECT_EQ (qh::limiterDescription (limiterOf (120.4f, 55.0f, 1.2f, 99.4f)),
               "release 120 ms, adaptive 55 %, look-ahead 1.2 ms, link 99 %");

    EXPECT_EQ (qh::lufsText (-9.04f), "-9.0 LUFS");
    // The sign is kept after rounding, so -0.04 reads "-0.0".
    EXPECT_EQ (qh::lufsText (-0.04f), "-0.0 LUFS");
    EXPECT_EQ (qh::lufsText (-14.0f), "-14.0 LUFS");

    EXPECT_EQ (qh::recipeListText (0), "");
    // Bits 0 and 4 name the first and fifth recipes; 0xff names all eight in bit order, and bit 9,
    // which has no name, gives an empty text.
    EXPECT_EQ (qh::recipeListText (1 | 16), "cleaner low end, warmth");
    EXPECT_EQ (qh::recipeListText (0xff), "cleaner low end, stereo clarity, tame harshness, more punch, warmth, "
                                          "keep dynamics, loud and dense, vinyl prep");
    EXPECT_EQ (qh::recipeListText (1 << 9), "");

    std::vector<ReportNote> notes;
    // addLoudNote appends a single note marked loud with the module and text given.
    qh::addLoudNote (notes, 3, "text");
    ASSERT_EQ (notes.size(), 1u);
    EXPECT_EQ (notes[0].module, 3);
    EXPECT_EQ (notes[0].text, "text");
    EXPECT_TRUE (notes[0].loud);
}

} // namespace
