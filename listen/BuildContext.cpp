/*
 * Two helpers that write into a build's result: one appends a note, the other switches off a
 * module that a fit's basis has off.
 */
#include "listen/BuildContext.h"

namespace qh
{

void addReportNote (BuildContext& context, int module, const juce::String& text)
{
    context.result.notes.push_back ({ module, text, false });
}

bool keepOffAsInBasis (BuildContext& context, int module)
{
    if (! context.inputs.fit || context.inputs.basis.moduleOn[module])
        return false;
    context.result.settings.moduleOn[module] = false;
    return true;
}

} // namespace qh
