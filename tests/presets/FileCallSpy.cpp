/*
 * Defines fsync, rename, renameat2, link and unlink with C linkage so that they take the place of
 * the C library's functions, and each one forwards to the next definition that dlsym finds. While
 * a FileCallSpy exists, each call is appended as text to a shared event list under one mutex. A
 * move also runs the spy's beforeMove step first, and a thread-local flag keeps that step's own
 * file calls out of the list. The spy's constructor clears the list and registers the spy, its
 * destructor unregisters it, and events and indexOf work on copies of the list.
 */
#include "presets/FileCallSpy.h"

#include <algorithm>
#include <cerrno>
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <mutex>
#include <stdio.h>
#include <unistd.h>

namespace
{
std::mutex spyLock;
qh::test::FileCallSpy* spy = nullptr;
std::vector<std::string> noted;
// The test's own step may rename or sync files itself: those calls pass
// through unnoted.
thread_local bool inStep = false;

template <typename Function>
Function next (const char* name)
{
    // RTLD_NEXT skips this program's own definition and finds the next one, the C library's.
    return reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
}

std::string pathOfDescriptor (int fd)
{
    char path[PATH_MAX + 1] {};
    // readlink does not end the text with a zero, so the returned length bounds the string; a
    // failure returns -1 and gives an empty path.
    const auto length = readlink (("/proc/self/fd/" + std::to_string (fd)).c_str(), path, PATH_MAX);
    return length > 0 ? std::string (path, (size_t) length) : std::string();
}

void note (const std::string& event)
{
    if (inStep)
        return;
    const std::lock_guard<std::mutex> hold (spyLock);
    if (spy != nullptr)
        noted.push_back (event);
}

bool noReplaceUnsupported()
{
    const std::lock_guard<std::mutex> hold (spyLock);
    return spy != nullptr && ! inStep && spy->renameWithoutReplacingUnsupported;
}

void aboutToMove (const char* to)
{
    if (inStep)
        return;
    std::function<void (const std::string&)> step;
    {
        const std::lock_guard<std::mutex> hold (spyLock);
        if (spy == nullptr)
            return;
        noted.push_back (std::string ("move ") + to);
        // The step is copied out and run after the lock is released, because the step may itself
        // move files, and renameat2 takes this same non-recursive mutex before it checks inStep.
        step = spy->beforeMove;
    }
    if (step)
    {
        inStep = true;
        step (to);
        inStep = false;
    }
}
} // namespace

extern "C"
{
int fsync (int fd)
{
    note ("sync " + pathOfDescriptor (fd));
    // Looked up on the first call only and kept in a function-local static.
    static const auto real = next<int (*) (int)> ("fsync");
    return real (fd);
}

int rename (const char* from, const char* to) noexcept
{
    aboutToMove (to);
    static const auto real = next<int (*) (const char*, const char*)> ("rename");
    return real (from, to);
}

int renameat2 (int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags) noexcept
{
    // When the spy reports RENAME_NOREPLACE as unsupported, the call fails before anything is
    // noted or moved, so no move event is recorded for it.
    if (noReplaceUnsupported())
    {
        errno = EINVAL;
        return -1;
    }
    aboutToMove (to);
    static const auto real = next<int (*) (int, const char*, int, const char*, unsigned int)> ("renameat2");
    return real (fromFolder, from, toFolder, to, flags);
}

int link (const char* from, const char* to) noexcept
{
    aboutToMove (to);
    static const auto real = next<int (*) (const char*, const char*)> ("link");
    return real (from, to);
}

int unlink (const char* path) noexcept
{
    note (std::string ("unlink ") + path);
    static const auto real = next<int (*) (const char*)> ("unlink");
    return real (path);
}
}

namespace qh::test
{

FileCallSpy::FileCallSpy()
{
    const std::lock_guard<std::mutex> hold (spyLock);
    noted.clear();
    // Only one spy is registered at a time: a newer one replaces the pointer. The list is cleared
    // so that each spy sees only its own events.
    spy = this;
}

FileCallSpy::~FileCallSpy()
{
    const std::lock_guard<std::mutex> hold (spyLock);
    // Stops recording but leaves the event list as it was.
    spy = nullptr;
}

std::vector<std::string> FileCallSpy::events() const
{
    const std::lock_guard<std::mutex> hold (spyLock);
    return noted;
}

int FileCallSpy::indexOf (const std::string& text, int from) const
{
    const auto all = events();
    // Starting at from + 1 skips the given position, so the default -1 searches from the start.
    // With events {"sync a", "move b", "sync a"}, indexOf("sync a") is 0 and indexOf("sync a", 0)
    // is 2.
    for (size_t i = (size_t) std::max (from + 1, 0); i < all.size(); ++i)
        if (all[i] == text)
            return (int) i;
    return -1;
}

} // namespace qh::test
