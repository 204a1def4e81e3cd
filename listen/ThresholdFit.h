#pragma once

#include "dsp/ModuleSettings.h"
#include "listen/StopCheck.h"
#include "listen/TrackAnalysis.h"

#include <functional>
#include <vector>

namespace qh
{

// What a multiband threshold fit works on: the multiband settings of the
// result being built (the fitted threshold is written into them), the EQ'd
// heard audio (an empty channel means there is none: the analysis then
// gives an estimate), its sample rate and the analysis.
struct BandFitContext
{
    dsp::MultibandSettings& multiband;
    const std::vector<float>& left;
    const std::vector<float>& right;
    double sampleRate;
    const TrackAnalysis& analysis;
    StopCheck stop {};
    int crossoverPasses = 0; // passes of the crossovers over the audio, by the fits on this context
    int detectorPasses = 0;  // passes of a band's detector alone
};

// Average gain reduction in dB of one band (0 low, 1 mid, 2 high) of a fresh
// multiband compressor run over the audio (the shorter channel counts),
// whose crossovers and make-up gains glide from their defaults to settings.
// A band outside 0-2 or a stop request gives 0. Worker thread.
float measureMultibandReduction (const dsp::MultibandSettings& settings, int band, const std::vector<float>& left,
                                 const std::vector<float>& right, double sampleRate, const StopCheck& stop = {});

// Solves the band's threshold so that it reduces by about amountDb on
// average (nine bisection steps within the parameter's range), or estimates
// it from the analysis without audio; rounded to 0.5 dB, stored into the
// band's thresholdDb and returned. A band outside 0-2 changes nothing and
// gives 0. Worker thread.
float fitBandThreshold (BandFitContext& context, int band, float amountDb);

// What one band's detector hears over the audio (the shorter channel counts)
// in a fresh multiband compressor with these settings: the input of every
// measurement of that band whatever its threshold, ratio and times. Empty
// for a band outside 0-2 or after a stop request.
std::vector<double> bandDetectorInput (const dsp::MultibandSettings& settings, int band, const std::vector<float>& left,
                                       const std::vector<float>& right, double sampleRate, const StopCheck& stop = {});

// measureMultibandReduction's result from that input alone, to the bit; 0
// after a stop request.
float bandReductionOnInput (const dsp::MultibandSettings& settings, int band, const std::vector<double>& input,
                            double sampleRate, const StopCheck& stop = {});

// The bisection alone, over any reduction-at-threshold function: nine
// midpoints between lo and hi, moving up while the reduction exceeds the
// amount. Returns the final midpoint, unrounded.
float searchBandThreshold (float amountDb, float lo, float hi, const std::function<float (float thresholdDb)>& reductionAt);

// The estimate without audio: the 90th-percentile level of the 80 Hz band
// (low band) or the 10 kHz band (others), or of the next band up that is not
// empty, minus 3 dB, rounded to 0.5 dB and held in the parameter's range.
float estimateBandThreshold (const TrackAnalysis& analysis, int band);

} // namespace qh
