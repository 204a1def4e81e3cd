#pragma once

#include "plugin/PresetLibrary.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qh::test
{

// A new empty folder of its own in parent, made in one step (mkdtemp): test
// programs running side by side never share one, as they could when each
// first looked for a free name and then made it.
inline juce::File makeFreshFolder (const juce::File& parent, const char* prefix)
{
    std::string pattern = (parent.getFullPathName() + "/" + prefix + "-XXXXXX").toStdString();
    return mkdtemp (pattern.data()) != nullptr ? juce::File (pattern) : juce::File();
}

// HOME (so the documents folder) and XDG_DATA_HOME (so the Trash) in a
// fresh temporary folder for each test; never the user's own.
class TemporaryHome : public ::testing::Test
{
protected:
    void SetUp() override
    {
        remember ("HOME", savedHome);
        remember ("XDG_DATA_HOME", savedDataHome);
        home = makeFreshFolder (juce::File::getSpecialLocation (juce::File::tempDirectory), "qh-home");
        ASSERT_TRUE (home.isDirectory());
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_DATA_HOME", dataHome().getFullPathName().toRawUTF8(), 1);
        ASSERT_EQ (getPresetFolder(), home.getChildFile ("Documents/Orbitwell/Quellhaven/Presets"));
    }

    void TearDown() override
    {
        restore ("HOME", savedHome);
        restore ("XDG_DATA_HOME", savedDataHome);
        if (home.isDirectory())
            home.deleteRecursively();
    }

    juce::File dataHome() const { return home.getChildFile ("data"); }
    juce::File folder() const { return home.getChildFile ("Documents/Orbitwell/Quellhaven/Presets"); }
    juce::File presetFile (const juce::String& name) const { return folder().getChildFile (name + ".quellhaven"); }

    void writeFile (const juce::File& file, const juce::String& text) const
    {
        ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (file.replaceWithText (text, false, false, nullptr));
    }

    juce::File home;

private:
    std::optional<std::string> savedHome, savedDataHome;

    static void remember (const char* name, std::optional<std::string>& saved)
    {
        if (const char* value = std::getenv (name))
            saved = value;
    }

    static void restore (const char* name, const std::optional<std::string>& saved)
    {
        if (saved)
            setenv (name, saved->c_str(), 1);
        else
            unsetenv (name);
    }
};

// Runs body in a forked child where no file may grow past fileSizeLimit bytes
// (a full disk, as a write sees it), and gives its exit code; -1 when it did
// not exit by itself, within 30 s or at all.
inline int exitCodeInChild (rlim_t fileSizeLimit, const std::function<int()>& body)
{
    const pid_t child = fork();
    if (child == 0)
    {
        alarm (30); // a child that hangs fails the test rather than the suite
        std::signal (SIGXFSZ, SIG_IGN);
        rlimit limit {};
        getrlimit (RLIMIT_FSIZE, &limit);
        limit.rlim_cur = fileSizeLimit;
        _exit (setrlimit (RLIMIT_FSIZE, &limit) == 0 ? body() : 100);
    }
    int status = 0;
    if (child < 0 || waitpid (child, &status, 0) != child || ! WIFEXITED (status))
        return -1;
    return WEXITSTATUS (status);
}

// A file's bytes; empty when it cannot be read.
inline std::string bytesOf (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data.isEmpty() ? std::string() : std::string (static_cast<const char*> (data.getData()), data.getSize());
}

// Every entry of a folder, hidden ones included.
inline juce::StringArray entriesOf (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getFileName());
    names.sort (false);
    return names;
}

} // namespace qh::test
