// The delivery sentences word for word at their edges, and the meter block.
#include "ui/Palette.h"
#include "ui/screen/DeliveryReport.h"
#include "ui/screen/SpectrumAnalysis.h"

#include <gtest/gtest.h>

#include <functional>

using qh::ui::DeliveryInputs;
using qh::ui::DeliverySentence;
namespace
{
// The palette whose colours each case's expected colour is compared against.
const auto& palette = qh::ui::palette;

// Inputs of a track that played: every sentence but the one under test is
// known, so a case names only what it changes.
DeliveryInputs played()
{
    // Fields not set here (gainDb, overCount, ditherOn, ditherBits) keep their defaults. The "no
    // dither" case changes nothing and still expects "No dither", and the gain cases start from
    // those defaults.
    DeliveryInputs in;
    // -1.2 dBTP sits under the -1.0 ceiling but above -2, and -9.3 LUFS is above -14. So the
    // baseline also carries the streaming-headroom sentence, which is what the "peaks at -2" and
    // "quiet enough" cases remove.
    in.truePeakDb = -1.2f;
    in.integratedLufs = -9.3f;
    // Short-term -9.0 is loud enough for the bass check to run; the "no bass check in quiet" case
    // drops it to -60 and the bass sentence goes away.
    in.shortTermLufs = -9.0f;
    in.targetLufs = -9.0f;
    in.ceilingDb = -1.0f;
    // 0.45 with correlationMeasured true gives the Mono-safe sentence; 0.45 is above the 0.20 edge
    // the cases probe.
    in.lowestCorrelation = 0.45f;
    in.correlationMeasured = true;
    // -22 dB of side under mid reads as mono enough, well below the -4.4 and 3.0 that the
    // stereo-bass cases use.
    in.stereoBassDb = -22.0f;
    return in;
}

// Returns the first sentence whose text begins with start, or nullptr. The leading words pick a
// sentence: "Dither" does not match "No dither", and the loudness sentence is found by its printed
// number, such as "-8.0 LUFS".
const DeliverySentence* findStarting (const std::vector<DeliverySentence>& report, const juce::String& start)
{
    // The pointer returned points into report, so it is only usable while that vector lives; in
    // the test loop it lives to the end of each iteration.
    for (const auto& s : report)
        if (s.text.startsWith (start))
            return &s;
    return nullptr;
}

// One row of the edge table: a change applied on top of played(), and the sentence it must produce
// or suppress.
struct Case
{
    const char* name;
    std::function<void (DeliveryInputs&)> change;
    const char* start;   // which sentence (its first words)
    const char* text;    // the whole sentence, or nullptr when it must be absent
    // Checked only when text is non-null; the rows that expect absence pass an empty colour.
    juce::Colour colour;
};
} // namespace

TEST (DeliveryReport, SentencesAtTheirEdges)
{
    // Edges are judged on the printed one-decimal value, so each pair straddles a rounding
    // boundary (-0.95 vs -0.94, -7.96 vs -7.94). The TO TARGET gain is the current gain plus the
    // distance to the target, clamped to -12..+24. For example, 23 + 1.6 = 24.6 prints +24.0, 24 -
    // 1.5 = 22.5, and -12 + 3.5 = -8.5. The limit wording appears only when the gain already reads
    // its bound in the direction it would move.
    const Case cases[] {
        { "nothing played", [] (auto& in) { in.truePeakDb = -90.1f; }, "Peaks", "Peaks: nothing played since the reset.", palette.grey },
        { "under", [] (auto& in) { in.truePeakDb = -1.3f; }, "Peaks", "Peaks -1.3 dBTP, under the -1.0 ceiling.", palette.green },
        // -0.95 prints as -1.0: not over the -1.0 ceiling as read.
        { "prints at the ceiling", [] (auto& in) { in.truePeakDb = -0.95f; }, "Peaks", "Peaks -1.0 dBTP, under the -1.0 ceiling.", palette.green },
        { "prints over", [] (auto& in) { in.truePeakDb = -0.94f; }, "Peaks", "Peaks -0.9 dBTP, over the -1.0 ceiling.", palette.redOrange },
        { "no integrated", [] (auto& in) { in.integratedLufs = -70.1f; }, "Loudness", "Loudness: play the track through for the integrated reading.", palette.grey },
        { "on target", [] (auto& in) { in.integratedLufs = -8.0f; }, "-8.0 LUFS", "-8.0 LUFS integrated: on the -9.0 target.", palette.green },
        // 1.04 LU off prints as 1.0: on target, as read.
        { "prints 1.0 LU off", [] (auto& in) { in.integratedLufs = -7.96f; }, "-8.0 LUFS", "-8.0 LUFS integrated: on the -9.0 target.", palette.green },
        // Off the target the sentence says what TO TARGET will set GAIN to, not
        // that it reaches the target: under heavy limiting it does not, and the
        // reading since the reset cannot show it until the track plays again.
        { "prints 1.1 LU over", [] (auto& in) { in.integratedLufs = -7.94f; }, "-7.9 LUFS",
          "-7.9 LUFS integrated: 1.1 LU over the target. TO TARGET sets GAIN to -1.1 dB; play the track through again "
          "for a new reading.", palette.brightAmber },
        { "under target", [] (auto& in) { in.integratedLufs = -12.5f; }, "-12.5 LUFS",
          "-12.5 LUFS integrated: 3.5 LU under the target. TO TARGET sets GAIN to +3.5 dB; play the track through "
          "again for a new reading.", palette.brightAmber },
        { "under, gain short of its limit", [] (auto& in) { in.integratedLufs = -10.6f; in.gainDb = 23.0f; }, "-10.6 LUFS",
          "-10.6 LUFS integrated: 1.6 LU under the target. TO TARGET sets GAIN to +24.0 dB; play the track through "
          "again for a new reading.", palette.brightAmber },
        { "under, gain at its limit", [] (auto& in) { in.integratedLufs = -10.6f; in.gainDb = 24.0f; }, "-10.6 LUFS",
          "-10.6 LUFS integrated: 1.6 LU under the target. GAIN is at its +24.0 dB limit, so TO TARGET cannot raise "
          "it: choose a lower target, or see the LIMITER page for what holds the level back.", palette.brightAmber },
        // 23.96 reads +24.0: the key has nothing left to give.
        { "under, gain reads its limit", [] (auto& in) { in.integratedLufs = -10.6f; in.gainDb = 23.96f; }, "-10.6 LUFS",
          "-10.6 LUFS integrated: 1.6 LU under the target. GAIN is at its +24.0 dB limit, so TO TARGET cannot raise "
          "it: choose a lower target, or see the LIMITER page for what holds the level back.", palette.brightAmber },
        { "over, gain at the top", [] (auto& in) { in.integratedLufs = -7.5f; in.gainDb = 24.0f; }, "-7.5 LUFS",
          "-7.5 LUFS integrated: 1.5 LU over the target. TO TARGET sets GAIN to +22.5 dB; play the track through "
          "again for a new reading.", palette.brightAmber },
        { "over, gain at its limit", [] (auto& in) { in.integratedLufs = -7.5f; in.gainDb = -12.0f; }, "-7.5 LUFS",
          "-7.5 LUFS integrated: 1.5 LU over the target. GAIN is at its -12.0 dB limit, so TO TARGET cannot lower "
          "it: turn INPUT down, or the level going into this plugin.", palette.brightAmber },
        { "under, gain at the bottom", [] (auto& in) { in.integratedLufs = -12.5f; in.gainDb = -12.0f; }, "-12.5 LUFS",
          "-12.5 LUFS integrated: 3.5 LU under the target. TO TARGET sets GAIN to -8.5 dB; play the track through "
          "again for a new reading.", palette.brightAmber },
        { "on target at the limit", [] (auto& in) { in.integratedLufs = -8.0f; in.gainDb = 24.0f; }, "-8.0 LUFS",
          "-8.0 LUFS integrated: on the -9.0 target.", palette.green },
        { "streaming headroom", [] (auto& in) { in.truePeakDb = -1.9f; }, "Louder than",
          "Louder than -14 LUFS with peaks above -2 dBTP: Spotify asks for -2 to leave room for encoding.", palette.brightAmber },
        { "peaks at -2 leave the room", [] (auto& in) { in.truePeakDb = -2.0f; }, "Louder than", nullptr, {} },
        { "quiet enough", [] (auto& in) { in.integratedLufs = -14.0f; in.targetLufs = -14.0f; }, "Louder than", nullptr, {} },
        { "out of phase", [] (auto& in) { in.lowestCorrelation = -0.31f; }, "Out of phase",
          "Out of phase moments: correlation down to -0.31. Check in MONO.", palette.redOrange },
        { "very wide", [] (auto& in) { in.lowestCorrelation = 0.19f; }, "Very wide", "Very wide moments: correlation down to 0.19.", palette.brightAmber },
        { "mono-safe at 0.20", [] (auto& in) { in.lowestCorrelation = 0.2f; }, "Mono-safe",
          "Mono-safe: correlation stays at or above 0.20.", palette.green },
        { "identical channels", [] (auto& in) { in.lowestCorrelation = 1.0f; }, "Mono-safe",
          "Mono-safe: correlation stays at or above 1.00.", palette.green },
        { "not measured yet", [] (auto& in) { in.lowestCorrelation = 1.0f; in.correlationMeasured = false; }, "Mono-safe", nullptr, {} },
        { "stereo bass", [] (auto& in) { in.stereoBassDb = -4.4f; }, "Stereo bass",
          "Stereo bass: side only 4 dB under the mid below 120 Hz. STEREO's MONO BELOW fixes it.", palette.brightAmber },
        { "side as loud as mid", [] (auto& in) { in.stereoBassDb = 3.0f; }, "Stereo bass",
          "Stereo bass: side as loud as the mid below 120 Hz. STEREO's MONO BELOW fixes it.", palette.brightAmber },
        { "mono bass", [] (auto& in) { in.stereoBassDb = -15.0f; }, "Bass is", "Bass is mono enough: side 15 dB under the mid below 120 Hz.", palette.green },
        { "no bass check in quiet", [] (auto& in) { in.shortTermLufs = -60.0f; }, "Bass is", nullptr, {} },
        { "overs", [] (auto& in) { in.overCount = 12; }, "12 samples", "12 samples at 0 dBFS. Switch the LIMITER on, or lower GAIN.", palette.redOrange },
        { "no dither", [] (auto&) {}, "No dither", "No dither: export 24-bit.", palette.grey },
        { "16-bit dither", [] (auto& in) { in.ditherOn = true; }, "Dither", "Dither 16-bit: export at that depth with Live's dither off.", palette.grey },
        { "24-bit dither", [] (auto& in) { in.ditherOn = true; in.ditherBits = 1; }, "Dither", "Dither 24-bit: export at that depth with Live's dither off.", palette.grey },
    };

    // Each case starts from a fresh played() so one case's change never leaks into the next.
    for (const auto& c : cases)
    {
        auto in = played();
        c.change (in);
        const auto report = qh::ui::deliveryReport (in);
        const auto* sentence = findStarting (report, c.start);
        // A null text means the sentence must not appear at all; the colour check is skipped for
        // those rows.
        if (c.text == nullptr)
        {
            EXPECT_EQ (sentence, nullptr) << c.name;
            continue;
        }
        // ASSERT stops the test here so the dereference below never sees nullptr; later cases are
        // then not run.
        ASSERT_NE (sentence, nullptr) << c.name;
        EXPECT_EQ (sentence->text, juce::String (c.text)) << c.name;
        EXPECT_EQ (sentence->colour, c.colour) << c.name;
    }
}

TEST (DeliveryReport, FreshProcessorReadsNothingPlayed)
{
    DeliveryInputs fresh; // meters at their floors, correlation 1 and unmeasured
    const auto report = qh::ui::deliveryReport (fresh);
    // With default inputs only these three sentences appear: streaming, correlation, bass and
    // overs all stay silent.
    ASSERT_EQ (report.size(), 3u);
    EXPECT_EQ (report[0].text, "Peaks: nothing played since the reset.");
    EXPECT_EQ (report[1].text, "Loudness: play the track through for the integrated reading.");
    EXPECT_EQ (report[2].text, "No dither: export 24-bit.");
}

TEST (DeliveryReport, OrderOfTheSentences)
{
    // -0.3 dBTP is over the ceiling and above -2, and -8.2 LUFS is on target but louder than -14.
    // Together with overCount 1, these turn on every sentence kind except the warnings for
    // correlation and bass, giving seven in a fixed order.
    auto in = played();
    in.truePeakDb = -0.3f;
    in.integratedLufs = -8.2f;
    in.overCount = 1;
    const auto report = qh::ui::deliveryReport (in);
    ASSERT_EQ (report.size(), 7u);
    EXPECT_EQ (report[0].text, "Peaks -0.3 dBTP, over the -1.0 ceiling.");
    EXPECT_EQ (report[1].text, "-8.2 LUFS integrated: on the -9.0 target.");
    EXPECT_TRUE (report[2].text.startsWith ("Louder than -14 LUFS"));
    EXPECT_TRUE (report[3].text.startsWith ("Mono-safe"));
    EXPECT_TRUE (report[4].text.startsWith ("Bass is mono enough"));
    // The count is printed as-is with the plural "samples", even for 1.
    EXPECT_TRUE (report[5].text.startsWith ("1 samples"));
    EXPECT_TRUE (report[6].text.startsWith ("No dither"));
}

TEST (MeterBlock, ReadingsAndTheirColours)
{
    DeliveryInputs fresh;
    // For default inputs every reading prints "--" except the one captioned LRA, which prints
    // "0.0".
    for (const auto& r : qh::ui::meterReadings (fresh, 0.0f))
        EXPECT_EQ (r.text, juce::String (juce::String (r.caption) == "LRA" ? "0.0" : "--")) << r.caption;

    // normalised is the expected text of reading 5 for the given loudness and peak.
    struct Row
    {
        float integrated, shortTerm, truePeak;
        const char* normalised;
    };
    // AT -14 with peaks at -3: a rise is limited to the 2 dB of peak room.
    for (const auto& row : { Row { -20.0f, -20.0f, -3.0f, "+2.0" }, Row { -9.0f, -9.0f, -3.0f, "-5.0" },
                             Row { -14.03f, -14.0f, -3.0f, "0.0" }, Row { -100.0f, -16.0f, -3.0f, "+2.0" } })
    {
        DeliveryInputs in;
        in.integratedLufs = row.integrated;
        in.shortTermLufs = row.shortTerm;
        in.truePeakDb = row.truePeak;
        // The second argument is printed as reading 2 with one decimal, so 4.25 shows as "4.3".
        const auto r = qh::ui::meterReadings (in, 4.25f);
        EXPECT_EQ (r[5].text, juce::String (row.normalised)) << row.integrated;
        EXPECT_EQ (r[2].text, "4.3");
    }

    DeliveryInputs in;
    in.integratedLufs = -10.0f;
    in.shortTermLufs = -9.55f;
    in.truePeakDb = -0.95f; // at c + 0.05: prints -1.0, stays light
    auto r = qh::ui::meterReadings (in, 0.0f);
    // Short-term -9.55 rounds to "-9.6"; reading 0 is the short-term level and reading 1 the
    // integrated one.
    EXPECT_EQ (r[0].text, "-9.6");
    EXPECT_EQ (r[1].text, "-10.0");
    EXPECT_EQ (r[3].text, "-1.0");
    EXPECT_EQ (r[3].colour, palette.lightText);
    // 9.1 matches the gap between the -0.95 peak and the -10.0 integrated level, 9.05, shown with
    // one decimal.
    EXPECT_EQ (r[4].text, "9.1");
    in.truePeakDb = -0.94f; // c + 0.06
    r = qh::ui::meterReadings (in, 0.0f);
    // The peak reading turns red-orange only once its printed value passes the -1.0 ceiling, just
    // as the Peaks sentence does.
    EXPECT_EQ (r[3].colour, palette.redOrange);
}

TEST (MeterBlock, StereoBassFigureAveragesTheBassBands)
{
    float bands[qh::ui::SpectrumAnalysis::bandCount];
    // Every band starts at -30, so the result shows whether bands outside the bass range are
    // averaged in; including them would pull the figure far below -5.
    std::fill (std::begin (bands), std::end (bands), -30.0f);
    for (int k = 0; k < qh::ui::SpectrumAnalysis::bandCount; ++k)
    {
        const float f = qh::ui::SpectrumAnalysis::bandCentre (k);
        if (f >= 35.0f && f <= 120.0f)
            bands[k] = (k % 2 == 0) ? -4.0f : -6.0f;
    }
    EXPECT_NEAR (qh::ui::stereoBassFigure (bands), -5.0f, 0.25f);
}
