#pragma once

#include "listen/BuildContext.h"

namespace qh
{

// Makes stereo bass mono below a frequency found in the analysis, applies the
// recipes and vinyl needs for a mono low end, and narrows or widens the mids
// and highs by their correlation; each change gets a stereo note. The
// mono-below it leaves is where the multiband's low crossover comes from.
// Worker thread.
void decideStereo (BuildContext& context);

} // namespace qh
