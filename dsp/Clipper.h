#pragma once

#include "dsp/LevelHistory.h"
#include "dsp/Module.h"
#include "dsp/Oversampler.h"

namespace qh::dsp
{

// Drives the signal into a ceiling with a soft tanh knee, oversampled 4x (2x
// above 50 kHz) so the clipping aliases little. Below the knee the signal
// passes unchanged. Audio thread (or a worker's private instance) only; the
// history and the meter are read by other threads.
class Clipper : public Module
{
public:
    Clipper();
    ~Clipper() override;

    void prepare (double newSampleRate, int maxBlockSize) override;
    void reset() override;
    int getLatencySamples() const override { return latency; }
    void process (float* left, float* right, int numSamples) override;

    // The largest clip amount in dB of every 10 ms.
    LevelHistory clipHistory;
    // Since the last reset, in oversampled channel samples; read by the owner
    // of an offline instance after its render.
    double clippedSamples = 0.0;
    double processedSamples = 0.0;

    ClipperSettings settings;

private:
    Oversampler oversampler;

    double ceiling = 1.0, ceilingTarget = 1.0;
    double softness = 0.0, softnessTarget = 0.0;
    double drive = 1.0, driveTarget = 1.0;
    double coefficient = 0.0;

    double sampleRate = 48000.0;
    int latency = 0;
    int factor = 4;
    int chunkLength = 512;

    // The running 10 ms interval, counted in base-rate samples, and its
    // largest ratio of input to output magnitude (1 when nothing clipped).
    int intervalCount = 0;
    double intervalMaxRatio = 1.0;
};

} // namespace qh::dsp
