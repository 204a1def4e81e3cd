#include "plugin/FileAccess.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace qh
{

namespace
{
constexpr int maxTemporaryAttempts = 100;
constexpr size_t copyChunkBytes = 1u << 16;

const char* pathOf (const juce::File& file) { return file.getFullPathName().toRawUTF8(); }

// Closes its descriptor when it goes; close() hands it over for a checked close.
class Descriptor
{
public:
    explicit Descriptor (int d) : fd (d) {}
    Descriptor (Descriptor&& other) noexcept : fd (other.release()) {}
    ~Descriptor()
    {
        if (fd >= 0)
            ::close (fd);
    }
    Descriptor (const Descriptor&) = delete;
    Descriptor& operator= (const Descriptor&) = delete;

    bool isOpen() const { return fd >= 0; }
    int get() const { return fd; }
    int release() { return std::exchange (fd, -1); }

private:
    int fd;
};

bool isRegular (const struct stat& info) { return S_ISREG (info.st_mode); }

// Checked before opening, so that opening a device has no effect of its own,
// and again on the open descriptor, where nothing can be swapped in.
Descriptor openRegularFile (const juce::File& file, bool followLinks, struct stat& info)
{
    const auto* path = pathOf (file);
    if ((followLinks ? ::stat (path, &info) : ::lstat (path, &info)) != 0 || ! isRegular (info))
        return Descriptor (-1);

    Descriptor in (::open (path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW)));
    if (! in.isOpen() || ::fstat (in.get(), &info) != 0 || ! isRegular (info))
        return Descriptor (-1);
    return in;
}

// Reads up to size bytes; fewer only at the end of the file. -1 on an error.
ssize_t readFully (int fd, char* data, size_t size)
{
    size_t done = 0;
    while (done < size)
    {
        const auto n = ::read (fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += (size_t) n;
    }
    return (ssize_t) done;
}

bool writeFully (int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        const auto n = ::write (fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= (size_t) n;
    }
    return true;
}

bool syncDescriptor (int fd)
{
    int result;
    do
        result = ::fsync (fd);
    while (result != 0 && errno == EINTR);
    return result == 0;
}

// Makes a hidden file beside target, has fill write it, then syncs, closes and
// moves it to target: over what stands there, or only when nothing does. The
// temporary is removed on any failure.
template <typename Fill>
Placed placeThroughTemporary (const juce::File& target, bool replace, Fill&& fill)
{
    const auto folder = target.getParentDirectory();
    juce::String temporary;
    int fd = -1;
    for (int attempt = 0; attempt < maxTemporaryAttempts && fd < 0; ++attempt)
    {
        // Named after the file, cut short so that the name stays within the
        // file system's limit.
        temporary = folder.getFullPathName() + "/." + target.getFileName().substring (0, 40) + "."
                  + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()) + ".tmp";
        fd = ::open (temporary.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST)
            return Placed::failed;
    }
    if (fd < 0)
        return Placed::failed;

    Descriptor out (fd);
    const bool filled = fill (out.get());
    const bool closed = writeSyncAndClose (out.release(), nullptr, 0);
    int moved = EIO;
    if (filled && closed)
        moved = ! replace ? renameWithoutReplacing (juce::File (temporary), target)
              : ::rename (temporary.toRawUTF8(), pathOf (target)) == 0 ? 0 : errno;
    if (moved != 0)
    {
        ::unlink (temporary.toRawUTF8());
        return moved == EEXIST && ! replace ? Placed::nameTaken : Placed::failed;
    }
    if (syncFolder (folder))
        return Placed::done;
    // A new file whose entry may not be on the disk is not to be counted on;
    // a replaced one stays, as the file it replaced is gone already.
    if (! replace)
        ::unlink (pathOf (target));
    return Placed::failed;
}
} // namespace

juce::int64 regularFileSize (const juce::File& file)
{
    struct stat info {};
    if (::stat (pathOf (file), &info) != 0 || ! isRegular (info))
        return -1;
    return (juce::int64) info.st_size;
}

std::optional<juce::MemoryBlock> readRegularFile (const juce::File& file, size_t maxBytes)
{
    struct stat info {};
    const auto in = openRegularFile (file, true, info);
    if (! in.isOpen() || info.st_size < 0 || (size_t) info.st_size > maxBytes)
        return std::nullopt;

    // Room for one byte more than fstat gave, which tells a file that grew
    // since: one being written meanwhile is not read.
    juce::MemoryBlock data ((size_t) info.st_size + 1);
    const auto size = readFully (in.get(), static_cast<char*> (data.getData()), data.getSize());
    if (size < 0 || (size_t) size == data.getSize())
        return std::nullopt;
    data.setSize ((size_t) size);
    return data;
}

bool writeSyncAndClose (int fd, const void* data, size_t size)
{
    const bool written = writeFully (fd, static_cast<const char*> (data), size) && syncDescriptor (fd);
    // Some file systems report a failed write only here.
    const bool closed = ::close (fd) == 0;
    return written && closed;
}

bool writeFileDurably (const juce::File& target, const void* data, size_t size)
{
    return placeThroughTemporary (target, true, [data, size] (int fd) {
        return writeFully (fd, static_cast<const char*> (data), size);
    }) == Placed::done;
}

Placed copyFileDurably (const juce::File& source, const juce::File& target)
{
    struct stat info {};
    const auto in = openRegularFile (source, false, info);
    if (! in.isOpen())
        return Placed::failed;

    return placeThroughTemporary (target, false, [&in, &info] (int fd) {
        juce::HeapBlock<char> chunk (copyChunkBytes);
        for (;;)
        {
            const auto n = readFully (in.get(), chunk.get(), copyChunkBytes);
            if (n < 0)
                return false;
            if (n == 0)
                break;
            if (! writeFully (fd, chunk.get(), (size_t) n))
                return false;
        }
        return ::fchmod (fd, info.st_mode & 07777) == 0;
    });
}

int renameWithoutReplacing (const juce::File& source, const juce::File& target)
{
    const auto* from = pathOf (source);
    const auto* to = pathOf (target);
    if (::renameat2 (AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return 0;
    // NFS, for one, has no such rename; a hard link is never made over a name.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    if (::link (from, to) != 0)
        return errno;
    if (::unlink (from) == 0)
        return 0;
    const int error = errno;
    ::unlink (to);
    return error;
}

size_t longestFileNameIn (const juce::File& folder)
{
    auto existing = folder;
    while (! existing.isDirectory() && existing.getParentDirectory() != existing)
        existing = existing.getParentDirectory();
    const long longest = ::pathconf (pathOf (existing), _PC_NAME_MAX);
    return longest > 0 ? (size_t) longest : (size_t) NAME_MAX;
}

bool syncFolder (const juce::File& folder)
{
    const Descriptor fd (::open (pathOf (folder), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (! fd.isOpen())
        return false;
    return syncDescriptor (fd.get()) || errno == EINVAL || errno == ENOTSUP;
}

} // namespace qh
