/*
 * Turns a captured stereo take into a TrackAnalysis. analyseTrack fills the basic fields first,
 * then measureLevels runs fresh loudness and true-peak meters over the audio in 4096-sample
 * blocks, and the spectral, crest and percentile measures follow on the same buffers. A capture
 * under three seconds returns with only the basic fields, and a failed long-spectrum measure
 * returns with the levels as well. measured is set to 1 only after every step has run.
 */
#include "listen/AnalyseTrack.h"

#include "dsp/LoudnessMeter.h"
#include "dsp/TruePeakMeter.h"
#include "listen/LevelMeasures.h"
#include "listen/SpectralMeasures.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace qh
{

namespace
{
// The same meters as the live output, so the analysis reads what they read.
void measureLevels (const float* left, const float* right, int count, double sampleRate, TrackAnalysis& out)
{
    constexpr int blockSize = 4096;
    constexpr int primeLength = 32;

    auto loudness = std::make_unique<dsp::LoudnessMeter>();
    auto truePeak = std::make_unique<dsp::TruePeakMeter>();
    loudness->prepare (sampleRate);

    // Fill the interpolator's history before peaks count, so the first
    // samples do not meet a history of zeros.
    const int primed = std::min (count, primeLength);
    // The first 32 samples (fewer if count is smaller) go through the meter and the peak is then
    // cleared, so they count toward the sample peak but never toward the true peak.
    truePeak->process (left, right, primed);
    truePeak->peak.store (0.0f);

    float maxMomentary = -100.0f;
    float largest = 0.0f;
    for (int start = 0; start < count; start += blockSize)
    {
        const int length = std::min (blockSize, count - start);
        loudness->process (left + start, right + start, length);
        // Skips what priming already fed: with 10000 samples the first block feeds the meter
        // samples 32 to 4095, and later blocks go in whole.
        const int from = std::max (start, primed);
        if (from < start + length)
            truePeak->process (left + from, right + from, start + length - from);
        maxMomentary = std::max (maxMomentary, loudness->momentary.load());
        for (int i = start; i < start + length; ++i)
            largest = std::max (largest, std::max (std::abs (left[i]), std::abs (right[i])));
    }

    out.integratedLufs = loudness->integratedLoudness();
    out.loudnessRangeLu = loudnessRangeFromHistogram (*loudness);
    // The 1e-12 floor keeps log10 finite: a silent track reads -240 dB.
    out.truePeakDbtp = static_cast<float> (20.0 * std::log10 (std::max (1e-12, static_cast<double> (truePeak->peak.load()))));
    out.samplePeakDb = static_cast<float> (20.0 * std::log10 (std::max (1e-12, static_cast<double> (largest))));
    out.plrDb = out.truePeakDbtp - out.integratedLufs;
    out.maxMomentaryLufs = maxMomentary;
}
} // namespace

TrackAnalysis analyseTrack (const ListenCapture& capture, bool forReference)
{
    TrackAnalysis a;
    // Only frames present in both channels are used.
    const int n = static_cast<int> (std::min (capture.left.size(), capture.right.size()));
    const double fs = capture.sampleRate;
    a.sampleRate = fs;
    a.tempoBpm = capture.tempoBpm;
    a.secondsHeard = static_cast<float> (static_cast<double> (n) / fs);
    a.forReference = forReference ? 1 : 0;

    // At 48 kHz that is 144000 frames.
    if (n < static_cast<int> (3.0 * fs))
        return a;

    const float* left = capture.left.data();
    const float* right = capture.right.data();
    measureLevels (left, right, n, fs, a);

    if (! measureLongSpectrum (left, right, n, fs, a))
        return a;
    measureShortSpectrum (left, right, n, fs, a);

    measureLowHighCrest (left, right, n, fs, a.crestLowDb, a.crestHighDb);

    const auto full = shortLevelPercentiles (left, right, n, fs, 0.0f);
    const auto highPassed = shortLevelPercentiles (left, right, n, fs, 100.0f);
    std::copy (std::begin (full.db), std::end (full.db), std::begin (a.levelPercentilesDb));
    std::copy (std::begin (highPassed.db), std::end (highPassed.db), std::begin (a.levelPercentilesHpDb));

    a.measured = 1;
    return a;
}

} // namespace qh
