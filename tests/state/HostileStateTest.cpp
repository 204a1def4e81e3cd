// States written by something other than this plug-in: each loads without a
// crash, leaves every parameter finite, and changes at most the field that
// was damaged.
#include "model/ParameterTable.h"
#include "plugin/TreeValues.h"
#include "support/RichState.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cmath>
#include <cstring>
#include <functional>

using namespace qh::test;

namespace
{
// Sanitizer builds keep shadow memory beside every allocation, which
// multiplies what the process holds resident.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr long sanitizerMemoryFactor = 8;
#else
// The 64 * 1024 kilobyte limit on growth (64 MB) is used as is without a sanitizer, and rises to
// 512 MB with one.
constexpr long sanitizerMemoryFactor = 1;
#endif

// These lookups dereference without checking, so they rely on the clean rich state holding a
// QUELLHAVEN child with SNAPS, a SNAP for slot 1 and a BASIS.
juce::XmlElement& product (juce::XmlElement& s) { return *s.getChildByName ("QUELLHAVEN"); }
juce::XmlElement& snaps (juce::XmlElement& s) { return *product (s).getChildByName ("SNAPS"); }
juce::XmlElement& slotB (juce::XmlElement& s) { return *snaps (s).getChildByAttribute ("slot", "1"); }
juce::XmlElement& basis (juce::XmlElement& s) { return *snaps (s).getChildByName ("BASIS"); }
// Searches only the root's direct children, which are the PARAM elements, by their id attribute.
juce::XmlElement& parameter (juce::XmlElement& s, const char* id) { return *s.getChildByAttribute ("id", id); }

// A state block around any text, even text no XML writer would make.
juce::MemoryBlock wrapText (const juce::String& text)
{
    // The header is four bytes of tag, then the text's length in UTF-8 bytes rather than
    // characters, then the text and a single zero byte. This matches the layout whose length field
    // equals the block size minus 9.
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) text.getNumBytesAsUTF8());
    out << text;
    out.writeByte (0);
    return out.getMemoryBlock();
}

juce::String textOf (const juce::MemoryBlock& block)
{
    // Skips the 8 header bytes and drops the trailing zero; a 20-byte block yields 11 bytes of
    // text.
    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9);
}

long peakResidentKilobytes()
{
    rusage usage {};
    // ru_maxrss is a high-water mark, so a difference shows only growth past the earlier peak; a
    // load that stays below it reads as 0.
    getrusage (RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void expectFiniteParameters (QuellhavenProcessor& p)
{
    // Checked once before and once after each case's expectation, because that expectation may
    // recall a damaged snapshot.
    for (const auto& row : qh::parameterTable)
        EXPECT_TRUE (std::isfinite (raw (p, row.id))) << row.id;
}

// One damage case: make builds the damaged block from the clean one, scrub strips the fields that
// damage may change from both documents, and expect checks the loaded processor afterwards.
struct Hostile
{
    const char* name;
    // The damaged state.
    std::function<juce::MemoryBlock (const juce::MemoryBlock& clean)> make;
    // Removes from a saved document what the damage may change.
    std::function<void (juce::XmlElement&)> scrub;
    std::function<void (QuellhavenProcessor&)> expect;
};

juce::MemoryBlock edited (const juce::MemoryBlock& clean, const std::function<void (juce::XmlElement&)>& edit)
{
    // A round trip through a parsed element, so the damage is written the way the XML writer would
    // write it.
    auto xml = xmlOf (clean);
    edit (*xml);
    return blockOf (*xml);
}

// The clean state's text with something put in just before the product
// child's "<SNAPS".
juce::MemoryBlock inserted (const juce::MemoryBlock& clean, const juce::String& text)
{
    const auto original = textOf (clean);
    // The text lands inside the QUELLHAVEN element just before SNAPS, so the parser reads it as
    // the product child's content.
    const int at = original.indexOf ("<SNAPS");
    return wrapText (original.substring (0, at) + text + original.substring (at));
}

// Used when the whole damaged state must be refused: with nothing scrubbed, the saved document
// must match the one from before in full.
void nothingChanges (juce::XmlElement&) {}
void nothingElse (QuellhavenProcessor&) {}
} // namespace

TEST (HostileState, DamageStaysWhereItIs)
{
    // Every case starts from this same rich state, loaded fresh into a new processor.
    const auto clean = reopenedRichState();

    const Hostile cases[] = {
        { "nan and inf in parameters",
          [] (auto& c) { return edited (c, [] (auto& s) {
              // The text values "nan", "inf" and "-inf" go in where a number belongs; for "in" the
              // test expects 0 to be what gets loaded.
              parameter (s, "li_gain").setAttribute ("value", "nan");
              parameter (s, "eq_b1_f").setAttribute ("value", "inf");
              parameter (s, "in").setAttribute ("value", "-inf"); }); },
          [] (auto& s) { for (const char* id : { "li_gain", "eq_b1_f", "in" }) parameter (s, id).removeAttribute ("value"); },
          [] (auto& p) { EXPECT_FLOAT_EQ (raw (p, "in"), 0.0f); } },
        { "nan and inf in snapshot values",
          [] (auto& c) { return edited (c, [] (auto& s) {
              slotB (s).getChildByName ("P")->setAttribute ("li_gain", "nan");
              slotB (s).getChildByName ("P")->setAttribute ("eq_b1_f", "-inf");
              slotB (s).setAttribute ("amMb0", "nan");
              slotB (s).setAttribute ("amClip", "inf"); }); },
          [] (auto& s) {
              slotB (s).getChildByName ("P")->removeAttribute ("li_gain");
              slotB (s).getChildByName ("P")->removeAttribute ("eq_b1_f");
              slotB (s).removeAttribute ("amMb0");
              slotB (s).removeAttribute ("amClip"); },
          [] (auto& p) {
              // The amounts are checked only after recalling slot B, because the recall is what
              // makes the slot's amounts the fit source; nan and inf must come out as 0.
              p.recallSnapshot (1);
              const auto amounts = p.snapshotStore.getFitSource().amounts;
              EXPECT_EQ (amounts.multibandReduction[0], 0.0f);
              EXPECT_EQ (amounts.clipperPeak, 0.0f); } },
        { "nan and inf in the basis",
          [] (auto& c) { return edited (c, [] (auto& s) {
              basis (s).setAttribute ("li_gain", "nan");
              basis (s).setAttribute ("eq_b2_f", "inf");
              basis (s).setAttribute ("amMb2", "-inf"); }); },
          [] (auto& s) { for (const char* key : { "li_gain", "eq_b2_f", "amMb2" }) basis (s).removeAttribute (key); },
          [] (auto& p) {
              const auto source = p.snapshotStore.getFitSource();
              EXPECT_EQ (source.settings.limiter.gainDb, 0.0f);
              EXPECT_EQ (source.amounts.multibandReduction[2], 0.0f); } },
        { "nan in the reference and its loudness",
          [] (auto& c) { return edited (c, [] (auto& s) {
              auto pieces = juce::StringArray::fromTokens (product (s).getStringAttribute ("ref"), ",", "");
              // Only one band of the reference curve is damaged, yet the expectation is that the
              // whole reference is dropped: not learned, not used, and loudness -100. That is why
              // scrub removes useRef as well.
              pieces.set (7, "nan");
              product (s).setAttribute ("ref", pieces.joinIntoString (","));
              product (s).setAttribute ("refLufs", "inf"); }); },
          [] (auto& s) { for (const char* key : { "ref", "refLufs", "useRef" }) product (s).removeAttribute (key); },
          [] (auto& p) {
              const auto choices = choicesOf (p);
              EXPECT_FALSE (choices.referenceLearned);
              EXPECT_FALSE (choices.useReference);
              EXPECT_EQ (choices.referenceLufs, -100.0f); } },
        { "nan in the amounts of a slot tree without its P",
          [] (auto& c) { return edited (c, [] (auto& s) {
              // Here the expectation is only that recalling a slot tree without its P child
              // neither crashes nor leaves a non-finite parameter.
              slotB (s).removeChildElement (slotB (s).getChildByName ("P"), true);
              slotB (s).setAttribute ("amMb1", "nan"); }); },
          [] (auto& s) { slotB (s).deleteAllChildElementsWithTagName ("P"); slotB (s).removeAttribute ("amMb1"); },
          [] (auto& p) { p.recallSnapshot (1); } },
        { "analysis claiming -1 bytes",
          [] (auto& c) { return edited (c, [] (auto& s) { product (s).setAttribute ("analysis", "-1."); }); },
          [] (auto& s) { product (s).removeAttribute ("analysis"); },
          [] (auto& p) { EXPECT_FALSE (p.listenWork.hasAnalysis.load()); } },
        { "analysis claiming two thousand million bytes",
          [] (auto& c) { return edited (c, [] (auto& s) { product (s).setAttribute ("analysis", "2000000000.ABCD"); }); },
          [] (auto& s) { product (s).removeAttribute ("analysis"); },
          [] (auto& p) { EXPECT_FALSE (p.listenWork.hasAnalysis.load()); } },
        { "a state over 1 MB",
          [] (auto& c) { return edited (c, [] (auto& s) { product (s).setAttribute ("headline", juce::String::repeatedString ("x", 1100000)); }); },
          nothingChanges, nothingElse },
        { "XML nested 100 000 deep",
          [] (auto& c) { return inserted (c, juce::String::repeatedString ("<X>", 100000) + juce::String::repeatedString ("</X>", 100000)); },
          nothingChanges, nothingElse },
        { "100 000 notes",
          [] (auto& c) { return inserted (c, juce::String::repeatedString ("<NOTE/>", 100000)); },
          [] (auto& s) { product (s).deleteAllChildElementsWithTagName ("NOTE"); },
          [] (auto& p) { EXPECT_EQ ((int) notesOf (p).size(), qh::maxNoteCount); } },
        { "a DTD whose entity refers to itself",
          [] (auto& c) {
              // The body starts after the "?>" of the XML declaration, so the DOCTYPE can come
              // first; the self-referring entity is then used at the start of the headline.
              const auto body = textOf (c).fromFirstOccurrenceOf ("?>", false, false).replaceFirstOccurrenceOf ("headline=\"", "headline=\"&a;");
              return wrapText ("<!DOCTYPE PARAMS [<!ENTITY a \"&a;\">]>" + body); },
          nothingChanges, nothingElse },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        QuellhavenProcessor p;
        // Loading the clean state first makes the "before" document the one this processor would
        // save without any damage.
        loadState (p, clean);
        const auto before = xmlOf (stateOf (p));

        const auto damaged = c.make (clean);
        // The peak is read right around the damaged load, so growth from the earlier clean load is
        // not counted.
        const auto peakBefore = peakResidentKilobytes();
        loadState (p, damaged);
        // Nothing allocates what a damaged text claims.
        EXPECT_LT (peakResidentKilobytes() - peakBefore, 64 * 1024 * sanitizerMemoryFactor);

        expectFiniteParameters (p);
        const auto after = xmlOf (stateOf (p));
        c.scrub (*before);
        c.scrub (*after);
        // Passing false means attribute order is part of the comparison.
        EXPECT_TRUE (after->isEquivalentTo (before.get(), false));
        c.expect (p);
        expectFiniteParameters (p);
    }
}
