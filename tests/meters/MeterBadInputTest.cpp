#include "dsp/CorrelationMeter.h"
#include "dsp/LoudnessMeter.h"
#include "dsp/TruePeakMeter.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace qh::dsp;

namespace
{
struct Meters
{
    LoudnessMeter loudness;
    TruePeakMeter truePeak;
    CorrelationMeter correlation;

    Meters()
    {
        loudness.prepare (48000.0);
        correlation.prepare (48000.0);
    }

    void feed (const float* l, const float* r, int n)
    {
        loudness.process (l, r, n);
        truePeak.process (l, r, n);
        correlation.process (l, r, n);
    }
};
} // namespace

// A NaN or an infinity kept in a weighting filter or a running average would
// spoil the readings for good. One such sample may only disturb the readings
// of the windows it falls in: from one momentary window (400 ms) later every
// reading is finite and back to what a meter that never saw it reads.
TEST (MeterBadInput, ReadingsRecoverWithinOneMomentaryWindow)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const double fs = 48000.0;
    const int n = static_cast<int> (2.0 * fs), badAt = static_cast<int> (1.0 * fs) + 100;
    const auto left = qh::test::sine (997.0, fs, n, 0.3);
    auto right = qh::test::whiteNoise (n, 0.1, 5);
    for (int i = 0; i < n; ++i)
        right[static_cast<size_t> (i)] += 0.8f * left[static_cast<size_t> (i)];

    for (float bad : { nan, inf, -inf })
    {
        SCOPED_TRACE (bad);
        Meters spoilt, clean;
        auto l = left;
        l[static_cast<size_t> (badAt)] = bad;
        const int recovered = badAt + static_cast<int> (0.4 * fs) + 4800;
        for (int start = 0; start < n; start += 480)
        {
            const int m = std::min (480, n - start);
            spoilt.feed (l.data() + start, right.data() + start, m);
            clean.feed (left.data() + start, right.data() + start, m);
            if (start + m < recovered)
                continue;
            ASSERT_TRUE (std::isfinite (spoilt.loudness.shortTerm.load())) << start;
            ASSERT_NEAR (spoilt.loudness.momentary.load(), clean.loudness.momentary.load(), 0.01) << start;
            ASSERT_NEAR (spoilt.correlation.correlation.load(), clean.correlation.correlation.load(), 0.01) << start;
            ASSERT_NEAR (spoilt.correlation.sideToMidDb.load(), clean.correlation.sideToMidDb.load(), 0.1) << start;
        }
        EXPECT_NEAR (spoilt.loudness.integratedLoudness(), clean.loudness.integratedLoudness(), 0.1);
        EXPECT_NEAR (spoilt.truePeak.peak.load(), clean.truePeak.peak.load(), 1e-3);
    }
}
