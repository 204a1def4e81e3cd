#pragma once

#include "plugin/PresetLibrary.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace qh::test
{

// HOME (so the documents folder) and XDG_DATA_HOME (so the Trash) in a
// fresh temporary folder for each test; never the user's own.
class TemporaryHome : public ::testing::Test
{
protected:
    void SetUp() override
    {
        home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("qh-home", "", false);
        ASSERT_TRUE (home.createDirectory().wasOk());
        remember ("HOME", savedHome);
        remember ("XDG_DATA_HOME", savedDataHome);
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_DATA_HOME", dataHome().getFullPathName().toRawUTF8(), 1);
        ASSERT_EQ (getPresetFolder(), home.getChildFile ("Documents/Orbitwell/Quellhaven/Presets"));
    }

    void TearDown() override
    {
        restore ("HOME", savedHome);
        restore ("XDG_DATA_HOME", savedDataHome);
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

} // namespace qh::test
