#pragma once

#include "model/ChainSettings.h"

#include <array>
#include <atomic>
#include <vector>

namespace qh
{

// One field of qh::ChainSettings and the parameter row it is bound to. Exactly
// one accessor is set, by the field's type. This one table, in field order,
// serves both directions (parameters to record and record to parameters).
struct SettingsField
{
    const char* id;
    float* (*real) (ChainSettings&);
    int* (*choice) (ChainSettings&);
    bool* (*toggle) (ChainSettings&);
};

constexpr int settingsFieldCount = 77;

// Every field of qh::ChainSettings, in field order.
extern const std::array<SettingsField, settingsFieldCount> settingsFields;

// The same fields with the three bells band by band (gain, frequency, Q and
// mode of bell 1, then of bell 2, then of bell 3): the order of the settings
// fingerprint and of a saved basis.
const std::array<const SettingsField*, settingsFieldCount>& bandByBandFields();

// A field's value as a float: a switch 0 or 1, a choice its index.
float fieldValue (const SettingsField& field, const ChainSettings& record);

// A parameter's raw value (real units, owned by the parameter tree) and the
// one field of a record it is copied into.
struct ParameterBinding
{
    std::atomic<float>* source = nullptr;
    float* toFloat = nullptr;
    int* toChoice = nullptr;
    bool* toToggle = nullptr;

    // Reads the source once and writes the bound field.
    void apply() const;
};

// Conversions of a raw parameter value into a field.
int choiceFromRaw (float raw);   // nearest index, halves away from zero
bool toggleFromRaw (float raw);  // on above 0.5

// Bindings of every field of record that the tree has a parameter for, in
// field order.
template <typename RawValueLookup>
std::vector<ParameterBinding> makeBindings (ChainSettings& record, RawValueLookup&& rawValueOf)
{
    std::vector<ParameterBinding> bindings;
    bindings.reserve (settingsFields.size());

    for (const auto& field : settingsFields)
    {
        if (auto* source = rawValueOf (field.id))
        {
            ParameterBinding binding;
            binding.source = source;
            binding.toFloat = field.real != nullptr ? field.real (record) : nullptr;
            binding.toChoice = field.choice != nullptr ? field.choice (record) : nullptr;
            binding.toToggle = field.toggle != nullptr ? field.toggle (record) : nullptr;
            bindings.push_back (binding);
        }
    }

    return bindings;
}

// Fills record from the list by position: binding i fills field i. The
// bindings' own targets are ignored.
void readBindings (ChainSettings& record, const std::vector<ParameterBinding>& bindings);

// Applies every binding to its own target (the live record).
void applyBindings (const std::vector<ParameterBinding>& bindings);

} // namespace qh
