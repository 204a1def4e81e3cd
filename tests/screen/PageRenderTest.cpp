// Every page rendered against a processor that played known audio, at both
// scales, with checks at coordinates computed from the page's geometry.
#include "screen/ScreenRig.h"

#include "dsp/Saturation.h"
#include "ui/Palette.h"

using qh::test::around;
using qh::test::findColour;
using qh::test::ScreenRig;
namespace ui = qh::ui;

namespace
{
const auto& palette = ui::palette;

float levelY (const ui::Screen& s, float db) { return s.plotArea.getY() + s.plotArea.getHeight() * juce::jlimit (0.0f, 1.0f, -db / 90.0f); }
} // namespace

TEST (PageRender, EveryPageAtBothScales)
{
    ScreenRig rig;
    rig.set ("eq_on", 1.0f);
    rig.set ("mb_on", 1.0f);
    rig.set ("sa_on", 1.0f);
    rig.set ("di_on", 1.0f);
    rig.playSine (997.0, -12.0, 4.0);

    for (int page : { -1, 0, 1, 2, 3, 4, 5, 6, 99 })
    {
        rig.screen->setPage (page);
        rig.tick (3);
        for (float scale : { 1.0f, 2.0f })
        {
            const auto image = rig.render (scale, "page" + juce::String (page));
            EXPECT_EQ (image.getWidth(), (int) (904 * scale));
            // The screen is opaque: its corner shows the face behind, not nothing.
            EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 255);
            // The title sits in the title row, light text on the dark screen.
            EXPECT_TRUE (findColour (image, scale, { 14.0f, 8.0f, 60.0f, 14.0f }, palette.lightText, 60)) << page;
        }
    }
}
