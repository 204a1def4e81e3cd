/*
 * Checks the project's real FFT against JUCE's real-only forward transform on white noise at
 * several sizes. It also checks that all-zero input comes out as exact zeros.
 */
#include "listen/RealFft.h"
#include "support/Signals.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

// The half-size transform gives the framework's real transform, bin for bin.
TEST (RealFft, MatchesTheFrameworkRealTransform)
{
    for (int order : { 4, 12, 13, 14 })
    {
        SCOPED_TRACE (order);
        const int n = 1 << order;
        const auto x = qh::test::whiteNoise (n, 1.0, static_cast<uint32_t> (order));

        // JUCE's transform runs in place on 2n floats. Its first n + 2 values hold bins 0 to n/2
        // as pairs of real and imaginary parts, and only those are compared.
        std::vector<float> reference ((size_t) n * 2, 0.0f);
        std::copy (x.begin(), x.end(), reference.begin());
        juce::dsp::FFT (order).performRealOnlyForwardTransform (reference.data(), true);

        // The project transform needs just n + 2 floats: the n input samples plus room for the
        // Nyquist pair.
        std::vector<float> ours ((size_t) n + 2, 0.0f);
        std::copy (x.begin(), x.end(), ours.begin());
        qh::RealFft (order).forward (ours.data());

        double largest = 0.0, worst = 0.0;
        for (int i = 0; i < n + 2; ++i)
        {
            largest = std::max (largest, std::abs ((double) reference[(size_t) i]));
            worst = std::max (worst, std::abs ((double) reference[(size_t) i] - ours[(size_t) i]));
        }
        // The error bound is relative to the largest reference value, so it grows with the larger
        // outputs of bigger transforms.
        EXPECT_LT (worst, 1e-5 * largest);
        EXPECT_NEAR (ours[1], 0.0f, 1e-6f * largest); // DC and Nyquist are real
        EXPECT_NEAR (ours[(size_t) n + 1], 0.0f, 1e-6f * largest);
    }

    // Silence stays exactly silent.
    std::vector<float> zeros (8192 + 2, 0.0f);
    qh::RealFft (13).forward (zeros.data());
    for (float v : zeros)
        EXPECT_EQ (v, 0.0f);
}
