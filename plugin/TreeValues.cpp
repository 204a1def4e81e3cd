/*
 * Converts between the values held in saved ValueTrees and the model's types, keeping every read
 * inside bounds. Integers saturate, floats must be finite and fit a float, order texts need
 * exactly moduleCount pieces, and note lists stop at maxNoteCount. Each reader undoes its writer
 * through the same property names: the shared state keys for working amounts, and local names for
 * NOTE children.
 */
#include "plugin/TreeValues.h"

#include "plugin/StateKeys.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace qh
{

namespace
{
const juce::Identifier noteType { "NOTE" };
const juce::Identifier modKey { "mod" };
const juce::Identifier textKey { "text" };
const juce::Identifier loudKey { "loud" };

int saturatedInt (double value)
{
    // Only NaN compares unequal to itself, so NaN reads 0.
    if (! (value == value))
        return 0;
    constexpr double lowest = (double) std::numeric_limits<int>::min();
    constexpr double highest = (double) std::numeric_limits<int>::max();
    // Clamping before the cast keeps it defined; for example, 3e9 becomes INT_MAX.
    return (int) std::fmin (std::fmax (value, lowest), highest);
}

int parseOrderPiece (juce::String::CharPointerType p)
{
    while (p.isWhitespace())
        ++p;
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = p.getAndAdvance() == '-';
    int64_t v = 0;
    while (*p >= '0' && *p <= '9')
    {
        // Capping at INT_MAX on every digit keeps a long digit string from overflowing the int64
        // accumulator; a negative piece therefore ends at no lower than -INT_MAX.
        v = std::min<int64_t> (v * 10 + (p.getAndAdvance() - '0'), std::numeric_limits<int>::max());
    }
    return (int) (negative ? -v : v);
}
} // namespace

int intOf (const juce::var& value)
{
    if (value.isDouble())
        return saturatedInt ((double) value);
    // Read as a 64-bit integer first, so "5000000000" saturates to INT_MAX.
    if (value.isString())
        return saturatedInt ((double) value.toString().getLargeIntValue());
    return (int) value;
}

std::optional<float> finiteFloatOf (const juce::var& value)
{
    if (value.isVoid())
        return std::nullopt;
    const double v = value;
    if (! std::isfinite (v))
        return std::nullopt;
    constexpr double largest = (double) std::numeric_limits<float>::max();
    // A finite double beyond float range is clamped so the cast cannot produce infinity; for
    // example, 1e300 becomes the largest float.
    return (float) std::fmin (std::fmax (v, -largest), largest);
}

juce::String moduleOrderText (const ModuleOrder& order)
{
    juce::StringArray pieces;
    for (const int index : order)
        pieces.add (juce::String (index));
    return pieces.joinIntoString (",");
}

std::optional<ModuleOrder> parseModuleOrderText (const juce::String& text)
{
    juce::StringArray pieces;
    pieces.addTokens (text, ",", "");
    // For example, "0,1,2" has too few pieces and gives nothing.
    if (pieces.size() != moduleCount)
        return std::nullopt;

    ModuleOrder order {};
    for (int slot = 0; slot < moduleCount; ++slot)
        order[(size_t) slot] = parseOrderPiece (pieces[slot].getCharPointer());
    return order;
}

void writeWorkingAmounts (juce::ValueTree& tree, const WorkingAmounts& amounts)
{
    using namespace stateKeys;
    tree.setProperty (amKnownKey, amounts.known, nullptr);
    for (int band = 0; band < 3; ++band)
        tree.setProperty (amMbKeys[band], (double) amounts.multibandReduction[band], nullptr);
    tree.setProperty (amClipKey, (double) amounts.clipperPeak, nullptr);
}

WorkingAmounts readWorkingAmounts (const juce::ValueTree& tree)
{
    using namespace stateKeys;
    WorkingAmounts amounts;
    // A missing amKnown reads false.
    amounts.known = (bool) tree.getProperty (amKnownKey, false);
    for (int band = 0; band < 3; ++band)
        amounts.multibandReduction[band] = finiteFloatOf (tree.getProperty (amMbKeys[band])).value_or (0.0f);
    amounts.clipperPeak = finiteFloatOf (tree.getProperty (amClipKey)).value_or (0.0f);
    return amounts;
}

void appendNoteChildren (juce::ValueTree& tree, const std::vector<ReportNote>& notes)
{
    for (const auto& note : notes)
    {
        juce::ValueTree child (noteType);
        child.setProperty (modKey, note.module, nullptr);
        child.setProperty (textKey, note.text, nullptr);
        child.setProperty (loudKey, note.loud, nullptr);
        tree.appendChild (child, nullptr);
    }
}

std::vector<ReportNote> readNoteChildren (const juce::ValueTree& tree)
{
    std::vector<ReportNote> notes;
    for (const auto& child : tree)
    {
        if (! child.hasType (noteType))
            continue;
        // Checked before reading, so at most maxNoteCount notes are kept and any further children
        // are ignored.
        if ((int) notes.size() == maxNoteCount)
            break;
        ReportNote note;
        // A note without mod reads -1 rather than intOf's 0.
        note.module = child.hasProperty (modKey) ? intOf (child.getProperty (modKey)) : -1;
        note.text = child.getProperty (textKey).toString();
        note.loud = (bool) child.getProperty (loudKey, false);
        notes.push_back (note);
    }
    return notes;
}

} // namespace qh
