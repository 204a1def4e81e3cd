/*
 * Exercises the stereo correlation meter and the scope ring buffer. After each process call, the
 * meter publishes correlation and side-to-mid power in dB through atomics, taken from one-pole
 * averages of the channel products. The checks compare these readings with closed-form values and
 * with a plain scalar recursion. The ring keeps the newest frames and reads them back oldest
 * first. Both are also checked not to allocate while being fed.
 */
#include "dsp/CorrelationMeter.h"
#include "dsp/ScopeRing.h"
#include "support/AllocationCounter.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

using qh::dsp::CorrelationMeter;
using qh::dsp::ScopeRing;

namespace
{
// Passes both vectors whole as one block, so the right vector must be at least as long as the
// left.
void feed (CorrelationMeter& meter, const std::vector<float>& l, const std::vector<float>& r)
{
    meter.process (l.data(), r.data(), static_cast<int> (l.size()));
}
} // namespace

TEST (CorrelationMeter, PreparationStoresItsStartingReadings)
{
    CorrelationMeter meter;
    EXPECT_EQ (meter.correlation.load(), 1.0f);
    EXPECT_EQ (meter.sideToMidDb.load(), -60.0f);
    meter.prepare (48000.0);
    EXPECT_EQ (meter.correlation.load(), 1.0f);
    EXPECT_EQ (meter.sideToMidDb.load(), 0.0f);

    // Silence: no correlation to speak of, and no mid.
    const std::vector<float> zeros (4800, 0.0f);
    // Silence gives zero mid and side power, and the meter reports correlation 1 and -60 dB.
    feed (meter, zeros, zeros);
    EXPECT_EQ (meter.correlation.load(), 1.0f);
    EXPECT_EQ (meter.sideToMidDb.load(), -60.0f);
}

TEST (CorrelationMeter, ReadsThePhaseRelationOfTheChannels)
{
    const double rate = 48000.0;
    const auto s = qh::test::sine (440.0, rate, 96000, 0.5);
    // A quarter-cycle shift: the channel product averages toward zero and side power equals mid
    // power, which gives correlation 0 and 0 dB.
    const auto c = qh::test::sine (440.0, rate, 96000, 0.5, 0.5 * 3.14159265358979323846);
    std::vector<float> inverted (s.size()), half (s.size());
    for (size_t i = 0; i < s.size(); ++i)
    {
        inverted[i] = -s[i];
        half[i] = 0.5f * s[i];
    }
    struct Case
    {
        const std::vector<float>& right;
        double correlation, sideToMid, tolerance;
    };
    // In phase: the side power is floored at 1e-14 against a mid power of
    // about 0.125 x (1 - e^-(2 / 0.3)) from the 2 s run-up.
    const double midPower = 0.125 * (1.0 - std::exp (-2.0 / 0.3));
    const Case cases[] = {
        { s, 1.0, 10.0 * std::log10 (1e-14 / midPower), 0.05 },
        { inverted, -1.0, -60.0, 0.0 },
        { c, 0.0, 0.0, 0.05 },
        { half, 1.0, 10.0 * std::log10 (1.0 / 9.0), 0.01 }, // side 0.25 against mid 0.75
    };
    for (const auto& k : cases)
    {
        CorrelationMeter meter;
        meter.prepare (rate);
        feed (meter, s, k.right);
        EXPECT_NEAR (meter.correlation.load(), k.correlation, 0.01);
        EXPECT_NEAR (meter.sideToMidDb.load(), k.sideToMid, k.tolerance + 1e-4);
    }

    const auto a = qh::test::whiteNoise (96000, 0.5, 1), b = qh::test::whiteNoise (96000, 0.5, 2);
    CorrelationMeter meter;
    meter.prepare (rate);
    // Counts heap allocations only during the feed below, so process must not allocate.
    qh::test::AllocationScope scope;
    feed (meter, a, b);
    EXPECT_EQ (scope.allocations(), 0);
    EXPECT_NEAR (meter.correlation.load(), 0.0, 0.1);
    EXPECT_NEAR (meter.sideToMidDb.load(), 0.0, 0.5);
}

// The averages follow the one-pole recursion sample by sample, with a 300 ms
// time constant, exactly: the readings equal a plain scalar computation of
// the same formulas on programme-like noise cut into uneven blocks.
TEST (CorrelationMeter, AveragesAreExactlyThePlainRecursion)
{
    const double rate = 44100.0;
    const auto l = qh::test::whiteNoise (60000, 0.5, 3), r0 = qh::test::whiteNoise (60000, 0.3, 4);
    std::vector<float> r (l.size());
    for (size_t i = 0; i < l.size(); ++i)
        r[i] = 0.6f * l[i] + r0[i];

    CorrelationMeter meter;
    meter.prepare (rate);
    // The per-sample smoothing factor for a 300 ms time constant. At 44.1 kHz it is 1 -
    // e^(-1/13230), about 7.6e-5.
    const double c = 1.0 - std::exp (-1.0 / (0.3 * rate));
    double lr = 0.0, ll = 0.0, rr = 0.0;
    size_t start = 0;
    // Uneven block sizes, single samples included, show that block boundaries leave the recursion
    // unchanged.
    for (int n : { 1, 7, 512, 333, 4096, 2 })
    {
        meter.process (l.data() + start, r.data() + start, n);
        for (size_t i = start; i < start + (size_t) n; ++i)
        {
            const double x = l[i], y = r[i];
            lr += (x * y - lr) * c;
            ll += (x * x - ll) * c;
            rr += (y * y - rr) * c;
        }
        start += (size_t) n;
        // The reading must equal, bit for bit, the float rounding of the double-precision result
        // computed here.
        ASSERT_EQ (meter.correlation.load(), static_cast<float> (lr / std::sqrt (ll * rr))) << start;
        // Mid and side are (L+R)/2 and (L-R)/2, so their powers follow from the averaged products
        // as (LL + RR ± 2LR) / 4.
        const double mid = (ll + rr + 2.0 * lr) / 4.0, side = (ll + rr - 2.0 * lr) / 4.0;
        ASSERT_EQ (meter.sideToMidDb.load(), static_cast<float> (10.0 * std::log10 (std::max (side, 1e-14) / mid))) << start;
    }
}

TEST (ScopeRing, ReadsTheNewestFramesOldestFirst)
{
    ScopeRing ring;
    std::vector<float> left (100), right (100);
    ring.readLatest (left.data(), right.data(), 100);
    EXPECT_EQ (*std::max_element (left.begin(), left.end()), 0.0f); // zeroed at construction

    // Write 50000 frames numbered from 1 in uneven blocks, so the ring wraps.
    std::vector<float> l (50000), r (50000);
    std::iota (l.begin(), l.end(), 1.0f);
    for (size_t i = 0; i < r.size(); ++i)
        r[i] = -l[i];
    qh::test::AllocationScope scope;
    const int sizes[] = { 1, 7, 300, 1000, 4096 };
    // Block sizes cycle through the list, and the last block is cut short to end at exactly 50000
    // frames.
    for (int start = 0, k = 0; start < 50000; ++k)
    {
        const int n = std::min (sizes[k % 5], 50000 - start);
        ring.write (l.data() + start, r.data() + start, n);
        start += n;
    }
    EXPECT_EQ (scope.allocations(), 0);

    ring.readLatest (left.data(), right.data(), 100);
    for (int k = 0; k < 100; ++k)
    {
        // Frame n holds the value n, so the newest 100 frames are 49901..50000, oldest first, with
        // the right channel negated.
        EXPECT_EQ (left[static_cast<size_t> (k)], 49901.0f + k);
        EXPECT_EQ (right[static_cast<size_t> (k)], -(49901.0f + k));
    }

    std::vector<float> whole (ScopeRing::size), wholeRight (ScopeRing::size);
    ring.readLatest (whole.data(), wholeRight.data(), ScopeRing::size);
    for (int k = 0; k < ScopeRing::size; ++k)
        ASSERT_EQ (whole[static_cast<size_t> (k)], static_cast<float> (50000 - ScopeRing::size + 1 + k));
}
