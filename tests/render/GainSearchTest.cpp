#include "listen/GainSolver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

// The search's steps on loudness curves of our own making, where every
// render it asks for can be seen.
namespace
{
struct Call
{
    float gainDb;
    bool final;
    bool operator== (const Call& o) const { return gainDb == o.gainDb && final == o.final; }
};

std::ostream& operator<< (std::ostream& os, const Call& c) { return os << "{" << c.gainDb << (c.final ? " final}" : "}"); }

struct Recorded
{
    float gainDb;
    std::vector<Call> calls;
};

Recorded search (float target, std::function<float (float)> curve)
{
    Recorded r;
    r.gainDb = qh::searchLimiterGain (target, [&] (float g, bool final) {
        r.calls.push_back ({ g, final });
        return curve (g);
    });
    return r;
}

TEST (GainSearch, FalsePositionFromTheBracketStopsWithin004Lu)
{
    const auto r = search (-9.0f, [] (float g) { return -20.0f + g; });
    EXPECT_EQ (r.gainDb, 11.0f);
    EXPECT_EQ (r.calls, (std::vector<Call> { { 0.0f, false }, { 24.0f, false }, { 11.0f, false }, { 11.0f, true } }));

    // 0.03 LU off the target is close enough, and the gain is rounded to 0.1 dB.
    const auto near = search (-9.0f, [] (float g) { return -20.03f + g; });
    EXPECT_EQ (near.gainDb, 11.0f);
    EXPECT_EQ (near.calls.size(), 4u);
}

TEST (GainSearch, AnUnreachableTargetGivesTheFullGain)
{
    const auto r = search (-9.0f, [] (float g) { return -60.0f + 0.5f * g; });
    EXPECT_EQ (r.gainDb, 24.0f);
    EXPECT_EQ (r.calls, (std::vector<Call> { { 0.0f, false }, { 24.0f, false }, { 24.0f, true } }));

    // Reached exactly at +24 dB counts as unreachable too.
    EXPECT_EQ (search (-36.0f, [] (float g) { return -60.0f + g; }).gainDb, 24.0f);
}

// Loudness 0.05 LU or less under the target, or above it: the gain is the
// difference, with no render at +24 dB. The edge is taken in single
// precision: -14.05f is within 0.05 of -14 in float, not in double.
TEST (GainSearch, AudioAlreadyAtTheTargetTakesTheDifference)
{
    const auto quieter = search (-14.0f, [] (float g) { return -14.05f + g; });
    EXPECT_EQ (quieter.gainDb, 0.1f);
    EXPECT_EQ (quieter.calls, (std::vector<Call> { { 0.0f, false }, { 0.1f, true } }));

    const auto louder = search (-14.0f, [] (float g) { return -10.67f + g; });
    EXPECT_EQ (louder.gainDb, -3.3f);
    EXPECT_EQ (louder.calls, (std::vector<Call> { { 0.0f, false }, { -3.3f, true } }));

    const auto muchLouder = search (-30.0f, [] (float g) { return -6.0f + g; });
    EXPECT_EQ (muchLouder.gainDb, -12.0f);
    EXPECT_EQ (muchLouder.calls, (std::vector<Call> { { 0.0f, false }, { -12.0f, true } }));
}

// A loud master the limiter holds at 0 dB loses only half a dB of loudness
// per dB of cut: the difference alone would leave it 2 LU too loud, so the
// cut is found by renders between -12 dB and the first try.
TEST (GainSearch, ALimitedLoudMixIsCutUntilItMeetsTheTarget)
{
    auto held = [] (float g) { return -8.0f + 0.5f * g; };
    const auto r = search (-12.0f, held);
    EXPECT_EQ (r.gainDb, -8.0f);
    EXPECT_EQ (r.calls, (std::vector<Call> { { 0.0f, false }, { -4.0f, true }, { -12.0f, false }, { -8.0f, false }, { -8.0f, true } }));

    // Even -12 dB leaves it too loud: -12 dB it is.
    const auto floor = search (-20.0f, held);
    EXPECT_EQ (floor.gainDb, -12.0f);
    EXPECT_EQ (floor.calls.back(), (Call { -12.0f, true }));
}

// A curve that never lands within 0.04 LU: twelve loop renders, the
// estimates after passes 2, 5, 8 and 11 are midpoints, and the last estimate
// stands unrendered. Named ahead of each loop render: the final render at
// its rounding and, where the next estimate is a midpoint, both midpoints it
// may be (after the last pass the final renders at them); after each pass,
// the bracket as what may still be asked for.
TEST (GainSearch, EveryThirdEstimateBisectsAndTwelvePassesEndTheSearch)
{
    const float target = -9.0f;
    auto step = [] (float g) { return g < 7.77f ? -30.0f + 0.1f * g : -5.0f + 0.2f * g; };
    Recorded r;
    std::vector<std::vector<Call>> namedBefore (1);
    std::vector<qh::SearchBounds> boundsAfter;
    qh::RenderAhead ahead { [&] (float g, bool final) { namedBefore.back().push_back ({ g, final }); },
                            [&] (const qh::SearchBounds& b) { boundsAfter.push_back (b); } };
    r.gainDb = qh::searchLimiterGain (
        target,
        [&] (float g, bool final) {
            r.calls.push_back ({ g, final });
            namedBefore.emplace_back();
            return step (g);
        },
        {}, ahead);
    ASSERT_EQ (r.calls.size(), 2u + 12u + 1u);
    ASSERT_EQ (boundsAfter.size(), 12u);
    auto tenth = [] (float g) { return std::round (10.0f * g) / 10.0f; };

    float lo = 0.0f, hi = 24.0f;
    for (int pass = 0; pass < 12; ++pass)
    {
        SCOPED_TRACE ("pass " + std::to_string (pass));
        const auto call = static_cast<size_t> (2 + pass);
        const float g = r.calls[call].gainDb;
        EXPECT_GT (g, lo);
        EXPECT_LT (g, hi);
        std::vector<Call> named { { tenth (g), true } };
        if (pass % 3 == 2)
        {
            const bool last = pass == 11;
            for (const float m : { (lo + g) / 2.0f, (g + hi) / 2.0f })
                named.push_back ({ last ? tenth (m) : m, last });
        }
        EXPECT_EQ (namedBefore[call], named);
        (target > step (g) ? lo : hi) = g;
        EXPECT_EQ (boundsAfter[static_cast<size_t> (pass)].lo, lo);
        EXPECT_EQ (boundsAfter[static_cast<size_t> (pass)].hi, hi);
        if (pass % 3 == 2)
        {
            const Call next = r.calls[call + 1];
            EXPECT_TRUE (next == named[1] || next == named[2]);
            EXPECT_EQ (next, (Call { pass < 11 ? (lo + hi) / 2.0f : tenth ((lo + hi) / 2.0f), pass == 11 }));
        }
    }
    EXPECT_TRUE (r.calls.back().final);
    EXPECT_EQ (r.gainDb, std::round (10.0f * (lo + hi) / 2.0f) / 10.0f);
    EXPECT_NEAR (r.gainDb, 7.8f, 0.05f);
}

// Renders named ahead: the first estimate and its final render before the
// +24 dB render (they need only L0), -12 dB before the first cut of a loud
// mix, the final render at each estimate before it is rendered; and what
// may still be asked for once something named can no longer be. The
// renders asked for stay as above.
TEST (GainSearch, NamesAheadTheRendersItMayAskForNext)
{
    struct Expected
    {
        const char* name;
        float target;
        std::function<float (float)> curve;
        std::vector<std::string> events;
    };
    const Expected cases[] = {
        { "bracket", -9.0f, [] (float g) { return -20.0f + g; },
          { "0", "ahead 11", "ahead 11 final", "24", "ahead 11 final", "11", "11 final" } },
        { "unreachable", -9.0f, [] (float g) { return -60.0f + 0.5f * g; },
          { "0", "ahead 23.5", "ahead 23.5 final", "24", "within 24 24", "24 final" } },
        { "loud, cut again", -12.0f, [] (float g) { return -8.0f + 0.5f * g; },
          { "0", "ahead -12", "-4 final", "-12", "within -12 -4", "ahead -8 final", "-8", "-8 final" } },
        { "loud, cut too far", -14.0f, [] (float g) { return -10.0f + 1.25f * g; },
          { "0", "ahead -12", "-4 final", "within -4 0", "ahead -3.2 final", "-3.2", "-3.2 final" } },
        { "loud, -12 dB is just enough", -14.0f, [] (float g) { return g < -11.0f ? -14.0f : -8.0f + 0.5f * g; },
          { "0", "ahead -12", "-6 final", "-12", "within -12 -12", "-12 final" } },
        { "loud, cut is enough", -14.0f, [] (float g) { return -10.67f + g; }, { "0", "ahead -12", "-3.3 final" } },
        { "cut to -12", -30.0f, [] (float g) { return -6.0f + g; }, { "0", "-12 final" } },
        { "just under", -14.0f, [] (float g) { return -14.05f + g; }, { "0", "0.1 final" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<std::string> events;
        auto text = [] (float g) {
            std::ostringstream os;
            os << g;
            return os.str();
        };
        const qh::RenderAhead ahead {
            [&] (float g, bool final) { events.push_back ("ahead " + text (g) + (final ? " final" : "")); },
            [&] (const qh::SearchBounds& b) { events.push_back ("within " + text (b.lo) + " " + text (b.hi)); }
        };
        qh::searchLimiterGain (
            c.target,
            [&] (float g, bool final) {
                events.push_back (text (g) + (final ? " final" : ""));
                return c.curve (g);
            },
            {}, ahead);
        EXPECT_EQ (events, c.events);
    }
}

// What the bounds keep: search renders strictly inside, final renders at the
// tenths the gains inside round to.
TEST (GainSearch, BoundsKeepWhatTheBracketCanStillGive)
{
    const qh::SearchBounds b { 7.76f, 9.04f };
    EXPECT_TRUE (b.mayAsk (8.0f, false));
    EXPECT_FALSE (b.mayAsk (7.76f, false));
    EXPECT_FALSE (b.mayAsk (9.04f, false));
    EXPECT_TRUE (b.mayAsk (7.8f, true));
    EXPECT_TRUE (b.mayAsk (9.0f, true));
    EXPECT_FALSE (b.mayAsk (7.7f, true));
    EXPECT_FALSE (b.mayAsk (9.1f, true));

    const qh::SearchBounds only24 { 24.0f, 24.0f };
    EXPECT_TRUE (only24.mayAsk (24.0f, true));
    EXPECT_FALSE (only24.mayAsk (24.0f, false));
    EXPECT_FALSE (only24.mayAsk (11.0f, true));
}

} // namespace
