/*
 * Turns the host's parameter tree plus a SavedProduct into the binary block the host stores, and
 * turns such a block back into both. Writing builds a product child and appends it to the
 * parameter tree before wrapping the XML with copyXmlToBinary. That child holds the choices, the
 * learned reference, the analysis, the notes, and a SNAPS child with the used snapshot slots and
 * the fit basis. Reading unwraps the block under size and depth limits, keeps only PARAM children,
 * and drops non-finite values. Only then does it read the product, because the basis check
 * compares against those cleaned parameters. Damaged values inside a state get a fallback or a
 * clamp rather than failing the whole load.
 */
#include "plugin/StateCodec.h"

#include "plugin/BoundedXml.h"
#include "plugin/SettingsAttributes.h"
#include "plugin/StateKeys.h"
#include "plugin/TreeValues.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qh
{

namespace
{
using namespace stateKeys;

// The plug-in state's own names; those it shares with snapshots and presets
// are in StateKeys.h.
const juce::Identifier stateType { "PARAMS" };
const juce::Identifier parameterType { "PARAM" };
const juce::Identifier productType { "QUELLHAVEN" };
const juce::Identifier snapsType { "SNAPS" };
const juce::Identifier basisType { "BASIS" };

const juce::Identifier idKey { "id" };
const juce::Identifier valueKey { "value" };
const juce::Identifier refKey { "ref" };
const juce::Identifier refLufsKey { "refLufs" };
const juce::Identifier analysisKey { "analysis" };
const juce::Identifier activeKey { "active" };
const juce::Identifier presetKey { "preset" };
const juce::Identifier slotKey { "slot" };

// PARAMS > QUELLHAVEN > SNAPS > SNAP > P: nothing of ours nests deeper.
constexpr int stateDepth = 5;
// unwrap compares the block's first four bytes, read little-endian, with this value; any other
// value means the block is not a state of ours.
constexpr uint32_t stateMagic = 0x21324356; // "VC2!"

// Saved genre, style and loudness choices are clamped to 0..count-1 on read, and a missing target
// reads as defaultLoudnessChoice.
constexpr int genreCount = 9;
constexpr int styleCount = 4;
constexpr int loudnessChoiceCount = 8;
constexpr int defaultLoudnessChoice = 3;

// Only a missing key gives the fallback; a present but non-numeric value goes through intOf and
// reads 0. For example, slot="x" reads as slot 0, which is a valid slot.
int intOr (const juce::ValueTree& tree, const juce::Identifier& key, int fallback)
{
    return tree.hasProperty (key) ? intOf (tree.getProperty (key)) : fallback;
}

//==============================================================================
juce::ValueTree basisTree (const FitSource& source)
{
    // The basis keeps its own settings, order and working amounts, so readBasis can rebuild a
    // FitSource and its fingerprint without the running chain.
    juce::ValueTree basis (basisType);
    basis.setProperty (nameKey, source.name, nullptr);
    writeSettingsAttributes (source.settings, basis);
    basis.setProperty (orderKey, moduleOrderText (source.order), nullptr);
    writeWorkingAmounts (basis, source.amounts);
    return basis;
}

juce::ValueTree snapsTree (const SavedProduct& product)
{
    const auto& contents = product.snapshots;
    juce::ValueTree snaps (snapsType);
    snaps.setProperty (activeKey, contents.activeSnapshot, nullptr);
    // An absent preset name is written as an empty string, so a reloaded state always has a preset
    // name, possibly empty.
    snaps.setProperty (presetKey, product.presetName.value_or (juce::String()), nullptr);

    // Only used slots are written, each tagged with its index so readSnapshots puts it back in the
    // same slot; unused slots simply have no child.
    for (int slot = 0; slot < snapshotSlotCount; ++slot)
    {
        const auto& s = contents.slots[(size_t) slot];
        if (! s.used)
            continue;
        // A deep copy, because ValueTree handles share their data: tagging the stored snapshot
        // itself would change it.
        auto copy = s.snap.createCopy();
        copy.setProperty (slotKey, slot, nullptr);
        snaps.appendChild (copy, nullptr);
    }

    if (contents.fitSource.valid)
        snaps.appendChild (basisTree (contents.fitSource), nullptr);
    return snaps;
}

juce::String referenceText (const float (&curve)[thirdOctaveBandCount])
{
    juce::StringArray pieces;
    for (const float v : curve)
        pieces.add (juce::String (v, 2));
    return pieces.joinIntoString (",");
}

juce::ValueTree productTree (const SavedProduct& product)
{
    const auto& choices = product.choices;
    juce::ValueTree tree (productType);
    // The order is always written; with none set, the default order is written.
    tree.setProperty (orderKey, moduleOrderText (product.order.value_or (defaultModuleOrder)), nullptr);
    tree.setProperty (genreKey, choices.genre, nullptr);
    tree.setProperty (styleKey, choices.style, nullptr);
    tree.setProperty (targetKey, product.loudnessChoice, nullptr);
    // The reader keeps only the low eight bits of this number.
    tree.setProperty (recipesKey, (int) choices.recipes, nullptr);
    tree.setProperty (useRefKey, choices.useReference, nullptr);
    // Without a learned reference, neither ref nor refLufs is written; readReference then reads no
    // learned curve and falls back for the loudness.
    if (choices.referenceLearned)
    {
        tree.setProperty (refKey, referenceText (choices.referenceCurveDb), nullptr);
        tree.setProperty (refLufsKey, (double) choices.referenceLufs, nullptr);
    }
    if (product.analysis.measured != 0)
        tree.setProperty (analysisKey, analysisToBase64 (product.analysis), nullptr);
    tree.setProperty (headlineKey, product.headline, nullptr);
    appendNoteChildren (tree, product.notes);
    tree.appendChild (snapsTree (product), nullptr);
    return tree;
}

//==============================================================================
// JUCE's binary wrapper, read as getXmlFromBinary does, but refusing what is
// too large or too deep before the parser sees it.
std::unique_ptr<juce::XmlElement> unwrap (const void* data, int size)
{
    // Anything up to 8 bytes cannot hold the two 4-byte header words plus any text.
    if (data == nullptr || size <= 8 || (size_t) size > maxSavedDocumentBytes)
        return nullptr;
    if (juce::ByteOrder::littleEndianInt (data) != stateMagic)
        return nullptr;
    // The stored length is used only up to the bytes actually present. A header claiming 1000
    // bytes in a 100-byte block reads just 92 bytes of text, and a length whose int value is zero
    // or negative is refused.
    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (length <= 0)
        return nullptr;

    const auto text = juce::String::fromUTF8 (static_cast<const char*> (data) + 8, std::min (size - 8, length));
    return parseBoundedXml (text, stateDepth);
}

// A saved value that is not a finite number ("nan" reads as one) would pass
// the parameter ranges unclamped and reach the audio; such a parameter falls
// back to its default instead.
void dropNonFiniteValues (juce::ValueTree& parameters)
{
    // Each child is a handle on the tree's own data, so removing the property here changes
    // parameters itself.
    for (auto child : parameters)
        if (child.hasProperty (valueKey) && ! finiteFloatOf (child.getProperty (valueKey)))
            child.removeProperty (valueKey, nullptr);
}

// The parameters' saved values as the attributes of one tree, for comparing
// them with a saved basis.
ChainSettings savedParameterSettings (const juce::ValueTree& parameters)
{
    // The property names are the parameter ids, so readSettingsAttributes reads these values the
    // same way it reads a basis's attributes. With duplicate ids, the later child's value wins.
    juce::ValueTree values ("VALUES");
    for (const auto& child : parameters)
        if (child.hasType (parameterType) && child.hasProperty (valueKey))
            values.setProperty (child.getProperty (idKey).toString(), child.getProperty (valueKey), nullptr);
    ChainSettings settings;
    readSettingsAttributes (settings, values);
    return settings;
}

FitSource readBasis (const juce::ValueTree& basis)
{
    FitSource source;
    // A BASIS child always counts as valid, even when its attributes are missing or damaged; an
    // unparsable order leaves source.order at its default.
    source.valid = true;
    source.name = basis.getProperty (nameKey).toString();
    readSettingsAttributes (source.settings, basis);
    if (const auto order = parseModuleOrderText (basis.getProperty (orderKey).toString()))
        source.order = *order;
    source.amounts = readWorkingAmounts (basis);
    // Taken from the settings as read, so readProduct can compare this basis with the saved
    // parameters by fingerprint alone.
    source.fingerprint = ChainSettings::fingerprint (source.settings);
    return source;
}

void readSnapshots (const juce::ValueTree& snaps, SavedProduct& product)
{
    auto& contents = product.snapshots;
    for (const auto& child : snaps)
    {
        if (child.hasType (snapType))
        {
            // A missing slot reads -1 and is skipped; an out-of-range slot is skipped too.
            const int slot = intOr (child, slotKey, -1);
            if (slot < 0 || slot >= snapshotSlotCount)
                continue;
            auto& s = contents.slots[(size_t) slot];
            // Resetting the slot means that, when two SNAP children name the same slot, the later
            // one replaces the earlier entirely.
            s = {};
            s.used = true;
            s.snap = child.createCopy();
            // The slot tag belongs only to the saved form; snapsTree adds it again on the next
            // save.
            s.snap.removeProperty (slotKey, nullptr);
            s.label = child.getProperty (labelKey).toString();
        }
        else if (child.hasType (basisType))
        {
            contents.fitSource = readBasis (child);
        }
    }

    const int active = intOr (snaps, activeKey, -1);
    // The active index survives only if that slot was actually read. For example, active=2 with no
    // SNAP for slot 2 gives -1.
    contents.activeSnapshot = active >= 0 && active < snapshotSlotCount && contents.slots[(size_t) active].used ? active : -1;
    // Set whenever SNAPS exists, even without the property, in which case the name is empty.
    product.presetName = snaps.getProperty (presetKey).toString();
}

// Exactly 31 finite values, or no learned reference at all.
void readReference (const juce::ValueTree& tree, BuildInputs& choices)
{
    juce::StringArray pieces;
    pieces.addTokens (tree.getProperty (refKey).toString(), ",", "");
    // A wrong piece count rejects the curve, and so does a trailing comma, since the empty piece
    // counts.
    choices.referenceLearned = tree.hasProperty (refKey) && pieces.size() == thirdOctaveBandCount;
    for (int i = 0; choices.referenceLearned && i < thirdOctaveBandCount; ++i)
    {
        // A piece too large for a float, such as 1e40, becomes infinite after the cast and rejects
        // the whole curve. A piece without digits reads 0 and passes.
        const auto v = (float) pieces[i].getDoubleValue();
        choices.referenceLearned = std::isfinite (v);
        choices.referenceCurveDb[i] = v;
    }
    if (! choices.referenceLearned)
        std::fill (std::begin (choices.referenceCurveDb), std::end (choices.referenceCurveDb), 0.0f);

    // Read whether or not the curve was accepted.
    choices.referenceLufs = finiteFloatOf (tree.getProperty (refLufsKey)).value_or (-100.0f);
    // Using the reference is forced off whenever no curve was learned.
    choices.useReference = choices.referenceLearned && (bool) tree.getProperty (useRefKey, false);
}

SavedProduct readProduct (const juce::ValueTree& tree, const juce::ValueTree& parameters)
{
    SavedProduct product;

    // An order that fails to parse or is invalid leaves product.order empty.
    if (const auto order = parseModuleOrderText (tree.getProperty (orderKey).toString()); order && isValidModuleOrder (*order))
        product.order = *order;

    auto& choices = product.choices;
    choices.genre = std::clamp (intOr (tree, genreKey, 0), 0, genreCount - 1);
    choices.style = std::clamp (intOr (tree, styleKey, 0), 0, styleCount - 1);
    product.loudnessChoice = std::clamp (intOr (tree, targetKey, defaultLoudnessChoice), 0, loudnessChoiceCount - 1);
    // For example, a saved 257 reads as 1, and -1 reads as 255.
    choices.recipes = (uint32_t) intOr (tree, recipesKey, 0) & 0xffu;

    const auto snaps = tree.getChildWithName (snapsType);
    if (snaps.isValid())
        readSnapshots (snaps, product);
    const auto& source = product.snapshots.fitSource;
    // This needs parameters already stripped to PARAM children and cleared of non-finite values,
    // as decodeState does before calling; with no basis it is false.
    product.basisIsSavedParameters = source.valid
        && source.fingerprint == ChainSettings::fingerprint (savedParameterSettings (parameters));

    readReference (tree, choices);

    // The writer leaves "analysis" out exactly when nothing was analysed; a
    // damaged one is no analysis either, never the running instance's
    // analysis of some other track.
    if (tree.hasProperty (analysisKey))
        product.analysis = analysisFromBase64 (tree.getProperty (analysisKey).toString()).value_or (TrackAnalysis {});

    // A missing headline falls back to the same text as SavedProduct's default.
    product.headline = tree.getProperty (headlineKey, "Quellhaven").toString();
    product.notes = readNoteChildren (tree);
    return product;
}
} // namespace

// Fields of to that are not listed here keep their values.
void copyChoiceFields (const BuildInputs& from, BuildInputs& to)
{
    to.genre = from.genre;
    to.style = from.style;
    to.recipes = from.recipes;
    to.useReference = from.useReference;
    to.referenceLearned = from.referenceLearned;
    std::copy (std::begin (from.referenceCurveDb), std::end (from.referenceCurveDb), std::begin (to.referenceCurveDb));
    to.referenceLufs = from.referenceLufs;
}

void encodeState (juce::ValueTree parameterTree, const SavedProduct& product, juce::MemoryBlock& destination)
{
    // Because ValueTree copies share data, the caller must pass a deep copy, or its live tree
    // gains a product child.
    parameterTree.appendChild (productTree (product), nullptr);
    // Cleared first, so the block never keeps an earlier state, even when createXml gives nothing.
    destination.reset();
    if (const auto xml = parameterTree.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, destination);
}

std::optional<DecodedState> decodeState (const void* data, int size)
{
    const auto xml = unwrap (data, size);
    // A block that is not a state of ours, or that has any other root tag, yields nothing rather
    // than an empty state.
    if (xml == nullptr || xml->getTagName() != stateType.toString())
        return std::nullopt;

    DecodedState state;
    state.parameters = juce::ValueTree::fromXml (*xml);
    // This handle keeps the product child alive after the loop below removes it from the parameter
    // tree.
    const auto product = state.parameters.getChildWithName (productType);

    // Only parameter children stay in the parameter tree: anything else would
    // be saved again with every later state (a second product child, say,
    // that a later load would take for the current one).
    for (int i = state.parameters.getNumChildren(); --i >= 0;)
        if (! state.parameters.getChild (i).hasType (parameterType))
            state.parameters.removeChild (i, nullptr);
    dropNonFiniteValues (state.parameters);

    // A state without a product child still returns its parameters, and product stays empty.
    if (product.isValid())
        state.product = readProduct (product, state.parameters);
    return state;
}

} // namespace qh
