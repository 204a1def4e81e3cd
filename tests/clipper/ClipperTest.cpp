#include "dsp/Clipper.h"
#include "support/AllocationCounter.h"
#include "support/Aliasing.h"
#include "support/ModuleHarness.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using qh::dsp::Clipper;
namespace t = qh::test;

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr float minus6Db = -6.0206f; // a ceiling of 0.5

std::unique_ptr<Clipper> makeClipper (double fs, float ceilingDb, float softnessPercent, float driveDb = 0.0f)
{
    auto clipper = std::make_unique<Clipper>();
    clipper->settings = { ceilingDb, softnessPercent, driveDb };
    clipper->prepare (fs, 512);
    return clipper;
}

std::vector<float> historyOf (const Clipper& clipper)
{
    std::vector<float> values;
    for (const auto& v : clipper.clipHistory.values)
        values.push_back (v.load());
    return values;
}
} // namespace

TEST (Clipper, SteadyLevelsFollowTheKneeAndTheCeiling)
{
    // A steady level passes the oversampler unchanged, so the settled output
    // shows the static curve. C = 0.5; knee K = (1 - softness / 2) C.
    struct Case
    {
        float softness;
        double input;    // times C
        double expected; // times C
        bool clipped;
    };
    const Case cases[] = {
        { 0.0f, 2.0, 1.0, true },                         // hard: exactly the ceiling
        { 0.0f, 1.02, 1.0, true },
        { 0.0f, 0.98, 0.98, false },                      // below the ceiling: untouched
        { 100.0f, 1.0, 0.5 + 0.5 * std::tanh (1.0), true }, // about 0.88 C
        { 100.0f, 0.49, 0.49, false },                    // below the knee at C / 2
        { 40.0f, 0.79, 0.79, false },                     // knee at 0.8 C
        { 40.0f, 0.9, 0.8 + 0.2 * std::tanh (0.5), true },
        { 40.0f, 4.0, 1.0, true },                        // deep into the knee: at C
    };
    for (const auto& c : cases)
        for (double sign : { 1.0, -1.0 })
        {
            SCOPED_TRACE (testing::Message() << "softness " << c.softness << " input " << sign * c.input);
            auto clipper = makeClipper (48000.0, minus6Db, c.softness);
            // Faded in smoothly: a step would ring over the knee in the
            // oversampler's filters.
            std::vector<float> x (4096, static_cast<float> (sign * c.input * 0.5));
            for (size_t i = 0; i < 2048; ++i)
                x[i] *= static_cast<float> (0.5 - 0.5 * std::cos (pi * static_cast<double> (i) / 2048.0));
            const auto y = t::processMono (*clipper, x);
            EXPECT_NEAR (y.back(), sign * c.expected * 0.5, 2e-4);
            EXPECT_EQ (clipper->clippedSamples > 0.0, c.clipped);
        }
}

TEST (Clipper, DriveGainsTheSignalBeforeTheCeiling)
{
    auto clipper = makeClipper (48000.0, 0.0f, 0.0f, 6.0206f);
    const std::vector<float> low (2048, 0.3f), high (2048, 0.7f);
    EXPECT_NEAR (t::processMono (*clipper, low).back(), 0.6f, 2e-4);
    EXPECT_NEAR (t::processMono (*clipper, high).back(), 1.0f, 2e-4);
}

TEST (Clipper, CountsMatchTheTimeASineSpendsAboveTheKnee)
{
    // A sine of peak A spends 1 - (2 / pi) asin(K / A) of its time above K;
    // the oversampled sine is still a sine, so the clipped fraction is that.
    struct Case
    {
        float softness, driveDb;
        double amplitude, knee;
    };
    for (double fs : { 48000.0, 96000.0 })
        for (const auto& c : { Case { 0.0f, 0.0f, 1.0, 0.5 }, Case { 40.0f, 0.0f, 1.0, 0.4 },
                               Case { 100.0f, 0.0f, 1.0, 0.25 }, Case { 0.0f, 6.0206f, 0.5, 0.5 } })
        {
            SCOPED_TRACE (testing::Message() << fs << " Hz, softness " << c.softness << ", drive " << c.driveDb);
            auto clipper = makeClipper (fs, minus6Db, c.softness, c.driveDb);
            const int n = static_cast<int> (fs / 2);
            t::processMono (*clipper, t::sine (997.0, fs, n, c.amplitude), 300);
            const double factor = fs > 50000.0 ? 2.0 : 4.0;
            EXPECT_EQ (clipper->processedSamples, 2.0 * factor * n);
            const double expected = 1.0 - 2.0 / pi * std::asin (c.knee / 1.0);
            EXPECT_NEAR (clipper->clippedSamples / clipper->processedSamples, expected, 0.005);
        }
}

TEST (Clipper, HistoryHoldsTheLargestClipOfEveryTenMilliseconds)
{
    // 44.1 kHz makes an interval of 441 samples; odd block sizes cross it.
    const double fs = 44100.0;
    const int second = 44100;
    std::vector<float> x (static_cast<size_t> (2.5 * second), 0.0f);
    const auto loud = t::sine (1000.0, fs, second / 2, 1.0);
    std::copy (loud.begin(), loud.end(), x.begin() + second);

    std::vector<float> previous;
    for (int block : { 37, 512, 1000 })
    {
        SCOPED_TRACE (block);
        auto clipper = makeClipper (fs, minus6Db, 0.0f);
        const std::vector<float> silence (static_cast<size_t> (second / 2), 0.0f);
        t::processMono (*clipper, silence, block);
        EXPECT_EQ (clipper->meter.load(), 0.0f);
        EXPECT_EQ (clipper->clipHistory.largest(), 0.0f);

        t::processMono (*clipper, std::vector<float> (x.begin() + second / 2, x.end()), block);
        EXPECT_EQ (clipper->clipHistory.writeIndex.load(), 250); // 2.5 s / 10 ms
        const auto entries = historyOf (*clipper);
        int clipping = 0;
        for (float v : entries)
        {
            if (v > 0.0f)
                ++clipping;
            if (v > 1.0f) // whole intervals of the loud part: 20 log10 (1 / 0.5)
            {
                EXPECT_NEAR (v, 6.02, 0.05);
            }
        }
        EXPECT_NEAR (clipping, 50, 1);
        for (int i = 0; i < 100; ++i)
            EXPECT_EQ (entries[static_cast<size_t> (i)], 0.0f) << i;
        for (int i = 152; i < 400; ++i)
            EXPECT_EQ (entries[static_cast<size_t> (i)], 0.0f) << i;
        EXPECT_EQ (clipper->meter.load(), 0.0f); // the last block was silent
        if (! previous.empty())
        {
            EXPECT_EQ (entries, previous);
        }
        previous = entries;
    }
}

TEST (Clipper, HistoryIsAFourSecondRingAndResetClearsItButKeepsItsPlace)
{
    const double fs = 48000.0;
    auto clipper = makeClipper (fs, minus6Db, 0.0f);
    t::processMono (*clipper, t::sine (1000.0, fs, 48000, 1.0));
    EXPECT_EQ (clipper->clipHistory.writeIndex.load(), 100);
    EXPECT_NEAR (clipper->meter.load(), -6.02f, 0.05f);
    EXPECT_NEAR (clipper->clipHistory.largest(), 6.02f, 0.05f);

    // Four seconds of silence come round to the sine's last interval, which
    // still holds the clipping that left the oversampler late; 4.1 s clear all.
    t::processMono (*clipper, std::vector<float> (4 * 48000, 0.0f));
    EXPECT_EQ (clipper->clipHistory.writeIndex.load(), 100);
    EXPECT_NEAR (clipper->clipHistory.values[100].load(), 6.02f, 0.05f);
    t::processMono (*clipper, std::vector<float> (4800, 0.0f));
    EXPECT_EQ (clipper->clipHistory.largest(), 0.0f);

    t::processMono (*clipper, t::sine (1000.0, fs, 4800, 1.0));
    EXPECT_GT (clipper->clippedSamples, 0.0);
    clipper->reset();
    EXPECT_EQ (clipper->clippedSamples, 0.0);
    EXPECT_EQ (clipper->processedSamples, 0.0);
    EXPECT_EQ (clipper->clipHistory.largest(), 0.0f);
    EXPECT_EQ (clipper->clipHistory.writeIndex.load(), 120);
}

TEST (Clipper, HardClippedHighSineKeepsItsAliasesDown)
{
    // A full-scale 15 kHz sine into a 0.5 ceiling, aliases measured as every
    // non-harmonic line from 20 Hz to 20 kHz relative to the fundamental. At
    // 6 dB over the ceiling the 192 kHz inner rate keeps them 40 dB down with
    // a hard knee and 45 dB with the default softness. At the full 12 dB
    // drive (18 dB over) the output is nearly square and its 13th harmonic
    // folds to 3 kHz inside the oversampler at about -22 dB: bound -20 dB.
    struct Case
    {
        float softness, driveDb;
        double bound;
    };
    const double f = 15000.0;
    for (double fs : { 48000.0, 96000.0 })
    {
        const int order = fs > 50000.0 ? 15 : 14;
        const int settle = static_cast<int> (fs / 10);
        const auto x = t::sine (f, fs, (1 << order) + settle, 1.0);
        for (const auto& c : { Case { 0.0f, 0.0f, -40.0 }, Case { 40.0f, 0.0f, -45.0 }, Case { 100.0f, 0.0f, -45.0 },
                               Case { 0.0f, 12.0f, -20.0 } })
        {
            SCOPED_TRACE (testing::Message() << fs << " Hz, softness " << c.softness << ", drive " << c.driveDb);
            auto clipper = makeClipper (fs, minus6Db, c.softness, c.driveDb);
            const auto y = t::processMono (*clipper, x);
            const std::vector<float> steady (y.begin() + settle, y.end());
            EXPECT_LT (t::worstAliasDb (steady, f, fs, order, 20.0, 20000.0), c.bound);
        }
    }
}

TEST (Clipper, ProcessNeitherAllocatesNorChangesLatencyWhateverTheSettings)
{
    auto clipper = makeClipper (48000.0, -1.0f, 40.0f);
    const int latency = clipper->getLatencySamples();
    auto left = t::whiteNoise (700, 1.0, 5), right = t::whiteNoise (700, 1.0, 6);
    int64_t allocations = 0;
    bool finite = true;
    for (int round = 0; round < 24; ++round)
    {
        clipper->settings = { -static_cast<float> ((round * 5) % 25), static_cast<float> ((round * 37) % 101),
                              static_cast<float> ((round * 7) % 13) };
        {
            t::AllocationScope scope;
            clipper->process (left.data(), right.data(), round % 5 == 0 ? 700 : 512 - round);
            allocations += scope.allocations();
        }
        for (size_t i = 0; i < left.size(); ++i)
            finite = finite && std::isfinite (left[i]) && std::isfinite (right[i]);
        EXPECT_EQ (clipper->getLatencySamples(), latency);
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_TRUE (finite);
}
