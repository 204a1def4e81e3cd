// The fit basis a project saves ("BASIS"), read back when it is reopened.
#include "model/ParameterBinding.h"
#include "support/RichState.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace qh::test;

namespace
{
juce::XmlElement& basisOf (juce::XmlElement& state)
{
    return *state.getChildByName ("QUELLHAVEN")->getChildByName ("SNAPS")->getChildByName ("BASIS");
}

int choiceOf (qh::ChainSettings settings, const char* id)
{
    for (const auto& field : qh::settingsFields)
        if (std::strcmp (field.id, id) == 0 && field.choice != nullptr)
            return *field.choice (settings);
    ADD_FAILURE() << id << " is no choice";
    return -100;
}
} // namespace

// What the basis was doing when it was applied travels with the project: a
// fit asked for after reopening aims for those amounts, not for what the
// reopened instance (which has played nothing) measures now.
TEST (SavedBasis, ItsWorkingAmountsReachTheFitAfterReopening)
{
    QuellhavenProcessor a;
    a.setParameterValue ("mb_on", 1.0f);
    a.setParameterValue ("cl_on", 1.0f);
    auto snap = a.writeSnapTree();
    snap.setProperty ("amKnown", true, nullptr);
    snap.setProperty ("amMb0", 2.5, nullptr);
    snap.setProperty ("amMb1", 0.7, nullptr);
    snap.setProperty ("amMb2", 1.25, nullptr);
    snap.setProperty ("amClip", 1.8, nullptr);
    a.applySnapTree (snap, "preset 'Club master'");

    QuellhavenProcessor b;
    loadState (b, stateOf (a));
    ASSERT_FALSE (b.currentAmounts().known);
    b.setFitBasisFromCurrent();
    const auto inputs = b.makeBuildInputs();
    EXPECT_TRUE (inputs.fit);
    EXPECT_EQ (inputs.basisName, "preset 'Club master'");
    EXPECT_TRUE (inputs.basisAmounts.known);
    EXPECT_FLOAT_EQ (inputs.basisAmounts.multibandReduction[0], 2.5f);
    EXPECT_FLOAT_EQ (inputs.basisAmounts.multibandReduction[1], 0.7f);
    EXPECT_FLOAT_EQ (inputs.basisAmounts.multibandReduction[2], 1.25f);
    EXPECT_FLOAT_EQ (inputs.basisAmounts.clipperPeak, 1.8f);
}

// A choice saved off its step reads as the nearest index, halves away from
// zero, as a parameter does; so a basis written that way by another version
// is still recognised as the saved parameters.
TEST (SavedBasis, ChoiceIndicesAreRoundedToTheNearest)
{
    QuellhavenProcessor source;
    makeRichState (source);
    const auto rich = stateOf (source);

    struct Case
    {
        const char* id;
        const char* saved;
        int index;
    };
    const Case cases[] = {
        { "sa_type", "1.5", 2 },   { "eq_hp_sl", "2.5", 3 }, { "eq_b2_ms", "1.49", 1 }, { "di_bits", "0.5", 1 },
        { "di_shape", "0.4999", 0 }, { "eq_phase", "0.6", 1 }, { "eq_lp_sl", "-0.4", 0 },
    };
    auto xml = xmlOf (rich);
    auto& basis = basisOf (*xml);
    basis.setAttribute ("li_gain", -7.5); // no longer the saved parameters: the basis is read as saved
    for (const auto& c : cases)
        basis.setAttribute (c.id, c.saved);
    QuellhavenProcessor p;
    loadState (p, blockOf (*xml));
    const auto settings = p.snapshotStore.getFitSource().settings;
    for (const auto& c : cases)
        EXPECT_EQ (choiceOf (settings, c.id), c.index) << c.id << " saved as " << c.saved;

    // The parameters' own indices written 0.4 below: still the same master.
    auto nearly = xmlOf (rich);
    for (const char* id : { "sa_type", "di_bits", "eq_hp_sl" })
    {
        const int index = choiceOf (source.captureSettings(), id);
        ASSERT_GE (index, 1) << id;
        basisOf (*nearly).setAttribute (id, juce::String ((double) index - 0.4, 1));
    }
    QuellhavenProcessor q;
    loadState (q, blockOf (*nearly));
    EXPECT_EQ (q.getBasisName(), "snapshot B");
}
