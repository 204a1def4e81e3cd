#include "plugin/SettingsAttributes.h"

#include "model/ParameterBinding.h"
#include "plugin/TreeValues.h"

#include <algorithm>
#include <cmath>

namespace qh
{

void writeSettingsAttributes (const ChainSettings& settings, juce::ValueTree& tree)
{
    for (const auto* field : bandByBandFields())
        tree.setProperty (field->id, (double) fieldValue (*field, settings), nullptr);
}

void readSettingsAttributes (ChainSettings& out, const juce::ValueTree& tree)
{
    for (const auto* field : bandByBandFields())
    {
        // Non-finite text ("nan", "inf") is damage, read as missing: JUCE
        // cannot write such a double back without undefined behaviour.
        const float value = finiteFloatOf (tree.getProperty (field->id)).value_or (0.0f);

        if (field->real != nullptr)
            *field->real (out) = value;
        else if (field->toggle != nullptr)
            *field->toggle (out) = value > 0.5f;
        else
            *field->choice (out) = (int) std::clamp (std::round ((double) value), -1.0e9, 1.0e9);
    }
}

} // namespace qh
