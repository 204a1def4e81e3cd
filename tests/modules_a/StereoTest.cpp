#include "dsp/Stereo.h"
#include "modules_a/ModuleHarness.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qh;
using qh::test::Stereo;

namespace
{

constexpr double fs = 48000.0;

dsp::StereoSettings widths (float low, float mid, float high)
{
    dsp::StereoSettings s;
    s.widthLow = low;
    s.widthMid = mid;
    s.widthHigh = high;
    return s;
}

} // namespace

// Equal channels have no side: they stay bit-equal whatever the widths, and
// both carry the mid through the three all-passes only.
TEST (Stereo, EqualChannelsStayEqualAndAllPassed)
{
    const dsp::StereoSettings cases[] { widths (100, 100, 100), widths (0, 200, 50), widths (200, 0, 200) };
    for (auto settings : cases)
    {
        settings.monoBelowHz = 120.0f;
        dsp::Stereo st;
        st.settings = settings;
        st.prepare (fs, 512);
        const auto x = test::whiteNoise (24000, 0.9, 5);
        Stereo audio { x, x };
        test::runBlocks (st, audio);
        ASSERT_EQ (audio.left, audio.right);

        test::ReferenceAllPass apMono (120.0, fs), apLow (settings.crossoverLow, fs), apHigh (settings.crossoverHigh, fs);
        std::vector<float> expected (x.size());
        for (size_t i = 0; i < x.size(); ++i)
            expected[i] = static_cast<float> (apHigh (apLow (apMono (x[i]))));
        EXPECT_LT (test::maxAbsDifference (audio.left, expected), 1e-5);
        EXPECT_EQ (st.meter.load(), 0.0f);
    }
}

TEST (Stereo, ZeroWidthsGiveMono)
{
    dsp::Stereo st;
    st.settings = widths (0, 0, 0);
    st.prepare (fs, 512);
    Stereo audio { test::whiteNoise (24000, 0.9, 1), test::whiteNoise (24000, 0.9, 2) };
    test::runBlocks (st, audio);
    EXPECT_EQ (audio.left, audio.right);
    EXPECT_GT (test::rms (audio.left), 0.3);
}

// The side's magnitude response against an analytic reference: the fourth-
// order high-pass at the mono frequency times the widths of the three
// Linkwitz-Riley bands (whose magnitudes add up to one). The mid stays flat.
TEST (Stereo, WidthScalesTheSideInItsBandOnly)
{
    struct Case
    {
        float low, mid, high, monoHz;
    };
    const Case cases[] {
        { 100, 100, 100, 20 },  // the side below 20 Hz is still removed
        { 200, 100, 100, 20 },
        { 100, 200, 100, 120 },
        { 100, 100, 200, 20 },
        { 50, 150, 0, 60 },
    };
    const int order = 16, length = 1 << order;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.low << "/" << c.mid << "/" << c.high << " %, mono " << c.monoHz);
        dsp::Stereo st;
        st.settings = widths (c.low, c.mid, c.high);
        st.settings.monoBelowHz = c.monoHz;
        st.prepare (fs, 512);
        // Left only: mid and side are both half the impulse.
        Stereo audio { test::impulse (length), std::vector<float> (static_cast<size_t> (length), 0.0f) };
        test::runBlocks (st, audio);
        std::vector<float> mid (static_cast<size_t> (length)), side (static_cast<size_t> (length));
        for (size_t i = 0; i < mid.size(); ++i)
        {
            mid[i] = audio.left[i] + audio.right[i];
            side[i] = audio.left[i] - audio.right[i];
        }
        const auto midDb = test::fftMagnitudeDb (mid, order);
        const auto sideDb = test::fftMagnitudeDb (side, order);
        const double x1 = st.settings.crossoverLow, x2 = st.settings.crossoverHigh;
        double worstMid = 0.0, worstSide = 0.0;
        for (size_t k = 1; k < sideDb.size() - 1; ++k)
        {
            const double f = k * fs / length;
            worstMid = std::max (worstMid, std::abs (midDb[k]));
            const double low = test::lr4Magnitude (false, f, x1, fs);
            const double midBand = test::lr4Magnitude (true, f, x1, fs) * test::lr4Magnitude (false, f, x2, fs);
            const double high = test::lr4Magnitude (true, f, x1, fs) * test::lr4Magnitude (true, f, x2, fs);
            const double expected = test::lr4Magnitude (true, f, c.monoHz, fs)
                                    * (low * c.low + midBand * c.mid + high * c.high) / 100.0;
            const double expectedDb = test::toDb (expected);
            if (expectedDb > -80.0)
                worstSide = std::max (worstSide, std::abs (sideDb[k] - expectedDb));
        }
        EXPECT_LT (worstMid, 0.01);
        EXPECT_LT (worstSide, 0.02);
    }
}

// Full balance silences one channel and leaves the other as it is at 0.
TEST (Stereo, FullBalanceSilencesOneSide)
{
    auto run = [] (float balance) {
        dsp::Stereo st;
        st.settings = widths (80, 140, 120);
        st.settings.balance = balance;
        st.prepare (fs, 512);
        Stereo audio { test::whiteNoise (12000, 0.9, 8), test::whiteNoise (12000, 0.9, 9) };
        test::runBlocks (st, audio);
        return audio;
    };
    const auto centre = run (0.0f);
    const auto right = run (100.0f);
    const auto left = run (-100.0f);
    EXPECT_EQ (test::peakAbs (right.left), 0.0f);
    EXPECT_EQ (right.right, centre.right);
    EXPECT_EQ (test::peakAbs (left.right), 0.0f);
    EXPECT_EQ (left.left, centre.left);
}

// A low crossover above 0.6 of the high one glides to 0.6 of the high one.
TEST (Stereo, LowCrossoverIsHeldBelowTheHighOne)
{
    auto sideResponseAfterGlide = [] (float lowX) {
        dsp::Stereo st;
        st.settings = widths (0, 100, 100);
        st.settings.crossoverLow = lowX;
        st.settings.crossoverHigh = 3000.0f;
        st.prepare (fs, 512);
        auto glide = test::silence (48000);
        test::runBlocks (st, glide);
        Stereo audio { test::impulse (8192), std::vector<float> (8192, 0.0f) };
        test::runBlocks (st, audio);
        return audio.left;
    };
    const auto clamped = sideResponseAfterGlide (2500.0f);
    const auto atLimit = sideResponseAfterGlide (1800.0f);
    const auto below = sideResponseAfterGlide (1600.0f);
    EXPECT_LT (test::maxAbsDifference (clamped, atLimit), 1e-4);
    EXPECT_GT (test::maxAbsDifference (below, atLimit), 1e-3);
}

// A width change glides per sample with a 20 ms time constant instead of
// stepping. A 40 Hz side tone lies in the low band only, so the ratio to a
// run without the change is the smoothed low width itself.
TEST (Stereo, WidthChangeGlides)
{
    auto run = [] (bool change) {
        dsp::Stereo st;
        st.prepare (fs, 512);
        const auto tone = test::sine (40.0, fs, 48000, 0.5);
        Stereo audio { tone, tone };
        for (auto& s : audio.right)
            s = -s; // side only
        for (int start = 0; start < 24000; start += 512)
            st.process (audio.left.data() + start, audio.right.data() + start, std::min (512, 24000 - start));
        if (change)
            st.settings.widthLow = 0.0f;
        for (int start = 24000; start < 48000; start += 512)
            st.process (audio.left.data() + start, audio.right.data() + start, std::min (512, 48000 - start));
        return audio.left;
    };
    const auto steady = run (false);
    const auto gliding = run (true);
    EXPECT_EQ (std::vector<float> (steady.begin(), steady.begin() + 24000), std::vector<float> (gliding.begin(), gliding.begin() + 24000));

    // The largest sample of the steady run around 20 ms after the change.
    int peak = 24000 + 660;
    for (int i = 24000 + 660; i < 24000 + 1260; ++i)
        if (std::abs (steady[static_cast<size_t> (i)]) > std::abs (steady[static_cast<size_t> (peak)]))
            peak = i;
    const double steps = peak - 24000 + 1;
    EXPECT_NEAR (gliding[static_cast<size_t> (peak)] / steady[static_cast<size_t> (peak)], std::exp (-steps / (0.02 * fs)), 0.005);
    EXPECT_LT (test::peakAbs (std::vector<float> (gliding.end() - 4800, gliding.end())), 1e-3f);
}
