/*
 * Checks FilmKnob, a knob drawn as one frame of a vertical film strip chosen by its normalised
 * value, made in small and big sizes and placed by its centre. Drags, wheel events and
 * double-clicks become parameter changes, each wrapped in one host gesture, and a move that leaves
 * the value unchanged opens none. Parameters with few steps move by whole steps. Parameters with
 * many steps are dragged as continuous and snapped by the parameter. The ParamWidget base is also
 * checked for hover reports and value text.
 */
#include "ParamWidgetFixture.h"
#include "WidgetPixels.h"

#include "ui/EmbeddedResources.h"
#include "ui/FilmStrip.h"
#include "ui/widgets/FilmKnob.h"

namespace
{
using qh::test::GestureCounter;
using qh::test::MouseDriver;

// Left button plus Shift: the modifier set for fine drags.
const auto shift = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
// The middle of the 50-unit small knob, in its own coordinates.
const juce::Point<float> centre (25.0f, 25.0f);

// Builds a small knob centred at 100, 100 and attaches it; passing null leaves it unbound.
std::unique_ptr<qh::ui::FilmKnob> knobOn (juce::RangedAudioParameter* p)
{
    auto knob = qh::ui::makeFilmKnob (true);
    knob->placeAt (100, 100);
    knob->attach (p);
    return knob;
}
} // namespace

TEST (FilmKnob, MadeSmallOrBigAndPlacedOnItsCentre)
{
    auto small = qh::ui::makeFilmKnob (true);
    auto big = qh::ui::makeFilmKnob (false);
    EXPECT_EQ (small->frameSize, 46);
    EXPECT_EQ (big->frameSize, 60);
    EXPECT_EQ (small->filmStrip.getWidth(), 100);
    EXPECT_EQ (big->filmStrip.getWidth(), 128);

    small->placeAt (392, 648);
    big->placeAt (1122, 652);
    // placeAt centres the bounds. For the 50-unit small knob that gives 392 - 25 = 367 and 648 -
    // 25 = 623. For the 64-unit big knob it gives 1122 - 32 = 1090 and 652 - 32 = 620.
    EXPECT_EQ (small->getBounds(), juce::Rectangle<int> (367, 623, 50, 50));
    EXPECT_EQ (big->getBounds(), juce::Rectangle<int> (1090, 620, 64, 64));
}

TEST_F (ParamWidgetTest, ContinuousKnobDragsAreOneGestureEach)
{
    // The numbers imply a full range per 220 units of travel, or per 900 with Shift: 44 up from
    // 0.5 gives 0.5 + 44 / 220 = 0.7. Sideways travel counts too. But 44 right and 22 up also
    // gives 0.7, so the two axes are not added. Results clamp to 0 .. 1.
    const struct { const char* what; float start; juce::Point<float> offset; bool fine; float expected; } cases[] = {
        { "220 up from 0", 0.0f, { 0, -220 }, false, 1.0f },
        { "440 up from 0", 0.0f, { 0, -440 }, false, 1.0f },
        { "220 up with Shift", 0.0f, { 0, -220 }, true, 220.0f / 900.0f },
        { "440 right", 0.0f, { 440, 0 }, false, 1.0f },
        { "110 down from the middle", 0.5f, { 0, 110 }, false, 0.0f },
        { "44 up from the middle", 0.5f, { 0, -44 }, false, 0.7f },
        { "44 right and 22 up", 0.5f, { 44, -22 }, false, 0.7f },
        { "at the top, further up", 1.0f, { 0, -50 }, false, 1.0f },
    };

    auto& gain = param ("in"); // -24 .. +24 dB, continuous
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        gain.setValueNotifyingHost (c.start);
        auto knob = knobOn (&gain);
        EXPECT_FLOAT_EQ (knob->value, c.start);

        GestureCounter counter (gain);
        MouseDriver (*knob).dragBy (centre, c.offset, c.fine ? shift : juce::ModifierKeys::leftButtonModifier);
        EXPECT_NEAR (gain.getValue(), c.expected, 1.0e-4f);
        EXPECT_FLOAT_EQ (knob->value, gain.getValue());

        // A drag that leaves the value where it was, as at the top, must open no gesture at all.
        const auto moved = std::abs (c.expected - c.start) > 1.0e-6f;
        EXPECT_EQ (counter.begins, moved ? 1 : 0);
        EXPECT_EQ (counter.ends, counter.begins);
        EXPECT_EQ (counter.changes > 0, moved);
        EXPECT_FALSE (knob->inGesture);
    }
}

TEST_F (ParamWidgetTest, SteppedKnobMovesOneStepPer22Units)
{
    auto& slope = param ("eq_hp_sl"); // four slopes
    ASSERT_EQ (slope.getNumSteps(), 4);

    // From index 1, the index moves by up / 22 rounded to the nearest step, with halves going away
    // from zero, and is clamped to 0 .. 3. So 10 up is 0.45 and stays, 11 is 0.5 and moves to 2,
    // 33 is 1.5 and reaches 3, -11 drops to 0 and -10 stays.
    const struct { float up; int expected; } cases[] = { { 10, 1 }, { 11, 2 }, { 32, 2 }, { 33, 3 }, { 44, 3 }, { 66, 3 },
                                                         { 400, 3 }, { -11, 0 }, { -10, 1 }, { -200, 0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.up);
        slope.setValueNotifyingHost (slope.convertTo0to1 (1.0f));
        auto knob = knobOn (&slope);
        ASSERT_EQ (knob->currentIndex(), 1);

        GestureCounter counter (slope);
        MouseDriver (*knob).dragBy (centre, { 0, -c.up });
        EXPECT_EQ (knob->currentIndex(), c.expected);
        // A gesture is opened only when the index changed.
        EXPECT_EQ (counter.begins, c.expected != 1 ? 1 : 0);
        EXPECT_EQ (counter.ends, counter.begins);
    }
}

TEST_F (ParamWidgetTest, WheelStepsOnceAndMovesContinuousKnobsByAQuarter)
{
    auto& slope = param ("eq_hp_sl");
    slope.setValueNotifyingHost (0.0f);
    auto stepped = knobOn (&slope);
    MouseDriver wheel (*stepped);

    GestureCounter counter (slope);
    wheel.wheel (0.1f); // accumulates 0.6
    EXPECT_EQ (stepped->currentIndex(), 0);
    wheel.wheel (0.1f); // 1.2: one step, the remainder dropped
    EXPECT_EQ (stepped->currentIndex(), 1);
    EXPECT_FLOAT_EQ (stepped->wheelAccumulator, 0.0f);
    wheel.wheel (1.0f); // a big event still moves one step
    EXPECT_EQ (stepped->currentIndex(), 2);
    wheel.wheel (-0.2f);
    EXPECT_EQ (stepped->currentIndex(), 1);
    EXPECT_EQ (counter.begins, 3);
    EXPECT_EQ (counter.changes, 3);
    EXPECT_EQ (counter.ends, 3);

    auto& gain = param ("in");
    gain.setValueNotifyingHost (0.5f);
    auto continuous = knobOn (&gain);
    GestureCounter gainCounter (gain);
    MouseDriver (*continuous).wheel (0.1f);
    // Continuous knobs move a quarter of the range per unit of wheel delta: 0.5 + 0.1 × 0.25 =
    // 0.525, then 0.525 - 0.25 = 0.275, then a drop of 0.75 clamps at 0.
    EXPECT_NEAR (gain.getValue(), 0.525f, 1.0e-5f);
    MouseDriver (*continuous).wheel (-1.0f);
    EXPECT_NEAR (gain.getValue(), 0.275f, 1.0e-5f);
    MouseDriver (*continuous).wheel (-3.0f);
    EXPECT_FLOAT_EQ (gain.getValue(), 0.0f);
    EXPECT_EQ (gainCounter.begins, 3);
    EXPECT_EQ (gainCounter.changes, 3);
    EXPECT_EQ (gainCounter.ends, 3);
}

TEST_F (ParamWidgetTest, DoubleClickSetsTheDefaultAsOneGesture)
{
    auto& gain = param ("in");
    gain.setValueNotifyingHost (0.9f);
    auto knob = knobOn (&gain);
    MouseDriver mouse (*knob);

    // A drag, then a double-click while it is still held (JUCE 7 delivers
    // the double-click after the second release).
    mouse.press (centre);
    mouse.dragTo (centre + juce::Point<float> (0, 22));
    // The counter is made after the drag, so it sees only the release that closes the drag's
    // gesture.
    GestureCounter counter (gain);
    mouse.release (centre + juce::Point<float> (0, 22));
    EXPECT_EQ (counter.ends, 1);

    GestureCounter clickCounter (gain);
    mouse.doubleClick (centre);
    EXPECT_FLOAT_EQ (gain.getValue(), gain.getDefaultValue());
    EXPECT_EQ (clickCounter.begins, 1);
    EXPECT_EQ (clickCounter.changes, 1);
    EXPECT_EQ (clickCounter.ends, 1);

    // A double-click on the default tells the host nothing.
    GestureCounter idle (gain);
    mouse.doubleClick (centre);
    EXPECT_EQ (idle.total(), 0);
}

TEST_F (ParamWidgetTest, UnboundKnobIgnoresTheMouseAndShowsItsMiddleFrame)
{
    // Unbound, the knob ignores drags, wheel events and double-clicks alike.
    auto knob = knobOn (nullptr);
    MouseDriver mouse (*knob);
    mouse.dragBy (centre, { 0, -100 });
    mouse.wheel (1.0f);
    mouse.doubleClick (centre);
    EXPECT_EQ (knob->value, 0.0f);

    // The painted frame is the strip's frame for the value (middle when unbound).
    auto frameImage = [] (int frame)
    {
        const auto strip = qh::ui::loadImage ("knobS");
        juce::Image image (juce::Image::ARGB, 100, 100, true);
        juce::Graphics g (image);
        g.drawImage (strip, 0, 0, 100, 100, 0, 100 * frame, 100, 100);
        return image;
    };
    EXPECT_TRUE (qh::test::differenceBounds (qh::test::snapshot (*knob, 2.0f), frameImage (30), 4).isEmpty());

    auto& gain = param ("in");
    gain.setValueNotifyingHost (0.25f);
    knob->attach (&gain);
    // A value of 0.25 lands on frame 15, halfway to the middle frame 30.
    EXPECT_TRUE (qh::test::differenceBounds (qh::test::snapshot (*knob, 2.0f), frameImage (15), 4).isEmpty());
}

TEST_F (ParamWidgetTest, KnobFollowsTheHostAndReportsChangesForHelp)
{
    auto& gain = param ("in");
    auto knob = knobOn (&gain);
    int hovers = 0;
    knob->onHover = [&] (qh::ui::ParamWidget& w) { ++hovers; EXPECT_EQ (&w, knob.get()); };

    gain.setValueNotifyingHost (0.75f); // automation arrives through the attachment
    EXPECT_FLOAT_EQ (knob->value, 0.75f);
    EXPECT_EQ (hovers, 0);

    MouseDriver mouse (*knob);
    mouse.enter();
    EXPECT_EQ (hovers, 1);
    mouse.dragBy (centre, { 0, -22 }); // press, then four changes
    // One hover on enter, one on the press and one for each of the four drag changes: six in all.
    EXPECT_EQ (hovers, 6);
    EXPECT_EQ (knob->valueText(), gain.getCurrentValueAsText());

    // Rebinding during a drag closes the open gesture.
    GestureCounter counter (gain);
    mouse.press (centre);
    mouse.dragTo (centre + juce::Point<float> (0, 30));
    // Detaching mid-drag sends the end itself, and the later release must not send a second one.
    knob->attach (nullptr);
    EXPECT_EQ (counter.begins, 1);
    EXPECT_EQ (counter.ends, 1);
    mouse.release (centre + juce::Point<float> (0, 30));
    EXPECT_EQ (counter.ends, 1);
}

TEST (ParamWidget, ManyStepsCountAsContinuousOnTheKnob)
{
    // A parameter with 100 legal values: dragged as continuous, snapped by the parameter.
    juce::AudioParameterInt steps ({ "steps", 1 }, "Steps", 0, 99, 0);
    ASSERT_EQ (static_cast<juce::AudioProcessorParameter&> (steps).getNumSteps(), 100);
    auto knob = knobOn (&steps);
    // 110 up is half the 220-unit travel; 0.5 of 0 .. 99 is 49.5, which the parameter snaps to 50.
    MouseDriver (*knob).dragBy (centre, { 0, -110 });
    EXPECT_EQ (steps.get(), 50);
    EXPECT_EQ (knob->currentIndex(), 50);
    // From 50 / 99, a quarter of 0.1 adds 0.025 × 99 = 2.475 values, and 52.475 snaps to 52.
    MouseDriver (*knob).wheel (0.1f);
    EXPECT_EQ (steps.get(), 52); // 0.025 of the range, snapped to the nearest step
}

TEST (ParamWidget, ValueTextAddsTheLabelOnlyOnce)
{
    juce::AudioParameterFloat plain ({ "plain", 1 }, "Plain", { 0.0f, 10.0f }, 2.0f,
                                     juce::AudioParameterFloatAttributes().withLabel ("dB").withStringFromValueFunction (
                                         [] (float v, int) { return juce::String (v, 1); }));
    juce::AudioParameterFloat labelled ({ "labelled", 1 }, "Labelled", { 0.0f, 10.0f }, 2.0f,
                                        juce::AudioParameterFloatAttributes().withLabel ("dB").withStringFromValueFunction (
                                            [] (float v, int) { return juce::String (v, 1) + " dB"; }));
    // valueText appends the label only when the text does not already carry it, so both widgets
    // read 2.0 dB; an unbound widget gives an empty string.
    qh::ui::ParamWidget a, b, unbound;
    a.attach (&plain);
    b.attach (&labelled);
    EXPECT_EQ (a.valueText(), "2.0 dB");
    EXPECT_EQ (b.valueText(), "2.0 dB");
    EXPECT_EQ (unbound.valueText(), "");
}
