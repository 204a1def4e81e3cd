#include "meters/MeterSignals.h"
#include "support/AllocationCounter.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

using qh::dsp::LoudnessMeter;
using qh::test::Stereo;
using qh::test::ToneSegment;
using qh::test::toneSequence;

namespace
{
constexpr double silent = -300.0;

float integratedOf (const Stereo& s, double rate)
{
    LoudnessMeter meter;
    meter.prepare (rate);
    meter.process (s.left.data(), s.right.data(), s.size());
    return meter.integratedLoudness();
}
} // namespace

// The coefficients printed in ITU-R BS.1770 for 48 kHz.
TEST (LoudnessMeter, KWeightingAt48kEqualsThePublishedCoefficients)
{
    const auto shelf = LoudnessMeter::kWeightingShelf (48000.0);
    EXPECT_NEAR (shelf.b0, 1.53512485958697, 1e-12);
    EXPECT_NEAR (shelf.b1, -2.69169618940638, 1e-12);
    EXPECT_NEAR (shelf.b2, 1.19839281085285, 1e-12);
    EXPECT_NEAR (shelf.a1, -1.69065929318241, 1e-12);
    EXPECT_NEAR (shelf.a2, 0.73248077421585, 1e-12);

    // The high-pass is published rounded to single precision.
    const auto highPass = LoudnessMeter::kWeightingHighPass (48000.0);
    EXPECT_EQ (highPass.b0, 1.0);
    EXPECT_EQ (highPass.b1, -2.0);
    EXPECT_EQ (highPass.b2, 1.0);
    EXPECT_NEAR (highPass.a1, -1.99004745483398, 1e-8);
    EXPECT_NEAR (highPass.a2, 0.99007225036621, 1e-8);
}

// EBU Tech 3341 cases 1 and 2: steady stereo 1 kHz sines read their level on
// every meter.
TEST (LoudnessMeter, Tech3341SteadySinesReadTheirLevel)
{
    for (double level : { -23.0, -33.0 })
    {
        SCOPED_TRACE (level);
        LoudnessMeter meter;
        meter.prepare (48000.0);
        const auto r = qh::test::meterReadings (meter, toneSequence (48000.0, { { 20.0, level } }), 48000.0);
        for (size_t b = 30; b < r.momentary.size(); ++b)
        {
            EXPECT_NEAR (r.momentary[b], level, 0.1);
            EXPECT_NEAR (r.shortTerm[b], level, 0.1);
        }
        EXPECT_NEAR (meter.integratedLoudness(), level, 0.1);
    }
}

// EBU Tech 3341 cases 3 to 5 (integrated loudness through the gates), at
// 48 kHz and, as the standard asks of every rate a meter supports, at 44.1
// and 96 kHz.
TEST (LoudnessMeter, Tech3341IntegratedCasesAtEveryRate)
{
    const std::vector<std::vector<ToneSegment>> cases = {
        { { 20.0, -23.0 } },
        { { 20.0, -33.0 } },
        { { 10.0, -36.0 }, { 60.0, -23.0 }, { 10.0, -36.0 } },
        { { 10.0, -72.0 }, { 10.0, -36.0 }, { 60.0, -23.0 }, { 10.0, -36.0 }, { 10.0, -72.0 } },
        { { 20.0, -26.0 }, { 20.1, -20.0 }, { 20.0, -26.0 } },
    };
    const double expected[] = { -23.0, -33.0, -23.0, -23.0, -23.0 };
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (size_t c = 0; c < cases.size(); ++c)
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, case " << c + 1);
            EXPECT_NEAR (integratedOf (toneSequence (rate, cases[c]), rate), expected[c], 0.1);
        }
}

// Tech 3341's momentary and short-term cases: a tone alternating between
// -20 and -30 dBFS with the period of the window holds the window's energy
// constant at -23 LUFS.
TEST (LoudnessMeter, Tech3341AlternatingTonesHoldMomentaryAndShortTerm)
{
    std::vector<ToneSegment> fast, slow;
    for (int i = 0; i < 50; ++i)
        fast.insert (fast.end(), { { 0.18, -20.0 }, { 0.22, -30.0 } });
    for (int i = 0; i < 5; ++i)
        slow.insert (slow.end(), { { 1.34, -20.0 }, { 1.66, -30.0 } });

    LoudnessMeter meter;
    meter.prepare (48000.0);
    auto r = qh::test::meterReadings (meter, toneSequence (48000.0, fast), 48000.0);
    for (size_t b = 10; b < r.momentary.size(); ++b)
        EXPECT_NEAR (r.momentary[b], -23.0, 0.1) << "block " << b;

    meter.prepare (48000.0);
    r = qh::test::meterReadings (meter, toneSequence (48000.0, slow), 48000.0);
    for (size_t b = 30; b < r.shortTerm.size(); ++b)
        EXPECT_NEAR (r.shortTerm[b], -23.0, 0.1) << "block " << b;
}

// Tech 3341's maximum cases: bursts at -23 LUFS, each starting at a different
// offset to the meter's 100 ms grid, peak at -23 whatever the offset (a
// burst one block longer than the window always holds one whole window).
TEST (LoudnessMeter, Tech3341BurstMaximaDoNotDependOnTheirOffset)
{
    for (int k = 0; k < 10; ++k)
    {
        const double offset = 0.013 * k;
        for (bool shortTerm : { false, true })
        {
            const double burst = shortTerm ? 3.1 : 0.5;
            LoudnessMeter meter;
            meter.prepare (48000.0);
            const auto r = qh::test::meterReadings (meter, toneSequence (48000.0, { { 1.0 + offset, silent }, { burst, -23.0 }, { 3.0, silent } }), 48000.0);
            const auto& readings = shortTerm ? r.shortTerm : r.momentary;
            EXPECT_NEAR (*std::max_element (readings.begin(), readings.end()), -23.0, 0.1) << "offset " << offset << (shortTerm ? " short-term" : " momentary");
        }
    }
}

// EBU Tech 3342 cases 1 to 4: loudness range of level steps, within 1 LU.
TEST (LoudnessMeter, Tech3342LoudnessRangeCases)
{
    struct Case
    {
        std::vector<ToneSegment> segments;
        double range;
    };
    const Case cases[] = {
        { { { 20.0, -20.0 }, { 20.0, -30.0 } }, 10.0 },
        { { { 20.0, -20.0 }, { 20.0, -15.0 } }, 5.0 },
        { { { 20.0, -40.0 }, { 20.0, -20.0 } }, 20.0 },
        { { { 20.0, -50.0 }, { 20.0, -35.0 }, { 20.0, -20.0 }, { 20.0, -35.0 }, { 20.0, -50.0 } }, 15.0 },
    };
    for (size_t c = 0; c < std::size (cases); ++c)
    {
        LoudnessMeter meter;
        meter.prepare (48000.0);
        const auto s = toneSequence (48000.0, cases[c].segments);
        meter.process (s.left.data(), s.right.data(), s.size());
        EXPECT_NEAR (qh::test::loudnessRangeOf (meter), cases[c].range, 1.0) << "case " << c + 1;
    }
}

// Readings appear once four blocks exist; short-term covers the blocks so far
// and is counted only with a full 3 s window.
TEST (LoudnessMeter, ReadingsAndCountsFollowTheBlockFill)
{
    for (double rate : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE (rate);
        const int block = rate == 44100.0 ? 4410 : 4800;
        const auto s = toneSequence (rate, { { 4.0, -23.0 } });
        LoudnessMeter meter;
        meter.prepare (rate);

        meter.process (s.left.data(), s.right.data(), 4 * block - 1);
        EXPECT_EQ (meter.momentary.load(), -100.0f);
        EXPECT_EQ (meter.shortTerm.load(), -100.0f);
        meter.process (s.left.data() + 4 * block - 1, s.right.data() + 4 * block - 1, 1);
        EXPECT_NEAR (meter.momentary.load(), -23.0, 0.1);
        EXPECT_NEAR (meter.shortTerm.load(), -23.0, 0.1); // over four blocks

        meter.process (s.left.data() + 4 * block, s.right.data() + 4 * block, 25 * block);
        int shortCounts = 0, momentaryCounts = 0;
        for (int i = 0; i < LoudnessMeter::histogramBins; ++i)
        {
            shortCounts += meter.shortTermHistogram[i].load();
            momentaryCounts += meter.momentaryHistogram[i].load();
        }
        EXPECT_EQ (shortCounts, 0);
        EXPECT_EQ (momentaryCounts, 26);
        EXPECT_EQ (meter.momentaryHistogram[570].load(), 26); // -23 LUFS lands in [-23.0, -22.9)

        meter.process (s.left.data() + 29 * block, s.right.data() + 29 * block, block);
        EXPECT_EQ (meter.shortTermHistogram[570].load(), 1);
    }
}

TEST (LoudnessMeter, SilenceReadsMinus100AndCountsNothing)
{
    LoudnessMeter meter;
    meter.prepare (48000.0);
    const auto s = toneSequence (48000.0, { { 5.0, silent } });
    meter.process (s.left.data(), s.right.data(), s.size());
    EXPECT_EQ (meter.momentary.load(), -100.0f);
    EXPECT_EQ (meter.shortTerm.load(), -100.0f);
    EXPECT_EQ (meter.integratedLoudness(), -100.0f);
    for (int i = 0; i < LoudnessMeter::histogramBins; ++i)
        ASSERT_EQ (meter.momentaryHistogram[i].load() + meter.shortTermHistogram[i].load(), 0);
}

// Quiet readings at or below -70 are not counted; readings above the top of
// the histogram land in its last bin.
TEST (LoudnessMeter, HistogramEnds)
{
    LoudnessMeter meter;
    meter.prepare (48000.0);
    auto s = toneSequence (48000.0, { { 3.0, -75.0 } });
    meter.process (s.left.data(), s.right.data(), s.size());
    EXPECT_NEAR (meter.momentary.load(), -75.0, 0.1);
    for (int i = 0; i < LoudnessMeter::histogramBins; ++i)
        ASSERT_EQ (meter.momentaryHistogram[i].load() + meter.shortTermHistogram[i].load(), 0);

    meter.prepare (48000.0);
    s = toneSequence (48000.0, { { 3.5, 12.0 } });
    meter.process (s.left.data(), s.right.data(), s.size());
    EXPECT_NEAR (meter.momentary.load(), 12.0, 0.1);
    EXPECT_EQ (meter.momentaryHistogram[899].load(), 32);
    EXPECT_EQ (meter.shortTermHistogram[899].load(), 6);
    EXPECT_NEAR (meter.integratedLoudness(), 9.95, 1e-4); // the top bin's level
}

// The readings, histograms and integrated loudness do not depend on how the
// host cuts its blocks, and processing never allocates.
TEST (LoudnessMeter, BlockSizeDoesNotMatterAndProcessDoesNotAllocate)
{
    const auto noise = qh::test::whiteNoise (48000 * 8, 0.3, 11);
    Stereo s { noise, qh::test::whiteNoise (48000 * 8, 0.2, 12) };
    LoudnessMeter whole, pieces;
    whole.prepare (48000.0);
    pieces.prepare (48000.0);
    whole.process (s.left.data(), s.right.data(), s.size());

    std::mt19937 engine (3);
    std::uniform_int_distribution<int> sizes (1, 2000);
    qh::test::AllocationScope scope;
    for (int start = 0; start < s.size();)
    {
        const int n = std::min (sizes (engine), s.size() - start);
        pieces.process (s.left.data() + start, s.right.data() + start, n);
        start += n;
    }
    EXPECT_EQ (scope.allocations(), 0);
    EXPECT_EQ (whole.momentary.load(), pieces.momentary.load());
    EXPECT_EQ (whole.shortTerm.load(), pieces.shortTerm.load());
    EXPECT_EQ (whole.integratedLoudness(), pieces.integratedLoudness());
    for (int i = 0; i < LoudnessMeter::histogramBins; ++i)
        ASSERT_EQ (whole.momentaryHistogram[i].load(), pieces.momentaryHistogram[i].load());
}

// Two meters measured in one pass read exactly what each reads alone, at any
// cut of the blocks, through a NaN that one of them meets, and at two rates.
TEST (LoudnessMeter, APairReadsExactlyWhatEachReadsAlone)
{
    for (const double rate : { 48000.0, 44100.0 })
    {
        SCOPED_TRACE (rate);
        const int n = static_cast<int> (rate) * 5;
        Stereo in { qh::test::whiteNoise (n, 0.3, 21), qh::test::whiteNoise (n, 0.1, 22) };
        Stereo out { qh::test::whiteNoise (n, 0.5, 23), qh::test::whiteNoise (n, 0.4, 24) };
        in.left[(size_t) n / 2] = std::numeric_limits<float>::quiet_NaN();

        LoudnessMeter aloneIn, aloneOut, pairIn, pairOut;
        for (auto* m : { &aloneIn, &aloneOut, &pairIn, &pairOut })
            m->prepare (rate);
        std::mt19937 engine (5);
        std::uniform_int_distribution<int> sizes (1, 1500);
        qh::test::AllocationScope scope;
        for (int start = 0; start < n;)
        {
            const int k = std::min (sizes (engine), n - start);
            aloneIn.process (in.left.data() + start, in.right.data() + start, k);
            aloneOut.process (out.left.data() + start, out.right.data() + start, k);
            LoudnessMeter::processPair (pairIn, in.left.data() + start, in.right.data() + start, pairOut,
                                        out.left.data() + start, out.right.data() + start, k);
            start += k;
        }
        EXPECT_EQ (scope.allocations(), 0);
        EXPECT_GT (pairOut.integratedLoudness(), -30.0f);
        for (const auto& [alone, pair] : { std::pair { &aloneIn, &pairIn }, std::pair { &aloneOut, &pairOut } })
        {
            EXPECT_EQ (alone->momentary.load(), pair->momentary.load());
            EXPECT_EQ (alone->shortTerm.load(), pair->shortTerm.load());
            EXPECT_EQ (alone->integratedLoudness(), pair->integratedLoudness());
            for (int i = 0; i < LoudnessMeter::histogramBins; ++i)
            {
                ASSERT_EQ (alone->momentaryHistogram[i].load(), pair->momentaryHistogram[i].load()) << i;
                ASSERT_EQ (alone->shortTermHistogram[i].load(), pair->shortTermHistogram[i].load()) << i;
            }
        }
    }

    // Meters prepared at two rates are measured one after the other, and
    // still read as they would alone.
    Stereo s { qh::test::whiteNoise (96000, 0.3, 31), qh::test::whiteNoise (96000, 0.3, 32) };
    LoudnessMeter a48, a96, p48, p96;
    for (auto* m : { &a48, &p48 })
        m->prepare (48000.0);
    for (auto* m : { &a96, &p96 })
        m->prepare (96000.0);
    a48.process (s.left.data(), s.right.data(), s.size());
    a96.process (s.left.data(), s.right.data(), s.size());
    LoudnessMeter::processPair (p48, s.left.data(), s.right.data(), p96, s.left.data(), s.right.data(), s.size());
    EXPECT_EQ (a48.shortTerm.load(), p48.shortTerm.load());
    EXPECT_EQ (a96.shortTerm.load(), p96.shortTerm.load());
}

namespace
{
// The gated integration written out plainly, a power per counted bin.
float plainIntegratedLoudness (const LoudnessMeter& meter)
{
    auto sum = [&] (double gate, double& count, double& energy) {
        count = energy = 0.0;
        for (int i = 0; i < LoudnessMeter::histogramBins; ++i)
        {
            const int n = meter.momentaryHistogram[i].load();
            const float level = -80.0f + 0.1f * static_cast<float> (i) + 0.05f;
            if (n != 0 && static_cast<double> (level) > gate)
            {
                count += n;
                energy += n * std::pow (10.0, (level + 0.691) / 10.0);
            }
        }
    };
    double c1, e1, c2, e2;
    sum (-70.0, c1, e1);
    if (c1 <= 0.0)
        return -100.0f;
    const double ungated = e1 / c1 > 1e-20 ? 10.0 * std::log10 (e1 / c1) - 0.691 : -100.0;
    sum (std::max (ungated - 10.0, -70.0), c2, e2);
    return c2 > 0.0 && e2 / c2 > 1e-20 ? static_cast<float> (10.0 * std::log10 (e2 / c2) - 0.691) : -100.0f;
}
} // namespace

// The integrated loudness reads exactly what the plain computation reads, for
// histograms from a single bin to nearly all of them.
TEST (LoudnessMeter, IntegratedLoudnessIsThePlainGatedSum)
{
    std::mt19937 random (29);
    for (int round = 0; round < 60; ++round)
    {
        LoudnessMeter meter;
        meter.prepare (48000.0);
        const int used = 1 + static_cast<int> (random() % 900);
        for (int k = 0; k < used; ++k)
            meter.momentaryHistogram[random() % 900].fetch_add (1 + static_cast<int> (random() % 50));
        ASSERT_EQ (meter.integratedLoudness(), plainIntegratedLoudness (meter)) << round;
    }
}
