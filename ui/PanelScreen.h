#pragma once

#include "ui/screen/Screen.h"

namespace qh::ui
{

// What the panel hosts in its screen area.
using PanelScreen = Screen;

} // namespace qh::ui
