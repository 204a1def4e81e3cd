/*
 * Each block is cut into chunks, upsampled, driven and clipped one oversampled frame at a time,
 * then downsampled back into the caller's buffers in place. Ceiling, softness and drive glide per
 * frame towards targets read from settings each block; reset snaps them to the targets. Clip
 * amounts feed a per-interval history, a per-block meter and running sample counts. prepare must
 * run first, or process leaves the buffers as they are.
 */
#include "dsp/Clipper.h"
#include "dsp/DspMath.h"

#include "dsp/OversamplerSetup.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace qh::dsp
{

namespace
{

// How far a sample was pulled in, in dB, from input over output magnitude.
double amountDb (double ratio) { return 20.0 * std::log10 (std::max (ratio, 1e-12)); }

// The largest magnitude of both channels; a NaN counts for nothing, as it
// never passes a knee.
float largestMagnitude (float* const* channels, size_t count)
{
    float largest = 0.0f;
    // Reads exactly two channels; count is the oversampled length of a chunk.
    for (int ch = 0; ch < 2; ++ch)
        for (size_t j = 0; j < count; ++j)
        {
            const float a = std::abs (channels[ch][j]);
            largest = largest < a ? a : largest;
        }
    return largest;
}
} // namespace

Clipper::Clipper() = default;
Clipper::~Clipper() = default;

void Clipper::prepare (double newSampleRate, int maxBlockSize)
{
    sampleRate = newSampleRate;
    // Chunks are at least 16 samples long, even for tiny host blocks.
    chunkLength = std::max (maxBlockSize, 16);
    factor = oversamplingFactor (sampleRate);

    prepareOversampler (oversampler, sampleRate, chunkLength);
    latency = oversamplerLatencySamples (oversampler);
    // The coefficient is computed for the oversampled rate, because the glides below step once per
    // oversampled frame.
    coefficient = smoothingCoefficient (factor * sampleRate, 0.02);

    reset();
}

void Clipper::reset()
{
    oversampler.reset();

    // Current and target values are equal after a reset, so nothing glides and the fast path below
    // is open.
    ceiling = ceilingTarget = dbToGain (settings.ceilingDb);
    softness = softnessTarget = settings.softnessPercent / 100.0;
    drive = driveTarget = dbToGain (settings.driveDb);

    intervalCount = 0;
    intervalMaxRatio = 1.0;
    clippedSamples = 0.0;
    processedSamples = 0.0;
    clipHistory.fill (0.0f);
}

void Clipper::process (float* left, float* right, int numSamples)
{
    if (! oversampler.isPrepared())
        return; // not prepared yet: nothing to oversample with

    juce::ScopedNoDenormals noDenormals;

    // Targets are reread every block, so a settings change starts a glide from the next block on.
    ceilingTarget = dbToGain (settings.ceilingDb);
    softnessTarget = settings.softnessPercent / 100.0;
    driveTarget = dbToGain (settings.driveDb);
    // Ten ms in base-rate samples, at least 1: 480 at 48 kHz.
    const int interval = std::max (static_cast<int> (0.01 * sampleRate), 1);
    double blockMaxRatio = 1.0;
    double clipped = 0.0;
    size_t frames = 0;

    // A base-rate sample ends with every factor-th oversampled frame.
    const auto endBaseSample = [&]
    {
        // intervalCount survives across blocks, so one interval can span a block boundary.
        if (++intervalCount >= interval)
        {
            clipHistory.push (static_cast<float> (amountDb (intervalMaxRatio)));
            intervalCount = 0;
            intervalMaxRatio = 1.0;
        }
    };

    // Chunking keeps the upsampled length within what the oversampler was prepared for. For
    // example, 1000 samples with a chunk length of 512 run as 512, then 488.
    for (int offset = 0; offset < numSamples; offset += chunkLength)
    {
        const int length = std::min (chunkLength, numSamples - offset);
        float* const* upChannels = oversampler.processUp (left + offset, right + offset, length);
        // At 4x, a 488-sample chunk gives 1952 frames.
        const auto upLength = static_cast<size_t> (length * factor);
        frames += upLength;

        // Settled glides stay where they are, and so does the knee.
        const bool gliding = ceiling != ceilingTarget || softness != softnessTarget || drive != driveTarget;
        double knee = 0.0, span = 0.0;
        const auto placeKnee = [&]
        {
            const double s = std::clamp (softness, 0.0, 1.0);
            knee = (1.0 - s / 2.0) * ceiling;
            span = ceiling - knee;
        };
        // Softness 0 puts the knee at the ceiling with zero span; softness 1 puts it at half the
        // ceiling. With ceiling 1 and softness 0.5, the knee is 0.75 and the span 0.25.
        placeKnee();

        // This path needs settled glides and a chunk peak that stays at or below the knee once
        // driven. The intervals still advance once per base-rate sample.
        if (! gliding && ! (largestMagnitude (upChannels, upLength) * drive > knee))
        {
            // Nothing reaches the knee: every sample is only driven.
            for (int ch = 0; ch < 2; ++ch)
                for (size_t j = 0; j < upLength; ++j)
                    upChannels[ch][j] = static_cast<float> (upChannels[ch][j] * drive);
            for (int i = 0; i < length; ++i)
                endBaseSample();
        }
        else
        {
            size_t j = 0;
            for (int i = 0; i < length; ++i)
            {
                for (int k = 0; k < factor; ++k, ++j)
                {
                    if (gliding)
                    {
                        // One-pole step towards each target, once per oversampled frame; the knee
                        // follows.
                        ceiling = (ceiling - ceilingTarget) * coefficient + ceilingTarget;
                        softness = (softness - softnessTarget) * coefficient + softnessTarget;
                        drive = (drive - driveTarget) * coefficient + driveTarget;
                        placeKnee();
                    }

                    for (int ch = 0; ch < 2; ++ch)
                    {
                        float* channel = upChannels[ch];
                        const double y = channel[j] * drive;
                        const double a = std::abs (y);
                        if (a > knee)
                        {
                            // With almost no span the output is a hard clip at the ceiling.
                            // Otherwise tanh maps the excess over the knee into the span: knee
                            // 0.75, span 0.25 and a = 1 give about 0.94.
                            const double magnitude
                                = span < 1e-9 ? ceiling : knee + std::tanh ((a - knee) / span) * span;
                            const double out = std::copysign (magnitude, y);
                            // Counted per channel sample, as processedSamples counts two per
                            // frame.
                            clipped += 1.0;
                            // The largest ratio gives the largest amount in dB;
                            // the logarithm is taken once per interval and block.
                            const double ratio = a / std::max (magnitude, 1e-9);
                            intervalMaxRatio = std::max (intervalMaxRatio, ratio);
                            blockMaxRatio = std::max (blockMaxRatio, ratio);
                            channel[j] = static_cast<float> (out);
                        }
                        else
                        {
                            channel[j] = static_cast<float> (y);
                        }
                    }
                }
                endBaseSample();
            }
        }

        // Both channels are clipped before the chunk is downsampled into the caller's buffers at
        // the same offset.
        oversampler.processDown (left + offset, right + offset, length);
    }

    clippedSamples += clipped;
    processedSamples += 2.0 * static_cast<double> (frames);
    // The meter is the negated dB of the block's largest ratio: a ratio of 2 shows about -6.02.
    meter.store (static_cast<float> (0.0 - amountDb (blockMaxRatio))); // +0 when nothing clipped
    resetIfNotFinite (left, right, numSamples);
}

} // namespace qh::dsp
