#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <optional>

// Reading and writing the files users keep (presets, the Trash) with POSIX
// calls whose every error is seen. JUCE's file streams buffer their writes and
// lose the error of the write their destructor makes, and its readers open a
// FIFO or a device as if it were a file and block on it. Message thread.
namespace qh
{

// The size of file when it is a regular file (a link counts when it leads to
// one), else -1: FIFOs, devices, sockets, folders and dangling links have none.
juce::int64 regularFileSize (const juce::File& file);

// The whole content of a regular file (through links) of at most maxBytes;
// none when the file is anything else, larger, or a read fails. It is opened
// without blocking and checked again once open, so a FIFO put in its place
// meanwhile is refused rather than waited on.
std::optional<juce::MemoryBlock> readRegularFile (const juce::File& file, size_t maxBytes);

// Writes all of data to fd (short writes and interruptions resumed), syncs it
// to the disk and closes it. False when any of these fails; fd is closed
// either way.
bool writeSyncAndClose (int fd, const void* data, size_t size);

// Puts data at target through a hidden temporary beside it: written, synced,
// moved over target, then the folder synced. False on any failure, and then
// whatever stood at target is as it was (short of the folder's sync, the one
// step after the move).
bool writeFileDurably (const juce::File& target, const void* data, size_t size);

// What became of a file put at a name that must not be taken already.
enum class Placed
{
    done,
    nameTaken, // something stands at the name; it was left as it was
    failed
};

// The same as writeFileDurably with the content and permissions of source,
// which must be a regular file itself (a link is refused, never read
// through), but never over anything that stands at target; a copy whose
// folder cannot be synced is removed again.
Placed copyFileDurably (const juce::File& source, const juce::File& target);

// Renames source to target unless something stands at target: 0, or the
// errno of the failure (EEXIST when the name is taken, EXDEV when the two
// lie on different file systems). Where the file system cannot rename
// without replacing, a hard link and an unlink do the same.
int renameWithoutReplacing (const juce::File& source, const juce::File& target);

// The longest file name, in bytes, that the file system holding folder (or
// its nearest existing parent) takes.
size_t longestFileNameIn (const juce::File& folder);

// Flushes a folder's entries (files made, moved or removed in it) to the disk.
// True also where the file system has no such sync.
bool syncFolder (const juce::File& folder);

} // namespace qh
