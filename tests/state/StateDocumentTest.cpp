/*
 * Checks the saved state byte by byte and element by element. It covers the wrapper around one
 * line of UTF-8 XML, the PARAM children, and the QUELLHAVEN product child with its attributes,
 * NOTE children and SNAPS. The helpers turn an element's attribute names or child tags into
 * ordered lists, so a single EXPECT_EQ checks both the names and their order. The tests start from
 * a fresh or a rich processor and pass states through stateOf and loadState, including an older
 * parameters-only document and a load that must clear pending work.
 */
#include "model/ParameterBinding.h"
#include "model/ParameterTable.h"
#include "support/RichState.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace qh::test;

namespace
{
juce::StringArray attributeNames (const juce::XmlElement& e)
{
    // Names keep their document order, so comparing whole arrays also checks the order in which
    // they were written.
    juce::StringArray names;
    for (int i = 0; i < e.getNumAttributes(); ++i)
        names.add (e.getAttributeName (i));
    return names;
}

juce::StringArray childTags (const juce::XmlElement& e)
{
    juce::StringArray tags;
    for (const auto* child : e.getChildIterator())
        tags.add (child->getTagName());
    return tags;
}

const juce::XmlElement& productOf (const juce::XmlElement& state)
{
    // The product child is found by position rather than by name, which checks that it comes after
    // every PARAM.
    const auto* last = state.getChildElement (state.getNumChildElements() - 1);
    EXPECT_NE (last, nullptr);
    EXPECT_EQ (last->getTagName(), "QUELLHAVEN");
    return *last;
}
} // namespace

TEST (StateDocument, WrapperHoldsOneLineOfXmlThenAZero)
{
    QuellhavenProcessor p;
    const auto block = stateOf (p);
    const auto* bytes = static_cast<const uint8_t*> (block.getData());
    ASSERT_GT (block.getSize(), 9u);

    EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0);
    uint32_t length = 0;
    // The length field is copied straight into a uint32_t and must equal the block size minus the
    // 8 header bytes and 1 trailing zero; a 1009-byte block holds 1000 bytes of text.
    std::memcpy (&length, bytes + 4, 4);
    EXPECT_EQ (length, block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const juce::String text (juce::CharPointer_UTF8 ((const char*) bytes + 8), length);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMS>"));
    // Neither CR nor LF may appear, since the whole document is written as one line.
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    EXPECT_TRUE (text.endsWith ("</PARAMS>"));
}

// A fresh processor's document, attribute by attribute.
TEST (StateDocument, FreshProcessorSavesTheFreshDocument)
{
    QuellhavenProcessor p;
    const auto xml = xmlOf (stateOf (p));
    ASSERT_NE (xml, nullptr);
    // One PARAM per host parameter (in the parameter tree's own order), then the product child.
    ASSERT_EQ (xml->getNumChildElements(), qh::parameterCount + 1);
    for (const auto& row : qh::parameterTable)
    {
        const auto* param = xml->getChildByAttribute ("id", row.id);
        ASSERT_NE (param, nullptr) << row.id;
        EXPECT_EQ (param->getTagName(), "PARAM");
        // The tolerance scales with each row's range because values pass through the host's 0..1
        // mapping; a range of 100 allows 0.001.
        EXPECT_NEAR (param->getDoubleAttribute ("value"), row.defaultValue, 1.0e-5 * (row.maxValue - row.minValue)) << row.id;
    }

    const auto& product = productOf (*xml);
    // A fresh document has no ref, refLufs or analysis attributes; the rich document adds them
    // between useRef and headline.
    EXPECT_EQ (attributeNames (product), juce::StringArray ({ "order", "genre", "style", "target", "recipes", "useRef", "headline" }));
    EXPECT_EQ (product.getStringAttribute ("order"), "0,1,2,3,4,5,6");
    EXPECT_EQ (product.getStringAttribute ("genre"), "0");
    EXPECT_EQ (product.getStringAttribute ("style"), "0");
    EXPECT_EQ (product.getStringAttribute ("target"), "3");
    EXPECT_EQ (product.getStringAttribute ("recipes"), "0");
    EXPECT_EQ (product.getStringAttribute ("useRef"), "0");
    EXPECT_EQ (product.getStringAttribute ("headline"), "Quellhaven");

    // A fresh document holds the single starting hint note and an empty SNAPS with no active slot.
    EXPECT_EQ (childTags (product), juce::StringArray ({ "NOTE", "SNAPS" }));
    const auto* note = product.getChildByName ("NOTE");
    EXPECT_EQ (attributeNames (*note), juce::StringArray ({ "mod", "text", "loud" }));
    EXPECT_EQ (note->getStringAttribute ("mod"), "-1");
    EXPECT_TRUE (note->getStringAttribute ("text").startsWith ("Choose a genre, a style and a loudness target"));
    EXPECT_EQ (note->getStringAttribute ("loud"), "0");

    const auto* snaps = product.getChildByName ("SNAPS");
    EXPECT_EQ (attributeNames (*snaps), juce::StringArray ({ "active", "preset" }));
    EXPECT_EQ (snaps->getStringAttribute ("active"), "-1");
    EXPECT_EQ (snaps->getStringAttribute ("preset"), "");
    EXPECT_EQ (snaps->getNumChildElements(), 0);
}

TEST (StateDocument, RichStateWritesEveryPartInOrder)
{
    QuellhavenProcessor p;
    makeRichState (p);
    const auto xml = xmlOf (stateOf (p));
    ASSERT_NE (xml, nullptr);
    const auto& product = productOf (*xml);

    EXPECT_EQ (attributeNames (product),
               juce::StringArray ({ "order", "genre", "style", "target", "recipes", "useRef", "ref", "refLufs", "analysis", "headline" }));
    EXPECT_EQ (product.getStringAttribute ("order"), "3,0,4,1,2,5,6");
    // Recipes are written in decimal: 65 here reads back as the mask 0x41 in the reopening test.
    EXPECT_EQ (product.getStringAttribute ("recipes"), "65");
    EXPECT_EQ (product.getStringAttribute ("useRef"), "1");

    const auto ref = juce::StringArray::fromTokens (product.getStringAttribute ("ref"), ",", "");
    // There is one value per third-octave band, each written with exactly two decimals. The rich
    // curve is 0.37 * (i - 15), so band 0 is -5.55 and band 15 is 0.00.
    ASSERT_EQ (ref.size(), qh::thirdOctaveBandCount);
    EXPECT_EQ (ref[0], "-5.55");
    EXPECT_EQ (ref[15], "0.00");
    for (const auto& piece : ref)
        EXPECT_EQ (piece.fromFirstOccurrenceOf (".", false, false).length(), 2) << piece;

    const auto analysis = product.getStringAttribute ("analysis");
    EXPECT_TRUE (analysis.startsWith ("1120."));
    // "1120." takes 5 characters, so what follows the dot is 1494 characters long.
    EXPECT_EQ (analysis.length(), 5 + 1494);

    EXPECT_EQ (childTags (product), juce::StringArray ({ "NOTE", "NOTE", "NOTE", "SNAPS" }));
    EXPECT_EQ (product.getChildElement (2)->getStringAttribute ("loud"), "1");

    const auto* snaps = product.getChildByName ("SNAPS");
    EXPECT_EQ (snaps->getStringAttribute ("active"), "1");
    EXPECT_EQ (snaps->getStringAttribute ("preset"), "Club master");
    // Only used slots are written, here B and D (slots 1 and 3, counted from 0), followed by BASIS
    // last.
    EXPECT_EQ (childTags (*snaps), juce::StringArray ({ "SNAP", "SNAP", "BASIS" }));
    for (int i = 0; i < 2; ++i)
    {
        const auto* snap = snaps->getChildElement (i);
        const auto names = attributeNames (*snap);
        // label and slot are always the last two attributes of each SNAP, after its stored values.
        EXPECT_EQ (names[names.size() - 2], "label");
        EXPECT_EQ (names[names.size() - 1], "slot");
        EXPECT_EQ (snap->getStringAttribute ("slot"), i == 0 ? "1" : "3");
    }

    const auto* basis = snaps->getChildByName ("BASIS");
    juce::StringArray expected { "name" };
    for (const auto* field : qh::bandByBandFields())
        expected.add (field->id);
    // After name, the BASIS lists the band-by-band fields in their own order, then the module
    // order and the saved working amounts.
    expected.addArray ({ "order", "amKnown", "amMb0", "amMb1", "amMb2", "amClip" });
    EXPECT_EQ (attributeNames (*basis), expected);
    EXPECT_EQ (basis->getStringAttribute ("name"), "snapshot B");
    EXPECT_EQ (basis->getStringAttribute ("order"), "3,0,4,1,2,5,6");
    EXPECT_EQ (basis->getStringAttribute ("eq_on"), "1.0");
}

// A project opened, saved, and opened again elsewhere saves the same to the
// byte, and every record is back.
TEST (StateDocument, RichStateReopensExactly)
{
    QuellhavenProcessor source;
    makeRichState (source);
    // Loading the reopened bytes and saving again must give the identical bytes, so every value
    // has to survive the 0..1 mapping unchanged.
    const auto saved = reopenedRichState();

    QuellhavenProcessor b;
    loadState (b, saved);
    EXPECT_EQ (stateOf (b), saved);

    for (const auto& row : qh::parameterTable)
        EXPECT_FLOAT_EQ (raw (b, row.id), raw (source, row.id)) << row.id;
    EXPECT_EQ (b.getModuleOrder(), (qh::ModuleOrder { 3, 0, 4, 1, 2, 5, 6 }));
    const auto choices = choicesOf (b);
    EXPECT_EQ (choices.genre, 4);
    EXPECT_EQ (choices.style, 2);
    EXPECT_EQ (choices.recipes, 0x41u);
    EXPECT_TRUE (choices.referenceLearned && choices.useReference);
    EXPECT_FLOAT_EQ (choices.referenceLufs, -8.7f);
    for (int i = 0; i < qh::thirdOctaveBandCount; ++i)
        EXPECT_NEAR (choices.referenceCurveDb[i], 0.37f * (float) (i - 15), 0.005f);
    EXPECT_EQ (b.listenWork.loudnessChoice.load(), 4);
    EXPECT_TRUE (b.listenWork.hasAnalysis.load());
    EXPECT_FALSE (b.listenWork.heardAudioKept.load());
    EXPECT_FLOAT_EQ (analysisOf (b).integratedLufs, -10.25f);
    EXPECT_EQ (headlineOf (b), "Techno / Punchy / -8.0 LUFS");
    const auto notes = notesOf (b);
    ASSERT_EQ (notes.size(), 3u);
    // Ampersand, quotes and angle brackets in a note must come back as written after XML escaping.
    EXPECT_EQ (notes[1].text, "EQ: 2.5 dB cut at 250 Hz & a \"smile\" <gentle>.");
    EXPECT_TRUE (notes[2].loud);
    EXPECT_EQ (b.activeSnapshot(), 1);
    EXPECT_TRUE (b.getSnapshot (1).used && b.getSnapshot (3).used);
    EXPECT_FALSE (b.getSnapshot (0).used || b.getSnapshot (2).used);
    EXPECT_EQ (b.getSnapshot (3).label, source.getSnapshot (3).label);
    EXPECT_EQ (b.getPresetName(), "Club master");
}

// The basis was the parameters when saved; after reopening (every value
// through the host's 0..1 mapping again) it still is, with its amounts.
TEST (StateDocument, SavedBasisIsRecognisedAfterReopening)
{
    QuellhavenProcessor a;
    makeRichState (a);
    ASSERT_EQ (a.getBasisName(), "snapshot B");

    QuellhavenProcessor b;
    loadState (b, stateOf (a));
    // After reloading, every value has passed through the 0..1 mapping again, yet the basis must
    // still match the parameters closely enough to keep its name.
    EXPECT_EQ (b.getBasisName(), "snapshot B");

    // A basis that was not the parameters when saved is not recognised.
    a.setParameterValue ("eq_b2_g", 4.5f);
    QuellhavenProcessor c;
    loadState (c, stateOf (a));
    EXPECT_EQ (c.getBasisName(), "the current settings");
}

// A project saved before the product child existed: only the parameters.
TEST (StateDocument, ParametersOnlyStatesStillLoad)
{
    QuellhavenProcessor p;
    makeRichState (p);
    // This document has no product child, so only li_gain and tgt_lufs change.
    const auto old = blockOf (*juce::parseXML (R"(<PARAMS><PARAM id="li_gain" value="2.5"/><PARAM id="tgt_lufs" value="-12"/></PARAMS>)"));
    loadState (p, old);

    EXPECT_FLOAT_EQ (raw (p, "li_gain"), 2.5f);
    EXPECT_FLOAT_EQ (p.listenWork.lastSeenTargetLufs.load(), -12.0f);
    // Module order, headline and active snapshot keep the rich state's values because the document
    // has nothing to replace them with.
    EXPECT_EQ (p.getModuleOrder(), (qh::ModuleOrder { 3, 0, 4, 1, 2, 5, 6 }));
    EXPECT_EQ (headlineOf (p), "Techno / Punchy / -8.0 LUFS");
    EXPECT_EQ (p.activeSnapshot(), 1);
}

// Loading starts nothing and leaves nothing pending that was asked for before.
TEST (StateDocument, LoadingLeavesNoPendingFitOrTargetMove)
{
    QuellhavenProcessor fresh;
    const auto freshState = stateOf (fresh);

    QuellhavenProcessor p;
    makeRichState (p);
    // A fit and a target move are both left pending before loading.
    p.setFitBasisFromCurrent();
    p.listenWork.targetChangedAtMs.store (12345);
    ASSERT_TRUE (p.snapshotStore.isFitPending());

    loadState (p, freshState);
    EXPECT_FALSE (p.snapshotStore.isFitPending());
    EXPECT_EQ (p.listenWork.targetChangedAtMs.load(), 0u);
    EXPECT_EQ (p.listenWork.workState.load(), 0);

    // The fresh state holds no analysis, so none is kept: not the one this
    // instance had of another track.
    EXPECT_FALSE (p.listenWork.hasAnalysis.load());
    // The analysis of the rich state is dropped, not kept, since the loaded state carries none.
    EXPECT_EQ (analysisOf (p).measured, 0);
    // Saving straight after loading returns the fresh bytes exactly, so nothing from the rich
    // state lingers.
    EXPECT_EQ (stateOf (p), freshState);
}
