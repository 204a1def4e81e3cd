// TO TARGET corrects the gain from the integrated loudness since the last
// reset, not from what plays at the moment of the press.
#include "EditorFixture.h"

#include "support/LoudnessReference.h"

#include <cmath>
#include <vector>

namespace
{
using qh::test::EditorTest;

// Points on the key's face, in panel units.
const juce::Point<float> toTargetAt { 1193, 728 };

// A 997 Hz tone at one level, then at another, both channels alike.
std::vector<float> levelStep (double firstSeconds, float firstAmplitude, double thenSeconds, float thenAmplitude)
{
    const int first = (int) (firstSeconds * 48000.0), then = (int) (thenSeconds * 48000.0);
    std::vector<float> x ((size_t) (first + then));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = ((int) i < first ? firstAmplitude : thenAmplitude)
               * std::sin (2.0f * juce::MathConstants<float>::pi * 997.0f * (float) i / 48000.0f);
    return x;
}

using ToTargetReading = EditorTest;

// Within 10 LU of each other both levels count towards the integrated
// reading (the relative gate keeps them), which the last 3 s alone do not
// show: the step is chosen so the two readings lie several LU apart.
TEST_F (ToTargetReading, TheGainFollowsTheIntegratedLoudnessAcrossALevelStep)
{
    struct Case
    {
        const char* name;
        std::vector<float> audio;
    };
    const Case cases[] = {
        { "loud, then 6 dB down", levelStep (6.0, 0.1f, 3.0, 0.05f) },
        { "quiet, then 6 dB up", levelStep (6.0, 0.05f, 3.0, 0.1f) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        processor.setParameterValue ("li_gain", 2.0f);
        processor.engine.outputLoudness.prepare (48000.0);
        processor.engine.outputLoudness.process (c.audio.data(), c.audio.data(), (int) c.audio.size());

        const double integrated = qh::test::ebuIntegratedLufs (c.audio, c.audio, 48000.0);
        const int last3s = (int) c.audio.size() - 3 * 48000;
        const double lastThreeSeconds = qh::test::ebuIntegratedLufs (c.audio, c.audio, 48000.0, last3s);
        ASSERT_GT (std::abs (integrated - lastThreeSeconds), 3.0);

        click (toTargetAt);
        // -9 LUFS target, +2 dB of gain before: the gain moves by what is missing.
        EXPECT_NEAR (raw ("li_gain"), -9.0 + 2.0 - integrated, 0.1) << integrated << " integrated, " << lastThreeSeconds
                                                                   << " over the last 3 s";
    }
}
} // namespace
