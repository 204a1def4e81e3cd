/*
 * Renders audio offline through fresh, private module instances and measures the output.
 * renderChainInOrder builds each switched-on module in a slot range and streams it over the whole
 * buffer in 512-sample blocks, with its latency removed and its tail flushed by zeros. It gathers
 * each module's statistics, then meters loudness and true peak after a warm-up.
 * renderLimiterStreamed runs the limiter alone and feeds its output straight into the meter,
 * storing nothing. The warm-up length, min(count / 4, 0.5 s), sets both where the meters start
 * counting and where the limiter's statistics restart, so both cover the same stretch of output.
 */
#include "listen/OfflineRender.h"

#include "dsp/Clipper.h"
#include "dsp/Dither.h"
#include "dsp/Eq.h"
#include "dsp/Limiter.h"
#include "dsp/LoudnessMeter.h"
#include "dsp/Multiband.h"
#include "dsp/Saturation.h"
#include "dsp/Stereo.h"
#include "dsp/TruePeakMeter.h"

#include <algorithm>
#include <cmath>
#include <memory>

// Worker thread only: every module and meter here is a local instance.
namespace qh
{
namespace
{
// Block size for every module stream. Modules are prepared with it as their largest block.
constexpr int renderBlock = 512;
// Piece size of the meter loop. It only sets how often stop is checked, because the readings do
// not depend on it.
constexpr int meterBlock = 4096;

// A freshly constructed module with its settings mirror filled, and typed
// views of the ones whose statistics a render reads.
struct FreshModule
{
    // Owns the module. The typed pointers alias it and stay null for modules whose statistics are
    // not read.
    std::unique_ptr<dsp::Module> module;
    dsp::Multiband* multiband = nullptr;
    dsp::Clipper* clipper = nullptr;
    dsp::Limiter* limiter = nullptr;
};

// Fills the settings member before the caller prepares the module.
template <typename ModuleType, typename SettingsType>
std::unique_ptr<ModuleType> withSettings (const SettingsType& settings)
{
    auto m = std::make_unique<ModuleType>();
    m->settings = settings;
    return m;
}

// Any index outside the listed cases leaves every pointer null.
FreshModule makeFreshModule (int index, const ChainSettings& s)
{
    FreshModule f;
    switch (index)
    {
        case eqIndex:         f.module = withSettings<dsp::Eq> (s.eq); break;
        case saturationIndex: f.module = withSettings<dsp::Saturation> (s.saturation); break;
        case stereoIndex:     f.module = withSettings<dsp::Stereo> (s.stereo); break;
        case ditherIndex:     f.module = withSettings<dsp::Dither> (s.dither); break;
        case multibandIndex:
        {
            // The raw pointer is taken before the move. It stays valid because the object now
            // belongs to f.module.
            auto m = withSettings<dsp::Multiband> (s.multiband);
            f.multiband = m.get();
            f.module = std::move (m);
            break;
        }
        case clipperIndex:
        {
            auto m = withSettings<dsp::Clipper> (s.clipper);
            f.clipper = m.get();
            f.module = std::move (m);
            break;
        }
        case limiterIndex:
        {
            auto m = withSettings<dsp::Limiter> (s.limiter);
            f.limiter = m.get();
            f.module = std::move (m);
            break;
        }
        default: break;
    }
    return f;
}

// Runs one prepared module over count samples followed by latency zeros, in
// 512-sample blocks, and hands the aligned output to sink (left, right,
// output index of the first, count): stream sample q is output q - latency.
// The limiter's statistics restart at the block holding stream sample
// statsFrom.
template <typename Sink>
bool streamModule (FreshModule& f, const float* srcL, const float* srcR, int count, int statsFrom,
                   const StopCheck& stop, Sink&& sink)
{
    auto& module = *f.module;
    // A negative latency is treated as 0.
    const int latency = std::max (0, module.getLatencySamples());
    // The latency zeros after the input push out the module's delayed tail, so the sink gets
    // exactly count outputs. For example, count 1000 with latency 64 streams 1064 samples.
    const int total = count + latency;
    float blockL[renderBlock], blockR[renderBlock];

    for (int start = 0; start < total; start += renderBlock)
    {
        if (stop.requested())
            return false;

        const int n = std::min (renderBlock, total - start);
        // Counts how many of this block's samples come from the input; the rest are zeros. With
        // count 1000, latency 64 and start 512: n = min(512, 552) = 512 and fromInput = 488. The
        // block at 1024 has n = 40 and no input.
        const int fromInput = std::clamp (count - start, 0, n);
        std::copy_n (srcL + start, fromInput, blockL);
        std::copy_n (srcR + start, fromInput, blockR);
        std::fill (blockL + fromInput, blockL + n, 0.0f);
        std::fill (blockR + fromInput, blockR + n, 0.0f);

        // The reset comes before the block holding statsFrom is processed. The statistics
        // therefore include up to 511 samples before statsFrom.
        if (f.limiter != nullptr && statsFrom >= start && statsFrom < start + n)
        {
            f.limiter->reductionSum = 0.0;
            f.limiter->reductionMax = 0.0;
            f.limiter->sampleCount = 0;
        }

        // Processes in place, in the local block buffers.
        module.process (blockL, blockR, n);

        // skip drops the first latency outputs, which come before any input reaches the output.
        // With latency 64, the first block hands over 448 samples at output 0, and later blocks go
        // whole at start - latency.
        const int skip = std::clamp (latency - start, 0, n);
        if (skip < n)
            sink (blockL + skip, blockR + skip, start + skip - latency, n - skip);
    }
    return true;
}

// Reads run ahead of writes, so source and destination may be the same buffers.
bool streamModule (FreshModule& f, const float* srcL, const float* srcR, float* dstL, float* dstR, int count,
                   int statsFrom, const StopCheck& stop)
{
    // The sink's index is the output position, so output sample q lands at dst[q].
    return streamModule (f, srcL, srcR, count, statsFrom, stop, [dstL, dstR] (const float* l, const float* r, int at, int n) {
        std::copy_n (l, n, dstL + at);
        std::copy_n (r, n, dstR + at);
    });
}

// A render's measurement fed in pieces of any size: fresh meters, the
// warm-up first, then both histograms and the held peak cleared, then the
// rest. The meters go sample by sample, so the pieces do not change what
// they read.
class RenderMeter
{
public:
    // With a warm-up of 0, the clearing happens at once and every fed sample counts.
    RenderMeter (int count, double sampleRate, RenderMeasures m)
        : measures (m), warmUp (renderWarmUpSamples (count, sampleRate)), loudness (std::make_unique<dsp::LoudnessMeter>())
    {
        loudness->prepare (sampleRate);
        if (warmUp == 0)
            forgetWarmUp();
    }

    void feed (const float* left, const float* right, int n)
    {
        // Only the piece that crosses the end of the warm-up is split. With warmUp 100, fed 80 and
        // a 50-sample piece: 20 are taken, the meters are cleared, then 30 are taken. A piece
        // ending exactly at the warm-up leaves a remainder of 0, which take ignores.
        if (fed < warmUp && fed + n >= warmUp)
        {
            const int first = warmUp - fed;
            take (left, right, first);
            forgetWarmUp();
            left += first;
            right += first;
            n -= first;
        }
        take (left, right, n);
    }

    void finish (RenderStats& stats) const
    {
        // Each stat is written only if it was asked for, so a skipped meter leaves its default.
        if (measures.loudness)
            stats.integratedLufs = loudness->integratedLoudness();
        // The held linear peak is converted to dB and floored at 1e-12, so silence reads -240
        // dBTP, the same as the default, not minus infinity.
        if (measures.truePeak)
            stats.truePeakDbtp = static_cast<float> (20.0 * std::log10 (std::max (1e-12, static_cast<double> (peak.peak.load (std::memory_order_relaxed)))));
    }

private:
    void take (const float* left, const float* right, int n)
    {
        if (n <= 0)
            return;
        if (measures.loudness)
            loudness->process (left, right, n);
        if (measures.truePeak)
            peak.process (left, right, n);
        fed += n;
    }

    // The warm-up primes the filters and the ring; only what follows counts.
    void forgetWarmUp()
    {
        for (int i = 0; i < dsp::LoudnessMeter::histogramBins; ++i)
        {
            loudness->momentaryHistogram[i].store (0, std::memory_order_relaxed);
            loudness->shortTermHistogram[i].store (0, std::memory_order_relaxed);
        }
        // Zeroing the held peak means only post-warm-up samples can raise it.
        peak.peak.store (0.0f, std::memory_order_relaxed);
    }

    RenderMeasures measures;
    int warmUp, fed = 0;
    std::unique_ptr<dsp::LoudnessMeter> loudness;
    dsp::TruePeakMeter peak;
};

// Multiband and clipper figures average over every processed sample, warm-up included. The
// limiter's average runs from its restart point. A module that processed no samples keeps its
// defaults, except the limiter's maximum, which is always copied.
void takeModuleStats (const FreshModule& f, RenderStats& stats)
{
    if (f.multiband != nullptr && f.multiband->processedSamples > 0)
        for (int b = 0; b < 3; ++b)
            stats.multibandReductionDb[b] = static_cast<float> (f.multiband->reductionSumDb[b] / static_cast<double> (f.multiband->processedSamples));
    if (f.clipper != nullptr && f.clipper->processedSamples > 0.0)
        stats.clippedFraction = static_cast<float> (f.clipper->clippedSamples / f.clipper->processedSamples);
    if (f.limiter != nullptr)
    {
        if (f.limiter->sampleCount > 0)
            stats.limiterAverageReductionDb = static_cast<float> (f.limiter->reductionSum / static_cast<double> (f.limiter->sampleCount));
        stats.limiterMaxReductionDb = static_cast<float> (f.limiter->reductionMax);
    }
}
} // namespace

// 10 s at 48 kHz gives min(120000, 24000) = 24000 samples, and 1 s gives min(12000, 24000) =
// 12000. A negative count gives 0.
int renderWarmUpSamples (int count, double sampleRate)
{
    return std::max (0, std::min (count / 4, static_cast<int> (0.5 * sampleRate)));
}

bool measureRenderedOutput (const float* left, const float* right, int count, double sampleRate,
                            RenderMeasures measures, RenderStats& stats, const StopCheck& stop)
{
    // With neither measure asked for, stats are left untouched and no meter is built.
    if (! measures.loudness && ! measures.truePeak)
        return true;

    RenderMeter meter (count, sampleRate, measures);
    const int warmUp = renderWarmUpSamples (count, sampleRate);
    // Feeding the whole warm-up as one piece puts the clearing exactly at its end. The rest
    // follows in 4096-sample pieces, with a stop check before each.
    meter.feed (left, right, warmUp);
    for (int start = warmUp; start < count; start += meterBlock)
    {
        if (stop.requested())
            return false;
        meter.feed (left + start, right + start, std::min (meterBlock, count - start));
    }
    meter.finish (stats);
    return true;
}

bool renderChainInOrder (const ChainSettings& settings, const ModuleOrder& requestedOrder, const float* left,
                         const float* right, int count, double sampleRate, std::vector<float>& outLeft,
                         std::vector<float>& outRight, RenderStats& stats, int firstSlot, int endSlot,
                         RenderMeasures measures, const StopCheck& stop)
{
    // In the default order a slot's module is the one with that index.
    const auto& order = isValidModuleOrder (requestedOrder) ? requestedOrder : defaultModuleOrder;
    // Reset first, so an early false return leaves defaults instead of stale values.
    stats = RenderStats {};
    count = std::max (0, count);
    const auto size = static_cast<size_t> (count);
    if (! resizeUnlessStopped (outLeft, size, stop) || ! resizeUnlessStopped (outRight, size, stop))
        return false;
    // Used when no module ran. The input is copied to the output unless they are already the same
    // buffer.
    auto returnInput = [&] {
        if (outLeft.data() != left)
            std::copy_n (left, count, outLeft.data());
        if (outRight.data() != right)
            std::copy_n (right, count, outRight.data());
    };
    // !(sampleRate > 0) also catches NaN. isfinite catches infinity.
    if (! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
    {
        returnInput();
        return true;
    }

    // The first module reads the input, every later one its predecessor's
    // output in place.
    const int warmUp = renderWarmUpSamples (count, sampleRate);
    const float* sourceL = left;
    const float* sourceR = right;
    RenderStats measured;
    // Slots are clamped to [0, moduleCount). A module that is off is skipped without being built.
    for (int slot = std::max (firstSlot, 0); slot < std::min (endSlot, static_cast<int> (moduleCount)); ++slot)
    {
        const int m = order[(size_t) slot];
        if (! settings.moduleOn[m])
            continue;
        if (stop.requested())
            return false;
        auto fresh = makeFreshModule (m, settings);
        fresh.module->prepare (sampleRate, renderBlock);
        // In stream samples, warm-up plus this module's latency is output sample warmUp once
        // aligned.
        const int statsFrom = warmUp + fresh.module->getLatencySamples();
        // From the second module on, source and destination are the same vectors, which the buffer
        // overload of streamModule allows.
        if (! streamModule (fresh, sourceL, sourceR, outLeft.data(), outRight.data(), count, statsFrom, stop))
            return false;
        takeModuleStats (fresh, measured);
        sourceL = outLeft.data();
        sourceR = outRight.data();
    }
    // The source still points at the input only if every module in range was off.
    if (sourceL == left)
        returnInput();

    // Meters only the final output. The module stats gathered above stay in measured.
    if (! measureRenderedOutput (outLeft.data(), outRight.data(), count, sampleRate, measures, measured, stop))
        return false;
    // stats gets the values only when the whole render completed.
    stats = measured;
    return true;
}

bool renderChainMeasured (const ChainSettings& settings, const float* left, const float* right, int count,
                          double sampleRate, std::vector<float>& outLeft, std::vector<float>& outRight,
                          RenderStats& stats, int firstModule, int endModule, RenderMeasures measures,
                          const StopCheck& stop)
{
    // In the default order a module's slot is its index.
    return renderChainInOrder (settings, defaultModuleOrder, left, right, count, sampleRate, outLeft, outRight, stats,
                               firstModule, endModule, measures, stop);
}

bool renderLimiterStreamed (const dsp::LimiterSettings& settings, const float* left, const float* right, int count,
                            double sampleRate, RenderMeasures measures, RenderStats& stats, const StopCheck& stop,
                            const float* levelsLeft, const float* levelsRight)
{
    stats = RenderStats {};
    count = std::max (0, count);
    if (! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        return true; // nothing rendered, nothing measured

    // makeFreshModule reads only the limiter field of this default ChainSettings.
    ChainSettings chain;
    chain.limiter = settings;
    auto fresh = makeFreshModule (limiterIndex, chain);
    fresh.module->prepare (sampleRate, renderBlock);
    const int latency = fresh.module->getLatencySamples();
    // The levels must span the whole stream, including the latency zeros.
    fresh.limiter->useStage1Levels (levelsLeft, levelsRight, static_cast<int64_t> (count) + latency);

    RenderStats measured;
    RenderMeter meter (count, sampleRate, measures);
    // The same restart point as the chain render, so the two measure the same stretch.
    const int statsFrom = renderWarmUpSamples (count, sampleRate) + latency;
    // The sink ignores the output index. The stream hands over aligned output in order, so feeding
    // it as it arrives matches metering a stored buffer.
    if (! streamModule (fresh, left, right, count, statsFrom, stop,
                        [&meter] (const float* l, const float* r, int, int n) { meter.feed (l, r, n); }))
        return false;
    takeModuleStats (fresh, measured);
    meter.finish (measured);
    stats = measured;
    return true;
}

void renderChainOffline (const ChainSettings& settings, const float* left, const float* right, int count,
                         double sampleRate, std::vector<float>& outLeft, std::vector<float>& outRight,
                         RenderStats& stats, int firstModule, int endModule, const StopCheck& stop)
{
    // Measures both loudness and true peak, and discards the stopped result.
    renderChainMeasured (settings, left, right, count, sampleRate, outLeft, outRight, stats, firstModule, endModule,
                         RenderMeasures {}, stop);
}

} // namespace qh
