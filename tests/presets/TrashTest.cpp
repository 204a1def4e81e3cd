#include "plugin/Trash.h"
#include "presets/FileCallSpy.h"
#include "presets/PresetFixture.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qh::test;

namespace
{
using Trash = TemporaryHome;

int permissionsOf (const juce::File& f)
{
    struct stat info {};
    stat (f.getFullPathName().toRawUTF8(), &info);
    return (int) (info.st_mode & 0777);
}

std::string pathOf (const juce::File& f) { return f.getFullPathName().toStdString(); }

// Where the first sync of folder after position from stands; -1 for none.
int syncAfter (const qh::test::FileCallSpy& spy, int from, const juce::File& folder)
{
    return spy.indexOf ("sync " + pathOf (folder), from);
}

// A file made at the name the Trash chose, just before the file is moved
// there, as another program could make it.
void plantOnce (qh::test::FileCallSpy& spy, const juce::File& at, bool& planted)
{
    spy.beforeMove = [&at, &planted] (const std::string& to) {
        if (planted || to != pathOf (at))
            return;
        const int fd = open (to.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        planted = fd >= 0 && write (fd, "planted", 7) == 7;
        close (fd);
    };
}
} // namespace

// A fresh account has no Trash: it is made, private to the user, and the file
// goes in with what the file manager needs to put it back.
TEST_F (Trash, MakesTheTrashAndWritesWhereTheFileCameFrom)
{
    const auto file = home.getChildFile (juce::String (juce::CharPointer_UTF8 ("Deep Bass \xc3\xa9t\xc3\xa9 #1.quellhaven")));
    writeFile (file, "content");
    const auto trash = dataHome().getChildFile ("Trash");
    ASSERT_FALSE (trash.exists());

    const auto before = juce::Time::getCurrentTime();
    ASSERT_TRUE (qh::moveToTrash (file));
    EXPECT_FALSE (file.exists());

    EXPECT_EQ (qh::homeTrashFolder(), trash);
    for (const char* sub : { "", "files", "info" })
        EXPECT_EQ (permissionsOf (trash.getChildFile (sub)), 0700) << sub;
    const auto moved = trash.getChildFile ("files").getChildFile (file.getFileName());
    EXPECT_EQ (moved.loadFileAsString(), "content");

    const auto info = trash.getChildFile ("info").getChildFile (file.getFileName() + ".trashinfo").loadFileAsString();
    const auto lines = juce::StringArray::fromLines (info.trimEnd());
    ASSERT_EQ (lines.size(), 3);
    EXPECT_EQ (lines[0], "[Trash Info]");
    EXPECT_EQ (lines[1], "Path=" + home.getFullPathName() + "/Deep%20Bass%20%C3%A9t%C3%A9%20%231.quellhaven");
    EXPECT_TRUE (lines[2].startsWith ("DeletionDate=" + before.formatted ("%Y-%m-%dT")));
    EXPECT_EQ (lines[2].length(), juce::String ("DeletionDate=2026-12-15T23:05:24").length());
    EXPECT_EQ (juce::String (qh::trashName), "Trash");
}

TEST_F (Trash, ASecondFileOfTheSameNameGetsItsOwnEntry)
{
    const auto first = home.getChildFile ("One/Mix.quellhaven");
    const auto second = home.getChildFile ("Two/Mix.quellhaven");
    writeFile (first, "first");
    writeFile (second, "second");
    ASSERT_TRUE (qh::moveToTrash (first));
    ASSERT_TRUE (qh::moveToTrash (second));

    const auto trash = dataHome().getChildFile ("Trash");
    EXPECT_EQ (trash.getChildFile ("files/Mix.quellhaven").loadFileAsString(), "first");
    EXPECT_EQ (trash.getChildFile ("files/Mix 2.quellhaven").loadFileAsString(), "second");
    EXPECT_TRUE (trash.getChildFile ("info/Mix 2.quellhaven.trashinfo").loadFileAsString().contains ("/Two/Mix.quellhaven"));
}

TEST_F (Trash, OnlyAnAbsoluteDataHomeCounts)
{
    setenv ("XDG_DATA_HOME", "relative/place", 1);
    EXPECT_EQ (qh::homeTrashFolder(), home.getChildFile (".local/share/Trash"));
    setenv ("XDG_DATA_HOME", "~/elsewhere", 1);
    EXPECT_EQ (qh::homeTrashFolder(), home.getChildFile (".local/share/Trash"));
    unsetenv ("XDG_DATA_HOME");
    EXPECT_EQ (qh::homeTrashFolder(), home.getChildFile (".local/share/Trash"));
}

TEST_F (Trash, AFileThatCannotGoStaysWhereItIs)
{
    EXPECT_FALSE (qh::moveToTrash (home.getChildFile ("missing.quellhaven")));

    // The Trash cannot be made where a file stands in its way.
    const auto blocker = home.getChildFile ("blocked");
    writeFile (blocker, "not a folder");
    setenv ("XDG_DATA_HOME", blocker.getFullPathName().toRawUTF8(), 1);
    const auto file = home.getChildFile ("Keep.quellhaven");
    writeFile (file, "kept");
    EXPECT_FALSE (qh::moveToTrash (file));
    EXPECT_EQ (file.loadFileAsString(), "kept");
}

// A file of the name already in Trash/files without its info (left by another
// program, or by a crash) is someone's data: the new one takes the next name.
TEST_F (Trash, AFileLeftInTheTrashWithoutItsInfoIsKept)
{
    const auto files = dataHome().getChildFile ("Trash/files");
    writeFile (files.getChildFile ("Mix.quellhaven"), "orphan");
    ASSERT_EQ (symlink ("/nowhere", files.getChildFile ("Loop.quellhaven").getFullPathName().toRawUTF8()), 0); // dangling

    for (const char* name : { "Mix.quellhaven", "Loop.quellhaven" })
    {
        SCOPED_TRACE (name);
        const auto file = home.getChildFile (name);
        writeFile (file, "new");
        ASSERT_TRUE (qh::moveToTrash (file));
        EXPECT_EQ (files.getChildFile (file.getFileNameWithoutExtension() + " 2.quellhaven").loadFileAsString(), "new");
        EXPECT_TRUE (dataHome().getChildFile ("Trash/info/" + file.getFileNameWithoutExtension() + " 2.quellhaven.trashinfo").existsAsFile());
        EXPECT_FALSE (dataHome().getChildFile ("Trash/info/" + juce::String (name) + ".trashinfo").exists());
    }
    EXPECT_EQ (files.getChildFile ("Mix.quellhaven").loadFileAsString(), "orphan");
    EXPECT_TRUE (files.getChildFile ("Loop.quellhaven").isSymbolicLink());
}

// Nothing is lost to a power cut at any point: the info is on the disk before
// the file moves, and after the move both the Trash's entry and the preset
// folder's removal are.
TEST_F (Trash, SyncsTheInfoBeforeTheMoveAndBothFoldersAfter)
{
    const auto file = home.getChildFile ("Presets/Mix.quellhaven");
    writeFile (file, "content");
    const auto trash = dataHome().getChildFile ("Trash");

    FileCallSpy spy;
    ASSERT_TRUE (qh::moveToTrash (file));
    const int move = spy.indexOf ("move " + pathOf (trash.getChildFile ("files/Mix.quellhaven")));
    ASSERT_GE (move, 0);
    const int info = syncAfter (spy, -1, trash.getChildFile ("info"));
    EXPECT_GE (info, 0);
    EXPECT_LT (info, move);
    EXPECT_GT (syncAfter (spy, move, trash.getChildFile ("files")), move);
    EXPECT_GT (syncAfter (spy, move, file.getParentDirectory()), move);
}

// Between the choice of a free name and the move, another program may make
// a file of that name in Trash/files: it is kept, and the preset takes the
// next name. So too where the file system cannot rename without replacing
// (NFS), and a link and an unlink move the file.
TEST_F (Trash, AFileMadeAtTheChosenNameMeanwhileIsKept)
{
    const auto files = dataHome().getChildFile ("Trash/files");
    for (bool unsupported : { false, true })
    {
        SCOPED_TRACE (unsupported ? "by link" : "by rename");
        dataHome().deleteRecursively();
        const auto file = home.getChildFile ("Mix.quellhaven");
        writeFile (file, "ours");

        FileCallSpy spy;
        spy.renameWithoutReplacingUnsupported = unsupported;
        bool planted = false;
        const auto chosen = files.getChildFile ("Mix.quellhaven");
        plantOnce (spy, chosen, planted);
        ASSERT_TRUE (qh::moveToTrash (file));
        ASSERT_TRUE (planted);

        EXPECT_FALSE (file.exists());
        EXPECT_EQ (chosen.loadFileAsString(), "planted");
        EXPECT_EQ (files.getChildFile ("Mix 2.quellhaven").loadFileAsString(), "ours");
        EXPECT_EQ (entriesOf (dataHome().getChildFile ("Trash/info")), juce::StringArray ("Mix 2.quellhaven.trashinfo"));
    }
}

// A preset's file name may take the file system's whole limit; its Trash
// entry, with ".trashinfo" after it, would not fit, so the name in the Trash
// is cut short. The info still names the whole original.
TEST_F (Trash, ANameAtTheFileSystemsLimitIsCutShortInTheTrash)
{
    const auto longest = (int) pathconf (home.getFullPathName().toRawUTF8(), _PC_NAME_MAX);
    ASSERT_GT (longest, 20);
    const auto name = juce::String::repeatedString ("x", longest - 11) + ".quellhaven";
    const auto file = home.getChildFile (name);
    for (int round = 0; round < 2; ++round) // the second takes "... 2.quellhaven", cut as well
    {
        SCOPED_TRACE (round);
        ASSERT_TRUE (file.appendText ("long")); // written in place: a temporary's name would be longer still
        ASSERT_TRUE (qh::moveToTrash (file));
        EXPECT_FALSE (file.exists());
    }
    const auto trash = dataHome().getChildFile ("Trash");
    const auto entries = entriesOf (trash.getChildFile ("files"));
    ASSERT_EQ (entries.size(), 2);
    for (const auto& entry : entries)
    {
        SCOPED_TRACE (entry);
        EXPECT_TRUE (entry.startsWith ("xxxx") && entry.endsWith (".quellhaven"));
        EXPECT_LE (entry.getNumBytesAsUTF8() + 10, (size_t) longest);
        EXPECT_EQ (trash.getChildFile ("files").getChildFile (entry).loadFileAsString(), "long");
        const auto info = trash.getChildFile ("info").getChildFile (entry + ".trashinfo").loadFileAsString();
        EXPECT_TRUE (info.contains ("Path=" + home.getFullPathName() + "/" + name + "\n")) << info;
    }
}

namespace
{
// The Trash on another file system than the files (tmpfs in /dev/shm), so a
// move must copy. Skipped where there is no such second file system.
class TrashElsewhere : public TemporaryHome
{
protected:
    void SetUp() override
    {
        TemporaryHome::SetUp();
        struct stat shm {}, ours {};
        if (stat ("/dev/shm", &shm) != 0 || stat (home.getFullPathName().toRawUTF8(), &ours) != 0 || shm.st_dev == ours.st_dev
            || access ("/dev/shm", W_OK) != 0)
            GTEST_SKIP() << "no second file system at /dev/shm";
        elsewhere = makeFreshFolder (juce::File ("/dev/shm"), "qh-data");
        ASSERT_TRUE (elsewhere.isDirectory());
        setenv ("XDG_DATA_HOME", elsewhere.getFullPathName().toRawUTF8(), 1);
    }

    void TearDown() override
    {
        if (elsewhere != juce::File())
            elsewhere.deleteRecursively();
        TemporaryHome::TearDown();
    }

    juce::File trash (const char* sub) const { return elsewhere.getChildFile ("Trash").getChildFile (sub); }

    juce::File elsewhere;
};
} // namespace

TEST_F (TrashElsewhere, AFileIsCopiedWholeWithItsPermissions)
{
    const auto file = home.getChildFile ("Mix.quellhaven");
    writeFile (file, juce::String::repeatedString ("0123456789", 20000)); // more than one chunk
    ASSERT_EQ (chmod (file.getFullPathName().toRawUTF8(), 0640), 0);
    const auto before = bytesOf (file);

    ASSERT_TRUE (qh::moveToTrash (file));
    EXPECT_FALSE (file.exists());
    EXPECT_EQ (entriesOf (trash ("files")), juce::StringArray ("Mix.quellhaven"));
    EXPECT_EQ (bytesOf (trash ("files").getChildFile ("Mix.quellhaven")), before);
    EXPECT_EQ (permissionsOf (trash ("files").getChildFile ("Mix.quellhaven")), 0640);
    EXPECT_TRUE (trash ("info").getChildFile ("Mix.quellhaven.trashinfo").existsAsFile());
}

// The copy is whole on the disk before the original goes, and the original's
// removal is on the disk after; a file made at the copy's name meanwhile is
// kept, and the copy takes the next name.
TEST_F (TrashElsewhere, TheCopyNeverReplacesAndTheRemovalIsSynced)
{
    const auto file = home.getChildFile ("Mix.quellhaven");
    writeFile (file, "ours");

    FileCallSpy spy;
    bool planted = false;
    const auto chosen = trash ("files").getChildFile ("Mix.quellhaven");
    plantOnce (spy, chosen, planted);
    ASSERT_TRUE (qh::moveToTrash (file));
    ASSERT_TRUE (planted);
    EXPECT_EQ (chosen.loadFileAsString(), "planted");
    EXPECT_EQ (trash ("files").getChildFile ("Mix 2.quellhaven").loadFileAsString(), "ours");
    EXPECT_EQ (entriesOf (trash ("info")), juce::StringArray ("Mix 2.quellhaven.trashinfo"));

    const int removed = spy.indexOf ("unlink " + pathOf (file));
    ASSERT_GE (removed, 0);
    const int copySynced = syncAfter (spy, -1, trash ("files"));
    EXPECT_GE (copySynced, 0);
    EXPECT_LT (copySynced, removed);
    EXPECT_GT (syncAfter (spy, removed, file.getParentDirectory()), removed);
}

// A Trash too full for the copy (or one whose writes fail) keeps the original
// and leaves neither a partial copy nor its info behind.
TEST_F (TrashElsewhere, ACopyThatCannotBeWrittenKeepsTheOriginal)
{
    const auto file = home.getChildFile ("Mix.quellhaven");
    writeFile (file, juce::String::repeatedString ("0123456789", 400));
    const auto before = bytesOf (file);

    EXPECT_EQ (exitCodeInChild (1000, [&file] { return qh::moveToTrash (file) ? 1 : 0; }), 0) << "1: it said the file was moved";
    EXPECT_EQ (bytesOf (file), before);
    EXPECT_TRUE (entriesOf (trash ("files")).isEmpty()) << entriesOf (trash ("files")).joinIntoString (", ");
    EXPECT_TRUE (entriesOf (trash ("info")).isEmpty()) << entriesOf (trash ("info")).joinIntoString (", ");
}

// Links go as links, never read through (a link to /dev/zero would fill the
// disk); a FIFO cannot be copied without reading it, so it stays. Each move
// runs in a child with a file size cap and a timeout, so a regression fails
// rather than hangs or fills the file system.
TEST_F (TrashElsewhere, LinksGoAsLinksAndOtherSpecialFilesStay)
{
    const auto regular = home.getChildFile ("Elsewhere.quellhaven");
    writeFile (regular, "kept");
    const auto pipe = home.getChildFile ("Pipe.quellhaven");
    ASSERT_EQ (mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);

    const std::pair<const char*, juce::String> links[] = { { "Zero.quellhaven", "/dev/zero" },
                                                           { "Linked.quellhaven", regular.getFullPathName() } };
    for (const auto& [name, destination] : links)
    {
        SCOPED_TRACE (name);
        const auto link = home.getChildFile (name);
        ASSERT_EQ (symlink (destination.toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
        EXPECT_EQ (exitCodeInChild (1 << 20, [&link] { return qh::moveToTrash (link) ? 1 : 0; }), 1);
        EXPECT_FALSE (link.exists() || link.isSymbolicLink());
        const auto moved = trash ("files").getChildFile (name);
        EXPECT_TRUE (moved.isSymbolicLink());
        EXPECT_EQ (moved.getLinkedTarget().getFullPathName(), destination);
        EXPECT_TRUE (trash ("info").getChildFile (juce::String (name) + ".trashinfo").existsAsFile());
    }
    EXPECT_EQ (regular.loadFileAsString(), "kept");

    EXPECT_EQ (exitCodeInChild (1 << 20, [&pipe] { return qh::moveToTrash (pipe) ? 1 : 0; }), 0);
    struct stat info {};
    EXPECT_TRUE (lstat (pipe.getFullPathName().toRawUTF8(), &info) == 0 && S_ISFIFO (info.st_mode));
    EXPECT_FALSE (trash ("files").getChildFile ("Pipe.quellhaven").exists());
    EXPECT_FALSE (trash ("info").getChildFile ("Pipe.quellhaven.trashinfo").exists());
}
