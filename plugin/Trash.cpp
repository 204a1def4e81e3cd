#include "plugin/Trash.h"

#include "plugin/FileAccess.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qh
{

namespace
{
constexpr int maxNameAttempts = 1000;

// A file named name directly in folder; unlike getChildFile, a name starting
// with "~" stays a name.
juce::File childOf (const juce::File& folder, const juce::String& name)
{
    return juce::File (folder.getFullPathName() + juce::File::getSeparatorString() + name);
}

// Made private to the user, as the Trash layout asks.
bool makePrivateFolder (const juce::File& folder)
{
    if (folder.isDirectory())
        return true;
    if (! folder.getParentDirectory().createDirectory())
        return false;
    return ::mkdir (folder.getFullPathName().toRawUTF8(), 0700) == 0 || folder.isDirectory();
}

// The path as a URL path: every byte but the unreserved ones and "/" as %XX.
juce::String escapedPath (const juce::String& path)
{
    static const char* const hex = "0123456789ABCDEF";
    juce::String escaped;
    for (const char* p = path.toRawUTF8(); *p != 0; ++p)
    {
        const auto c = (unsigned char) *p;
        if (juce::CharacterFunctions::isLetterOrDigit ((char) c) && c < 128)
            escaped << (char) c;
        else if (juce::String ("/-_.~!*'()").containsChar ((juce::juce_wchar) c))
            escaped << (char) c;
        else
            escaped << '%' << hex[c >> 4] << hex[c & 15];
    }
    return escaped;
}

juce::String trashInfoText (const juce::File& original)
{
    return "[Trash Info]\nPath=" + escapedPath (original.getFullPathName())
         + "\nDeletionDate=" + juce::Time::getCurrentTime().formatted ("%Y-%m-%dT%H:%M:%S") + "\n";
}

// Creates info/<name>.trashinfo only if no such entry exists (O_EXCL makes
// the claim on the name atomic). 1 written, 0 name taken, -1 failure.
int claimName (const juce::File& infoFile, const juce::String& text)
{
    const int fd = ::open (infoFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno == EEXIST ? 0 : -1;
    if (writeSyncAndClose (fd, text.toRawUTF8(), text.getNumBytesAsUTF8()))
        return 1;
    infoFile.deleteFile();
    return -1;
}

// A link is recreated, never read through: a preset that is a link to
// /dev/zero would otherwise be copied until the disk is full.
Placed copyLink (const juce::File& link, const juce::File& target)
{
    juce::HeapBlock<char> destination (PATH_MAX + 1);
    const auto length = ::readlink (link.getFullPathName().toRawUTF8(), destination.get(), PATH_MAX + 1);
    if (length < 0 || length > PATH_MAX)
        return Placed::failed;
    destination[length] = 0;
    // symlink() never replaces what stands at its name.
    if (::symlink (destination.get(), target.getFullPathName().toRawUTF8()) != 0)
        return errno == EEXIST ? Placed::nameTaken : Placed::failed;
    if (syncFolder (target.getParentDirectory()))
        return Placed::done;
    ::unlink (target.getFullPathName().toRawUTF8());
    return Placed::failed;
}

// The Trash lies on another file system than the file: it is copied, and
// removed only once the copy is whole on the disk.
Placed copyInto (const juce::File& file, const juce::File& target)
{
    struct stat info {};
    if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return Placed::failed;
    if (S_ISLNK (info.st_mode))
        return copyLink (file, target);
    // Copying a FIFO or a device would read it.
    if (! S_ISREG (info.st_mode))
        return Placed::failed;
    return copyFileDurably (file, target);
}

// Never over a file that stands at target (one left in the Trash without its
// info, or made there since the name was chosen).
Placed moveInto (const juce::File& file, const juce::File& target)
{
    const int error = renameWithoutReplacing (file, target);
    if (error == 0)
        return Placed::done;
    if (error == EEXIST)
        return Placed::nameTaken;
    if (error != EXDEV)
        return Placed::failed;

    const auto copied = copyInto (file, target);
    if (copied != Placed::done)
        return copied;
    if (::unlink (file.getFullPathName().toRawUTF8()) == 0)
        return Placed::done;
    ::unlink (target.getFullPathName().toRawUTF8());
    return Placed::failed;
}

// The name the file takes in the Trash at the given attempt: its own, then
// "name 2.ext" and on. A name too long for the Trash's folders with
// ".trashinfo" after it is cut short, by whole characters, before the number
// and extension.
juce::String trashNameFor (const juce::File& file, int attempt, size_t longestName)
{
    static constexpr size_t infoSuffixBytes = 10; // ".trashinfo"
    auto base = file.getFileNameWithoutExtension();
    const auto tail = (attempt == 1 ? juce::String() : " " + juce::String (attempt)) + file.getFileExtension();
    while (base.isNotEmpty() && (size_t) (base + tail).getNumBytesAsUTF8() + infoSuffixBytes > longestName)
        base = base.dropLastCharacters (1);
    return base + tail;
}
} // namespace

juce::File homeTrashFolder()
{
    const auto dataHome = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    // Only an absolute path counts; JUCE would also take "~..." for one.
    const juce::File base = dataHome.startsWithChar ('/') ? juce::File (dataHome) : juce::File ("~/.local/share");
    return base.getChildFile ("Trash");
}

bool moveToTrash (const juce::File& file)
{
    if (! file.existsAsFile())
        return false;

    const auto trash = homeTrashFolder();
    const auto files = trash.getChildFile ("files");
    const auto info = trash.getChildFile ("info");
    if (! makePrivateFolder (trash) || ! makePrivateFolder (files) || ! makePrivateFolder (info))
        return false;

    const auto text = trashInfoText (file);
    const auto longestName = std::min (longestFileNameIn (info), longestFileNameIn (files));
    for (int attempt = 1; attempt <= maxNameAttempts; ++attempt)
    {
        const auto name = trashNameFor (file, attempt, longestName);
        const auto infoFile = childOf (info, name + ".trashinfo");
        const auto target = childOf (files, name);

        const int claimed = claimName (infoFile, text);
        if (claimed < 0)
            return false;
        if (claimed == 0)
            continue;
        // The info is on the disk before the file moves: a power cut never
        // leaves a file in the Trash that cannot be put back.
        if (! syncFolder (info))
        {
            infoFile.deleteFile();
            return false;
        }

        const auto moved = moveInto (file, target);
        if (moved == Placed::done)
        {
            // The move itself is made; a failed sync here would not bring the
            // file back, so it is not reported as a failure to delete.
            (void) syncFolder (files);
            (void) syncFolder (file.getParentDirectory());
            return true;
        }
        infoFile.deleteFile();
        if (moved == Placed::failed)
            return false;
    }
    return false;
}

} // namespace qh
