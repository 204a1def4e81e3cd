/*
 * Tests how loading a saved state copes with damage. The first test feeds whole blocks that must
 * be refused. It checks the state saved afterwards equals the rich state loaded just before. The
 * second test edits one attribute or child of the XML inside an otherwise valid block. It checks
 * that only that value takes its fallback, while the headline, the three notes and an EQ parameter
 * still arrive. RichState's helpers do all the work of building, serialising, parsing and
 * reopening states.
 */
#include "support/RichState.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace qh::test;

namespace
{
// The QUELLHAVEN child of the state root, which the damage lambdas edit in place; the child must
// be present.
juce::XmlElement& product (juce::XmlElement& state) { return *state.getChildByName ("QUELLHAVEN"); }
juce::XmlElement& snaps (juce::XmlElement& state) { return *product (state).getChildByName ("SNAPS"); }

// Copies the raw bytes of a record and resizes them to size, zero-padding or cutting. This lets a
// case store an analysis of the wrong length. The cases use 1120 bytes with a wrong version and
// 1119 bytes, one short.
juce::String analysisText (const qh::TrackAnalysis& record, size_t size)
{
    juce::MemoryBlock bytes (&record, sizeof (record));
    bytes.setSize (size, true);
    return bytes.toBase64Encoding();
}

// A block that is no state of ours: nothing may change.
struct RefusedBlock
{
    const char* name;
    std::function<juce::MemoryBlock (juce::MemoryBlock)> damage;
};

// Overwrites one byte of a copy; index must lie inside the block. The cases use byte 0 for the
// head and byte 60 to break the XML text.
juce::MemoryBlock withByte (juce::MemoryBlock block, size_t index, uint8_t value)
{
    static_cast<uint8_t*> (block.getData())[index] = value;
    return block;
}

// Writes the length field at bytes 4 to 7 in native byte order and leaves bytes 0 to 3 alone.
// 0x80000000 reads as negative when taken as a signed 32-bit number.
juce::MemoryBlock withLength (juce::MemoryBlock block, uint32_t length)
{
    std::memcpy (static_cast<uint8_t*> (block.getData()) + 4, &length, 4);
    return block;
}

// A damaged value inside a state: its own fallback, the rest loads.
struct Fallback
{
    const char* name;
    // Edits the parsed state XML before it is serialised again.
    std::function<void (juce::XmlElement&)> damage;
    // Checks the fallback on the processor that loaded the damaged state.
    std::function<void (QuellhavenProcessor&)> expect;
};
} // namespace

TEST (StateFallback, BlocksThatAreNoStateChangeNothing)
{
    const auto rich = reopenedRichState();
    QuellhavenProcessor fresh;
    const auto freshState = stateOf (fresh);

    // Every case damages a fresh processor's state, so wrongly accepting it would visibly undo the
    // rich state loaded first.
    const RefusedBlock cases[] = {
        { "wrong magic", [] (auto b) { return withByte (b, 0, 'X'); } },
        { "length 0", [] (auto b) { return withLength (b, 0); } },
        { "negative length", [] (auto b) { return withLength (b, 0x80000000u); } },
        { "header only", [] (auto b) { b.setSize (8); return b; } },
        { "another root", [] (auto) { return blockOf (*juce::parseXML (R"(<OTHER><PARAM id="li_gain" value="-3"/></OTHER>)")); } },
        { "root in other case", [] (auto) { return blockOf (*juce::parseXML (R"(<params><PARAM id="li_gain" value="-3"/></params>)")); } },
        { "malformed XML", [] (auto b) { return withByte (b, 60, '<'); } },
        { "cut inside the XML", [] (auto b) { b.setSize (b.getSize() / 2); return b; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        QuellhavenProcessor p;
        // Without a non-default state loaded first, "nothing changed" could not be told from
        // "defaults were loaded".
        loadState (p, rich);
        const auto before = stateOf (p);
        const auto damaged = c.damage (freshState);
        p.setStateInformation (damaged.getData(), (int) damaged.getSize());
        EXPECT_EQ (stateOf (p), before);
    }

    // A stated length past the data: the data that is there is read.
    QuellhavenProcessor p;
    // The stated length claims 1000 bytes more than exist; the load must still read up to the real
    // end and reproduce the rich state.
    const auto longer = withLength (rich, (uint32_t) rich.getSize() + 1000);
    p.setStateInformation (longer.getData(), (int) longer.getSize());
    EXPECT_EQ (stateOf (p), rich);
}

TEST (StateFallback, EachDamagedValueFallsBackAlone)
{
    QuellhavenProcessor source;
    makeRichState (source);
    const auto rich = stateOf (source);

    // A measured analysis whose version field is 2, captured by value by the lambda below.
    auto version2 = qh::test::measuredAnalysis();
    version2.version = 2;

    // Each case damages one value, then checks its own fallback (for example target 9 expects 7, a
    // missing target 3, genre -1 expects 0).
    const Fallback cases[] = {
        { "analysis of 1119 bytes",
          [] (auto& s) { product (s).setAttribute ("analysis", analysisText (measuredAnalysis(), 1119)); },
          [] (auto& p) { EXPECT_FALSE (p.listenWork.hasAnalysis.load()); EXPECT_EQ (analysisOf (p).measured, 0); } },
        { "analysis of version 2",
          [version2] (auto& s) { product (s).setAttribute ("analysis", analysisText (version2, 1120)); },
          [] (auto& p) { EXPECT_FALSE (p.listenWork.hasAnalysis.load()); EXPECT_EQ (analysisOf (p).version, 1); } },
        { "no analysis",
          [] (auto& s) { product (s).removeAttribute ("analysis"); },
          [] (auto& p) { EXPECT_FALSE (p.listenWork.hasAnalysis.load()); } },
        { "reference of 30 values",
          [] (auto& s) { auto& q = product (s); q.setAttribute ("ref", q.getStringAttribute ("ref").upToLastOccurrenceOf (",", false, false)); },
          [] (auto& p) { EXPECT_FALSE (choicesOf (p).referenceLearned); EXPECT_FALSE (choicesOf (p).useReference); } },
        { "target 9", [] (auto& s) { product (s).setAttribute ("target", 9); }, [] (auto& p) { EXPECT_EQ (p.listenWork.loudnessChoice.load(), 7); } },
        { "no target", [] (auto& s) { product (s).removeAttribute ("target"); }, [] (auto& p) { EXPECT_EQ (p.listenWork.loudnessChoice.load(), 3); } },
        { "genre -1", [] (auto& s) { product (s).setAttribute ("genre", -1); }, [] (auto& p) { EXPECT_EQ (choicesOf (p).genre, 0); } },
        { "style 12", [] (auto& s) { product (s).setAttribute ("style", 12); }, [] (auto& p) { EXPECT_EQ (choicesOf (p).style, 3); } },
        { "recipes beyond 8 bits", [] (auto& s) { product (s).setAttribute ("recipes", 0x1ff); }, [] (auto& p) { EXPECT_EQ (choicesOf (p).recipes, 0xffu); } },
        { "order of six", [] (auto& s) { product (s).setAttribute ("order", "0,1,2,3,5,6"); },
          [] (auto& p) { EXPECT_EQ (p.getModuleOrder(), qh::defaultModuleOrder); } },
        { "dither before limiter", [] (auto& s) { product (s).setAttribute ("order", "0,1,2,3,4,6,5"); },
          [] (auto& p) { EXPECT_EQ (p.getModuleOrder(), qh::defaultModuleOrder); } },
        { "slot 4", [] (auto& s) { snaps (s).getChildElement (1)->setAttribute ("slot", 4); },
          [] (auto& p) { EXPECT_FALSE (p.getSnapshot (3).used); EXPECT_TRUE (p.getSnapshot (1).used); } },
        { "duplicate slot: the later wins",
          [] (auto& s) { snaps (s).getChildElement (1)->setAttribute ("slot", 1); },
          [&source] (auto& p) {
              // The second snapshot element held slot 3. After renaming it to slot 1, slot 3 ends
              // up empty.
              EXPECT_FALSE (p.getSnapshot (3).used);
              // Slot 1 carries slot 3's label, so the later element overwrote the earlier one.
              EXPECT_EQ (p.getSnapshot (1).label, source.getSnapshot (3).label); } },
        { "active slot empty", [] (auto& s) { snaps (s).setAttribute ("active", 2); },
          [] (auto& p) { EXPECT_EQ (p.activeSnapshot(), -1); } },
        { "basis without li_ceil", [] (auto& s) { snaps (s).getChildByName ("BASIS")->removeAttribute ("li_ceil"); },
          [] (auto& p) { EXPECT_EQ (p.snapshotStore.getFitSource().settings.limiter.ceilingDb, 0.0f); } },
        { "no SNAPS: the preset name stays",
          [] (auto& s) { product (s).removeChildElement (&snaps (s), true); },
          [] (auto& p) { EXPECT_EQ (p.activeSnapshot(), -1); EXPECT_FALSE (p.getSnapshot (1).used); EXPECT_EQ (p.getPresetName(), "Loaded before"); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case parses the rich state anew, so no damage carries into the next case.
        auto xml = xmlOf (rich);
        c.damage (*xml);

        QuellhavenProcessor p;
        // Set before loading so the no-SNAPS case can show the load leaves the preset name alone.
        p.snapshotStore.setPresetName ("Loaded before");
        loadState (p, blockOf (*xml));
        c.expect (p);
        // Everything else arrived.
        EXPECT_EQ (headlineOf (p), "Techno / Punchy / -8.0 LUFS");
        EXPECT_EQ (notesOf (p).size(), 3u);
        EXPECT_FLOAT_EQ (raw (p, "eq_b2_f"), raw (source, "eq_b2_f"));
    }
}
