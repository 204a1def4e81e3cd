#pragma once

#include "listen/StopCheck.h"
#include "model/ChainSettings.h"
#include "model/ModuleOrder.h"

#include <vector>

namespace qh
{

// What one offline render measured. Values of a module that is off or outside
// the rendered range stay at their "nothing measured" defaults.
struct RenderStats
{
    float integratedLufs = -100.0f;   // output after the warm-up
    float truePeakDbtp = -240.0f;     // output after the warm-up
    float multibandReductionDb[3] { 0.0f, 0.0f, 0.0f }; // low, mid, high, whole render
    float clippedFraction = 0.0f;     // clipped / processed samples of the clipper
    float limiterAverageReductionDb = 0.0f; // from the warm-up point on
    float limiterMaxReductionDb = 0.0f;     // from the warm-up point on
};

// Renders count samples through fresh private instances of the modules with
// index firstModule to endModule - 1 that settings switch on, in index order
// (EQ in natural phase), each aligned: its latency removed and its tail
// flushed with zeros, so outLeft and outRight hold exactly count samples.
// Then measures the output after a warm-up of min(count / 4, 0.5 s).
// Nothing is shared with the live chain. outLeft and outRight may be the
// vectors whose first samples left and right are. A sample rate that is not positive
// renders nothing (the input comes back) and measures nothing. After a stop
// request the output and stats are incomplete. Worker thread.
void renderChainOffline (const ChainSettings& settings, const float* left, const float* right, int count,
                         double sampleRate, std::vector<float>& outLeft, std::vector<float>& outRight,
                         RenderStats& stats, int firstModule, int endModule, const StopCheck& stop = {});

// The same render with a choice of what to measure, for solvers that read
// only some of the values (a meter that is skipped leaves its stat at the
// default). Returns false when stopped.
struct RenderMeasures
{
    bool loudness = true;
    bool truePeak = true;
};

bool renderChainMeasured (const ChainSettings& settings, const float* left, const float* right, int count,
                          double sampleRate, std::vector<float>& outLeft, std::vector<float>& outRight,
                          RenderStats& stats, int firstModule, int endModule, RenderMeasures measures,
                          const StopCheck& stop);

// The render of the modules in the slots firstSlot to endSlot - 1 of order,
// in that order: what a solve renders, so that it solves the chain as it
// will play. An order that is not valid renders in index order. Returns
// false when stopped.
bool renderChainInOrder (const ChainSettings& settings, const ModuleOrder& order, const float* left,
                         const float* right, int count, double sampleRate, std::vector<float>& outLeft,
                         std::vector<float>& outRight, RenderStats& stats, int firstSlot, int endSlot,
                         RenderMeasures measures, const StopCheck& stop);

// The measurement step alone over rendered audio: fresh meters, the warm-up
// fed first, then the histograms and the held peak cleared and the rest fed.
// Fills integratedLufs and truePeakDbtp as asked. Returns false when stopped.
bool measureRenderedOutput (const float* left, const float* right, int count, double sampleRate,
                            RenderMeasures measures, RenderStats& stats, const StopCheck& stop);

// A render of the limiter alone with settings over count samples, measured
// as it goes, keeping no output: what renderChainMeasured measures for
// [limiterIndex, limiterIndex + 1), to the bit. Given stage-1 levels
// (count + latency entries by dsp::Limiter::measureStage1Levels over the
// same audio; levelsRight nullptr for linked ones) the stage-1 detectors do
// not run again: a search render of the gain solve, the full render's
// within float rounding. Returns false when stopped. Worker thread; calls
// with separate stats may run at once.
bool renderLimiterStreamed (const dsp::LimiterSettings& settings, const float* left, const float* right, int count,
                            double sampleRate, RenderMeasures measures, RenderStats& stats, const StopCheck& stop,
                            const float* levelsLeft = nullptr, const float* levelsRight = nullptr);

// Warm-up length of a render of count samples.
int renderWarmUpSamples (int count, double sampleRate);

} // namespace qh
