/*
 * Tests the link between the parameter tree and the settings records in both directions. Reading
 * goes through the engine's binding list, which captureSettings and applyBindings use to fill a
 * captured record or the engine's live record. Writing goes through writeSettingsToParameters and
 * setParameterValue, which must send one begin/change/end gesture per real change and none
 * otherwise. Each loop moves one field to a non-default value, checks that every other field is
 * untouched, and then restores the defaults so the next iteration starts clean.
 */
#include "model/ParameterTable.h"
#include "plugin/QuellhavenProcessor.h"
#include "SettingsFieldList.h"
#include "support/GestureCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>

namespace
{
using qh::test::namedFields;

// A value of the row that is not its default.
float otherValue (const qh::ParamSpec& spec)
{
    // A toggle flips its default. A choice steps to the next item and wraps: with max 3, a default
    // of 2 gives 3 and a default of 3 gives 0.
    if (spec.unitKind == qh::UnitKind::toggle)
        return spec.defaultValue > 0.5f ? 0.0f : 1.0f;
    if (spec.unitKind == qh::UnitKind::choice)
        return std::fmod (spec.defaultValue + 1.0f, spec.maxValue + 1.0f);

    // A float row takes the point 30% along its range, e.g. -24 + 48 * 0.3 = -9.6 for a -24..24
    // row. If that point sits within 1e-3 of the default, it takes the 70% point instead.
    const auto candidate = spec.minValue + (spec.maxValue - spec.minValue) * 0.3f;
    return std::abs (candidate - spec.defaultValue) > 1.0e-3f ? candidate
                                                             : spec.minValue + (spec.maxValue - spec.minValue) * 0.7f;
}

bool sameField (double a, double b)
{
    // The tolerance is relative to b but never below 1e-5 absolute: for b = 1000 it is 0.01, and
    // for b = 0.2 it is 1e-5.
    return std::abs (a - b) <= 1.0e-5 * std::max (1.0, std::abs (b));
}

float rawValue (QuellhavenProcessor& p, const char* id)
{
    return p.parameters.getRawParameterValue (id)->load();
}

void restoreDefaults (QuellhavenProcessor& p)
{
    // Goes through setParameterValue, so any parameter that is already at its default sends no
    // gesture.
    for (const auto& spec : qh::parameterTable)
        p.setParameterValue (spec.id, spec.defaultValue);
}

class Binding : public ::testing::Test
{
protected:
    QuellhavenProcessor processor;
};
} // namespace

TEST (SettingsFieldList, NamesEveryRowOnce)
{
    std::set<std::string> ids;
    for (const auto& field : namedFields())
        EXPECT_TRUE (ids.insert (field.id).second) << field.id;

    EXPECT_EQ (ids.size(), (size_t) qh::parameterCount);
    for (const auto& spec : qh::parameterTable)
        EXPECT_EQ (ids.count (spec.id), 1u) << spec.id;
}

TEST_F (Binding, ListHoldsAllFieldsInRecordOrder)
{
    ASSERT_EQ (processor.engine.bindings.size(), (size_t) qh::parameterCount);

    // readBindings fills by position, so the list must run in field order.
    for (size_t i = 0; i < namedFields().size(); ++i)
        EXPECT_EQ (processor.engine.bindings[i].source, processor.parameters.getRawParameterValue (namedFields()[i].id))
            << "binding " << i << " should read " << namedFields()[i].id;
}

// Moving one parameter moves exactly its own field, both in a captured record
// and in the live record the audio path binds.
TEST_F (Binding, EachParameterLandsInItsOwnField)
{
    const auto baseline = processor.captureSettings();
    // applyBindings copies the current parameter values into engine.liveSettings, so liveBaseline
    // holds the untouched live record.
    qh::applyBindings (processor.engine.bindings);
    const auto liveBaseline = processor.engine.liveSettings;

    for (const auto& changed : namedFields())
    {
        SCOPED_TRACE (changed.id);
        const auto value = otherValue (*qh::findParamSpec (changed.id));
        processor.setParameterValue (changed.id, value);

        const auto captured = processor.captureSettings();
        qh::applyBindings (processor.engine.bindings);

        for (const auto& field : namedFields())
        {
            // Comparing addresses requires namedFields to hand back the same list on every call.
            const bool isChanged = &field == &changed;
            const auto expected = isChanged ? (double) value : field.get (baseline);
            EXPECT_TRUE (sameField (field.get (captured), expected)) << "captured " << field.id;
            const auto expectedLive = isChanged ? (double) value : field.get (liveBaseline);
            EXPECT_TRUE (sameField (field.get (processor.engine.liveSettings), expectedLive)) << "live " << field.id;
        }

        // Puts the parameter back so that both baselines still describe the state before the next
        // field is moved.
        processor.setParameterValue (changed.id, qh::findParamSpec (changed.id)->defaultValue);
    }
}

// Writing a record moves each parameter from its own field, and nothing else.
TEST_F (Binding, EachFieldIsWrittenToItsOwnParameter)
{
    // One counter per table row, pushed in table order, so counters[i] watches parameterTable[i].
    std::vector<std::unique_ptr<qh::test::GestureCounter>> counters;
    for (const auto& spec : qh::parameterTable)
        counters.push_back (std::make_unique<qh::test::GestureCounter> (*processor.parameters.getParameter (spec.id)));

    for (const auto& changed : namedFields())
    {
        SCOPED_TRACE (changed.id);
        auto record = processor.captureSettings();
        const auto value = otherValue (*qh::findParamSpec (changed.id));
        changed.set (record, value);

        // The counts are zeroed before each write so that only this write's gestures are counted.
        for (auto& c : counters)
            c->begins = c->changes = c->ends = 0;

        processor.writeSettingsToParameters (record);

        for (size_t i = 0; i < qh::parameterTable.size(); ++i)
        {
            const auto& spec = qh::parameterTable[i];
            const bool isChanged = std::string (spec.id) == changed.id;
            const auto expected = isChanged ? value : spec.defaultValue;
            EXPECT_TRUE (sameField (rawValue (processor, spec.id), expected)) << spec.id;
            // Only the one parameter whose field changed may see a gesture, and exactly one of
            // each kind.
            EXPECT_EQ (counters[i]->begins, isChanged ? 1 : 0) << spec.id;
            EXPECT_EQ (counters[i]->changes, isChanged ? 1 : 0) << spec.id;
            EXPECT_EQ (counters[i]->ends, isChanged ? 1 : 0) << spec.id;
        }

        restoreDefaults (processor);
    }
}

TEST_F (Binding, WritingBackWhatWasCapturedSendsNothing)
{
    // Moving every parameter off its default first means the write-back covers non-default values
    // everywhere.
    for (const auto& spec : qh::parameterTable)
        processor.setParameterValue (spec.id, otherValue (spec));

    std::vector<std::unique_ptr<qh::test::GestureCounter>> counters;
    for (const auto& spec : qh::parameterTable)
        counters.push_back (std::make_unique<qh::test::GestureCounter> (*processor.parameters.getParameter (spec.id)));

    const auto captured = processor.captureSettings();
    // Every value in the record already equals the parameter's current value, so the write must
    // send no gesture at all.
    processor.writeSettingsToParameters (captured);

    for (size_t i = 0; i < counters.size(); ++i)
        EXPECT_EQ (counters[i]->total(), 0) << qh::parameterTable[i].id;
}

TEST_F (Binding, DefaultRecordDiffersFromFreshParametersOnlyInLimiterSwitch)
{
    // A default-constructed record is compared with what a fresh processor captures. The li_on
    // field must be the only difference: the record has every module off, while the fresh
    // processor has the limiter on.
    const qh::ChainSettings record;
    const auto captured = processor.captureSettings();

    for (const auto& field : namedFields())
    {
        const bool same = sameField (field.get (record), field.get (captured));
        EXPECT_EQ (same, std::string (field.id) != "li_on") << field.id;
    }

    for (int i = 0; i < qh::moduleCount; ++i)
        EXPECT_FALSE (record.moduleOn[i]);
    EXPECT_TRUE (captured.moduleOn[qh::limiterIndex]);
}

TEST (BindingConversion, ChoicesRoundHalvesAwayAndTogglesNeedMoreThanHalf)
{
    struct Case
    {
        float raw;
        int choice;
        bool toggle;
    };
    // Worked cases: a choice rounds halves away from zero (0.5 gives 1, 1.5 gives 2) and 2.49
    // gives 2. A toggle is on only above one half, so 0.5 is off and 0.51 is on.
    const Case cases[] { { 1.5f, 2, true }, { 0.5f, 1, false }, { 0.49f, 0, false }, { 0.51f, 1, true },
                         { 2.49f, 2, true }, { 0.0f, 0, false }, { 1.0f, 1, true } };

    for (const auto& c : cases)
    {
        std::atomic<float> source { c.raw };
        int choice = -1;
        // Both targets start at values that apply() must overwrite, so an apply that did nothing
        // would fail the checks.
        bool toggle = ! c.toggle;
        qh::ParameterBinding asChoice;
        asChoice.source = &source;
        asChoice.toChoice = &choice;
        qh::ParameterBinding asToggle;
        asToggle.source = &source;
        asToggle.toToggle = &toggle;
        asChoice.apply();
        asToggle.apply();
        EXPECT_EQ (choice, c.choice) << c.raw;
        EXPECT_EQ (toggle, c.toggle) << c.raw;
    }
}

TEST (BindingConversion, ReadBindingsFillsByPositionNotByTarget)
{
    // The first three fields are in, tgt_lufs and eq_on; targets point elsewhere.
    std::atomic<float> in { 5.0f }, target { -14.0f }, eqOn { 1.0f };
    // All three toFloat targets point here. This value staying 0 proves that readBindings writes
    // the record field at each list position and ignores the binding's own targets.
    float elsewhere = 0.0f;
    std::vector<qh::ParameterBinding> list (3);
    list[0].source = &in;
    list[1].source = &target;
    list[2].source = &eqOn;
    for (auto& b : list)
        b.toFloat = &elsewhere;

    qh::ChainSettings record;
    qh::readBindings (record, list);
    EXPECT_EQ (record.inputGainDb, 5.0f);
    EXPECT_EQ (record.targetLufs, -14.0f);
    EXPECT_TRUE (record.moduleOn[qh::eqIndex]);
    EXPECT_EQ (elsewhere, 0.0f);
}

TEST_F (Binding, SetParameterValueIsOneGesturePerRealChange)
{
    auto& gain = *processor.parameters.getParameter ("li_gain");
    qh::test::GestureCounter counter (gain);

    processor.setParameterValue ("li_gain", 0.0f); // its current value
    // A move this small counts as no change and sends no gesture.
    processor.setParameterValue ("li_gain", 1.0e-6f); // 2.8e-8 of the range
    EXPECT_EQ (counter.total(), 0);

    processor.setParameterValue ("li_gain", 3.0f);
    EXPECT_EQ (counter.begins, 1);
    EXPECT_EQ (counter.changes, 1);
    EXPECT_EQ (counter.ends, 1);
    EXPECT_FLOAT_EQ (rawValue (processor, "li_gain"), 3.0f);

    // Setting the value it already holds adds nothing to the three counts.
    processor.setParameterValue ("li_gain", 3.0f);
    EXPECT_EQ (counter.total(), 3);

    // Lookup is exact, so an unknown id and a wrong-case id both do nothing.
    processor.setParameterValue ("no_such_id", 1.0f);
    processor.setParameterValue ("LI_GAIN", 1.0f);
    EXPECT_EQ (counter.total(), 3);
}

TEST_F (Binding, SetParameterValueSnapsAndClampsByTheRange)
{
    struct Case
    {
        const char* id;
        float value;
        float stored;
    };
    // Choices snap to the nearer item and clamp (2.4 gives 2, 9 gives 3). Floats clamp to their
    // range (40 gives 24, 1000 gives 400), toggles round (0.7 gives 1), and an in-range float such
    // as 133 is stored as given.
    const Case cases[] { { "eq_hp_sl", 2.4f, 2.0f }, { "eq_hp_sl", 9.0f, 3.0f }, { "in", 40.0f, 24.0f },
                         { "in", -40.0f, -24.0f }, { "eq_hp_f", 1000.0f, 400.0f }, { "eq_hp_f", 5.0f, 10.0f },
                         { "eq_on", 0.7f, 1.0f }, { "eq_on", 0.2f, 0.0f }, { "sa_x", 133.0f, 133.0f } };

    for (const auto& c : cases)
    {
        processor.setParameterValue (c.id, c.value);
        EXPECT_NEAR (rawValue (processor, c.id), c.stored, std::abs (c.stored) * 1.0e-5f + 1.0e-6f) << c.id << " <- " << c.value;
    }

    // The last eq_hp_sl case left 9.0, clamped to 3. Setting 2.4 then shows that the captured
    // slope is the snapped integer.
    EXPECT_EQ (processor.captureSettings().eq.hpSlope, 3);
    processor.setParameterValue ("eq_hp_sl", 2.4f);
    EXPECT_EQ (processor.captureSettings().eq.hpSlope, 2);
}
