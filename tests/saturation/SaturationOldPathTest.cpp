// The saturation module against the path it replaced: JUCE's oversampler,
// the curves in the library's double precision, every filter one channel at
// a time. Kept here as the oracle for what a user hears: on programme
// material the two may differ by float rounding only.
#include "dsp/FilterDesign.h"
#include "dsp/Saturation.h"
#include "saturation/ReferenceCurves.h"
#include "support/LoudnessReference.h"
#include "support/ModuleHarness.h"
#include "support/OldPathRender.h"
#include "support/Programme.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace
{
using namespace qh::dsp;
namespace t = qh::test;

// Reference module that every kernel is held against. Each channel is split at the clean-below
// frequency, with the lows left clean and delayed. The highs are tilted and emphasised, then
// driven through the double-precision curve inside JUCE's oversampler. After that the DC blocker,
// the inverse emphasis, the inverse tilt and the bump are applied, and the trimmed result is added
// back to the lows.
class OldPathSaturation : public Module
{
public:
    SaturationSettings settings;
    // Largest |s × h| over both channels and all oversampled samples of the last process call,
    // measured before the curve.
    double peakIntoCurve = 0.0;

    // Must run before process: it creates the oversampler that reset and process dereference, and
    // it clears designed so the next process redesigns the filters.
    void prepare (double newSampleRate, int maxBlockSize) override
    {
        sampleRate = newSampleRate;
        chunkLength = std::max (maxBlockSize, 16);
        // At base rates up to 50 kHz two stages give 4x, otherwise one stage gives 2x. For
        // example, 48 kHz and 96 kHz both run at 192 kHz inside, and 44.1 kHz runs at 176.4 kHz.
        const int stages = sampleRate <= 50000.0 ? 2 : 1;
        oversampler = std::make_unique<juce::dsp::Oversampling<float>> (
            2, static_cast<size_t> (stages), juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, true);
        oversampler->initProcessing (static_cast<size_t> (chunkLength));
        latency = static_cast<int> (std::lround (oversampler->getLatencyInSamples()));
        // A line of latency + 1 slots that is written and then advanced before it is read returns
        // the sample written latency steps earlier; with latency 0 it returns the sample just
        // written.
        for (auto& line : cleanDelay)
            line.assign (static_cast<size_t> (latency + 1), 0.0f);
        wet.setSize (2, chunkLength);
        clean.setSize (2, chunkLength);
        trimRamp.assign (static_cast<size_t> (chunkLength), 0.0f);
        // Drive and mix glide once per oversampled frame, trim once per base-rate sample and the
        // split once per chunk, so each coefficient uses the rate at which its glide advances.
        const double oversampledRate = (1 << stages) * sampleRate;
        driveCoefficient = smoothingCoefficient (oversampledRate, 0.03);
        mixCoefficient = smoothingCoefficient (oversampledRate, 0.02);
        trimCoefficient = smoothingCoefficient (sampleRate, 0.02);
        splitCoefficient = smoothingCoefficient (sampleRate / chunkLength, 0.03);
        designed = false;
        reset();
    }

    void reset() override
    {
        oversampler->reset();
        for (int ch = 0; ch < 2; ++ch)
        {
            for (auto* s : { &lowA[ch], &lowB[ch], &highA[ch], &highB[ch] })
                s->reset();
            std::fill (cleanDelay[ch].begin(), cleanDelay[ch].end(), 0.0f);
            delayPosition[ch] = 0;
            for (auto& section : sections)
                section.state[ch].reset();
        }
        // Glides snap to their targets here, so nothing glides right after prepare or reset.
        driveGain = driveTarget = dbToGain (settings.driveDb);
        mix = mixTarget = settings.mixPercent / 100.0;
        trimGain = trimTarget = dbToGain (settings.trimDb);
        // The split glides in the log domain, so it moves by equal ratios. Frequencies below 20 Hz
        // are treated as 20 Hz.
        splitLog = splitLogTarget = std::log (std::max (static_cast<double> (settings.cleanBelowHz), 20.0));
        designSvf (split, std::max (static_cast<double> (settings.cleanBelowHz), 20.0), sampleRate, 0.7071067811865476);
    }

    int getLatencySamples() const override { return latency; }

    void process (float* left, float* right, int numSamples) override
    {
        juce::ScopedNoDenormals noDenormals;
        // Redesign comes before the targets are read, so a type or tone change takes effect from
        // the first sample of this call.
        updateFilters();
        const int type = settings.type;
        driveTarget = dbToGain (settings.driveDb);
        mixTarget = settings.mixPercent / 100.0;
        trimTarget = dbToGain (settings.trimDb);
        splitLogTarget = std::log (std::max (static_cast<double> (settings.cleanBelowHz), 20.0));
        float* io[2] = { left, right };
        double peak = 0.0;
        // The binding order fixes the roles of sections[0] to sections[5]; updateFilters binds
        // them in the same order.
        auto& [tilt, emphasis, inverseTilt, inverseEmphasis, bump, dcBlocker] = sections;

        // Chunks never exceed chunkLength, which is the size the oversampler and the wet, clean
        // and trim buffers were prepared for.
        for (int offset = 0; offset < numSamples; offset += chunkLength)
        {
            const int length = std::min (chunkLength, numSamples - offset);
            // The split is redesigned at most once per chunk and stops gliding once it is within
            // 1e-5 of its target in log frequency.
            if (std::abs (splitLog - splitLogTarget) >= 1e-5)
            {
                // One-pole glide: the remaining distance to the target is multiplied by the
                // coefficient at each step.
                splitLog = (splitLog - splitLogTarget) * splitCoefficient + splitLogTarget;
                designSvf (split, std::exp (splitLog), sampleRate, 0.7071067811865476);
            }
            // The trim ramp is computed once per chunk and shared by both channels, so both get
            // identical gains.
            for (int i = 0; i < length; ++i)
            {
                trimGain = (trimGain - trimTarget) * trimCoefficient + trimTarget;
                trimRamp[static_cast<size_t> (i)] = static_cast<float> (trimGain);
            }
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < length; ++i)
                {
                    const double x = io[ch][offset + i];
                    // Two cascaded SVF low-passes (and below, two high-passes) at Q 0.7071 form
                    // fourth-order Linkwitz-Riley halves.
                    clean.setSample (ch, i, static_cast<float> (lowB[ch].tick (split, lowA[ch].tick (split, x).low).low));
                    const double h = highB[ch].tick (split, highA[ch].tick (split, x).high).high;
                    wet.setSample (ch, i, static_cast<float> (emphasis.tick (ch, tilt.tick (ch, h))));
                }

            // The block wraps the wet buffer itself, so processSamplesDown writes the saturated
            // highs back into wet.
            juce::dsp::AudioBlock<float> block (wet.getArrayOfWritePointers(), 2, static_cast<size_t> (length));
            auto up = oversampler->processSamplesUp (block);
            for (size_t j = 0; j < up.getNumSamples(); ++j)
            {
                driveGain = (driveGain - driveTarget) * driveCoefficient + driveTarget;
                mix = (mix - mixTarget) * mixCoefficient + mixTarget;
                // h is half the drive gain, so 0 dB drive feeds half the signal. The result is s +
                // (curve(s·h)/h − s)·mix. At mix 0 this is s whatever the curve gives. For small s
                // the curve's unit slope makes curve(s·h)/h ≈ s.
                const double h = driveGain * 0.5;
                for (size_t ch = 0; ch < 2; ++ch)
                {
                    const double s = up.getSample (static_cast<int> (ch), static_cast<int> (j));
                    const double driven = s * h;
                    peak = std::max (peak, std::abs (driven));
                    up.setSample (static_cast<int> (ch), static_cast<int> (j),
                                  static_cast<float> (s + (t::referenceSaturationCurve (type, driven) / h - s) * mix));
                }
            }
            oversampler->processSamplesDown (block);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < length; ++i)
                {
                    double w = wet.getSample (ch, i);
                    // Only the Transformer curve (type 2) is odd; the others add DC, which the 7
                    // Hz high-pass removes.
                    if (type != 2)
                        w = dcBlocker.tick (ch, w);
                    // Emphasis and tilt are undone in the reverse of the order they were applied
                    // in, and the Tape bump is added last.
                    w = bump.tick (ch, inverseTilt.tick (ch, inverseEmphasis.tick (ch, w)));
                    auto& line = cleanDelay[ch];
                    auto& position = delayPosition[ch];
                    line[position] = clean.getSample (ch, i);
                    position = position + 1 < line.size() ? position + 1 : 0;
                    // The lows come out of the delay line lagging by the oversampler's latency, so
                    // they line up with the highs.
                    io[ch][offset + i] = trimRamp[static_cast<size_t> (i)] * static_cast<float> (w) + line[position];
                }
        }
        // Only the last call's peak is kept, which is what the test compares with the module's
        // published level.
        peakIntoCurve = peak;
    }

private:
    // One design shared by both channels, with a separate state per channel.
    struct Section
    {
        Biquad coefficients;
        BiquadState state[2];
        double tick (int ch, double x) { return state[ch].tick (coefficients, x); }
    };

    void updateFilters()
    {
        // Only a change of type or tone, or a prepare, triggers a redesign; the filter states
        // carry over unchanged.
        if (designed && designedFor.type == settings.type
            && std::abs (static_cast<double> (designedFor.tonePercent) - settings.tonePercent) <= 1e-9)
            return;
        constexpr double pi = 3.14159265358979323846;
        const double fs = sampleRate;
        auto& [tilt, emphasis, inverseTilt, inverseEmphasis, bump, dcBlocker] = sections;
        // Tone ±100 gives d = 10^(±3/20), about 1.413, which is ±3 dB.
        const double d = std::pow (10.0, (settings.tonePercent / 100.0) * 3.0 / 20.0);
        // Bilinear pre-warp at 800 Hz, kept below 0.45 fs.
        const double g = std::tan (pi * std::min (0.45 * fs, 800.0) / fs);
        // First-order shelf. At DC the gain is (b0 + b1)/(1 + a1) = (2g/d)/(2g) = 1/d, and at
        // Nyquist it is (b0 − b1)/(1 − a1) = 2d/2 = d. So tone +100 lowers the lows by 3 dB and
        // raises the highs by 3 dB.
        tilt.coefficients = { (d + g / d) / (1.0 + g), (g / d - d) / (1.0 + g), 0.0, (g - 1.0) / (1.0 + g), 0.0 };
        emphasis.coefficients = Biquad {};
        if (settings.type == 0)
        {
            const double m = dbToGain (5.0), o = std::tan (pi * std::min (0.45 * fs, 3000.0) / fs);
            // Tape: the gain is 1 at DC and m at Nyquist, a 5 dB high shelf around 3 kHz.
            emphasis.coefficients = { (o + m) / (o + 1.0), (o - m) / (o + 1.0), 0.0, (o - 1.0) / (o + 1.0), 0.0 };
        }
        else if (settings.type == 2)
        {
            const double r = dbToGain (4.0), o = std::tan (pi * std::min (0.45 * fs, 120.0) / fs);
            // Transformer: the gain is r at DC and 1 at Nyquist, a 4 dB low shelf around 120 Hz.
            emphasis.coefficients = { (r * o + 1.0) / (o + 1.0), (r * o - 1.0) / (o + 1.0), 0.0, (o - 1.0) / (o + 1.0), 0.0 };
        }
        bump.coefficients = settings.type == 0 ? designPeak (55.0, 0.8, 0.9, fs) : Biquad {};
        // The inverses come from the forward designs, so the undo always matches what the highs
        // were given before the curve.
        inverseTilt.coefficients = tilt.coefficients.inverted();
        inverseEmphasis.coefficients = emphasis.coefficients.inverted();
        // Designed for every type, but applied only when the type is not 2.
        dcBlocker.coefficients = designFirstOrderHighPass (7.0, fs);
        designedFor = settings;
        designed = true;
    }

    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
    juce::AudioBuffer<float> wet, clean;
    std::vector<float> trimRamp, cleanDelay[2];
    size_t delayPosition[2] {};
    SvfCoefficients split;
    SvfState lowA[2], lowB[2], highA[2], highB[2];
    Section sections[6];
    SaturationSettings designedFor;
    bool designed = false;
    double driveGain = 1.0, driveTarget = 1.0, driveCoefficient = 0.0;
    double mix = 1.0, mixTarget = 1.0, mixCoefficient = 0.0;
    double trimGain = 1.0, trimTarget = 1.0, trimCoefficient = 0.0;
    double splitLog = 0.0, splitLogTarget = 0.0, splitCoefficient = 0.0;
    double sampleRate = 48000.0;
    int latency = 0, chunkLength = 512;
};

SaturationSettings settingsOf (int type, float driveDb, float tonePercent, float cleanBelowHz, float mixPercent,
                               float trimDb)
{
    SaturationSettings s;
    s.type = type;
    s.driveDb = driveDb;
    s.tonePercent = tonePercent;
    s.cleanBelowHz = cleanBelowHz;
    s.mixPercent = mixPercent;
    s.trimDb = trimDb;
    return s;
}

// Runs a module over the programme in 512-frame blocks, with `first` for the
// first half and `second` from then on (the glides and a redesign between).
template <typename M>
t::StereoProgramme render (M& module, const t::StereoProgramme& in, const SaturationSettings& first,
                           const SaturationSettings& second)
{
    // Settings are set before prepare, so reset starts the glides at the first settings.
    auto out = in;
    module.settings = first;
    module.prepare (in.sampleRate, 512);
    const int half = out.size() / 2;
    for (int offset = 0; offset < out.size(); offset += 512)
    {
        // The switch happens at the first 512-frame block starting at or after the midpoint.
        if (offset >= half)
            module.settings = second;
        module.process (out.left.data() + offset, out.right.data() + offset, std::min (512, out.size() - offset));
    }
    return out;
}
} // namespace

TEST (SaturationOldPath, ProgrammeThroughEveryTypeDiffersByFloatRoundingOnly)
{
    struct Case
    {
        double sampleRate;
        SaturationSettings first, second;
    };
    // Each case changes drive, tone, split, mix and trim at the midpoint. The last two cases also
    // change type, and the last one runs at 96 kHz, where the oversampler uses one stage.
    const Case cases[] = {
        { 48000.0, settingsOf (0, 9.0f, 40.0f, 120.0f, 80.0f, -2.0f), settingsOf (0, 18.0f, -30.0f, 300.0f, 100.0f, 1.0f) },
        { 48000.0, settingsOf (1, 6.0f, 0.0f, 20.0f, 100.0f, 0.0f), settingsOf (1, 24.0f, 100.0f, 60.0f, 45.0f, -6.0f) },
        { 48000.0, settingsOf (2, 12.0f, -100.0f, 80.0f, 100.0f, 3.0f), settingsOf (0, 3.0f, 20.0f, 20.0f, 70.0f, 0.0f) },
        { 96000.0, settingsOf (0, 15.0f, 60.0f, 150.0f, 90.0f, -1.0f), settingsOf (2, 20.0f, -50.0f, 40.0f, 100.0f, 0.0f) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz, types " << c.first.type << " then " << c.second.type);
        // 20 s of programme peaking near -1 dBFS, so the curves work hard.
        const auto in = t::movingProgramme (c.sampleRate, 20.0, 2.0);
        OldPathSaturation old;
        Saturation current;
        const auto expected = render (old, in, c.first, c.second);
        const auto actual = render (current, in, c.first, c.second);

        // Float rounding in the curve stage may differ, so the comparison uses tolerances rather
        // than bits.
        EXPECT_LT (t::peakDifference (actual, expected), 1e-6);
        EXPECT_NEAR (t::ebuTruePeakDbtp (actual.left, actual.right, c.sampleRate),
                     t::ebuTruePeakDbtp (expected.left, expected.right, c.sampleRate), 0.01);
        EXPECT_NEAR (t::ebuIntegratedLufs (actual.left, actual.right, c.sampleRate),
                     t::ebuIntegratedLufs (expected.left, expected.right, c.sampleRate), 0.01);
        // The last block's level into the curve, as published.
        EXPECT_NEAR (current.curvePeakDb.load(), 20.0 * std::log10 (std::max (old.peakIntoCurve, 1e-12)), 1e-4);
        // Not a comparison of two silences.
        EXPECT_GT (t::rms (actual.left), 0.05);

        // The module took the widest kernel the CPU runs; every other one
        // gives its bits, glides and all.
        ASSERT_EQ (current.kernelInUse(), widestCpuKernel());
        // Every other kernel the CPU runs must reproduce the module's output and published level
        // exactly.
        for (auto kernel : { CpuKernel::portable, CpuKernel::avx2, CpuKernel::avx512 })
        {
            if (kernel == current.kernelInUse() || ! cpuRuns (kernel))
                continue;
            SCOPED_TRACE (testing::Message() << "kernel " << static_cast<int> (kernel));
            Saturation other;
            other.useKernel (kernel);
            const auto same = render (other, in, c.first, c.second);
            EXPECT_TRUE (t::sameBits (same, actual));
            EXPECT_EQ (other.curvePeakDb.load(), current.curvePeakDb.load());
        }
    }
}

// Exact equality relies on the mix glide staying at 0 throughout, since both settings use mix 0.
TEST (SaturationOldPath, AtMixZeroTheCurveDropsOutAndTheOutputIsTheOldOneBitForBit)
{
    // s + (curve / h - s) x 0 is s whatever the curve gives: what is left is
    // the oversampler, the filters, the delay and the glides, all of which
    // keep every operation of the old path.
    for (double sampleRate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE (sampleRate);
        const auto in = t::movingProgramme (sampleRate, 6.0, 2.0, 5);
        OldPathSaturation old;
        Saturation current;
        const auto first = settingsOf (0, 12.0f, 70.0f, 250.0f, 0.0f, -4.0f);
        const auto second = settingsOf (2, 2.0f, -80.0f, 30.0f, 0.0f, 5.0f);
        const auto expected = render (old, in, first, second);
        const auto actual = render (current, in, first, second);
        EXPECT_EQ (actual.left, expected.left);
        EXPECT_EQ (actual.right, expected.right);
        // The dB value is rounded to float before the exact comparison.
        EXPECT_EQ (current.curvePeakDb.load(), static_cast<float> (20.0 * std::log10 (std::max (old.peakIntoCurve, 1e-12))));
    }
}

// A settings change lands between calls, so it can fall in the middle of a chunk sequence.
TEST (SaturationOldPath, AtMixZeroEveryRateBlockSizeAndSettingsChangeIsTheOldOneBitForBit)
{
    // Calls of uneven lengths, some longer than the prepared block so that one
    // call runs several chunks (the split glides between them, and a chunk may
    // be shorter than the filter pipelines are deep); the settings change
    // between calls, from a type with the DC blocker to one without and back.
    struct Case
    {
        double sampleRate;
        int preparedBlock;
        std::vector<int> callLengths; // repeated over the programme
    };
    const Case cases[] = {
        { 44100.0, 512, { 512, 511, 1, 3, 700 } },
        { 48000.0, 17, { 17, 40, 2, 5, 16 } },
        { 88200.0, 100, { 100, 303, 7 } },
        { 96000.0, 64, { 1, 2, 3, 4, 64, 129 } },
        { 176400.0, 333, { 333, 1000, 31 } },
        { 192000.0, 512, { 4096, 512, 9 } },
    };
    // Each quarter of the programme gets its own settings; the types run 0, 2, 1, 2, so the DC
    // blocker switches on and off between quarters.
    const SaturationSettings schedule[] = {
        settingsOf (0, 12.0f, 70.0f, 250.0f, 0.0f, -4.0f),
        settingsOf (2, 2.0f, -80.0f, 30.0f, 0.0f, 5.0f),
        settingsOf (1, 20.0f, 10.0f, 400.0f, 0.0f, 0.0f),
        settingsOf (2, 6.0f, 100.0f, 20.0f, 0.0f, -1.0f),
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz, prepared for " << c.preparedBlock);
        const auto in = t::movingProgramme (c.sampleRate, 4.0, 2.0, 9);
        OldPathSaturation old;
        Saturation current;
        auto expected = in;
        auto actual = in;
        old.settings = current.settings = schedule[0];
        old.prepare (c.sampleRate, c.preparedBlock);
        current.prepare (c.sampleRate, c.preparedBlock);
        const int quarter = in.size() / 4;
        size_t call = 0;
        for (int offset = 0; offset < in.size(); ++call)
        {
            // Call lengths cycle through the case's list, and the last call is cut to what
            // remains.
            const int length = std::min (c.callLengths[call % c.callLengths.size()], in.size() - offset);
            // Offsets past four whole quarters, which happen when the size is not divisible by 4,
            // are clamped to the last settings.
            old.settings = current.settings = schedule[std::min (offset / quarter, 3)];
            old.process (expected.left.data() + offset, expected.right.data() + offset, length);
            current.process (actual.left.data() + offset, actual.right.data() + offset, length);
            offset += length;
        }
        EXPECT_EQ (actual.left, expected.left);
        EXPECT_EQ (actual.right, expected.right);
        // Guards against two matching silences.
        EXPECT_GT (t::rms (actual.left), 0.05);
    }
}
