// Loads the built VST3 bundle through JUCE's own VST3 hosting, in-process,
// and checks what a host sees.
#include "plugin/ParameterTable.h"
#include "plugin/ParameterText.h"
#include "plugin/QuellhavenProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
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

        juce::String error;
        instance = format.createInstanceFromDescription (*description, 48000.0, 512, error);
        ASSERT_NE (instance, nullptr) << error;
    }

    static void TearDownTestSuite()
    {
        instance.reset();
        description.reset();
    }

    void SetUp() override
    {
        ASSERT_NE (instance, nullptr);
    }

    juce::AudioProcessorParameter& hostParameter (const char* id)
    {
        return *instance->getParameters()[qh::parameterIndexOf (id)];
    }

    // The plug-in's own parameter objects, built in this process, give the
    // normalised mapping to compare with.
    const juce::RangedAudioParameter& localParameter (const char* id)
    {
        return *local.parameters.getParameter (id);
    }

    static std::unique_ptr<juce::PluginDescription> description;
    static std::unique_ptr<juce::AudioPluginInstance> instance;
    QuellhavenProcessor local;
};

std::unique_ptr<juce::PluginDescription> HostedPlugin::description;
std::unique_ptr<juce::AudioPluginInstance> HostedPlugin::instance;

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

    // Back to the defaults for the other tests.
    for (int i = 0; i < qh::parameterCount; ++i)
        params[i]->setValue (params[i]->getDefaultValue());
    instance->getStateInformation (changed);
}

TEST_F (HostedPlugin, AudioPassesThroughUnchanged)
{
    instance->setPlayConfigDetails (2, 2, 48000.0, 512);
    instance->prepareToPlay (48000.0, 512);

    std::mt19937 random (7);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    juce::MidiBuffer midi;

    for (int block = 0; block < 4; ++block)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (ch, i, noise (random));
        juce::AudioBuffer<float> input (buffer);

        instance->processBlock (buffer, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                ASSERT_EQ (buffer.getSample (ch, i), input.getSample (ch, i)) << "block " << block << " ch " << ch << " at " << i;
    }

    instance->releaseResources();
}
