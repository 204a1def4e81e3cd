// The editor as a host sees it: the built VST3 loaded through JUCE's own
// VST3 hosting, its view opened in a real window of the virtual X server.
#include "ui/QuellhavenEditor.h"

#include "support/ComponentDriving.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace
{
// The pixels the X server shows on its screen, read back through Xlib.
class ScreenReader
{
public:
    ScreenReader()
    {
        x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (x11 == nullptr)
            return;

        openDisplay = reinterpret_cast<void* (*) (const char*)> (dlsym (x11, "XOpenDisplay"));
        closeDisplay = reinterpret_cast<int (*) (void*)> (dlsym (x11, "XCloseDisplay"));
        rootWindow = reinterpret_cast<unsigned long (*) (void*)> (dlsym (x11, "XDefaultRootWindow"));
        getImage = reinterpret_cast<Image* (*) (void*, unsigned long, int, int, unsigned, unsigned, unsigned long, int)> (
            dlsym (x11, "XGetImage"));
        display = openDisplay != nullptr ? openDisplay (nullptr) : nullptr;
    }

    ~ScreenReader()
    {
        if (display != nullptr)
            closeDisplay (display);
        if (x11 != nullptr)
            dlclose (x11);
    }

    bool isOpen() const { return display != nullptr && getImage != nullptr; }

    // The screen's pixel at a point; transparent when it cannot be read.
    juce::Colour pixelAt (int x, int y)
    {
        constexpr unsigned long allPlanes = ~0ul;
        constexpr int zPixmap = 2;
        auto* image = getImage (display, rootWindow (display), x, y, 1, 1, allPlanes, zPixmap);
        if (image == nullptr)
            return {};

        juce::Colour colour;
        if (image->bitsPerPixel == 32)
        {
            const auto* p = reinterpret_cast<const uint8_t*> (image->data);
            colour = juce::Colour (p[2], p[1], p[0]);
        }
        image->destroy (image);
        return colour;
    }

private:
    // The head of Xlib's XImage, up to the pixel layout and its functions.
    struct Image
    {
        int width, height, xoffset, format;
        char* data;
        int byteOrder, bitmapUnit, bitmapBitOrder, bitmapPad, depth, bytesPerLine, bitsPerPixel;
        unsigned long redMask, greenMask, blueMask;
        void* obdata;
        void* create;
        int (*destroy) (Image*);
    };

    void* x11 = nullptr;
    void* display = nullptr;
    void* (*openDisplay) (const char*) = nullptr;
    int (*closeDisplay) (void*) = nullptr;
    unsigned long (*rootWindow) (void*) = nullptr;
    Image* (*getImage) (void*, unsigned long, int, int, unsigned, unsigned, unsigned long, int) = nullptr;
};

class HostedEditor : public ::testing::Test
{
protected:
    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, QH_VST3_BUNDLE);
        if (types.size() != 1)
            return {};

        juce::String error;
        auto instance = format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    // The size the plug-in gives its window on this display.
    static juce::Rectangle<int> expectedSize()
    {
        const auto scale = qh::ui::editorScaleFor (qh::ui::mainDisplayUserArea());
        return { juce::roundToInt (1280.0f * scale), juce::roundToInt (800.0f * scale) };
    }
};

TEST_F (HostedEditor, OpensAtItsSizeAndClosesAndOpensAgain)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    EXPECT_TRUE (instance->hasEditor());

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (instance->getActiveEditor(), editor.get());
        EXPECT_EQ (editor->getLocalBounds(), expectedSize());
        editor.reset();
        EXPECT_EQ (instance->getActiveEditor(), nullptr);
    }
}

TEST_F (HostedEditor, PaintsItsPanelInAWindow)
{
    ScreenReader screen;
    if (qh::ui::mainDisplayUserArea() == std::nullopt || ! screen.isOpen())
        GTEST_SKIP() << "needs an X display";

    auto instance = load();
    ASSERT_NE (instance, nullptr);
    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);

    editor->setTopLeftPosition (0, 0);
    editor->addToDesktop (0);
    editor->setVisible (true);

    // The page-name box in the gap of the CONTROLS frame is filled with the
    // face's cream once the plug-in has painted its panel.
    const auto scale = (float) editor->getWidth() / 1280.0f;
    const auto nameBox = juce::Point<float> (874.0f, 594.0f) * scale;
    const auto painted = [&] { return screen.pixelAt ((int) nameBox.x, (int) nameBox.y) == juce::Colour (0xFFE9E1C8); };
    EXPECT_TRUE (qh::test::runMessagesUntil (painted, 5000));

    // The power lamp is lit, the screen area dark.
    EXPECT_GT (screen.pixelAt ((int) (1244 * scale), (int) (34 * scale)).getBrightness(), 0.5f);
    EXPECT_LT (screen.pixelAt ((int) (400 * scale), (int) (300 * scale)).getBrightness(), 0.15f);

    editor.reset();
    qh::test::runMessagesUntil ([] { return false; }, 100);
}

TEST_F (HostedEditor, UnloadsCleanlyWithTheEditorOpen)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 512);

    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    if (qh::ui::mainDisplayUserArea() != std::nullopt)
    {
        editor->addToDesktop (0);
        editor->setVisible (true);
        qh::test::runMessagesUntil ([] { return false; }, 300); // the panel ticks for a while
    }

    // A host closing a project: playback stops with the view still open,
    // then the view goes and the plug-in with it, at once.
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    instance->processBlock (buffer, midi);
    instance->releaseResources();
    qh::test::runMessagesUntil ([] { return false; }, 50);
    editor.reset();
    instance.reset();
    SUCCEED();
}
} // namespace
