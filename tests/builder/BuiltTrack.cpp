/*
 * Builds test tracks and checks build results. Synthetic programmes are scaled to a requested
 * integrated loudness or resampled, and each track builder runs analyseTrack last, on the finished
 * capture. playThroughChain renders a capture through freshly prepared modules in a given order;
 * expectReachesTheTarget measures that output's loudness and its true peak through
 * truePeakAroundLoudestSamples. expectInsideParameterRanges and expectSameResult walk
 * settingsFields, reading each field through whichever of its real, choice or toggle accessors is
 * set.
 */
#include "builder/BuiltTrack.h"

#include "dsp/Clipper.h"
#include "dsp/Dither.h"
#include "dsp/Eq.h"
#include "dsp/Limiter.h"
#include "dsp/Multiband.h"
#include "dsp/Saturation.h"
#include "dsp/Stereo.h"
#include "listen/AnalyseTrack.h"
#include "model/ParameterBinding.h"
#include "model/ParameterTable.h"
#include "support/LoudnessReference.h"
#include "support/OversampledPeak.h"
#include "support/Programme.h"
#include "support/TruePeakReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <memory>
#include <numeric>
#include <utility>

namespace qh::test
{

HeardTrack heardTrack (double sampleRate, double seconds, double integratedLufs)
{
    auto p = movingProgramme (sampleRate, seconds);
    // Linear gain that moves the measured loudness onto the target by the dB difference, e.g.
    // measured -20 LUFS for a -16 target gives 10^(4/20), about 1.585.
    const auto scale = static_cast<float> (std::pow (10.0, (integratedLufs - ebuIntegratedLufs (p.left, p.right, sampleRate)) / 20.0));
    HeardTrack t;
    t.capture.sampleRate = sampleRate;
    t.capture.left = std::move (p.left);
    t.capture.right = std::move (p.right);
    for (auto* channel : { &t.capture.left, &t.capture.right })
        for (auto& x : *channel)
            x *= scale;
    // Analysed after scaling, so the analysis describes the audio at the requested loudness.
    t.analysis = analyseTrack (t.capture, false);
    return t;
}

HeardTrack balancedTrack (double seconds, const float (&bandDb)[thirdOctaveBandCount], double integratedLufs)
{
    constexpr double fs = 48000.0;
    const auto n = static_cast<size_t> (seconds * fs);
    std::vector<double> left (n, 0.0), right (n, 0.0);
    // A fixed seed makes every call draw the same phases, so the track is identical each time it
    // is built.
    std::mt19937 engine (31);
    std::uniform_real_distribution<double> phase (0.0, 6.283185307179586);
    for (int band = 0; band < thirdOctaveBandCount; ++band)
    {
        // Each of the eight partials gets 1/sqrt(8) of the band amplitude so their powers add up
        // to one sinusoid at bandDb: for 0 dB, 8 x 0.354^2 / 2 = 0.5, the power of a unit sine.
        const double amplitude = std::pow (10.0, bandDb[band] / 20.0) / std::sqrt (8.0);
        for (int k = 0; k < 8; ++k)
        {
            // Partials sit 1/24 octave apart, symmetric about the centre: k = 0 gives 2^(-3.5/24),
            // about 0.904 x centre, and k = 7 about 1.106 x, both inside the band's third octave
            // (0.891 to 1.122).
            const double f = thirdOctaveCentres[band] * std::pow (2.0, (k - 3.5) / 24.0);
            // At 48 kHz this drops every partial at or above 23040 Hz, keeping all of them clear
            // of Nyquist.
            if (f >= 0.48 * fs)
                continue;
            // One rotation per sample, from its own starting phase per channel.
            const std::complex<double> step = std::polar (1.0, 6.283185307179586 * f / fs);
            // Left's phase is drawn before right's; same amplitude, so the channels differ only in
            // starting phase.
            std::complex<double> l = std::polar (amplitude, phase (engine)), r = std::polar (amplitude, phase (engine));
            for (size_t i = 0; i < n; ++i)
            {
                // The imaginary part of the rotating phasor is amplitude x sin(start + 2 pi f i /
                // fs).
                left[i] += l.imag();
                right[i] += r.imag();
                l *= step;
                r *= step;
            }
        }
    }

    HeardTrack t;
    t.capture.sampleRate = fs;
    // Summed in double, converted to float here; the loudness below is measured on the float
    // samples.
    t.capture.left.assign (left.begin(), left.end());
    t.capture.right.assign (right.begin(), right.end());
    const auto scale = static_cast<float> (std::pow (10.0, (integratedLufs - ebuIntegratedLufs (t.capture.left, t.capture.right, fs)) / 20.0));
    for (auto* channel : { &t.capture.left, &t.capture.right })
        for (auto& x : *channel)
            x *= scale;
    t.analysis = analyseTrack (t.capture, false);
    return t;
}

HeardTrack fourTimesTheRate (const HeardTrack& track)
{
    HeardTrack t;
    t.capture.sampleRate = 4.0 * track.capture.sampleRate;
    for (auto [from, to] : { std::pair { &track.capture.left, &t.capture.left }, std::pair { &track.capture.right, &t.capture.right } })
    {
        // Zero stuffing puts each sample at every fourth position; the factor 4 restores the level
        // the three zeros take away, e.g. a constant 1.0 becomes 4, 0, 0, 0 with mean 1. The
        // low-pass then cuts at 0.48 of the original rate, just under its old Nyquist, removing
        // the images.
        std::vector<float> stuffed (4 * from->size(), 0.0f);
        for (size_t i = 0; i < from->size(); ++i)
            stuffed[4 * i] = 4.0f * (*from)[i];
        *to = lowPassFir (stuffed, 0.48 * track.capture.sampleRate, t.capture.sampleRate, 200);
    }
    t.analysis = analyseTrack (t.capture, false);
    return t;
}

const HeardTrack& twentySecondTrack()
{
    // Function-local static: built on the first call and shared, read-only, by every test after
    // it.
    static const HeardTrack track = heardTrack (48000.0, 20.0, -16.0);
    return track;
}

namespace
{
template <typename ModuleType, typename SettingsType>
std::unique_ptr<dsp::Module> moduleWith (const SettingsType& settings)
{
    auto m = std::make_unique<ModuleType>();
    m->settings = settings;
    return m;
}

// Any index not listed, including the dither's, gives a Dither module.
std::unique_ptr<dsp::Module> moduleFor (int index, const ChainSettings& s)
{
    switch (index)
    {
        case eqIndex: return moduleWith<dsp::Eq> (s.eq);
        case multibandIndex: return moduleWith<dsp::Multiband> (s.multiband);
        case saturationIndex: return moduleWith<dsp::Saturation> (s.saturation);
        case stereoIndex: return moduleWith<dsp::Stereo> (s.stereo);
        case clipperIndex: return moduleWith<dsp::Clipper> (s.clipper);
        case limiterIndex: return moduleWith<dsp::Limiter> (s.limiter);
        default: return moduleWith<dsp::Dither> (s.dither);
    }
}
} // namespace

void playThroughChain (const ChainSettings& settings, const ModuleOrder& order, const ListenCapture& capture,
                       std::vector<float>& left, std::vector<float>& right)
{
    std::vector<std::unique_ptr<dsp::Module>> chain;
    int latency = 0;
    for (int index : order)
    {
        if (! settings.moduleOn[index])
            continue;
        chain.push_back (moduleFor (index, settings));
        chain.back()->prepare (capture.sampleRate, 512);
        // Latency is summed only over switched-on modules, each asked after its prepare call.
        latency += chain.back()->getLatencySamples();
    }

    const size_t count = capture.left.size();
    left = capture.left;
    right = capture.right;
    // Padding by the total latency lets the delayed tail come out; erasing the first latency
    // samples afterwards leaves count samples aligned with the input, e.g. 1000 samples with
    // latency 64 are processed as 1064, then trimmed back to 1000.
    left.resize (count + static_cast<size_t> (latency), 0.0f);
    right.resize (count + static_cast<size_t> (latency), 0.0f);
    // Each block goes through every module in order, in place, before the next block; the last
    // block is shorter, e.g. 1064 samples run as 512, 512 and 40.
    for (size_t start = 0; start < left.size(); start += 512)
    {
        const int n = static_cast<int> (std::min<size_t> (512, left.size() - start));
        for (auto& module : chain)
            module->process (left.data() + start, right.data() + start, n);
    }
    left.erase (left.begin(), left.begin() + latency);
    right.erase (right.begin(), right.begin() + latency);
}

double truePeakAroundLoudestSamples (const std::vector<float>& left, const std::vector<float>& right)
{
    // The 400 largest-magnitude samples per channel are candidates, each examined over a window of
    // 3 samples either side.
    constexpr int candidates = 400, reach = 3;
    double peak = 0.0;
    for (const auto* x : { &left, &right })
    {
        const int n = static_cast<int> (x->size());
        std::vector<int> order ((size_t) n);
        std::iota (order.begin(), order.end(), 0);
        // Short buffers examine every sample; an empty one examines none and leaves the peak at 0.
        const int k = std::min (candidates, n);
        // Only the first k positions end up sorted, by descending absolute value.
        std::partial_sort (order.begin(), order.begin() + k, order.end(),
                           [x] (int a, int b) { return std::abs ((*x)[(size_t) a]) > std::abs ((*x)[(size_t) b]); });
        for (int i = 0; i < k; ++i)
        {
            const int at = order[(size_t) i];
            // Windows are clamped to the buffer ends; the peak is the linear maximum over both
            // channels.
            peak = std::max (peak, truePeakReference (x->data(), n, std::max (0, at - reach), std::min (n - 1, at + reach)));
        }
    }
    // The 1e-12 floor turns silence into -240 dBTP instead of the log of zero.
    return 20.0 * std::log10 (std::max (peak, 1e-12));
}

void expectReachesTheTarget (const BuildResult& result, const BuildInputs& inputs, const ModuleOrder& order,
                             const ListenCapture& capture)
{
    std::vector<float> left, right;
    playThroughChain (result.settings, order, capture, left, right);
    // Half a second of samples, 24000 at 48 kHz, given to the loudness measurement as its warm-up.
    const int warmUp = static_cast<int> (0.5 * capture.sampleRate);
    EXPECT_NEAR (ebuIntegratedLufs (left, right, capture.sampleRate, warmUp), inputs.targetLufs, 0.15);
    // The limiter's 8x detection lets up to about 0.1 dB of inter-sample peak
    // through on this programme, whose hats are rich right up to Nyquist;
    // its own tests allow the same.
    EXPECT_LE (truePeakAroundLoudestSamples (left, right), inputs.ceilingDbtp + 0.15);
}

void expectInsideParameterRanges (const ChainSettings& settings)
{
    // Copied because the field accessors are called on a non-const record.
    auto s = settings;
    for (const auto& field : settingsFields)
    {
        const auto* spec = findParamSpec (field.id);
        // On a field with no spec the ASSERT returns from this helper, so later fields go
        // unchecked.
        ASSERT_NE (spec, nullptr) << field.id;
        float value = 0.0f;
        // Toggle fields, with neither accessor, have no range to check and are skipped; choices
        // are compared as floats.
        if (field.real != nullptr)
            value = *field.real (s);
        else if (field.choice != nullptr)
            value = static_cast<float> (*field.choice (s));
        else
            continue;
        EXPECT_TRUE (std::isfinite (value)) << field.id;
        EXPECT_GE (value, spec->minValue) << field.id;
        EXPECT_LE (value, spec->maxValue) << field.id;
    }
}

void expectSameResult (const BuildResult& a, const BuildResult& b)
{
    auto sa = a.settings, sb = b.settings;
    for (const auto& field : settingsFields)
    {
        // Values are compared exactly with ==, so any difference in a float fails.
        if (field.real != nullptr)
            EXPECT_EQ (*field.real (sa), *field.real (sb)) << field.id;
        else if (field.choice != nullptr)
            EXPECT_EQ (*field.choice (sa), *field.choice (sb)) << field.id;
        else
            EXPECT_EQ (*field.toggle (sa), *field.toggle (sb)) << field.id;
    }
    // ASSERT stops before the loop when the counts differ, so it never indexes past the shorter
    // list.
    ASSERT_EQ (a.notes.size(), b.notes.size());
    for (size_t i = 0; i < a.notes.size(); ++i)
    {
        EXPECT_EQ (a.notes[i].module, b.notes[i].module) << i;
        EXPECT_EQ (a.notes[i].text, b.notes[i].text) << i;
        EXPECT_EQ (a.notes[i].loud, b.notes[i].loud) << i;
    }
    EXPECT_EQ (a.headline, b.headline);
    EXPECT_EQ (a.keepBasisOrder, b.keepBasisOrder);
}

} // namespace qh::test
