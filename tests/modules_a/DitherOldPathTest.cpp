// Dither against the path it replaced: one channel after the other, one
// generator draw after the other. Its output is quantised and its noise
// sequence fixed, so the module must match it bit for bit: shaped and flat,
// at the rails, through the silence gate and past a bad sample.
#include "dsp/Dither.h"
#include "support/OldPathRender.h"
#include "support/Programme.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
using namespace qh::dsp;
namespace t = qh::test;

class OldPathDither : public Module
{
public:
    DitherSettings settings;

    void prepare (double newSampleRate, int) override
    {
        sampleRate = newSampleRate;
        reset();
    }

    void reset() override
    {
        history[0] = history[1] = {};
        silenceCount = 0;
    }

    int getLatencySamples() const override { return 0; }

    void process (float* left, float* right, int numSamples) override
    {
        const double scale = settings.bits == 1 ? 8388608.0 : 32768.0;
        const bool shaping = settings.shape == 1 && sampleRate < 50000.0;
        const int silenceLimit = static_cast<int> (0.05 * sampleRate);
        for (int n = 0; n < numSamples; ++n)
        {
            bool silent = false;
            if (std::abs (left[n]) < 1e-9f && std::abs (right[n]) < 1e-9f)
                silent = silenceCount >= silenceLimit || ++silenceCount >= silenceLimit;
            else
                silenceCount = 0;
            if (silent)
            {
                left[n] = right[n] = 0.0f;
                history[0] = history[1] = {};
                continue;
            }
            left[n] = quantise (left[n], history[0], scale, shaping);
            right[n] = quantise (right[n], history[1], scale, shaping);
        }
        resetIfNotFinite (left, right, numSamples);
    }

private:
    struct ErrorHistory
    {
        double e0 = 0.0, e1 = 0.0, e2 = 0.0;
    };

    double nextUniform()
    {
        generatorState = (generatorState * 0x5DEECE66DULL + 11) & ((uint64_t { 1 } << 48) - 1);
        return static_cast<double> (generatorState >> 16) / 4294967296.0;
    }

    float quantise (float sample, ErrorHistory& h, double scale, bool shaping)
    {
        double x = static_cast<double> (sample) * scale;
        if (shaping)
            x -= 1.623 * h.e0 + -0.982 * h.e1 + 0.109 * h.e2;
        const double u1 = nextUniform();
        const double u2 = nextUniform();
        const double q = std::clamp (std::floor (x + u1 - u2 + 0.5), -scale, scale - 1.0);
        h.e2 = h.e1;
        h.e1 = h.e0;
        h.e0 = std::clamp (q - x, -4.0, 4.0);
        return static_cast<float> (q / scale);
    }

    ErrorHistory history[2];
    uint64_t generatorState = 24301;
    int silenceCount = 0;
    double sampleRate = 48000.0;
};

// Programme with what the gate and the clamps must see: a loud stretch that
// clips the quantiser, silences longer and shorter than 50 ms, one of them
// broken by a single sound sample, a stretch below 1e-9 that counts as
// silence, a silence on one channel only, and a NaN.
t::StereoProgramme gatedProgramme (double sampleRate)
{
    auto p = t::movingProgramme (sampleRate, 3.0, -6.0, 31);
    auto at = [&] (double seconds) { return static_cast<size_t> (seconds * sampleRate); };
    for (size_t i = at (0.3); i < at (0.45); ++i)
    {
        p.left[i] *= 6.0f;
        p.right[i] = -1.3f;
    }
    for (size_t i = at (0.6); i < at (0.75); ++i) // 150 ms
        p.left[i] = p.right[i] = 0.0f;
    for (size_t i = at (0.9); i < at (0.93); ++i) // 30 ms
        p.left[i] = p.right[i] = 0.0f;
    for (size_t i = at (1.1); i < at (1.3); ++i)
        p.left[i] = p.right[i] = i % 2 == 0 ? 4e-10f : -0.0f;
    p.right[at (1.2)] = 1e-3f;
    for (size_t i = at (1.5); i < at (1.7); ++i)
        p.left[i] = 0.0f;
    p.left[at (2.2)] = std::numeric_limits<float>::quiet_NaN();
    return p;
}
} // namespace

TEST (DitherOldPath, EveryWordLengthAndShapeMatchesBitForBit)
{
    const std::vector<std::pair<double, DitherSettings>> changes {
        { 0.0, { 0, 1 } }, { 0.5, { 1, 1 } }, { 1.0, { 0, 0 } }, { 1.4, { 1, 0 } }, { 1.8, { 0, 1 } }, { 2.5, { 1, 1 } },
    };
    for (double sampleRate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (sampleRate);
        const auto in = gatedProgramme (sampleRate);
        OldPathDither old;
        Dither current;
        old.prepare (sampleRate, 512);
        current.prepare (sampleRate, 512);
        // Twice over: the second pass starts from the generator state the
        // first left behind.
        for (int pass = 0; pass < 2; ++pass)
        {
            const auto expected = t::renderWithChanges (old, in, changes);
            const auto actual = t::renderWithChanges (current, in, changes);
            EXPECT_TRUE (t::sameBits (actual, expected)) << "pass " << pass;
            // The gate really closed on the long silence.
            EXPECT_EQ (actual.left[static_cast<size_t> (0.7 * sampleRate)], 0.0f);
        }
    }
}
