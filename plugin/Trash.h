#pragma once

#include <juce_core/juce_core.h>

// Deleting to the desktop's Trash, as freedesktop.org's Trash layout has it.
// JUCE's File::moveToTrash on Linux fails when the Trash folders do not exist
// yet (fresh accounts, headless machines) and writes no restore information.
namespace qh
{

// The word users read for where deleted files go.
inline constexpr const char* trashName = "Trash";

// $XDG_DATA_HOME/Trash (an absolute XDG_DATA_HOME only), else ~/.local/share/Trash.
juce::File homeTrashFolder();

// Moves file into the home Trash's "files" folder under a name not yet taken
// there, after writing the matching "info/<name>.trashinfo" with its original
// path and deletion time so the file manager can restore it. The Trash's
// folders are made (private to the user) when missing. False when the file
// is still where it was.
bool moveToTrash (const juce::File& file);

} // namespace qh
