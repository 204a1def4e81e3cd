#include "listen/BuildContext.h"

namespace qh
{

void addReportNote (BuildContext& context, int module, const juce::String& text)
{
    context.result.notes.push_back ({ module, text, false });
}

} // namespace qh
