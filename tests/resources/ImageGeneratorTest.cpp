#include "ui/EmbeddedResources.h"

#include <gtest/gtest.h>

// The images are drawn at build time; drawing them again must give the same
// bytes as the build embedded, and two fresh runs must agree.
namespace
{
juce::File runGenerator (const juce::File& folder)
{
    juce::ChildProcess process;
    const juce::StringArray command { QH_IMAGE_GENERATOR, folder.getChildFile ("png").getFullPathName(),
                                      folder.getChildFile ("table.cpp").getFullPathName() };
    EXPECT_TRUE (process.start (command));
    // A guard against a hang, not a speed limit: a sanitizer build of the
    // generator on a busy machine takes over a minute.
    EXPECT_TRUE (process.waitForProcessToFinish (140000));
    EXPECT_EQ (process.getExitCode(), 0u);
    return folder.getChildFile ("png");
}
} // namespace

TEST (ImageGenerator, RunsGiveIdenticalBytesAndMatchTheEmbeddedTable)
{
    juce::TemporaryFile first, second;
    ASSERT_TRUE (first.getFile().createDirectory());
    ASSERT_TRUE (second.getFile().createDirectory());

    const auto a = runGenerator (first.getFile());
    const auto b = runGenerator (second.getFile());
    EXPECT_EQ (first.getFile().getChildFile ("table.cpp").loadFileAsString(),
               second.getFile().getChildFile ("table.cpp").loadFileAsString());

    const auto files = a.findChildFiles (juce::File::findFiles, false, "*.png");
    EXPECT_EQ (files.size(), qh::ui::embedded::imageCount);

    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName().toStdString());
        juce::MemoryBlock one, two;
        ASSERT_TRUE (file.loadFileAsData (one));
        ASSERT_TRUE (b.getChildFile (file.getFileName()).loadFileAsData (two));
        EXPECT_TRUE (one == two);

        int size = 0;
        const auto* embedded = qh::ui::findEmbeddedResource ((file.getFileNameWithoutExtension() + "_png").toRawUTF8(), size);
        ASSERT_NE (embedded, nullptr);
        EXPECT_TRUE (juce::MemoryBlock (embedded, (size_t) size) == one);
    }

    first.getFile().deleteRecursively();
    second.getFile().deleteRecursively();
}
