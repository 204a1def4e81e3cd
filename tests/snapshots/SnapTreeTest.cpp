/*
 * Tests writing a processor's whole master into a SNAP value tree and applying such a tree back.
 * Parameters go into a P child in parameterTable order, the module order, fit amounts, build
 * choices, target and headline into properties, and report notes into NOTE children. Applying
 * reads each part back, falls back part by part when one is missing or damaged, and makes the tree
 * the fit source and basis under the given name.
 */
#include "plugin/TreeValues.h"
#include "snapshots/SnapshotFixture.h"
#include "support/GestureCounter.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qh::test;

namespace
{
// A master whose every part differs from a fresh processor's.
void makeRichMaster (QuellhavenProcessor& p)
{
    moveEveryParameter (p);
    // 5 and 6 stay last here; an order with 6 before 5 is refused when applied, as a case below
    // shows.
    p.engine.requestedOrder.store (qh::packModuleOrder (qh::ModuleOrder { 3, 0, 4, 1, 2, 5, 6 }));
    withChoices (p, [] (qh::BuildInputs& c) {
        c.genre = 4;
        c.style = 2;
        // 0x41 fits in the low eight bits, the only recipe bits applying keeps.
        c.recipes = 0x41;
        // A learned reference lets useReference survive applying; without one, useRef is cleared.
        c.referenceLearned = true;
        c.useReference = true;
    });
    p.listenWork.loudnessChoice.store (5);
    setReport (p, "Techno / Punchy / -8.0 LUFS", { { -1, "First", false }, { 5, "Gain +3.0 dB", true } });
}

// Builds a bare SNAP with only the given properties and no children, so each fallback case states
// all the tree holds.
juce::ValueTree snapWith (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    juce::ValueTree snap ("SNAP");
    for (const auto& [key, value] : properties)
        snap.setProperty (key, value, nullptr);
    return snap;
}
} // namespace

TEST (SnapTree, HoldsEveryFieldInOrder)
{
    QuellhavenProcessor p;
    makeRichMaster (p);
    const auto snap = p.writeSnapTree();

    EXPECT_TRUE (snap.hasType ("SNAP"));
    ASSERT_GE (snap.getNumChildren(), 3);
    const auto values = snap.getChild (0);
    EXPECT_TRUE (values.hasType ("P"));
    // One property per parameter, in table order, each a double equal to what raw reads from the
    // processor.
    ASSERT_EQ (values.getNumProperties(), qh::parameterCount);
    for (int i = 0; i < qh::parameterCount; ++i)
    {
        const auto& row = qh::parameterTable[(size_t) i];
        EXPECT_EQ (values.getPropertyName (i).toString(), row.id);
        EXPECT_TRUE (values.getProperty (row.id).isDouble()) << row.id;
        EXPECT_EQ ((double) values.getProperty (row.id), (double) raw (p, row.id)) << row.id;
    }

    // The property order is fixed too, so the count and every name are compared.
    const juce::StringArray keys { "order", "amKnown", "amMb0", "amMb1", "amMb2", "amClip", "genre",
                                   "style", "recipes", "useRef", "target",  "headline" };
    ASSERT_EQ (snap.getNumProperties(), keys.size());
    for (int i = 0; i < keys.size(); ++i)
        EXPECT_EQ (snap.getPropertyName (i).toString(), keys[i]);

    EXPECT_EQ (snap["order"].toString(), "3,0,4,1,2,5,6");
    EXPECT_FALSE ((bool) snap["amKnown"]); // nothing has played
    EXPECT_EQ ((int) snap["genre"], 4);
    EXPECT_EQ ((int) snap["style"], 2);
    EXPECT_EQ ((int) snap["recipes"], 0x41);
    EXPECT_TRUE ((bool) snap["useRef"]);
    EXPECT_EQ ((int) snap["target"], 5);
    EXPECT_EQ (snap["headline"].toString(), "Techno / Punchy / -8.0 LUFS");

    // Child 0 is P, so children 1 and 2 are the two notes in order.
    ASSERT_EQ (snap.getNumChildren(), 3);
    EXPECT_TRUE (snap.getChild (1).hasType ("NOTE"));
    EXPECT_EQ ((int) snap.getChild (2)["mod"], 5);
    EXPECT_EQ (snap.getChild (2)["text"].toString(), "Gain +3.0 dB");
    EXPECT_TRUE ((bool) snap.getChild (2)["loud"]);
    // Nothing in the tree names it; the name comes from applySnapTree's second argument.
    EXPECT_FALSE (snap.hasProperty ("label"));
}

// Through XML, as a preset file carries it: every value comes back as text.
TEST (SnapTree, AppliesEverythingItHolds)
{
    QuellhavenProcessor source;
    makeRichMaster (source);
    const auto xml = source.writeSnapTree().createXml();
    const auto snap = juce::ValueTree::fromXml (*xml);

    QuellhavenProcessor p;
    // The receiving processor has a learned reference, or useRef would be cleared.
    withChoices (p, [] (qh::BuildInputs& c) { c.referenceLearned = true; });
    // A whole apply gives li_gain one begin and one end, not a gesture per step.
    qh::test::GestureCounter gestures (*p.parameters.getParameter ("li_gain"));
    // Set non-zero so the test sees applying reset it to 0.
    p.listenWork.targetChangedAtMs.store (1234);
    // Kept to check that applying bumps the report counter by exactly one.
    const int counter = p.report.changeCounter.load();

    p.applySnapTree (snap, "preset 'Rich'");

    // Within a float step: the host's 0..1 form of a value is not exact.
    for (const auto& row : qh::parameterTable)
        EXPECT_NEAR (raw (p, row.id), raw (source, row.id), 1.0e-6f * std::max (1.0f, std::abs (raw (source, row.id)))) << row.id;
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);
    EXPECT_EQ (p.getModuleOrder(), (qh::ModuleOrder { 3, 0, 4, 1, 2, 5, 6 }));

    const auto c = choicesOf (p);
    EXPECT_EQ (c.genre, 4);
    EXPECT_EQ (c.style, 2);
    EXPECT_EQ (c.recipes, 0x41u);
    EXPECT_TRUE (c.useReference);
    EXPECT_EQ (p.listenWork.loudnessChoice.load(), 5);
    EXPECT_EQ (headlineOf (p), "Techno / Punchy / -8.0 LUFS");
    const auto notes = notesOf (p);
    ASSERT_EQ (notes.size(), 2u);
    EXPECT_EQ (notes[1].module, 5);
    EXPECT_TRUE (notes[1].loud);

    // Applying also syncs the listen state: the last seen target equals the applied tgt_lufs and
    // the change time is cleared.
    EXPECT_EQ (p.listenWork.lastSeenTargetLufs.load(), raw (p, "tgt_lufs"));
    EXPECT_EQ (p.listenWork.targetChangedAtMs.load(), 0u);
    EXPECT_EQ (p.report.changeCounter.load(), counter + 1);

    const auto fit = p.snapshotStore.getFitSource();
    EXPECT_TRUE (fit.valid);
    EXPECT_EQ (fit.name, "preset 'Rich'");
    EXPECT_EQ (fit.order, (qh::ModuleOrder { 3, 0, 4, 1, 2, 5, 6 }));
    // The fit fingerprint is taken from the settings after applying, so it matches a fresh
    // capture.
    EXPECT_EQ (fit.fingerprint, qh::ChainSettings::fingerprint (p.captureSettings()));
    EXPECT_EQ (p.getBasisName(), "preset 'Rich'");
}

TEST (SnapTree, MissingAndDamagedPartsFallBack)
{
    struct Case
    {
        const char* what;
        juce::ValueTree snap;
        std::function<void (QuellhavenProcessor&)> check;
    };

    // Order faults land on the default order, not on the processor's earlier 1,0,2,..., so a bad
    // order is replaced, not kept.
    const auto defaultOrder = [] (QuellhavenProcessor& p) { EXPECT_EQ (p.getModuleOrder(), qh::defaultModuleOrder); };
    // Missing keys split two ways: genre, target and headline keep what was there, while recipes
    // and notes are cleared. Out-of-range values clamp: genre 12 to 8, style 9 to 3, target -2 to
    // 0, and recipes 0x1234 keeps 0x34.
    const Case cases[] {
        { "dither before limiter", snapWith ({ { "order", "0,1,2,3,4,6,5" } }), defaultOrder },
        { "three numbers", snapWith ({ { "order", "3,0,4" } }), defaultOrder },
        { "no order", snapWith ({}), defaultOrder },
        { "order with blanks and signs", snapWith ({ { "order", " 3,+0,4,1,2,5,6" } }),
          [] (QuellhavenProcessor& p) { EXPECT_EQ (p.getModuleOrder(), (qh::ModuleOrder { 3, 0, 4, 1, 2, 5, 6 })); } },
        { "no genre keeps the genre", snapWith ({ { "style", 1 } }),
          [] (QuellhavenProcessor& p) { EXPECT_EQ (choicesOf (p).genre, 6); } },
        { "genre out of range", snapWith ({ { "genre", 12 } }),
          [] (QuellhavenProcessor& p) { EXPECT_EQ (choicesOf (p).genre, 8); } },
        { "style 9", snapWith ({ { "style", 9 } }), [] (QuellhavenProcessor& p) { EXPECT_EQ (choicesOf (p).style, 3); } },
        { "no recipes clears them", snapWith ({}), [] (QuellhavenProcessor& p) { EXPECT_EQ (choicesOf (p).recipes, 0u); } },
        { "recipes keep their low eight bits", snapWith ({ { "recipes", 0x1234 } }),
          [] (QuellhavenProcessor& p) { EXPECT_EQ (choicesOf (p).recipes, 0x34u); } },
        { "target -2", snapWith ({ { "target", -2 } }), [] (QuellhavenProcessor& p) { EXPECT_EQ (p.listenWork.loudnessChoice.load(), 0); } },
        { "no target keeps the choice", snapWith ({}), [] (QuellhavenProcessor& p) { EXPECT_EQ (p.listenWork.loudnessChoice.load(), 2); } },
        { "useRef without a reference", snapWith ({ { "useRef", true } }),
          [] (QuellhavenProcessor& p) { EXPECT_FALSE (choicesOf (p).useReference); } },
        { "no headline keeps it, no notes empties them", snapWith ({}),
          [] (QuellhavenProcessor& p) {
              EXPECT_EQ (headlineOf (p), "Before");
              EXPECT_TRUE (notesOf (p).empty());
          } },
        { "no P changes no parameter", snapWith ({}),
          [] (QuellhavenProcessor& p) { EXPECT_EQ (raw (p, "li_gain"), 5.0f); } },
        { "values that are not numbers are missing", [] {
              // The texts nan and -inf are skipped, so li_gain keeps 5 and in keeps 2, while the
              // text -3 is parsed.
              auto snap = snapWith ({});
              juce::ValueTree values ("P");
              values.setProperty ("li_gain", "nan", nullptr);
              values.setProperty ("in", "-inf", nullptr);
              values.setProperty ("li_ceil", "-3", nullptr);
              snap.appendChild (values, nullptr);
              return snap;
          }(),
          [] (QuellhavenProcessor& p) {
              EXPECT_EQ (raw (p, "li_gain"), 5.0f);
              EXPECT_EQ (raw (p, "in"), 2.0f);
              EXPECT_EQ (raw (p, "li_ceil"), -3.0f);
          } },
        { "amounts that are not numbers read 0", snapWith ({ { "amKnown", 1 }, { "amMb1", "nan" }, { "amClip", "2.5" } }),
          [] (QuellhavenProcessor& p) {
              // amKnown 1 reads as true, the text nan as 0 and the text 2.5 as 2.5.
              const auto fit = p.snapshotStore.getFitSource();
              EXPECT_TRUE (fit.amounts.known);
              EXPECT_EQ (fit.amounts.multibandReduction[1], 0.0f);
              EXPECT_EQ (fit.amounts.clipperPeak, 2.5f);
          } },
    };

    // Each case starts from a fresh processor set away from the defaults, so a kept value can be
    // told from a written or default one.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        QuellhavenProcessor p;
        p.setParameterValue ("li_gain", 5.0f);
        p.setParameterValue ("in", 2.0f);
        p.engine.requestedOrder.store (qh::packModuleOrder (qh::ModuleOrder { 1, 0, 2, 3, 4, 5, 6 }));
        withChoices (p, [] (qh::BuildInputs& ch) {
            ch.genre = 6;
            ch.recipes = 3;
        });
        p.listenWork.loudnessChoice.store (2);
        setReport (p, "Before", { { -1, "Old note", false } });

        p.applySnapTree (c.snap, "snapshot A");
        c.check (p);
    }
}

// The fit request ends with any applied tree.
TEST (SnapTree, ApplyingEndsAPendingFit)
{
    QuellhavenProcessor p;
    // Asking for a fit from the current settings leaves a fit pending; applying even the
    // processor's own tree ends it.
    p.setFitBasisFromCurrent();
    EXPECT_TRUE (p.snapshotStore.isFitPending());
    p.applySnapTree (p.writeSnapTree(), "snapshot A");
    EXPECT_FALSE (p.snapshotStore.isFitPending());
}
