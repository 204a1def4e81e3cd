#include "listen/ThresholdFit.h"

#include "dsp/Multiband.h"
#include "model/ParameterTable.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <memory>

// Worker thread or one of its render helpers; each call has its own instances.
namespace qh
{

namespace
{
constexpr int bandCount = 3;
constexpr int renderBlock = 512;
constexpr int bisectionSteps = 9;
constexpr int lowEstimateBand = 6;    // 80 Hz
constexpr int highEstimateBand = 27;  // 10 kHz
// A third-octave band with no bin in the analysis' short transform reads
// 10 log10(1e-24) = -240 dB: it says nothing about the music.
constexpr float emptyBandDb = -239.0f;

const char* const thresholdIds[bandCount] { "mb_lo_thr", "mb_mi_thr", "mb_hi_thr" };

struct Range
{
    float lo, hi;
};

Range thresholdRange (int band)
{
    const auto* spec = findParamSpec (thresholdIds[band]);
    return spec != nullptr ? Range { spec->minValue, spec->maxValue } : Range { -50.0f, 0.0f };
}

float roundToHalf (float x) { return std::round (2.0f * x) / 2.0f; }

int audioLength (const std::vector<float>& left, const std::vector<float>& right)
{
    return static_cast<int> (std::min (left.size(), right.size()));
}
} // namespace

namespace
{
// A fresh compressor set up as a measurement sets it up: prepared and reset
// with its constructed settings, then given these, so that its crossovers
// and make-up gains glide from the constructed values.
std::unique_ptr<dsp::Multiband> freshMultiband (const dsp::MultibandSettings& settings, double sampleRate)
{
    auto multiband = std::make_unique<dsp::Multiband>();
    multiband->prepare (sampleRate, renderBlock);
    multiband->reset();
    multiband->settings = settings;
    return multiband;
}
} // namespace

float measureMultibandReduction (const dsp::MultibandSettings& settings, int band, const std::vector<float>& left,
                                 const std::vector<float>& right, double sampleRate, const StopCheck& stop)
{
    if (band < 0 || band >= bandCount || ! (sampleRate > 0.0))
        return 0.0f;

    auto multiband = freshMultiband (settings, sampleRate);
    const int count = audioLength (left, right);
    float blockL[renderBlock], blockR[renderBlock];
    for (int start = 0; start < count; start += renderBlock)
    {
        if (stop.requested())
            return 0.0f;
        const int n = std::min (renderBlock, count - start);
        std::copy_n (left.data() + start, n, blockL);
        std::copy_n (right.data() + start, n, blockR);
        multiband->process (blockL, blockR, n);
    }
    if (multiband->processedSamples == 0)
        return 0.0f;
    return static_cast<float> (multiband->reductionSumDb[band] / static_cast<double> (multiband->processedSamples));
}

std::vector<double> bandDetectorInput (const dsp::MultibandSettings& settings, int band, const std::vector<float>& left,
                                       const std::vector<float>& right, double sampleRate, const StopCheck& stop)
{
    if (band < 0 || band >= bandCount || ! (sampleRate > 0.0))
        return {};

    // Blocks as a measurement takes them, so the crossovers glide alike.
    auto multiband = freshMultiband (settings, sampleRate);
    const int count = audioLength (left, right);
    // Grown block by block: the pages of a long capture's buffer are then
    // touched between stop checks, not all before the first one.
    std::vector<double> powers;
    powers.reserve (static_cast<size_t> (count));
    for (int start = 0; start < count; start += renderBlock)
    {
        if (stop.requested())
            return {};
        const int n = std::min (renderBlock, count - start);
        powers.resize (static_cast<size_t> (start + n));
        multiband->bandPowers (left.data() + start, right.data() + start, n, band, powers.data() + start);
    }
    return powers;
}

float bandReductionOnInput (const dsp::MultibandSettings& settings, int band, const std::vector<double>& input,
                            double sampleRate, const StopCheck& stop)
{
    if (band < 0 || band >= bandCount || input.empty() || ! (sampleRate > 0.0))
        return 0.0f;

    // The compressor's arithmetic runs with denormals flushed; so does this.
    const juce::ScopedNoDenormals noDenormals;
    dsp::Multiband::BandDetector detector;
    detector.setTimes (band, settings.band[band], sampleRate);
    detector.setCurve (settings.band[band]);
    double sum = 0.0;
    constexpr size_t stopCheckInterval = 4096;
    for (size_t start = 0; start < input.size(); start += stopCheckInterval)
    {
        if (stop.requested())
            return 0.0f;
        const size_t end = std::min (input.size(), start + stopCheckInterval);
        for (size_t i = start; i < end; ++i)
            sum += detector.step (input[i]);
    }
    return static_cast<float> (sum / static_cast<double> (input.size()));
}

float searchBandThreshold (float amountDb, float lo, float hi, const std::function<float (float)>& reductionAt)
{
    for (int step = 0; step < bisectionSteps; ++step)
    {
        const float mid = (lo + hi) / 2.0f;
        if (reductionAt (mid) > amountDb)
            lo = mid; // too much reduction: raise the threshold
        else
            hi = mid;
    }
    return (lo + hi) / 2.0f;
}

float estimateBandThreshold (const TrackAnalysis& analysis, int band)
{
    if (band < 0 || band >= bandCount)
        return 0.0f;
    int i = band == 0 ? lowEstimateBand : highEstimateBand;
    while (i + 1 < thirdOctaveBandCount && ! (analysis.bandP90Db[i] > emptyBandDb))
        ++i;
    const auto range = thresholdRange (band);
    return std::clamp (roundToHalf (analysis.bandP90Db[i] - 3.0f), range.lo, range.hi);
}

float fitBandThreshold (BandFitContext& context, int band, float amountDb)
{
    if (band < 0 || band >= bandCount)
        return 0.0f;

    float threshold;
    if (audioLength (context.left, context.right) == 0)
    {
        threshold = estimateBandThreshold (context.analysis, band);
    }
    else
    {
        // Only the threshold changes between steps: the crossovers run once,
        // each step runs the band's detector alone. The search stays inside
        // the parameter's range, so the chain that was solved is the chain
        // that is applied.
        const auto input = bandDetectorInput (context.multiband, band, context.left, context.right, context.sampleRate, context.stop);
        ++context.crossoverPasses;
        const auto range = thresholdRange (band);
        auto trial = context.multiband;
        const float found = searchBandThreshold (amountDb, range.lo, range.hi, [&] (float thresholdDb) {
            trial.band[band].thresholdDb = thresholdDb;
            ++context.detectorPasses;
            return bandReductionOnInput (trial, band, input, context.sampleRate, context.stop);
        });
        threshold = std::clamp (roundToHalf (found), range.lo, range.hi);
    }
    context.multiband.band[band].thresholdDb = threshold;
    return threshold;
}

} // namespace qh
