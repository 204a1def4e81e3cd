#include "plugin/Trash.h"
#include "presets/PresetFixture.h"

#include <sys/stat.h>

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
