#pragma once

#include "listen/TrackAnalysis.h"
#include "model/ChainSettings.h"
#include "model/ListenRecords.h"
#include "model/ModuleOrder.h"

#include <vector>

namespace qh::test
{

// A heard track and what LISTEN measured on it.
struct HeardTrack
{
    ListenCapture capture;
    TrackAnalysis analysis;
};

// The programme scaled to integratedLufs by libebur128, and its analysis.
HeardTrack heardTrack (double sampleRate, double seconds, double integratedLufs);

// Steady partials, eight to a third-octave band, whose band levels follow
// bandDb (up to a common offset), at 48 kHz and scaled to integratedLufs.
// The channels differ in phase only. With its analysis.
HeardTrack balancedTrack (double seconds, const float (&bandDb)[thirdOctaveBandCount], double integratedLufs);

// The same audio at four times the rate (zeros stuffed, then a long
// linear-phase low-pass), and its analysis.
HeardTrack fourTimesTheRate (const HeardTrack& track);

// The 20 s track at -16 LUFS, 48 kHz, made once per test executable.
const HeardTrack& twentySecondTrack();

// Plays the capture through fresh modules as the live chain runs them: in
// blocks of 512, in order, each module on its settings when switched on;
// the output is aligned by the chain's total latency.
void playThroughChain (const ChainSettings& settings, const ModuleOrder& order, const ListenCapture& capture,
                       std::vector<float>& left, std::vector<float>& right);

// The result played through the chain in the given order reaches the
// inputs' target within 0.15 LU (libebur128, after the build's warm-up) and
// its true peak (the sinc reference) stays under their ceiling.
void expectReachesTheTarget (const BuildResult& result, const BuildInputs& inputs, const ModuleOrder& order,
                             const ListenCapture& capture);

// True peak in dBTP of both channels by the slow sinc reference, evaluated
// around the largest samples only (libebur128's short interpolator reads
// about 0.1 dB high on heavily limited audio; the full reference is too slow
// for 20 s).
double truePeakAroundLoudestSamples (const std::vector<float>& left, const std::vector<float>& right);

// Every value of the record inside its parameter's range, and finite.
void expectInsideParameterRanges (const ChainSettings& settings);

// Two results equal field by field, note by note.
void expectSameResult (const BuildResult& a, const BuildResult& b);

} // namespace qh::test
