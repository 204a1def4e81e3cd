// The clipper against the path it replaced (JUCE's oversampler, every glide
// stepped at every frame): the same arithmetic on the same oversampled
// samples, so the same output, counts, history and meter to the bit.
#include "dsp/Clipper.h"
#include "support/Programme.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{
using namespace qh::dsp;
namespace t = qh::test;

// The ratio is floored at 1e-12 so log10 never sees zero; a ratio of 2 gives about 6.02 dB.
double amountDb (double ratio) { return 20.0 * std::log10 (std::max (ratio, 1e-12)); }

// Reference clipper the test holds Clipper to bit for bit. It runs juce's Oversampling on
// 512-frame chunks and steps each glide once per oversampled frame.
class OldPathClipper
{
public:
    ClipperSettings settings;
    LevelHistory clipHistory;
    double clippedSamples = 0.0, processedSamples = 0.0;
    float meter = 0.0f;

    void prepare (double newSampleRate)
    {
        sampleRate = newSampleRate;
        // The factor is 4 up to 50 kHz and 2 above. The oversampler gets factor / 2 stages, which
        // means two ×2 stages at 48 kHz and one at 96 kHz, so both reach 192 kHz inside.
        factor = sampleRate <= 50000.0 ? 4 : 2;
        oversampler = std::make_unique<juce::dsp::Oversampling<float>> (
            2, static_cast<size_t> (factor / 2), juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, true);
        // Prepared for 512 frames, which is why process feeds it chunks of at most 512.
        oversampler->initProcessing (512);
        work.setSize (2, 512);
        // Computed for the oversampled rate because the glides below step once per oversampled
        // frame.
        coefficient = smoothingCoefficient (factor * sampleRate, 0.02);
        // The glides start at the current settings, so the first block does not glide in from the
        // defaults.
        ceiling = dbToGain (settings.ceilingDb);
        softness = settings.softnessPercent / 100.0;
        drive = dbToGain (settings.driveDb);
    }

    void process (float* left, float* right, int numSamples)
    {
        juce::ScopedNoDenormals noDenormals;
        const double ceilingTarget = dbToGain (settings.ceilingDb);
        const double softnessTarget = settings.softnessPercent / 100.0;
        const double driveTarget = dbToGain (settings.driveDb);
        // The history interval is 10 ms in base-rate frames, at least 1: for example 441 at 44.1
        // kHz.
        const int interval = std::max (static_cast<int> (0.01 * sampleRate), 1);
        double blockMaxRatio = 1.0, clipped = 0.0;
        size_t frames = 0;
        float* io[2] = { left, right };
        // A 1000-frame host block becomes chunks of 512 and 488; the glides and interval state
        // carry across chunks and calls.
        for (int offset = 0; offset < numSamples; offset += 512)
        {
            const int length = std::min (512, numSamples - offset);
            for (int ch = 0; ch < 2; ++ch)
                std::copy_n (io[ch] + offset, length, work.getWritePointer (ch));
            juce::dsp::AudioBlock<float> block (work.getArrayOfWritePointers(), 2, static_cast<size_t> (length));
            auto up = oversampler->processSamplesUp (block);
            for (size_t j = 0; j < up.getNumSamples(); ++j)
            {
                // A one-pole step toward each target, shared by both channels of the frame.
                ceiling = (ceiling - ceilingTarget) * coefficient + ceilingTarget;
                softness = (softness - softnessTarget) * coefficient + softnessTarget;
                drive = (drive - driveTarget) * coefficient + driveTarget;
                const double s = std::clamp (softness, 0.0, 1.0);
                // Softness 0 puts the knee at the ceiling, 1 at half of it, and 0.4 at 0.8 ×
                // ceiling.
                const double knee = (1.0 - s / 2.0) * ceiling;
                const double span = ceiling - knee;
                for (size_t ch = 0; ch < 2; ++ch)
                {
                    float* channel = up.getChannelPointer (ch);
                    const double y = channel[j] * drive;
                    const double a = std::abs (y);
                    if (a > knee)
                    {
                        // A zero span pins the output to the ceiling. Otherwise tanh approaches
                        // the ceiling without passing it; for example, knee 0.8, span 0.2 and
                        // input 0.9 give 0.8 + 0.2 tanh(0.5).
                        const double magnitude = span < 1e-9 ? ceiling : knee + std::tanh ((a - knee) / span) * span;
                        clipped += 1.0;
                        // The ratio is input over output magnitude, at least 1, and serves as the
                        // clip amount.
                        const double ratio = a / std::max (magnitude, 1e-9);
                        intervalMaxRatio = std::max (intervalMaxRatio, ratio);
                        blockMaxRatio = std::max (blockMaxRatio, ratio);
                        channel[j] = static_cast<float> (std::copysign (magnitude, y));
                    }
                    else
                    {
                        channel[j] = static_cast<float> (y);
                    }
                }
                // (j + 1) % factor marks the end of one base-rate frame. The chunk length times
                // factor is a multiple of factor, so this stays aligned when j restarts at each
                // chunk.
                if ((j + 1) % static_cast<size_t> (factor) == 0 && ++intervalCount >= interval)
                {
                    clipHistory.push (static_cast<float> (amountDb (intervalMaxRatio)));
                    intervalCount = 0;
                    intervalMaxRatio = 1.0;
                }
            }
            // Counts oversampled frames; both channels are added to processedSamples below.
            frames += up.getNumSamples();
            // Writes the downsampled result back into work through the block that wraps it.
            oversampler->processSamplesDown (block);
            for (int ch = 0; ch < 2; ++ch)
                std::copy_n (work.getReadPointer (ch), length, io[ch] + offset);
        }
        clippedSamples += clipped;
        processedSamples += 2.0 * static_cast<double> (frames);
        // The meter is minus the largest clip of this call in dB, and 0 when nothing clipped,
        // since blockMaxRatio starts at 1.
        meter = static_cast<float> (0.0 - amountDb (blockMaxRatio));
    }

private:
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
    juce::AudioBuffer<float> work;
    double ceiling = 1.0, softness = 0.0, drive = 1.0, coefficient = 0.0, sampleRate = 48000.0;
    double intervalMaxRatio = 1.0;
    // These persist between calls, so a 10 ms interval can span host blocks.
    int intervalCount = 0, factor = 4;
};
} // namespace

TEST (ClipperOldPath, OutputCountsHistoryAndMeterAreTheOldOnesBitForBit)
{
    // Settings change every few blocks, so the glides run as well as the
    // settled stretches; host blocks of odd sizes cross the 512-frame chunks.
    const ClipperSettings changes[] = { { -3.0f, 40.0f, 0.0f }, { -6.0f, 0.0f, 4.0f }, { -1.0f, 100.0f, 12.0f },
                                        { -9.0f, 65.0f, 1.5f } };
    const int blocks[] = { 512, 37, 1000, 512, 300, 64 };
    for (double sampleRate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (sampleRate);
        auto current = t::movingProgramme (sampleRate, 4.0, 6.0, 3);
        // A quiet first second: whole chunks that never reach the knee.
        for (int i = 0; i < static_cast<int> (sampleRate); ++i)
        {
            current.left[static_cast<size_t> (i)] *= 0.2f;
            current.right[static_cast<size_t> (i)] *= 0.2f;
        }
        // Both paths get identical input; each processes its own copy in place.
        auto old = current;
        Clipper clipper;
        OldPathClipper reference;
        // Set before prepare, so both glides start from changes[0].
        clipper.settings = reference.settings = changes[0];
        clipper.prepare (sampleRate, 512);
        reference.prepare (sampleRate);

        int offset = 0;
        for (size_t block = 0; offset < current.size(); ++block)
        {
            const int count = std::min (blocks[block % std::size (blocks)], current.size() - offset);
            // Settings move to the next of the four every five blocks, so glides run after each
            // change and settle in between.
            const auto& s = changes[(block / 5) % std::size (changes)];
            clipper.settings = reference.settings = s;
            clipper.process (current.left.data() + offset, current.right.data() + offset, count);
            reference.process (old.left.data() + offset, old.right.data() + offset, count);
            // The meter is compared after every block, not only at the end.
            ASSERT_EQ (clipper.meter.load(), reference.meter) << "block " << block;
            offset += count;
        }
        EXPECT_EQ (current.left, old.left);
        EXPECT_EQ (current.right, old.right);
        EXPECT_EQ (clipper.clippedSamples, reference.clippedSamples);
        EXPECT_EQ (clipper.processedSamples, reference.processedSamples);
        // More than 1 % must clip, so matching counts prove more than silence agreeing.
        EXPECT_GT (clipper.clippedSamples, 0.01 * clipper.processedSamples); // it did clip
        EXPECT_EQ (clipper.clipHistory.writeIndex.load(), reference.clipHistory.writeIndex.load());
        for (int i = 0; i < LevelHistory::size; ++i)
            EXPECT_EQ (clipper.clipHistory.get (i), reference.clipHistory.get (i)) << i;
    }
}
