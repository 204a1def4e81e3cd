/*
 * Tests decideStereo against hand-built analyses. The fixture fills every band with a
 * mono-compatible image. Each test then alters side levels, band levels, correlations, genre,
 * recipes, vinyl or fit mode before calling decide(). The checks cover the stereo settings, the
 * module switch and the notes filed under stereoIndex. Table rows each get a fresh fixture, so no
 * state carries from one row to the next.
 */
#include "builder/DecisionFixture.h"

#include "listen/StereoDecisions.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qh
{
namespace
{

// Genre indices written into inputs.genre; house is the fixture's default.
constexpr int techno = 2, idm = 6, ambient = 7, house = 0;

// A mono-compatible image: little side anywhere, well-correlated mids and
// highs, every band carrying energy.
struct StereoFixture : test::DecisionFixture
{
    // Every band sits at -20 dB with its side 30 dB under the mid and a correlation of 0.8, so no
    // stereo rule fires until a test changes a band.
    StereoFixture (int genre = house)
    {
        inputs.genre = genre;
        for (int i = 0; i < thirdOctaveBandCount; ++i)
        {
            analysis.bandLevelDb[i] = -20.0f;
            analysis.sideMinusMidDb[i] = -30.0f;
            analysis.bandCorrelation[i] = 0.8f;
        }
    }

    // Only the single band that test::bandOf picks for the centre is changed.
    void sideAt (float centre, float sideMinusMid) { analysis.sideMinusMidDb[test::bandOf (centre)] = sideMinusMid; }

    // The range is half-open, so (250, 3000) and (3000, 16000) split mids from highs without
    // overlap: the 3000 Hz band belongs to the highs.
    void correlation (float lowHz, float highHz, float value)
    {
        for (int i = 0; i < thirdOctaveBandCount; ++i)
            if (thirdOctaveCentres[i] >= lowHz && thirdOctaveCentres[i] < highHz)
                analysis.bandCorrelation[i] = value;
    }

    void decide()
    {
        auto c = context();
        decideStereo (c);
    }

    const dsp::StereoSettings& stereo() const { return result.settings.stereo; }
    // The module switch is read from moduleOn at stereoIndex, apart from the stereo settings.
    bool on() const { return result.settings.moduleOn[stereoIndex]; }
};

// With nothing to correct, every setting keeps its neutral value and no note of any module is
// written.
TEST (StereoDecision, AMonoCompatibleImageLeavesTheModuleOff)
{
    StereoFixture f;
    f.decide();
    EXPECT_FALSE (f.on());
    EXPECT_EQ (f.stereo().monoBelowHz, 20.0f);
    EXPECT_EQ (f.stereo().widthMid, 100.0f);
    EXPECT_EQ (f.stereo().widthHigh, 100.0f);
    EXPECT_EQ (f.stereo().crossoverLow, 250.0f);
    EXPECT_EQ (f.stereo().crossoverHigh, 3000.0f);
    EXPECT_EQ (f.stereo().widthLow, 100.0f);
    EXPECT_EQ (f.stereo().balance, 0.0f);
    EXPECT_TRUE (f.result.notes.empty());
}

TEST (StereoDecision, StereoBassSetsMonoBelowWithTheProfileAsFloor)
{
    struct Case
    {
        int genre;
        std::vector<std::pair<float, float>> sides; // centre, side-minus-mid
        float mono;
        const char* note;
    };
    // The expected values fit 1.12 × centre once above the profile floor: techno's 160 Hz row
    // gives 179.2 Hz and idm's 100 Hz row gives 112 Hz. A side at exactly -15 dB, or a centre
    // outside 31 to 250 Hz, leaves mono at 20 Hz with no note.
    const Case cases[] = {
        { house, { { 100.0f, -10.0f } }, 120.0f, "Side content in the low end (-10.0 dB against the mid at 100 Hz): mono below 120 Hz." },
        { house, { { 250.0f, -3.0f } }, 250.0f, "Side content in the low end (-3.0 dB against the mid at 250 Hz): mono below 250 Hz." },
        // Once the profile's 150 Hz is in place, 50-125 Hz change nothing;
        // 160 Hz raises it. The note quotes the largest side but the last centre.
        { techno, { { 50.0f, -4.0f }, { 80.0f, -12.0f }, { 125.0f, -2.0f }, { 160.0f, -14.0f } }, 179.2f,
          "Side content in the low end (-4.0 dB against the mid at 160 Hz): mono below 179 Hz." },
        { idm, { { 100.0f, -14.9f } }, 112.0f, "Side content in the low end (-14.9 dB against the mid at 100 Hz): mono below 112 Hz." },
        { idm, { { 100.0f, -15.0f } }, 20.0f, nullptr },   // side not above -15 dB
        { idm, { { 25.0f, 0.0f } }, 20.0f, nullptr },      // below 31 Hz
        { idm, { { 315.0f, 0.0f } }, 20.0f, nullptr },     // above 250 Hz
    };
    for (const auto& c : cases)
    {
        StereoFixture f (c.genre);
        for (const auto& [centre, side] : c.sides)
            f.sideAt (centre, side);
        f.decide();
        EXPECT_FLOAT_EQ (f.stereo().monoBelowHz, c.mono);
        // The module is on exactly when mono moved off its 20 Hz default; the 0.5 Hz margin keeps
        // float rounding from deciding.
        EXPECT_EQ (f.on(), c.mono > 20.5f);
        const auto notes = f.notesOf (stereoIndex);
        if (c.note == nullptr)
        {
            EXPECT_TRUE (notes.empty());
        }
        else
        {
            ASSERT_EQ (notes.size(), 1u);
            EXPECT_EQ (notes[0], c.note);
        }
    }
}

TEST (StereoDecision, StereoBassNeedsRealEnergyInTheBand)
{
    // A band counts only if it sits less than 6 dB under the 1 kHz band. At -26 against -20 it is
    // ignored; at -25.9 it counts and gives house's 120 Hz.
    StereoFixture f;
    f.sideAt (100.0f, -5.0f);
    f.analysis.bandLevelDb[test::bandOf (100.0f)] = -26.0f; // exactly 6 dB under the 1 kHz band
    f.decide();
    EXPECT_EQ (f.stereo().monoBelowHz, 20.0f);

    StereoFixture g;
    g.sideAt (100.0f, -5.0f);
    g.analysis.bandLevelDb[test::bandOf (100.0f)] = -25.9f;
    g.decide();
    EXPECT_EQ (g.stereo().monoBelowHz, 120.0f);
}

TEST (StereoDecision, RecipesAndVinylAskForAMonoLowEnd)
{
    struct Case
    {
        int genre;
        uint32_t recipes;
        bool vinyl;
        float bassCentre; // 0: no stereo bass
        float mono;
        std::vector<juce::String> notes;
    };
    // Turns a recipe bit into the mask that inputs.recipes holds.
    const auto bit = [] (RecipeBit b) { return recipeMask (b); };
    // Rows that ask for both recipes get only the cleaner low end note. The vinyl flag and the
    // VinylPrep recipe each give 150 Hz with the same note. In the last row the stereo bass has
    // already set 179.2 Hz, above 150, so only its own note remains.
    const Case cases[] = {
        { house, bit (RecipeBit::CleanerLowEnd), false, 0.0f, 120.0f, { "Mono below 120 Hz for the cleaner low end recipe." } },
        { house, bit (RecipeBit::StereoClarity), false, 0.0f, 120.0f, { "Mono below 120 Hz for the stereo clarity recipe." } },
        { house, bit (RecipeBit::StereoClarity) | bit (RecipeBit::CleanerLowEnd), false, 0.0f, 120.0f,
          { "Mono below 120 Hz for the cleaner low end recipe." } },
        { ambient, 0, true, 0.0f, 150.0f, { "Vinyl: mono below 150 Hz so the cutting lathe does not have to deal with stereo bass." } },
        { ambient, bit (RecipeBit::VinylPrep), false, 0.0f, 150.0f,
          { "Vinyl: mono below 150 Hz so the cutting lathe does not have to deal with stereo bass." } },
        { techno, 0, true, 0.0f, 150.0f, { "Vinyl: mono below 150 Hz so the cutting lathe does not have to deal with stereo bass." } },
        // The stereo bass already went higher: no vinyl note.
        { techno, 0, true, 160.0f, 179.2f, { "Side content in the low end (-5.0 dB against the mid at 160 Hz): mono below 179 Hz." } },
    };
    for (const auto& c : cases)
    {
        StereoFixture f (c.genre);
        f.inputs.recipes = c.recipes;
        f.inputs.vinyl = c.vinyl;
        if (c.bassCentre > 0.0f)
            f.sideAt (c.bassCentre, -5.0f);
        f.correlation (3000.0f, 16000.0f, 0.35f); // neither widened nor narrowed
        f.decide();
        EXPECT_FLOAT_EQ (f.stereo().monoBelowHz, c.mono);
        // Every row raises mono, so the module is on in each one.
        EXPECT_TRUE (f.on());
        EXPECT_EQ (f.notesOf (stereoIndex), c.notes);
    }
}

TEST (StereoDecision, WidthsFollowTheMeanCorrelationOfMidsAndHighs)
{
    struct Case
    {
        float mids, highs;
        uint32_t recipes;
        bool vinyl;
        float widthMid, widthHigh;
        std::vector<juce::String> notes;
    };
    const auto clarity = recipeMask (RecipeBit::StereoClarity);
    const auto vinylPrep = recipeMask (RecipeBit::VinylPrep);
    // Expected rules: a negative mean correlation narrows to 85 % whatever the recipes. Highs at
    // 0.25 narrow to 90 % only with vinyl or VinylPrep. StereoClarity narrows bands at 0.10 to 90
    // % and widens highs at 0.50 to 110 %, but not once VinylPrep is also set, and not at 0.39.
    const Case cases[] = {
        { -0.05f, 0.8f, 0, false, 85.0f, 100.0f,
          { "Mids are out of phase on average (correlation -0.05): narrowed to 85 % so they survive mono playback." } },
        { 0.8f, -0.2f, 0, false, 100.0f, 85.0f,
          { "Highs are out of phase on average (correlation -0.20): narrowed to 85 % so they survive mono playback." } },
        { 0.8f, 0.25f, 0, false, 100.0f, 100.0f, {} },
        { 0.8f, 0.25f, 0, true, 100.0f, 90.0f,
          { "Highs are very wide (correlation 0.25): narrowed to 90 % for the cut." } },
        { 0.8f, 0.25f, vinylPrep, false, 100.0f, 90.0f,
          { "Highs are very wide (correlation 0.25): narrowed to 90 % for the cut." } },
        { 0.1f, 0.1f, clarity, false, 90.0f, 90.0f,
          { "Mids are very wide (correlation 0.10): narrowed to 90 % for a clearer centre.",
            "Highs are very wide (correlation 0.10): narrowed to 90 % for a clearer centre." } },
        { 0.15f, 0.5f, clarity, false, 100.0f, 110.0f, { "Highs widened to 110 %: their correlation (0.50) leaves room." } },
        { 0.8f, 0.5f, clarity | vinylPrep, false, 100.0f, 100.0f, {} },
        { 0.8f, 0.39f, clarity, false, 100.0f, 100.0f, {} },
    };
    for (const auto& c : cases)
    {
        // The rows share one genre, so only correlation, recipes and vinyl vary.
        StereoFixture f (idm);
        f.correlation (250.0f, 3000.0f, c.mids);
        f.correlation (3000.0f, 16000.0f, c.highs);
        f.inputs.recipes = c.recipes;
        f.inputs.vinyl = c.vinyl;
        f.decide();
        EXPECT_EQ (f.stereo().widthMid, c.widthMid) << c.mids << " " << c.highs;
        EXPECT_EQ (f.stereo().widthHigh, c.widthHigh) << c.mids << " " << c.highs;
        // Vinyl also raises mono-below; the widths decide the switch otherwise.
        EXPECT_EQ (f.on(), c.vinyl || (c.recipes & vinylPrep) || (c.recipes & clarity)
                               || c.widthMid != 100.0f || c.widthHigh != 100.0f);
        auto notes = f.notesOf (stereoIndex);
        // Vinyl and the recipes also raise mono with their own notes; dropping those leaves only
        // the width notes for comparison.
        notes.erase (std::remove_if (notes.begin(), notes.end(),
                                     [] (const juce::String& n) { return n.startsWith ("Vinyl") || n.startsWith ("Mono below"); }),
                     notes.end());
        EXPECT_EQ (notes, c.notes) << c.mids << " " << c.highs;
    }
}

TEST (StereoDecision, FitKeepsTheBasisImageButRaisesMonoForStereoBass)
{
    struct Case
    {
        float basisMono;
        float bassCentre;
        float mono;
        bool raisedNote;
    };
    // House with stereo bass at 125 Hz asks for 140 Hz, at 100 Hz for 120 Hz.
    const Case cases[] = { { 120.0f, 125.0f, 140.0f, true }, { 119.5f, 100.0f, 119.5f, false }, { 118.9f, 100.0f, 120.0f, true } };
    for (const auto& c : cases)
    {
        StereoFixture f;
        f.inputs.fit = true;
        f.inputs.basis.moduleOn[stereoIndex] = true;
        auto& basis = f.inputs.basis.stereo;
        // Fields in brace order, as the checks below read them: mono, crossoverLow, crossoverHigh,
        // widthLow, widthMid, widthHigh, balance.
        basis = { c.basisMono, 180.0f, 4000.0f, 90.0f, 120.0f, 130.0f, -5.0f };
        // Vinyl, StereoClarity and the out-of-phase mids would all change the image outside fit
        // mode; here every setting but mono must match the basis.
        f.inputs.recipes = recipeMask (RecipeBit::StereoClarity); // no recipe rule in fit mode
        f.inputs.vinyl = true;
        f.sideAt (c.bassCentre, -6.0f);
        f.correlation (250.0f, 3000.0f, -0.5f);
        f.decide();

        auto expected = basis;
        expected.monoBelowHz = c.mono;
        EXPECT_FLOAT_EQ (f.stereo().monoBelowHz, expected.monoBelowHz);
        EXPECT_EQ (f.stereo().crossoverLow, 180.0f);
        EXPECT_EQ (f.stereo().crossoverHigh, 4000.0f);
        EXPECT_EQ (f.stereo().widthLow, 90.0f);
        EXPECT_EQ (f.stereo().widthMid, 120.0f);
        EXPECT_EQ (f.stereo().widthHigh, 130.0f);
        EXPECT_EQ (f.stereo().balance, -5.0f);
        EXPECT_TRUE (f.on());
        const auto notes = f.notesOf (stereoIndex);
        // The side-content note always comes first; a second note appears only when mono had to
        // move.
        ASSERT_EQ (notes.size(), c.raisedNote ? 2u : 1u);
        EXPECT_TRUE (notes[0].startsWith ("Side content in the low end")) << notes[0];
        if (c.raisedNote)
        {
            EXPECT_EQ (notes[1], "Mono raised to " + juce::String (juce::roundToInt (c.mono))
                                     + " Hz for this track's stereo bass; the rest of the image kept.");
        }
    }

    // With the basis's stereo module left off, stereo bass in fit mode neither switches it on nor
    // adds a note.
    StereoFixture off;
    off.inputs.fit = true;
    off.sideAt (100.0f, -3.0f);
    off.decide();
    EXPECT_FALSE (off.on());
    EXPECT_TRUE (off.result.notes.empty());
}

} // namespace
} // namespace qh
