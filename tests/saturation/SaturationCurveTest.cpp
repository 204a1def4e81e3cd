#include "dsp/Saturation.h"
#include "saturation/ReferenceCurves.h"

#include <gtest/gtest.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using qh::dsp::CpuKernel;
using qh::dsp::saturationCurve;

namespace
{
constexpr CpuKernel everyKernel[] = { CpuKernel::portable, CpuKernel::avx2, CpuKernel::avx512 };

// The CPU's features as the system lists them, or nothing where it lists none.
std::optional<std::vector<std::string>> systemCpuFlags()
{
    std::ifstream cpuinfo ("/proc/cpuinfo");
    for (std::string line; std::getline (cpuinfo, line);)
        if (line.rfind ("flags", 0) == 0)
        {
            std::istringstream words (line.substr (line.find (':') + 1));
            std::vector<std::string> flags;
            for (std::string flag; words >> flag;)
                flags.push_back (flag);
            return flags;
        }
    return std::nullopt;
}
} // namespace

TEST (SaturationCurve, EveryCurvePassesZeroWithUnitSlope)
{
    for (int type = 0; type < 3; ++type)
    {
        SCOPED_TRACE (type);
        EXPECT_NEAR (saturationCurve (type, 0.0), 0.0, 1e-15);
        const double e = 1e-6;
        EXPECT_NEAR ((saturationCurve (type, e) - saturationCurve (type, -e)) / (2.0 * e), 1.0, 1e-9);
        // A small signal passes with unity gain on either side of zero.
        EXPECT_NEAR (saturationCurve (type, 1e-4) / 1e-4, 1.0, 1e-4);
        EXPECT_NEAR (saturationCurve (type, -1e-4) / -1e-4, 1.0, 1e-4);
    }
}

TEST (SaturationCurve, EveryCurveRisesAndFlattensIntoABound)
{
    for (int type = 0; type < 3; ++type)
    {
        SCOPED_TRACE (type);
        double previous = saturationCurve (type, -30.0);
        for (double x = -29.99; x <= 30.0; x += 0.01)
        {
            const double y = saturationCurve (type, x);
            ASSERT_GE (y, previous) << "at " << x;
            previous = y;
        }
        EXPECT_LT (std::abs (saturationCurve (type, 100.0)), 1.2);
        EXPECT_LT (std::abs (saturationCurve (type, -100.0)), 1.2);
        EXPECT_LT (saturationCurve (type, 20.0) - saturationCurve (type, 10.0), 0.01);
    }
}

TEST (SaturationCurve, TapeAndTubeAreAsymmetricTransformerIsOdd)
{
    // Tape and Tube add even harmonics, which is why the module blocks DC
    // after them; the Transformer curve is odd and needs no blocker.
    EXPECT_GT (std::abs (saturationCurve (0, 2.0) + saturationCurve (0, -2.0)), 0.05);
    EXPECT_GT (std::abs (saturationCurve (1, 2.0) + saturationCurve (1, -2.0)), 0.05);
    EXPECT_NEAR (saturationCurve (2, 2.0) + saturationCurve (2, -2.0), 0.0, 1e-15);
}

TEST (SaturationCurve, AgreesWithTheDoublePrecisionFormulasOverTheWholeRange)
{
    // Magnitudes from 1e-12 to 1e4 on a fine logarithmic grid, both signs.
    // Tape's own formula cancels near 0 (tanh (x + 0.12) - tanh 0.12), so
    // near 0 only its absolute error is small; the others hold relatively.
    for (int type = 0; type < 3; ++type)
    {
        SCOPED_TRACE (type);
        double worstAbsolute = 0.0, worstRelative = 0.0;
        for (double e = -12.0; e <= 4.0; e += 1e-4)
            for (double sign : { 1.0, -1.0 })
            {
                const double x = sign * std::pow (10.0, e);
                const double y = saturationCurve (type, x), reference = qh::test::referenceSaturationCurve (type, x);
                worstAbsolute = std::max (worstAbsolute, std::abs (y - reference));
                worstRelative = std::max (worstRelative, std::abs (y - reference) / std::abs (reference));
            }
        EXPECT_LT (worstAbsolute, 2e-15);
        if (type != 0)
        {
            EXPECT_LT (worstRelative, 2e-15);
        }
        EXPECT_EQ (saturationCurve (type, 0.0), 0.0);
        EXPECT_NEAR (saturationCurve (type, 1e30), qh::test::referenceSaturationCurve (type, 1e30), 2e-15);
        EXPECT_NEAR (saturationCurve (type, -1e30), qh::test::referenceSaturationCurve (type, -1e30), 2e-15);
        EXPECT_TRUE (std::isnan (saturationCurve (type, std::nan (""))));
    }
}

TEST (SaturationCurve, TheModulesCurveStageGivesTheFloatsOfTheFormulas)
{
    // Samples of the oversampled highs from -4 to 4 in steps of 2^-12 and
    // just off those steps, at drives 0 to 24 dB and three mixes; an odd
    // count, so that the last one takes the stage's one-at-a-time tail.
    std::vector<float> input;
    for (int k = -16384; k <= 16384; ++k)
    {
        input.push_back (static_cast<float> (k) / 4096.0f);
        input.push_back (std::nextafter (input.back(), 5.0f));
    }
    input.push_back (0.3f);
    for (int type = 0; type < 3; ++type)
        for (double driveDb = 0.0; driveDb <= 24.0; driveDb += 3.0)
            for (double mix : { 0.0, 0.37, 1.0 })
            {
                SCOPED_TRACE (testing::Message() << "type " << type << ", drive " << driveDb << ", mix " << mix);
                const double h = std::pow (10.0, driveDb / 20.0) * 0.5;
                const auto n = input.size();
                std::vector<double> hs (n, h), inverses (n, 1.0 / h), mixes (n, mix);
                auto samples = input;
                // The kernel the module runs here; the others give its bits (below).
                const double peak = qh::dsp::saturationKernel (qh::dsp::widestCpuKernel()) (
                    type, samples.data(), hs.data(), inverses.data(), mixes.data(), static_cast<int> (n), 0.0);
                // A few units in the last place of a double could round a
                // float the other way: at most one sample in ten thousand, by
                // one step at most.
                size_t differing = 0, farther = 0;
                double largest = 0.0;
                for (size_t i = 0; i < n; ++i)
                {
                    const double s = input[i];
                    const auto expected = static_cast<float> (s + (qh::test::referenceSaturationCurve (type, s * h) / h - s) * mix);
                    differing += samples[i] != expected ? 1u : 0u;
                    farther += samples[i] != expected && samples[i] != std::nextafter (expected, samples[i]) ? 1u : 0u;
                    largest = std::max (largest, std::abs (s * h));
                }
                EXPECT_EQ (farther, 0u);
                EXPECT_LE (differing, n / 10000);
                EXPECT_EQ (peak, largest);
            }
}

TEST (SaturationCurve, EveryKernelTheCpuRunsIsItsOwnAndTheModuleTakesTheWidest)
{
    // Asked of the system, not through the kernels' own question, so that a
    // build which lost its wide kernels fails here on a CPU that has them.
    if (const auto flags = systemCpuFlags())
    {
        const auto has = [&] (const char* flag) { return std::find (flags->begin(), flags->end(), flag) != flags->end(); };
#if defined(__GNUC__) && defined(__x86_64__)
        EXPECT_EQ (qh::dsp::cpuRuns (CpuKernel::avx2), has ("avx2"));
        EXPECT_EQ (qh::dsp::cpuRuns (CpuKernel::avx512),
                   has ("avx512f") && has ("avx512vl") && has ("avx512bw") && has ("avx512dq"));
#endif
    }
    const auto portable = qh::dsp::saturationKernel (CpuKernel::portable);
    const auto avx2 = qh::dsp::saturationKernel (CpuKernel::avx2);
    const auto avx512 = qh::dsp::saturationKernel (CpuKernel::avx512);
    EXPECT_EQ (avx2 != portable, qh::dsp::cpuRuns (CpuKernel::avx2));
    EXPECT_EQ (avx512 != portable && avx512 != avx2, qh::dsp::cpuRuns (CpuKernel::avx512));

    EXPECT_EQ (qh::dsp::Saturation().kernelInUse(), qh::dsp::widestCpuKernel());
    qh::dsp::Saturation told;
    told.useKernel (CpuKernel::portable);
    EXPECT_EQ (told.kernelInUse(), CpuKernel::portable);
}

TEST (SaturationCurve, EveryKernelGivesThePortableBitsOverTheWholeRangeWithGlidesAndSpecialValues)
{
    // Magnitudes from 1e-12 to 1e4 on a fine logarithmic grid in both signs,
    // with zeros, subnormals, the largest float, infinities and NaNs mixed in.
    std::vector<float> input;
    for (double e = -12.0; e <= 4.0; e += 1e-3)
        for (double sign : { 1.0, -1.0 })
            input.push_back (static_cast<float> (sign * std::pow (10.0, e)));
    const float inf = std::numeric_limits<float>::infinity();
    const float specials[] = { 0.0f, -0.0f, std::numeric_limits<float>::denorm_min(), -1e-40f,
                               std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(), inf, -inf,
                               std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN() };
    for (size_t k = 0; k < std::size (specials); ++k)
        input.insert (input.begin() + static_cast<long> (997 * k + 3), specials[k]);
    const size_t n = input.size();

    // Drive (h from 0.5 to 8) and mix gliding per sample, and settled. A mix
    // far above 1 leaves mostly the curve's departure from the straight line,
    // magnified: the floats then show differences far below a float's step.
    std::vector<double> glidingH (n), glidingMix (n);
    for (size_t i = 0; i < n; ++i)
    {
        const double phase = static_cast<double> (i) / static_cast<double> (n);
        glidingH[i] = 0.5 * std::pow (16.0, phase);
        glidingMix[i] = 0.5 + 0.5 * std::sin (40.0 * phase);
    }
    struct Drive
    {
        std::vector<double> h, inverseH, mix;
    };
    std::vector<Drive> drives { { glidingH, {}, glidingMix },
                                { std::vector<double> (n, 2.0), {}, std::vector<double> (n, 1.0) },
                                { std::vector<double> (n, 0.5), {}, std::vector<double> (n, 0.0) },
                                { glidingH, {}, std::vector<double> (n, 0x1p20) } };
    for (auto& d : drives)
        for (double h : d.h)
            d.inverseH.push_back (1.0 / h);

    // Calls of every short length and some longer ones, so each kernel's
    // one-at-a-time tail meets the others' vector lanes at every position.
    std::vector<int> lengths;
    for (int length = 0; length <= 17; ++length)
        lengths.push_back (length);
    for (int length : { 31, 33, 63, 65, 1001, 4096 })
        lengths.push_back (length);

    const auto run = [&] (CpuKernel kernel, int type, const Drive& d, std::vector<float>& out, std::vector<double>& peaks)
    {
        const auto saturate = qh::dsp::saturationKernel (kernel);
        out = input;
        peaks.clear();
        double peak = 0.0;
        size_t offset = 0;
        for (size_t call = 0; offset < n; ++call)
        {
            const int length = std::min (lengths[call % lengths.size()], static_cast<int> (n - offset));
            peak = saturate (type, out.data() + offset, d.h.data() + offset, d.inverseH.data() + offset,
                             d.mix.data() + offset, length, peak);
            peaks.push_back (peak);
            offset += static_cast<size_t> (length);
        }
    };

    for (bool flushDenormals : { false, true })
    {
        // The module runs with subnormals flushed; the editor's thread may not.
        std::optional<juce::ScopedNoDenormals> flushing;
        if (flushDenormals)
            flushing.emplace();
        for (int type : { 0, 1, 2, -1 })
            for (size_t d = 0; d < drives.size(); ++d)
            {
                SCOPED_TRACE (testing::Message() << "type " << type << ", drive " << d << ", flushing " << flushDenormals);
                std::vector<float> expected, actual;
                std::vector<double> expectedPeaks, actualPeaks;
                run (CpuKernel::portable, type, drives[d], expected, expectedPeaks);

                // Independent of the kernel: a NaN stays NaN and never becomes
                // the peak; an infinity is the peak once it has passed.
                for (size_t i = 0; i < n; ++i)
                {
                    if (std::isnan (input[i]))
                    {
                        EXPECT_TRUE (std::isnan (expected[i])) << i;
                    }
                }
                EXPECT_EQ (expectedPeaks.back(), inf);
                EXPECT_LT (expectedPeaks.front(), 1e-6);

                for (auto kernel : everyKernel)
                {
                    if (kernel == CpuKernel::portable || ! qh::dsp::cpuRuns (kernel))
                        continue;
                    SCOPED_TRACE (testing::Message() << "kernel " << static_cast<int> (kernel));
                    run (kernel, type, drives[d], actual, actualPeaks);
                    size_t differing = 0, first = n;
                    for (size_t i = 0; i < n; ++i)
                        if (std::memcmp (&expected[i], &actual[i], sizeof (float)) != 0)
                        {
                            first = std::min (first, i);
                            ++differing;
                        }
                    EXPECT_EQ (differing, 0u) << "first at " << first << ", input " << (first < n ? input[first] : 0.0f);
                    ASSERT_EQ (actualPeaks.size(), expectedPeaks.size());
                    EXPECT_EQ (std::memcmp (actualPeaks.data(), expectedPeaks.data(), sizeof (double) * actualPeaks.size()), 0);
                }
            }
    }
}
