#include "AnalysisCapture.h"
#include "listen/AnalyseTrack.h"
#include "listen/SpectralMeasures.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace qh;

namespace
{
constexpr double pi = 3.14159265358979323846;

using qh::test::capture;

// |X(k)|^2 of a Hann-windowed block by a direct DFT: an oracle that shares
// nothing with the analysis' FFT path.
std::vector<float> naiveHannPower (const std::vector<float>& x)
{
    const int n = static_cast<int> (x.size());
    std::vector<float> power (static_cast<size_t> (n / 2 + 1));
    for (int k = 0; k <= n / 2; ++k)
    {
        double re = 0.0, im = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const double w = 0.5 - 0.5 * std::cos (2.0 * pi * i / n);
            re += w * x[(size_t) i] * std::cos (2.0 * pi * k * i / n);
            im -= w * x[(size_t) i] * std::sin (2.0 * pi * k * i / n);
        }
        power[(size_t) k] = static_cast<float> (re * re + im * im);
    }
    return power;
}
} // namespace

TEST (SpectralMeasures, HannWindowIsPeriodic)
{
    const auto w = hannWindow (8);
    const float expected[] = { 0.0f, 0.1464466f, 0.5f, 0.8535534f, 1.0f, 0.8535534f, 0.5f, 0.1464466f };
    ASSERT_EQ (w.size(), 8u);
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR (w[(size_t) i], expected[i], 1e-6f);
}

TEST (SpectralMeasures, BandLevelOfAFullScaleSine)
{
    const int n = 1024;
    const double fs = 48000.0, binHz = fs / n;
    const auto power = naiveHannPower (qh::test::sine (40 * binHz, fs, n));

    // The band holds the three main-lobe bins: 0 dB.
    EXPECT_NEAR (bandLevelFromPowerSpectrum (power.data(), n / 2 + 1, n, fs, float (36.5 * binHz), float (44.5 * binHz)), 0.0f, 0.001f);
    // Only the centre bin: 4 (N/4)^2 / (0.375 N^2) = 2/3.
    EXPECT_NEAR (bandLevelFromPowerSpectrum (power.data(), n / 2 + 1, n, fs, float (39.5 * binHz), float (40.5 * binHz)),
                 10.0 * std::log10 (2.0 / 3.0), 0.001f);
    // The lower edge is inclusive (ceil), the upper exclusive: [40, 41) holds bin 40 only.
    EXPECT_NEAR (bandLevelFromPowerSpectrum (power.data(), n / 2 + 1, n, fs, float (40 * binHz), float (41 * binHz)),
                 10.0 * std::log10 (2.0 / 3.0), 0.001f);
    // No bin, or only bins past the end of the spectrum: the floor.
    EXPECT_EQ (bandLevelFromPowerSpectrum (power.data(), n / 2 + 1, n, fs, float (40.2 * binHz), float (40.8 * binHz)), -240.0f);
    EXPECT_EQ (bandLevelFromPowerSpectrum (power.data(), n / 2 + 1, n, fs, 30000.0f, 36000.0f), -240.0f);
    // Bin 0 never counts.
    EXPECT_EQ (bandLevelFromPowerSpectrum (power.data(), n / 2 + 1, n, fs, 0.0f, float (0.5 * binHz)), -240.0f);
}

TEST (SpectralMeasures, TonalTolerance)
{
    const std::pair<float, float> cases[] = { { 20, 4.5f }, { 49.9f, 4.5f }, { 50, 3 }, { 149, 3 }, { 150, 2.5f },
                                              { 500, 2 }, { 4999, 2 }, { 5000, 2.5f }, { 10000, 3.5f }, { 20000, 3.5f } };
    for (const auto& [hz, db] : cases)
        EXPECT_EQ (tonalTolerance (hz), db) << hz;
}

TEST (SpectralMeasures, SineOnABinReadsZeroOnBothChannelsAndMinusThreeOnOne)
{
    const double fs = 48000.0;
    const double f = 171 * fs / 8192; // 1001.95 Hz, on a bin of the long frame
    const int n = 4 * 48000;
    const auto s = qh::test::sine (f, fs, n);

    const auto both = analyseTrack (capture (s, s, fs), false);
    const auto one = analyseTrack (capture (s, std::vector<float> (s.size(), 0.0f), fs), false);
    ASSERT_EQ (both.measured, 1);
    EXPECT_NEAR (both.bandLevelDb[17], 0.0f, 0.01f);
    EXPECT_NEAR (one.bandLevelDb[17], -3.01f, 0.01f);
    EXPECT_LT (both.bandLevelDb[15], -60.0f);
    EXPECT_LT (both.bandLevelDb[20], -60.0f);
    // One channel: mid and side are equal; the silent channel reads no correlation.
    EXPECT_NEAR (one.sideMinusMidDb[17], 0.0f, 0.01f);
    EXPECT_EQ (one.bandCorrelation[17], 1.0f);
}

TEST (SpectralMeasures, CorrelationOfEqualAndOppositeChannels)
{
    const double fs = 48000.0;
    const auto noise = qh::test::whiteNoise (4 * 48000, 0.5, 11);
    std::vector<float> inverted (noise.size());
    for (size_t i = 0; i < noise.size(); ++i)
        inverted[i] = -noise[i];

    const auto equal = analyseTrack (capture (noise, noise, fs), false);
    const auto opposite = analyseTrack (capture (noise, inverted, fs), false);
    for (int b = 0; b < 31; ++b)
    {
        EXPECT_NEAR (equal.bandCorrelation[b], 1.0f, 1e-6f) << b;
        // Side is exactly silent: -240 dB below whatever the mid reads.
        if (b > 0)
        {
            EXPECT_NEAR (equal.sideMinusMidDb[b], -240.0f - equal.bandLevelDb[b], 0.01f) << b;
        }
        // The 20 Hz band holds no bin at 48 kHz and reads 1.
        EXPECT_NEAR (opposite.bandCorrelation[b], b == 0 ? 1.0f : -1.0f, 1e-6f) << b;
    }
}

TEST (SpectralMeasures, SixtyHertzSineGivesOneResonance)
{
    const double fs = 48000.0;
    const auto s = qh::test::sine (60.0, fs, 5 * 48000, 0.5);
    const auto a = analyseTrack (capture (s, s, fs), false);
    ASSERT_EQ (a.resonanceCount, 1);
    EXPECT_NEAR (a.resonanceHz[0], 60.1f, 0.1f);
    EXPECT_NEAR (a.resonanceDb[0], 4.9f, 0.1f);
    EXPECT_EQ (a.resonanceHz[1], 0.0f);
    EXPECT_EQ (a.resonanceDb[2], 0.0f);
}

TEST (SpectralMeasures, AtMostThreeResonancesTheMostProminent)
{
    const double fs = 48000.0;
    const int n = 5 * 48000;
    const double freqs[] = { 33.0, 55.0, 85.0, 130.0 };
    const double amps[] = { 0.3, 0.1, 0.25, 0.2 };
    std::vector<float> mix (static_cast<size_t> (n), 0.0f);
    std::vector<double> prominences;
    for (int k = 0; k < 4; ++k)
    {
        const auto s = qh::test::sine (freqs[k], fs, n, amps[k]);
        for (int i = 0; i < n; ++i)
            mix[(size_t) i] += s[(size_t) i];
    }
    const auto a = analyseTrack (capture (mix, mix, fs), false);
    ASSERT_EQ (a.resonanceCount, 3);
    // Largest prominence first; the weakest sine (55 Hz) is the one left out.
    EXPECT_GE (a.resonanceDb[0], a.resonanceDb[1]);
    EXPECT_GE (a.resonanceDb[1], a.resonanceDb[2]);
    std::set<int> found;
    for (int k = 0; k < 3; ++k)
        found.insert (static_cast<int> (std::lround (a.resonanceHz[k] / 5.0)) * 5);
    EXPECT_EQ (found, (std::set<int> { 35, 85, 130 }));
}

// Which bands hold no bin follows from the frame sizes: 8192 / 4096 up to
// 60 kHz, 16384 / 8192 above.
TEST (SpectralMeasures, EmptyBandsBySampleRate)
{
    struct Case
    {
        double fs;
        std::set<int> longEmpty, shortEmpty; // band indices
    };
    const Case cases[] = {
        { 32000.0, { 30 }, { 0, 30 } }, // 20 kHz lies above Nyquist
        { 44100.0, {}, { 1 } },
        { 48000.0, { 0 }, { 0, 3 } },
        { 88200.0, {}, { 1 } },
        { 96000.0, { 0 }, { 0, 3 } },
        { 192000.0, { 0, 3 }, { 0, 2, 3, 6 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fs);
        const int n = static_cast<int> (3.2 * c.fs);
        const auto l = qh::test::whiteNoise (n, 0.5, 3);
        const auto r = qh::test::whiteNoise (n, 0.5, 4);
        const auto a = analyseTrack (capture (l, r, c.fs), false);
        ASSERT_EQ (a.measured, 1);
        for (int b = 0; b < 31; ++b)
        {
            const bool longEmpty = c.longEmpty.count (b) > 0, shortEmpty = c.shortEmpty.count (b) > 0;
            EXPECT_EQ (a.bandLevelDb[b] == -240.0f, longEmpty) << "band " << b << " long " << a.bandLevelDb[b];
            if (longEmpty)
            {
                EXPECT_EQ (a.bandCorrelation[b], 1.0f) << b;
            }
            EXPECT_EQ (a.bandP50Db[b] == -240.0f, shortEmpty) << "band " << b << " short " << a.bandP50Db[b];
            if (shortEmpty)
            {
                EXPECT_EQ (a.bandP98Db[b], -240.0f) << b;
            }
        }
    }
}

// Silent stretches neither dilute the long-frame average nor count as active
// short frames.
TEST (SpectralMeasures, SilentFramesDoNotCount)
{
    const double fs = 48000.0;
    const int n = 8 * 48000;
    const auto noise = qh::test::whiteNoise (n, 0.5, 21);
    auto gapped = noise;
    std::fill (gapped.begin() + n / 4, gapped.begin() + 3 * n / 4, 0.0f);
    std::vector<float> first (noise.begin(), noise.begin() + n / 4), last (noise.begin() + 3 * n / 4, noise.end());
    std::vector<float> loudOnly = first;
    loudOnly.insert (loudOnly.end(), last.begin(), last.end());

    const auto withGap = analyseTrack (capture (gapped, gapped, fs), false);
    const auto without = analyseTrack (capture (loudOnly, loudOnly, fs), false);
    for (int b = 1; b < 31; ++b)
    {
        // Half the frames silent would read 3 dB low if they were averaged
        // in, and would pull the median of the short frames to the floor.
        // Frames across the edges of the gap still count, hence the slack.
        EXPECT_NEAR (withGap.bandLevelDb[b], without.bandLevelDb[b], 0.3f) << b;
        EXPECT_NEAR (withGap.bandP50Db[b], without.bandP50Db[b], 1.0f) << b;
    }
}
