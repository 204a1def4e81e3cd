/*
 * Tests buildMaster and buildNotListenedResult beyond the end-to-end cases. It covers the
 * limiter-only result given before listening, estimate mode from a saved analysis, the general
 * notes, and fit mode against a basis snapshot. It also covers non-finite numbers, a stop request,
 * and the EQ agreeing across sample rates. Small helpers pick notes by module or exact text and
 * check every real-valued setting through settingsFields. shortTrack builds one eight-second heard
 * track on first use and shares it across the tests.
 */
#include "builder/BuiltTrack.h"

#include "listen/ClipperSearch.h"
#include "listen/DynamicsDecisions.h"
#include "listen/GainSolver.h"
#include "listen/GenreTables.h"
#include "listen/MasterBuilder.h"
#include "listen/OfflineRender.h"
#include "listen/ThresholdFit.h"
#include "model/ParameterBinding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>

namespace qh
{
namespace
{

// Built once, on the first call, and returned by reference; tests that change it take a copy
// first.
const test::HeardTrack& shortTrack()
{
    static const test::HeardTrack track = test::heardTrack (48000.0, 8.0, -16.0);
    return track;
}

// Collects the texts of notes filed under the given module, in the order the build wrote them.
std::vector<juce::String> textsOf (const BuildResult& r, int module)
{
    std::vector<juce::String> texts;
    for (const auto& n : r.notes)
        if (n.module == module)
            texts.push_back (n.text);
    return texts;
}

bool hasNote (const BuildResult& r, const juce::String& text)
{
    return std::any_of (r.notes.begin(), r.notes.end(), [&] (const ReportNote& n) { return n.text == text; });
}

// Copies the settings so each field accessor can be applied to a modifiable object; only fields
// with a real accessor are checked.
void expectAllFinite (const BuildResult& r)
{
    auto s = r.settings;
    for (const auto& field : settingsFields)
    {
        if (field.real != nullptr)
        {
            EXPECT_TRUE (std::isfinite (*field.real (s))) << field.id;
        }
    }
    for (const auto& n : r.notes)
        EXPECT_FALSE (n.text.containsIgnoreCase ("nan") || n.text.containsIgnoreCase ("inf")) << n.text;
}

TEST (NotListened, LimiterAloneWithARoughGain)
{
    struct Case
    {
        float shortTerm, target, currentGain;
        uint32_t recipes;
        float gain;
        std::vector<juce::String> notes;
    };
    const auto recipes = recipeMask (RecipeBit::Warmth) | recipeMask (RecipeBit::VinylPrep);
    // A short-term level of -60 is treated as nothing playing and keeps the current 3.3 dB. Above
    // that the gain is target minus level in half-decibel steps: -9 - -23.3 = 14.3 gives 14.5, and
    // 0.25 gives 0.5. The -59.9 case gives 54.9, which is held to 24. Empty note lists are not
    // checked.
    const Case cases[] = {
        { -60.0f, -9.0f, 3.3f, 0, 3.3f,
          { "Target -9.0 LUFS, ceiling -1.0 dBTP. Play the main part of the track (the drop, not the intro) and press LISTEN to build the master for it." } },
        { -23.3f, -9.0f, 0.0f, recipes, 14.5f,
          { "GAIN set roughly from the level playing now (-23.3 LUFS). LISTEN measures it properly.",
            "Target -9.0 LUFS, ceiling -1.0 dBTP. Play the main part of the track (the drop, not the intro) and press LISTEN to build the master for it.",
            "Recipes (warmth, vinyl prep) take effect when LISTEN builds the master." } },
        { -59.9f, -5.0f, 0.0f, 0, 24.0f, {} },
        { -2.0f, -14.0f, 0.0f, 0, -12.0f, {} },
        { -9.25f, -9.0f, 0.0f, 0, 0.5f, {} }, // 0.25 rounds away from zero
    };
    for (const auto& c : cases)
    {
        BuildInputs in;
        in.genre = 0;
        in.style = 0;
        in.inputShortTermLufs = c.shortTerm;
        in.targetLufs = c.target;
        in.currentGainDb = c.currentGain;
        in.recipes = c.recipes;
        const auto r = buildNotListenedResult (in);
        EXPECT_EQ (r.headline, "Limiter only, not listened yet");
        EXPECT_FLOAT_EQ (r.settings.limiter.gainDb, c.gain) << c.shortTerm;
        // Release is 140 ms without recipes and 252 ms with warmth and vinyl prep.
        EXPECT_EQ (r.settings.limiter.releaseMs, c.recipes == 0 ? 140.0f : 252.0f); // House, Clean
        EXPECT_FLOAT_EQ (r.settings.limiter.lookaheadMs, 3.0f);
        // Only the limiter is switched on before listening.
        for (int m = 0; m < moduleCount; ++m)
            EXPECT_EQ (r.settings.moduleOn[m], m == limiterIndex) << m;
        if (! c.notes.empty())
        {
            ASSERT_EQ (r.notes.size(), c.notes.size());
            for (size_t i = 0; i < c.notes.size(); ++i)
            {
                EXPECT_EQ (r.notes[i].text, c.notes[i]);
                EXPECT_FALSE (r.notes[i].loud);
                // The rough GAIN note belongs to the limiter; the others are general notes.
                EXPECT_EQ (r.notes[i].module, c.notes[i].startsWith ("GAIN") ? limiterIndex : -1);
            }
        }
    }
}

TEST (NotListened, AnUnmeasuredAnalysisBuildsNothingElse)
{
    // A default-constructed analysis counts as unmeasured, so even with a capture the full build
    // must equal the not-listened result and quote no heard figures.
    TrackAnalysis unmeasured;
    BuildInputs in;
    in.genre = 12; // reads the last profile
    in.inputShortTermLufs = -20.0f;
    const auto r = buildMaster (unmeasured, &shortTrack().capture, in);
    test::expectSameResult (r, buildNotListenedResult (in));
    for (const auto& n : r.notes)
        EXPECT_FALSE (n.text.startsWith ("Heard ")) << n.text;
    EXPECT_EQ (r.settings.limiter.releaseMs, 98.0f); // Breaks / Electro, Clean: 70 x 1.4
}

TEST (EstimateMode, NoCaptureOrAnEmptyOneEstimatesFromTheAnalysis)
{
    const auto& a = test::twentySecondTrack().analysis;
    BuildInputs in;
    in.genre = 2; // Techno
    in.style = 2; // Punchy
    in.targetLufs = -11.5f;
    const auto none = buildMaster (a, nullptr, in);
    // A capture whose left channel is empty, even with right samples, must behave exactly like no
    // capture at all.
    ListenCapture empty;
    empty.right = { 0.1f, 0.2f };
    const auto emptied = buildMaster (a, &empty, in);
    test::expectSameResult (none, emptied);

    EXPECT_TRUE (hasNote (none, "Settings estimated from the saved analysis. Press LISTEN again for exact values."));
    EXPECT_TRUE (none.settings.moduleOn[clipperIndex]);
    EXPECT_FLOAT_EQ (none.settings.clipper.ceilingDb, std::clamp (a.truePeakDbtp - 2.0f, -24.0f, 0.0f));
    // Band thresholds and limiter gain come from the estimate functions, the gain without any
    // rendering.
    EXPECT_EQ (none.settings.multiband.band[0].thresholdDb, estimateBandThreshold (a, 0));
    const auto estimate = solveLimiterGain (none.settings, defaultModuleOrder, a, nullptr, in);
    EXPECT_FALSE (estimate.rendered);
    EXPECT_EQ (none.settings.limiter.gainDb, estimate.gainDb);
    EXPECT_EQ (none.headline, "Techno / Punchy / -11.5 LUFS");
    EXPECT_EQ (none.notes.back().module, ditherIndex);
}

TEST (GeneralNotes, RecipesAndAnInputThatAlreadyPeaksHigh)
{
    auto a = test::twentySecondTrack().analysis;
    BuildInputs in;
    in.recipes = recipeMask (RecipeBit::Warmth) | recipeMask (RecipeBit::VinylPrep);
    // -0.5 dBTP gives no warning and -0.4 does, so the warning starts strictly above -0.5; the
    // expected text quotes -0.4 because that is the peak in the warning case.
    for (float peak : { -0.5f, -0.4f })
    {
        a.truePeakDbtp = peak;
        const auto r = buildMaster (a, nullptr, in);
        ASSERT_GE (r.notes.size(), 2u);
        EXPECT_EQ (r.notes[1].text, "Recipes: warmth, vinyl prep.");
        const bool warned = hasNote (r, "The input already peaks at -0.4 dBTP. If anything before this plugin clips (a track, the master fader, Kestrun's output), lower it there: nothing after a clip can undo it.");
        EXPECT_EQ (warned, peak > -0.5f);
        if (warned)
        {
            // The warning is a general note placed right after the recipes note.
            EXPECT_EQ (r.notes[2].module, -1);
        }
    }

    // With no recipes, no note starting with Recipes may appear.
    in.recipes = 0;
    const auto plain = buildMaster (a, nullptr, in);
    for (const auto& n : plain.notes)
        EXPECT_FALSE (n.text.startsWith ("Recipes")) << n.text;
}

// A basis that runs the clipper first, keeps a working low band and a
// character of its own, with everything else off.
BuildInputs basisInputs()
{
    BuildInputs in;
    in.genre = 0;
    in.style = 3;
    in.targetLufs = -10.0f;
    in.recipes = recipeMask (RecipeBit::Warmth); // a fit writes no recipes note
    in.fit = true;
    in.basisName = "snapshot B";
    auto& b = in.basis;
    b.moduleOn[eqIndex] = true;
    b.eq.hpOn = true;
    b.eq.hpFreq = 31.0f;
    b.eq.hpSlope = 3;
    b.eq.lpOn = false;
    b.eq.lpFreq = 17000.0f;
    b.eq.lpSlope = 0;
    b.moduleOn[multibandIndex] = true;
    b.multiband.crossoverLow = 110.0f;
    // The low band's ratio 2.0 and gain 0.5 are what the fit test expects back unchanged.
    b.multiband.band[0] = { -25.0f, 2.0f, 20.0f, 180.0f, 0.5f };
    b.saturation = { 1, 6.0f, 10.0f, 80.0f, 50.0f, 1.0f };
    b.moduleOn[clipperIndex] = true;
    b.clipper = { -2.0f, 50.0f, 1.0f };
    b.moduleOn[limiterIndex] = true;
    // The limiter's own release 200, adaptive 50, lookahead 1.5 and link 70 are kept by a fit,
    // while its -0.3 ceiling gives way to the inputs' -1.0.
    b.limiter = { 4.0f, -0.3f, 200.0f, 50.0f, 1.5f, 70.0f };
    // Known amounts the fit aims for: 1.2 dB of reduction on the low band and 1.5 dB at the
    // clipper.
    in.basisAmounts.known = true;
    in.basisAmounts.multibandReduction[0] = 1.2f;
    in.basisAmounts.clipperPeak = 1.5f;
    in.basisOrder = { 4, 0, 1, 3, 2, 5, 6 };
    return in;
}

TEST (FitMode, KeepsWhatTheBasisHasAndSolvesInItsOrder)
{
    const auto& track = shortTrack();
    const auto in = basisInputs();
    const auto r = buildMaster (track.analysis, &track.capture, in);
    const auto& s = r.settings;
    const auto& b = in.basis;

    // A fit keeps the basis module order instead of the default one.
    EXPECT_TRUE (r.keepBasisOrder);
    ASSERT_GE (r.notes.size(), 2u);
    EXPECT_EQ (r.notes[1].text, "Fitted snapshot B to this track: its modules, order and character are kept; EQ corrections, thresholds and gain are solved here, aiming for the amounts it was working at.");
    for (const auto& n : r.notes)
        EXPECT_FALSE (n.text.startsWith ("Recipes")) << n.text;

    // What the basis has off stays off.
    EXPECT_FALSE (s.moduleOn[saturationIndex]);
    EXPECT_FALSE (s.moduleOn[stereoIndex]);
    EXPECT_EQ (s.saturation.driveDb, b.saturation.driveDb);
    EXPECT_TRUE (textsOf (r, saturationIndex).empty());
    EXPECT_TRUE (textsOf (r, stereoIndex).empty());
    // Pass filters exactly as the basis has them.
    EXPECT_TRUE (s.moduleOn[eqIndex]);
    EXPECT_TRUE (s.eq.hpOn);
    EXPECT_EQ (s.eq.hpFreq, 31.0f);
    EXPECT_EQ (s.eq.hpSlope, 3);
    EXPECT_FALSE (s.eq.lpOn);
    EXPECT_EQ (s.eq.lpFreq, 17000.0f);
    EXPECT_EQ (s.eq.lpSlope, 0);
    // The multiband as it was, its working band solved for the known amount.
    EXPECT_TRUE (s.moduleOn[multibandIndex]);
    EXPECT_EQ (s.multiband.crossoverLow, 110.0f);
    EXPECT_EQ (s.multiband.band[0].ratio, 2.0f);
    EXPECT_EQ (s.multiband.band[0].gainDb, 0.5f);
    // Band 1 has no known amount and its threshold is expected at -20 dB.
    EXPECT_EQ (s.multiband.band[1].thresholdDb, -20.0f);
    EXPECT_EQ (textsOf (r, multibandIndex), std::vector<juce::String> { "Low band kept at 2.0:1, threshold solved for about 1.2 dB." });
    // Clipper character kept, ceiling solved; limiter character kept, ceiling from the inputs.
    EXPECT_TRUE (s.moduleOn[clipperIndex]);
    EXPECT_EQ (s.clipper.softnessPercent, 50.0f);
    EXPECT_EQ (s.clipper.driveDb, 1.0f);
    EXPECT_EQ (textsOf (r, clipperIndex).front(), "Shaves about 1.5 dB off the loudest drum peaks before the limiter, so the limiter has less to do on them.");
    EXPECT_EQ (s.limiter.releaseMs, 200.0f);
    EXPECT_EQ (s.limiter.adaptivePercent, 50.0f);
    EXPECT_FLOAT_EQ (s.limiter.lookaheadMs, 1.5f);
    EXPECT_EQ (s.limiter.linkPercent, 70.0f);
    // The ceiling comes from the inputs, not from the basis limiter's -0.3.
    EXPECT_EQ (s.limiter.ceilingDb, -1.0f);
    EXPECT_EQ (r.notes.back().module, ditherIndex);
    test::expectInsideParameterRanges (s);

    // Solved in the order the chain will play it: the clipper comes first
    // there, so its ceiling is searched on the heard audio itself, and that
    // order reaches the target.
    RenderStats entering;
    const int n = static_cast<int> (track.capture.left.size());
    ASSERT_TRUE (measureRenderedOutput (track.capture.left.data(), track.capture.right.data(), n, track.capture.sampleRate,
                                        RenderMeasures { false, true }, entering, {}));
    const auto search = searchClipperCeiling (track.capture.left.data(), track.capture.right.data(), n,
                                              track.capture.sampleRate, s.clipper,
                                              startingClipperCeiling (entering.truePeakDbtp, 1.5f));
    // The build's ceiling equals that search result after clamping to the clipper's -24..0 range.
    EXPECT_EQ (s.clipper.ceilingDb, std::clamp (search.ceilingDb, -24.0f, 0.0f));
    test::expectReachesTheTarget (r, in, in.basisOrder, track.capture);
}

TEST (FitMode, ABasisLimiterThatIsOffStaysOffWithoutLoudnessNotes)
{
    const auto& track = shortTrack();
    auto in = basisInputs();
    in.basis.moduleOn[limiterIndex] = false;
    // Without known amounts the fit note loses its aiming clause and the clipper aims for the
    // profile's amount.
    in.basisAmounts.known = false;
    const auto r = buildMaster (track.analysis, &track.capture, in);

    EXPECT_FALSE (r.settings.moduleOn[limiterIndex]);
    const auto& l = r.settings.limiter;
    const auto& bl = in.basis.limiter;
    // Every limiter field must equal the basis value, since nothing is solved for a limiter that
    // stays off.
    EXPECT_EQ (l.gainDb, bl.gainDb);
    EXPECT_EQ (l.ceilingDb, bl.ceilingDb);
    EXPECT_EQ (l.releaseMs, bl.releaseMs);
    EXPECT_EQ (l.adaptivePercent, bl.adaptivePercent);
    EXPECT_EQ (l.lookaheadMs, bl.lookaheadMs);
    EXPECT_EQ (l.linkPercent, bl.linkPercent);
    // With the limiter off, no note is marked loud.
    for (const auto& n : r.notes)
        EXPECT_FALSE (n.loud) << n.text;
    EXPECT_EQ (textsOf (r, limiterIndex), std::vector<juce::String> { "Kept off, as in snapshot B: GAIN does nothing while the limiter is off." });
    EXPECT_TRUE (r.notes[1].text.endsWith ("thresholds and gain are solved here.")) << r.notes[1].text;
    EXPECT_EQ (r.notes.back().module, ditherIndex);
    // Without known amounts the clipper aims for the profile's, at least 1 dB.
    EXPECT_EQ (textsOf (r, clipperIndex).front(), "Shaves about 1.5 dB off the loudest drum peaks before the limiter, so the limiter has less to do on them.");
}

TEST (Robustness, NonFiniteInputsNeverReachASetting)
{
    const float poisons[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity() };
    const auto& clean = test::twentySecondTrack().analysis;
    BuildInputs in;
    in.style = 3;
    // All recipe bits are set so every recipe path meets the poisoned value.
    in.recipes = 0xff;

    // Every float of the analysis record in turn (the layout is fixed: floats
    // from byte 16 on, but the resonance count).
    for (size_t offset = 16; offset < sizeof (TrackAnalysis); offset += 4)
    {
        // Skipped because its bytes do not hold a float.
        if (offset == offsetof (TrackAnalysis, resonanceCount))
            continue;
        for (float poison : poisons)
        {
            auto a = clean;
            // Overwrites four bytes in place on a fresh copy of the clean analysis, one field per
            // pass.
            std::memcpy (reinterpret_cast<char*> (&a) + offset, &poison, sizeof (float));
            const auto r = buildMaster (a, nullptr, in);
            SCOPED_TRACE (offset);
            expectAllFinite (r);
            test::expectInsideParameterRanges (r.settings);
        }
    }

    // The inputs' own numbers, the reference curve and a fit basis.
    auto poisonedInputs = [&] (float poison, int which) {
        BuildInputs p = in;
        // Indices 0 to 4 poison plain input numbers, 5 onwards the reference curve bands, and 40
        // and 41 the basis amounts, which need fit mode.
        p.fit = which >= 40;
        p.basis.moduleOn[multibandIndex] = p.basis.moduleOn[clipperIndex] = p.basis.moduleOn[limiterIndex] = true;
        p.basis.multiband.band[0].ratio = 2.0f;
        p.basisAmounts.known = true;
        p.useReference = p.referenceLearned = true;
        switch (which)
        {
            case 0: p.targetLufs = poison; break;
            case 1: p.ceilingDbtp = poison; break;
            case 2: p.inputShortTermLufs = poison; break;
            case 3: p.currentGainDb = poison; break;
            case 4: p.referenceLufs = poison; break;
            case 40: p.basisAmounts.clipperPeak = poison; break;
            case 41: p.basisAmounts.multibandReduction[0] = poison; break;
            default:
                if (which >= 5 && which < 5 + thirdOctaveBandCount)
                    p.referenceCurveDb[which - 5] = poison;
                break;
        }
        return p;
    };
    for (float poison : poisons)
    {
        // Each poisoned input goes through both the full build and the not-listened result.
        for (int which = 0; which < 42; ++which)
        {
            SCOPED_TRACE (which);
            expectAllFinite (buildMaster (clean, nullptr, poisonedInputs (poison, which)));
            expectAllFinite (buildNotListenedResult (poisonedInputs (poison, which)));
        }
        // Then each real setting of a fit basis in turn, with amounts known and the multiband,
        // clipper and limiter on.
        for (const auto& field : settingsFields)
        {
            if (field.real == nullptr)
                continue;
            // Index 40 with a zero poison gives a finite fit whose one basis field is poisoned
            // next.
            auto p = poisonedInputs (0.0f, 40);
            *field.real (p.basis) = poison;
            SCOPED_TRACE (field.id);
            const auto r = buildMaster (clean, nullptr, p);
            expectAllFinite (r);
            test::expectInsideParameterRanges (r.settings);
        }
    }
}

TEST (Robustness, NonFiniteSamplesInTheCaptureAreHeardAsSilence)
{
    auto capture = shortTrack().capture;
    // Halves the capture, keeps both channels the same length, then plants NaN on the left and
    // infinity on the right every 7919 samples from 1000.
    capture.left.resize (capture.left.size() / 2);
    capture.right.resize (capture.left.size());
    for (size_t i = 1000; i < capture.left.size(); i += 7919)
    {
        capture.left[i] = std::numeric_limits<float>::quiet_NaN();
        capture.right[i + 1] = std::numeric_limits<float>::infinity();
    }
    BuildInputs in;
    in.style = 2;
    in.genre = 2;
    const auto r = buildMaster (shortTrack().analysis, &capture, in);
    expectAllFinite (r);
    // Non-finite samples are read as silence, so the build still counts as listened: the
    // heard-part note appears and the estimate note does not.
    EXPECT_TRUE (hasNote (r, "LISTEN measures the part it heard. A whole track with quiet intros or breaks reads lower: play it through and press TO TARGET to correct."));
    EXPECT_FALSE (hasNote (r, "Settings estimated from the saved analysis. Press LISTEN again for exact values."));
}

TEST (Robustness, AStopRequestEndsTheBuildWithAResultToDiscard)
{
    // The stop flag is set before the build starts, so the build returns a result with no notes
    // and no headline, which the caller is meant to discard.
    std::atomic<bool> stop { true };
    BuildInputs in;
    in.style = 3;
    const auto r = buildMaster (shortTrack().analysis, &shortTrack().capture, in, StopCheck (&stop));
    EXPECT_TRUE (r.notes.empty());
    EXPECT_TRUE (r.headline.isEmpty());
}

TEST (SampleRates, TheSameTrackDecidesTheSameEqAtFortyEightAndOneNinetyTwoKilohertz)
{
    // A House balance with a low-mid bump and a presence dip, so bands move
    // by amounts of their own rather than to their limits; the low end on
    // target, where the two analyses differ only within its tolerance.
    float balance[thirdOctaveBandCount];
    for (int i = 0; i < thirdOctaveBandCount; ++i)
        balance[i] = genreProfiles[0].curveDb[i];
    for (int i : { 12, 13, 14 })
        balance[i] += 4.5f;
    for (int i : { 20, 21, 22 })
        balance[i] -= 3.5f;
    balance[1] -= 6.0f; // no high-pass at either rate
    const auto track = test::balancedTrack (4.0, balance, -16.0);
    const auto& at48 = track.analysis;
    // The same audio at four times the rate; its analysis leaves the bottom bands empty, band 3 at
    // -200 dB or below.
    const auto at192 = test::fourTimesTheRate (track).analysis;
    // The lowest bands of the analysis are empty at 192 kHz.
    ASSERT_LE (at192.bandLevelDb[3], -200.0f);
    // genre only labels the failure messages; the builds use the inputs' default genre with styles
    // 1 and 2.
    for (int style : { 1, 2 })
    {
        const int genre = style;
        BuildInputs in;
        in.style = style;
        const auto a = buildMaster (at48, nullptr, in);
        const auto b = buildMaster (at192, nullptr, in);
        const auto& ea = a.settings.eq;
        const auto& eb = b.settings.eq;
        EXPECT_EQ (a.settings.moduleOn[eqIndex], b.settings.moduleOn[eqIndex]);
        EXPECT_EQ (ea.lowShelfGain, eb.lowShelfGain) << genre;
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ (ea.bellGain[i], eb.bellGain[i]) << genre << " bell " << i;
            EXPECT_EQ (ea.bellFreq[i], eb.bellFreq[i]) << genre << " bell " << i;
        }
        EXPECT_EQ (ea.highShelfGain, eb.highShelfGain) << genre;
        EXPECT_EQ (ea.highShelfFreq, eb.highShelfFreq) << genre;
        EXPECT_EQ (ea.hpOn, eb.hpOn) << genre;
        EXPECT_EQ (ea.lpOn, eb.lpOn) << genre;
        // The notes quote what each analysis measured; the moves they name agree.
        const auto moves = [] (const BuildResult& r) {
            std::vector<juce::String> m;
            for (const auto& t : textsOf (r, eqIndex))
                m.push_back (t.fromFirstOccurrenceOf (": ", false, false));
            return m;
        };
        EXPECT_EQ (moves (a), moves (b));
    }
}

} // namespace
} // namespace qh
