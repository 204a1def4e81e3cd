// Loads the built VST3 bundle through JUCE's own VST3 hosting, in-process,
// and checks what a host sees.
#include "model/ParameterTable.h"
#include "model/ParameterText.h"
#include "plugin/QuellhavenProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include "support/LoudnessReference.h"
#include "support/TruePeakReference.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

namespace
{
// Every test gets an instance of its own, as a host's fresh insert would be:
// work that one test sets off in the plug-in (a target move re-solves the
// gain 600 ms later, say) must not land in another test's measurement.
class HostedPlugin : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, QH_VST3_BUNDLE);
        ASSERT_EQ (types.size(), 1) << "no plug-in found in " << QH_VST3_BUNDLE;
        description = std::make_unique<juce::PluginDescription> (*types[0]);
    }

    static void TearDownTestSuite() { description.reset(); }

    void SetUp() override
    {
        ASSERT_NE (description, nullptr);
        instance = makeInstance();
        ASSERT_NE (instance, nullptr);
        for (int i = 0; i < qh::parameterCount; ++i)
            ASSERT_EQ (instance->getParameters()[i]->getValue(), instance->getParameters()[i]->getDefaultValue())
                << "not a fresh instance: " << qh::parameterTable[(size_t) i].id;
    }

    static std::unique_ptr<juce::AudioPluginInstance> makeInstance()
    {
        juce::VST3PluginFormat format;
        juce::String error;
        auto made = format.createInstanceFromDescription (*description, 48000.0, 512, error);
        EXPECT_NE (made, nullptr) << error;
        return made;
    }

    static juce::AudioProcessorParameter& hostParameter (juce::AudioPluginInstance& p, const char* id)
    {
        return *p.getParameters()[qh::parameterIndexOf (id)];
    }

    juce::AudioProcessorParameter& hostParameter (const char* id) { return hostParameter (*instance, id); }

    // The plug-in's own parameter objects, built in this process, give the
    // normalised mapping to compare with.
    const juce::RangedAudioParameter& localParameter (const char* id)
    {
        return *local.parameters.getParameter (id);
    }

    static std::unique_ptr<juce::PluginDescription> description;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    QuellhavenProcessor local;
};

std::unique_ptr<juce::PluginDescription> HostedPlugin::description;

juce::String expectedText (const qh::ParamSpec& row, float realValue)
{
    if (row.unitKind == qh::UnitKind::toggle)
        return realValue > 0.5f ? "On" : "Off";
    return qh::formatParameterValue (row, realValue);
}

// A legal normalised value for a parameter: discrete ones on a step.
float legalNormalised (const juce::AudioProcessorParameter& p, float x)
{
    const auto steps = p.getNumSteps();
    if (p.isDiscrete() && steps > 1)
        return std::round (x * (float) (steps - 1)) / (float) (steps - 1);
    return x;
}

// Another legal normalised value than v.
float otherNormalised (const juce::AudioProcessorParameter& p, float v)
{
    const auto steps = p.getNumSteps();
    if (p.isDiscrete() && steps > 1)
    {
        const auto step = juce::roundToInt (v * (float) (steps - 1));
        return (float) ((step + 1) % steps) / (float) (steps - 1);
    }
    return std::fmod (v + 0.5f, 1.0f);
}
} // namespace

TEST_F (HostedPlugin, Identity)
{
    EXPECT_EQ (description->name, "Quellhaven");
    EXPECT_EQ (description->manufacturerName, "Orbitwell");
    EXPECT_FALSE (description->isInstrument);
    EXPECT_EQ (instance->getName(), "Quellhaven");
}

// The 77 rows in table order, then the bypass JUCE's wrapper adds.
TEST_F (HostedPlugin, ParametersInTableOrderWithNamesAndAutomation)
{
    const auto& params = instance->getParameters();
    ASSERT_EQ (params.size(), qh::parameterCount + 1);

    for (int i = 0; i < qh::parameterCount; ++i)
    {
        const auto& row = qh::parameterTable[(size_t) i];
        SCOPED_TRACE (row.id);
        EXPECT_EQ (params[i]->getName (128), row.name);
        EXPECT_EQ (params[i]->isAutomatable(), row.automatable);
    }

    EXPECT_EQ (instance->getBypassParameter(), params[qh::parameterCount]);
    EXPECT_EQ (params[qh::parameterCount]->getName (128), "Bypass");
    EXPECT_FALSE (hostParameter ("eq_phase").isAutomatable());
    EXPECT_FALSE (hostParameter ("tgt_lufs").isAutomatable());
}

TEST_F (HostedPlugin, RangesDefaultsAndValueTexts)
{
    for (const auto& row : qh::parameterTable)
    {
        SCOPED_TRACE (row.id);
        auto& p = hostParameter (row.id);
        const auto& mine = localParameter (row.id);

        // The range, seen through the texts at its ends.
        EXPECT_EQ (p.getText (0.0f, 128), expectedText (row, row.minValue));
        EXPECT_EQ (p.getText (1.0f, 128), expectedText (row, row.maxValue));

        EXPECT_NEAR (p.getDefaultValue(), mine.convertTo0to1 (row.defaultValue), 1.0e-6f);
        EXPECT_EQ (p.getText (p.getDefaultValue(), 128), expectedText (row, row.defaultValue));

        if (row.unitKind == qh::UnitKind::choice)
        {
            const auto items = juce::StringArray::fromTokens (row.choices, "|", "");
            ASSERT_EQ (p.getNumSteps(), items.size());
            for (int k = 0; k < items.size(); ++k)
                EXPECT_EQ (p.getText ((float) k / (float) (items.size() - 1), 128), items[k]);
            continue;
        }

        if (row.unitKind == qh::UnitKind::toggle)
            continue;

        for (float x : { 0.1f, 0.25f, 0.5f, 0.75f, 0.9f })
            EXPECT_EQ (p.getText (x, 128), qh::formatParameterValue (row, mine.convertFrom0to1 (x))) << x;

        // A logarithmic row has the geometric mean of its ends in the middle.
        if (row.logScale)
        {
            EXPECT_EQ (p.getText (0.5f, 128),
                       qh::formatParameterValue (row, std::sqrt (row.minValue * row.maxValue)));
        }
    }
}

TEST_F (HostedPlugin, TypedTextThroughTheHost)
{
    auto& ratio = hostParameter ("mb_lo_rat");
    EXPECT_EQ (ratio.getText (ratio.getValueForText ("4.0 : 1"), 128), "4.0 : 1");
    EXPECT_EQ (ratio.getText (ratio.getValueForText ("4:1"), 128), "4.0 : 1");

    auto& shelf = hostParameter ("eq_hs_f");
    EXPECT_EQ (shelf.getText (shelf.getValueForText ("2.5k"), 128), "2.50 kHz");
}

TEST_F (HostedPlugin, BusLayouts)
{
    using Set = juce::AudioChannelSet;
    auto layout = [] (Set in, Set out) {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (in);
        l.outputBuses.add (out);
        return l;
    };

    instance->releaseResources();
    EXPECT_TRUE (instance->checkBusesLayoutSupported (layout (Set::stereo(), Set::stereo())));
    EXPECT_TRUE (instance->checkBusesLayoutSupported (layout (Set::mono(), Set::mono())));
    EXPECT_FALSE (instance->checkBusesLayoutSupported (layout (Set::mono(), Set::stereo())));
    EXPECT_EQ (instance->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (instance->getMainBusNumOutputChannels(), 2);
}

TEST_F (HostedPlugin, StateRestoresEveryParameter)
{
    auto& params = instance->getParameters();

    std::vector<float> saved;
    for (int i = 0; i < qh::parameterCount; ++i)
    {
        const auto v = legalNormalised (*params[i], std::fmod (0.13f + 0.37f * (float) i, 1.0f));
        params[i]->setValue (v);
        EXPECT_NEAR (params[i]->getValue(), v, 1.0e-6f) << qh::parameterTable[(size_t) i].id; // reads back
        saved.push_back (v);
    }

    juce::MemoryBlock state;
    instance->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    for (int i = 0; i < qh::parameterCount; ++i)
    {
        params[i]->setValue (otherNormalised (*params[i], saved[(size_t) i]));
        ASSERT_GT (std::abs (params[i]->getValue() - saved[(size_t) i]), 0.1f);
    }
    juce::MemoryBlock changed;
    instance->getStateInformation (changed); // delivers the changes to the plug-in

    instance->setStateInformation (state.getData(), (int) state.getSize());

    for (int i = 0; i < qh::parameterCount; ++i)
        EXPECT_NEAR (params[i]->getValue(), saved[(size_t) i], 1.0e-5f) << qh::parameterTable[(size_t) i].id;
}

namespace juce
{
// JUCE's own message pump step (Linux); modal loops are off in this build.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
// Delivers what the plug-in posted to the host's message thread, such as a
// latency change.
void pumpHostMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (2);
}

// Runs the instance over the signal in host blocks; returns the output.
std::vector<std::vector<float>> runHosted (juce::AudioPluginInstance& p, const std::vector<std::vector<float>>& in, int block)
{
    auto out = in;
    const int n = (int) in[0].size();
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (2, block);
    for (int offset = 0; offset < n; offset += block)
    {
        const int m = std::min (block, n - offset);
        buffer.setSize (2, m, false, false, true);
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, in[(size_t) ch].data() + offset, m);
        p.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            std::copy (buffer.getReadPointer (ch), buffer.getReadPointer (ch) + m, out[(size_t) ch].begin() + offset);
    }
    return out;
}

std::vector<std::vector<float>> noiseInput (int n, float amplitude, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> noise (-amplitude, amplitude);
    std::vector<std::vector<float>> in (2, std::vector<float> ((size_t) n));
    for (auto& ch : in)
        for (auto& x : ch)
            x = noise (random);
    return in;
}

void prepareHosted (juce::AudioPluginInstance& p, double fs, int block)
{
    p.releaseResources();
    p.setPlayConfigDetails (2, 2, fs, block);
    p.prepareToPlay (fs, block);
}

// The sum of the module latencies at fs, from a processor built here.
int moduleLatencySum (double fs, int* limiterLatency = nullptr)
{
    QuellhavenProcessor p;
    p.setRateAndBufferSizeDetails (fs, 512);
    p.prepareToPlay (fs, 512);
    int sum = 0;
    for (auto* m : p.engine.modules)
        sum += m->getLatencySamples();
    if (limiterLatency != nullptr)
        *limiterLatency = p.engine.limiterModule.getLatencySamples();
    return sum;
}

// Plays on and delivers the host's messages until done() holds; false when
// it does not within the time-out, which only a broken plug-in reaches.
bool playUntil (juce::AudioPluginInstance& p, const std::vector<std::vector<float>>& keepPlaying,
                const std::function<bool()>& done)
{
    const auto deadline = juce::Time::getMillisecondCounter() + 60000u;
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        runHosted (p, keepPlaying, 512);
        pumpHostMessages (20);
    }
    return true;
}

// The plug-in's latency reaches the host from its own timer thread.
bool waitForLatency (juce::AudioPluginInstance& p, int expected, const std::vector<std::vector<float>>& keepPlaying)
{
    return playUntil (p, keepPlaying, [&] { return p.getLatencySamples() == expected; });
}

// The largest difference between the output and the input delayed by
// latency, over 0.1 s of quiet noise (4000 samples when the blocks are
// single samples); NaN when a sample is not finite.
double worstMisalignment (juce::AudioPluginInstance& p, double fs, int block, int latency)
{
    prepareHosted (p, fs, block);
    const auto in = noiseInput (block == 1 ? 4000 : (int) (fs * 0.1), 0.1f, 5);
    const auto out = runHosted (p, in, block);
    double worst = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        for (size_t i = 0; i < out[(size_t) ch].size(); ++i)
        {
            if (! std::isfinite (out[(size_t) ch][i]))
                return std::nan ("");
            const float expected = i >= (size_t) latency ? in[(size_t) ch][i - (size_t) latency] : 0.0f;
            worst = std::max (worst, (double) std::abs (out[(size_t) ch][i] - expected));
        }
    return worst;
}
} // namespace

// A fresh plug-in has only the limiter on: hot input comes out under the
// -1 dBTP ceiling.
TEST_F (HostedPlugin, FreshPluginHoldsTheTruePeakUnderTheCeiling)
{
    prepareHosted (*instance, 48000.0, 512);
    // Hot, band-limited programme: tones from 60 Hz to 15 kHz, swelling
    // slowly to about 15 dB over full scale.
    std::vector<std::vector<float>> in (2, std::vector<float> (96000));
    const double tones[] { 60.0, 155.0, 440.0, 1250.0, 3100.0, 7300.0, 11900.0, 15000.0 };
    for (size_t i = 0; i < 96000; ++i)
    {
        const double t = (double) i / 48000.0;
        const double swell = 1.0 + 2.5 * (1.0 - std::cos (2.0 * juce::MathConstants<double>::pi * 3.0 * t));
        for (int ch = 0; ch < 2; ++ch)
        {
            double x = 0.0;
            for (int k = 0; k < 8; ++k)
                x += 0.25 * std::sin (2.0 * juce::MathConstants<double>::pi * tones[k] * t + 0.7 * k + ch);
            in[(size_t) ch][i] = (float) (swell * x);
        }
    }
    const auto out = runHosted (*instance, in, 512);
    const double peakDb = 20.0 * std::log10 (qh::test::truePeakReference (out[0], out[1]));
    EXPECT_LT (peakDb, -1.0 + 0.05);
    EXPECT_GT (peakDb, -3.0) << "the limiter holds at the ceiling, not far below";
    instance->releaseResources();
}

// The reported latency is the sum of the modules' latencies, unchanged when
// a module is switched, and the linear-phase EQ adds its own.
TEST_F (HostedPlugin, LatencyIsTheModulesSumAndSwitchingKeepsIt)
{
    int limiter = 0;
    const int sum = moduleLatencySum (48000.0, &limiter);
    EXPECT_EQ (limiter, 294);
    const auto quiet = noiseInput (4800, 0.1f, 4);
    prepareHosted (*instance, 48000.0, 512);
    EXPECT_TRUE (waitForLatency (*instance, sum, quiet)) << instance->getLatencySamples();

    auto& eqOn = hostParameter ("eq_on");
    auto& saOn = hostParameter ("sa_on");
    eqOn.setValueNotifyingHost (1.0f);
    saOn.setValueNotifyingHost (1.0f);
    runHosted (*instance, quiet, 512);
    saOn.setValueNotifyingHost (0.0f);
    runHosted (*instance, quiet, 512);
    pumpHostMessages (200);
    EXPECT_EQ (instance->getLatencySamples(), sum);

    hostParameter ("eq_phase").setValueNotifyingHost (1.0f);
    EXPECT_TRUE (waitForLatency (*instance, sum + 4608, quiet)) << instance->getLatencySamples();
    hostParameter ("eq_phase").setValueNotifyingHost (0.0f);
    EXPECT_TRUE (waitForLatency (*instance, sum, quiet)) << instance->getLatencySamples();
    instance->releaseResources();
}

// Whatever the host's block size and rate, the output is finite and, with
// the limiter not working, the input delayed by the reported latency.
TEST_F (HostedPlugin, OutputFiniteAndAlignedForEveryBlockSizeAndRate)
{
    for (double fs : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        const int latency = moduleLatencySum (fs);
        for (int block : { 1, 17, 64, 512, 1300, 4096 })
        {
            SCOPED_TRACE (juce::String (fs) + " Hz, block " + juce::String (block));
            const double worst = worstMisalignment (*instance, fs, block, latency);
            ASSERT_FALSE (std::isnan (worst)) << "output not finite";
            EXPECT_LT (worst, 1e-5);
        }
        EXPECT_TRUE (waitForLatency (*instance, latency, noiseInput (4800, 0.1f, 6))) << fs;
    }
    instance->releaseResources();
}

// A target move with nothing analysed sets the limiter gain from the level
// playing, 600 ms later on the plug-in's own timer. When the hosted tests
// shared one instance, a move made by an earlier test landed like this in
// the middle of the alignment test (+9.5 dB on its noise). An instance of
// its own, as every test now has, does not see it.
TEST_F (HostedPlugin, ATargetMoveReSolvesTheGainLaterInItsOwnInstanceOnly)
{
    auto neighbour = makeInstance();
    ASSERT_NE (neighbour, nullptr);
    const int latency = moduleLatencySum (48000.0);
    prepareHosted (*instance, 48000.0, 512);

    // Steady noise for the short-term reading the setup takes its gain from.
    const auto playing = noiseInput (4800, 0.1f, 12);
    const auto steady = noiseInput (96000, 0.1f, 12);
    const double playingLufs = qh::test::ebuIntegratedLufs (steady[0], steady[1], 48000.0);
    runHosted (*instance, steady, 512);

    auto& gain = hostParameter ("li_gain");
    const float gainBefore = gain.getValue();
    hostParameter ("tgt_lufs").setValueNotifyingHost (localParameter ("tgt_lufs").convertTo0to1 (-12.0f));
    ASSERT_TRUE (playUntil (*instance, playing, [&] { return gain.getValue() != gainBefore; }))
        << "the limiter-only setup never came";

    const float expectedDb = std::round (2.0f * (float) (-12.0 - playingLufs)) / 2.0f;
    EXPECT_NEAR (localParameter ("li_gain").convertFrom0to1 (gain.getValue()), expectedDb, 0.5f) << playingLufs;
    EXPECT_GT (worstMisalignment (*instance, 48000.0, 512, latency), 0.1) << "the gain moved the output";

    // The other instance kept its own target and gain, and plays aligned.
    EXPECT_EQ (hostParameter (*neighbour, "li_gain").getValue(), gainBefore);
    EXPECT_LT (worstMisalignment (*neighbour, 48000.0, 512, latency), 1e-5);
    neighbour->releaseResources();
    instance->releaseResources();
}

// Every module switched on at settings LISTEN might choose: the output stays
// finite, lines up with the input at the reported latency (the sum of every
// module's latency) and stays under the limiter's ceiling.
TEST_F (HostedPlugin, EveryModuleOnStaysFiniteAlignedAndUnderTheCeiling)
{
    const int latency = moduleLatencySum (48000.0);
    prepareHosted (*instance, 48000.0, 512);
    const std::pair<const char*, float> settings[] {
        { "eq_on", 1 }, { "mb_on", 1 }, { "sa_on", 1 }, { "st_on", 1 }, { "cl_on", 1 }, { "li_on", 1 }, { "di_on", 1 },
        { "eq_hp_on", 1 }, { "eq_hp_f", 28 }, { "eq_ls_g", 1.5f }, { "eq_b2_g", -1.0f }, { "eq_b3_g", 0.8f },
        { "eq_b3_ms", 2 }, { "eq_hs_g", 1.2f }, { "mb_lo_rat", 2 }, { "mb_mi_rat", 1.6f }, { "mb_hi_rat", 2 },
        { "mb_lo_thr", -18 }, { "mb_mi_thr", -20 }, { "mb_hi_thr", -24 }, { "sa_drive", 3 }, { "sa_x", 120 },
        { "sa_mix", 60 }, { "st_mono", 120 }, { "st_wh", 115 }, { "cl_ceil", -1 }, { "cl_drive", 2 },
        { "li_gain", 6 }, { "li_ceil", -1 }, { "di_bits", 0 },
    };
    for (const auto& [id, value] : settings)
        hostParameter (id).setValueNotifyingHost (localParameter (id).convertTo0to1 (value));

    // Broadband programme at a healthy mix level, so the limiter and the
    // clipper both work; broadband so that the crossovers' group delay at
    // low frequencies does not blur the alignment measure.
    // Band-limited to 16 kHz by a windowed-sinc low-pass: true-peak limiting
    // is specified for programme that leaves the top of the band free.
    const auto white = noiseInput (96000, 0.6f, 9);
    auto in = white;
    constexpr int taps = 63;
    double h[taps];
    for (int k = 0; k < taps; ++k)
    {
        const double x = k - (taps - 1) / 2.0, fc = 16000.0 / 48000.0;
        const double sinc = x == 0.0 ? 2.0 * fc : std::sin (2.0 * juce::MathConstants<double>::pi * fc * x) / (juce::MathConstants<double>::pi * x);
        h[k] = sinc * (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * (k + 1) / (taps + 1)));
    }
    for (size_t ch = 0; ch < 2; ++ch)
        for (size_t i = 0; i < in[ch].size(); ++i)
        {
            double y = 0.0;
            for (int k = 0; k < taps && (size_t) k <= i; ++k)
                y += h[k] * white[ch][i - (size_t) k];
            in[ch][i] = (float) y;
        }
    EXPECT_TRUE (waitForLatency (*instance, latency, noiseInput (4800, 0.1f, 11))) << instance->getLatencySamples();
    const auto out = runHosted (*instance, in, 512);
    for (const auto& ch : out)
        for (auto x : ch)
            ASSERT_TRUE (std::isfinite (x));

    // Skip the first half second, where the modules settle.
    const std::vector<float> tailL (out[0].begin() + 24000, out[0].end());
    const std::vector<float> tailR (out[1].begin() + 24000, out[1].end());
    EXPECT_LT (20.0 * std::log10 (qh::test::truePeakReference (tailL, tailR)), -1.0 + 0.1);

    // Alignment: the output correlates best with the input delayed by exactly
    // the reported latency.
    auto correlationAt = [&] (int lag) {
        double sum = 0.0;
        for (size_t i = 24000; i < out[0].size(); ++i)
            sum += (double) out[0][i] * in[0][i - (size_t) lag];
        return sum;
    };
    int bestLag = 0;
    double best = -1e300;
    for (int lag = latency - 64; lag <= latency + 64; ++lag)
        if (const double c = correlationAt (lag); c > best)
        {
            best = c;
            bestLag = lag;
        }
    // The minimum-phase filters add a sample or two of group delay.
    EXPECT_GE (bestLag, latency);
    EXPECT_LE (bestLag, latency + 2);
    instance->releaseResources();
}
