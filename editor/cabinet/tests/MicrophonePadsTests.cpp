/*
 * Drives the two kinds of microphone pad with synthetic mouse events and checks what reaches the
 * bound parameters, the gestures they report and the undo history. PadFixture owns a parameter
 * host and one pad, sets the three parameters to 0.5 and offers press, drag and release, which
 * must run in that order from the shared start point. GestureCounter listens to one parameter to
 * show when a gesture opens and closes. The later tests cover where the pad places its picture,
 * which frame a picture shows for an angle, and how the dot is drawn.
 */
#include "editor/cabinet/MicrophonePads.h"
#include "editor/cabinet/tests/CabinetTestSupport.h"
#include "modules/KX_core/gui/tests/GuiTestSupport.h"

namespace
{
/** Counts the change gestures of a parameter. */
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    explicit GestureCounter (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    // The parameter is held by reference, so a counter must go before its host does. The tests
    // declare counters after the fixture, which destroys them first.
    ~GestureCounter() override { parameter.removeListener (this); }
    void parameterValueChanged (int, float) override {}
    // Openings and closings are counted apart, so a test can tell a gesture still open (begun 1,
    // ended 0) from one that never started.
    void parameterGestureChanged (int, bool starting) override { (starting ? begun : ended)++; }

    juce::AudioProcessorParameter& parameter;
    int begun = 0, ended = 0;
};

/** A pad of one cabinet bound to that cabinet's parameters, 400 x 300 pixels. */
template <typename Pad>
struct PadFixture
{
    explicit PadFixture (bool right) : pad (right)
    {
        const juce::String side = right ? "Right" : "Left";
        x = &host.param ("Speaker-" + side + "-Mic-X-Position");
        distance = &host.param ("Speaker-" + side + "-Mic-Distance");
        angle = &host.param ("Speaker-" + side + "-Mic-Angle");
        // The middle value leaves room to move both ways, and the expected values in the tests are
        // written as offsets from it.
        for (auto* p : { x, distance, angle })
            p->setValueNotifyingHost (0.5f);
        pad.attachParameters (x, distance, angle);
        pad.undoManager = &host.undoManager;
        pad.setFloatBounds (0.0f, 0.0f, 400.0f, 300.0f);
    }

    // The press gives its own point as the origin of the gesture, while drag and release give
    // start. The three agree only when the press is made at start.
    void press (juce::Point<float> at, juce::ModifierKeys mods = {}) { pad.mouseDown (cabtest::mouse (pad, at, mods, at)); }
    void drag (juce::Point<float> to, juce::ModifierKeys mods = {}) { pad.mouseDrag (cabtest::mouse (pad, to, mods, start)); }
    void release (juce::Point<float> at, juce::ModifierKeys mods = {}) { pad.mouseUp (cabtest::mouse (pad, at, mods, start)); }

    // The host is declared before the pad and so destroyed after it; the pad holds pointers to the
    // host's parameters and undo manager.
    cabtest::ParameterHost host;
    Pad pad;
    juce::RangedAudioParameter *x = nullptr, *distance = nullptr, *angle = nullptr;
    juce::Point<float> start { 200.0f, 150.0f };
};

const auto shift = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);
const auto ctrl = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier);
} // namespace

TEST (MicrophonePads, DragsMoveXDistanceAndAngleByTheirDivisors)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    // Mic pad 400 x 300: X over 0.256 x 400 = 102.4 px, distance over 0.15 x 300 = 45 px,
    // angle over 0.5 x 400 = 200 px. Grid pad: X over 400 - 45 = 355 px, distance over 255 px,
    // angle over 2.4 x 400 = 960 px.
    struct Case
    {
        const char* name;
        bool grid, right;
        float dx, dy;
        juce::ModifierKeys mods;
        // Expected normalised values, each 0.5 plus the offset over its divisor. For the first
        // case 51.2 / 102.4 = 0.5 gives X 1.0, and 9 / 45 = 0.2 gives distance 0.7. With Shift on
        // the left mic pad both directions add up: 20 / 200 + 20 / 200 = 0.2 gives angle 0.7. For
        // the grid pad 71 / 355 and -51 / 255 give 0.7 and 0.3.
        float x, distance, angle;
    } cases[] = {
        { "mic pad, left: right raises X, down raises distance", false, false, 51.2f, 9.0f, {}, 1.0f, 0.7f, 0.5f },
        { "mic pad, right: the same movement lowers X", false, true, 51.2f, 9.0f, {}, 0.0f, 0.7f, 0.5f },
        { "mic pad, Ctrl: a fifth of the movement", false, false, 51.0f, 45.0f, ctrl, 0.5f + 0.2f * 51.0f / 102.4f, 0.7f, 0.5f },
        { "mic pad, Shift on the left: left and down raise the angle", false, false, -20.0f, 20.0f, shift, 0.5f, 0.5f, 0.7f },
        { "mic pad, Shift on the right: right raises the angle", false, true, 20.0f, 0.0f, shift, 0.5f, 0.5f, 0.6f },
        { "grid pad, left", true, false, 71.0f, -51.0f, {}, 0.7f, 0.3f, 0.5f },
        { "grid pad, right mirrors X only", true, true, 71.0f, -51.0f, {}, 0.3f, 0.3f, 0.5f },
        { "grid pad, Shift", true, false, -96.0f, 0.0f, shift, 0.5f, 0.5f, 0.6f },
        { "past the edge holds at the end", false, false, 500.0f, -500.0f, {}, 1.0f, 0.0f, 0.5f },
    };

    for (const auto& c : cases)
    {
        // Generic because the two pads are different types and so give different fixtures. The
        // modifiers are held from the press on, so no case changes its mode halfway.
        auto check = [&c] (auto& f) {
            f.press (f.start, c.mods);
            f.drag (f.start + juce::Point<float> (c.dx, c.dy), c.mods);
            EXPECT_NEAR (f.x->getValue(), c.x, 0.011f) << c.name;
            EXPECT_NEAR (f.distance->getValue(), c.distance, 0.011f) << c.name;
            EXPECT_NEAR (f.angle->getValue(), c.angle, 0.023f) << c.name; // the angle steps in whole degrees
            f.release (f.start + juce::Point<float> (c.dx, c.dy), c.mods);
        };
        if (c.grid)
        {
            // A new fixture for each case puts all three parameters back to 0.5.
            PadFixture<MorvaneMicGridPad> f (c.right);
            check (f);
        }
        else
        {
            PadFixture<MorvaneMicPad> f (c.right);
            check (f);
        }
    }
}

TEST (MicrophonePads, ValuesComeFromTheStartAndTheTotalOffset)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    PadFixture<MorvaneMicPad> f (false);
    f.press (f.start);
    // 300 / 102.4 is about 2.93, far past the end, so the value is held at 1.
    f.drag (f.start + juce::Point<float> (300.0f, 0.0f));
    EXPECT_FLOAT_EQ (f.x->getValue(), 1.0f);
    // Only a value worked out from the press and the whole offset returns to 0.5 here. Adding each
    // movement to the held value would give 1 - 2.93 and end at 0.
    f.drag (f.start);
    EXPECT_NEAR (f.x->getValue(), 0.5f, 0.006f) << "back where the drag started";
    f.release (f.start);
}

TEST (MicrophonePads, CtrlMidDragRebasesWithoutAJump)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    PadFixture<MorvaneMicPad> f (false);
    f.press (f.start);
    f.drag (f.start + juce::Point<float> (20.0f, 0.0f));
    // About 0.5 + 20 / 102.4 = 0.695.
    const float before = f.x->getValue();

    // The key change is reported by hand, with no mouse movement, as when Ctrl goes down while the
    // mouse rests.
    f.pad.modifierKeysChanged (ctrl);
    f.drag (f.start + juce::Point<float> (20.0f, 0.0f), ctrl); // the new origin
    // Applying the fifth to the whole offset from the press would drop X to about 0.539. The value
    // has to stay near 0.695 instead.
    EXPECT_NEAR (f.x->getValue(), before, 0.006f);
    // 51.2 px beyond the new origin, at a fifth of the speed, adds about 0.1 and brings X to about
    // 0.795.
    f.drag (f.start + juce::Point<float> (71.2f, 0.0f), ctrl);
    EXPECT_NEAR (f.x->getValue(), before + 0.2f * 51.0f / 102.4f, 0.011f);
    f.release (f.start, ctrl);
}

TEST (MicrophonePads, ShiftMidDragSwitchesBetweenPositionAndAngleGestures)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    PadFixture<MorvaneMicPad> f (false);
    GestureCounter gx (*f.x), gd (*f.distance), ga (*f.angle);

    f.press (f.start);
    // The press alone opens the X and distance gestures, before any movement; the angle's stays
    // closed as Shift is up.
    EXPECT_EQ (gx.begun, 1);
    EXPECT_EQ (gd.begun, 1);
    EXPECT_EQ (ga.begun, 0);

    // The switch must close the two position gestures and open the angle's at once, without
    // waiting for the next drag.
    f.pad.modifierKeysChanged (shift);
    EXPECT_EQ (gx.ended, 1);
    EXPECT_EQ (gd.ended, 1);
    EXPECT_EQ (ga.begun, 1);
    f.drag (f.start + juce::Point<float> (0.0f, 40.0f), shift);
    // The first drag after the switch sets the origin at 40 px, so only the 40 px from there
    // count: 40 / 200 = 0.2 raises the angle to 0.7.
    f.drag (f.start + juce::Point<float> (0.0f, 80.0f), shift);
    EXPECT_NEAR (f.angle->getValue(), 0.7f, 0.023f);
    EXPECT_FLOAT_EQ (f.x->getValue(), 0.5f);

    f.pad.modifierKeysChanged ({});
    EXPECT_EQ (ga.ended, 1);
    EXPECT_EQ (gx.begun, 2);
    f.release (f.start);
    EXPECT_EQ (gx.ended, 2) << "the release closes the gesture that is open";
    EXPECT_EQ (gd.ended, 2);
    EXPECT_EQ (ga.ended, 1);
}

TEST (MicrophonePads, EveryPressAndWheelStepIsOneUndoStep)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    PadFixture<MorvaneMicPad> f (false);
    f.host.flush();
    // Clears what setting up the fixture may have recorded, so that the count at the end holds
    // only the steps made below.
    f.host.undoManager.clearUndoHistory();
    const float x0 = f.x->getValue(), angle0 = f.angle->getValue();

    f.press (f.start);
    f.drag (f.start + juce::Point<float> (30.0f, 10.0f));
    // Two drags within one press must still end up as one undo step.
    f.drag (f.start + juce::Point<float> (40.0f, 20.0f));
    f.release (f.start);
    f.host.flush();

    const juce::MouseWheelDetails wheel { 0.0f, 0.1f, false, false, false };
    f.pad.mouseWheelMove (cabtest::mouse (f.pad, f.start), wheel);
    f.host.flush();
    f.pad.mouseWheelMove (cabtest::mouse (f.pad, f.start), wheel);
    f.host.flush();
    // Shift makes the wheel do nothing, so this event must add no undo step either.
    f.pad.mouseWheelMove (cabtest::mouse (f.pad, f.start, shift), wheel);
    f.host.flush();
    EXPECT_NEAR (f.angle->getValue(), angle0 + 0.1f, 0.023f) << "two steps of 0.1 x 0.5; none with Shift";

    int steps = 0;
    // Undoes until nothing is left. One press and two effective wheel steps make three, and the
    // parameters must then be back at the values read at the start.
    while (f.host.undoManager.undo())
        ++steps;
    EXPECT_EQ (steps, 3);
    EXPECT_FLOAT_EQ (f.x->getValue(), x0);
    EXPECT_FLOAT_EQ (f.angle->getValue(), angle0);
}

TEST (MicrophonePads, DisabledPadIgnoresDragsAndLetsClicksThrough)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    PadFixture<MorvaneMicPad> f (false);
    f.pad.setSelectedMicrophone (0);
    const auto picture = f.pad.sm57Picture.getBounds();
    // The hit tests below aim at the centre of the picture, which means nothing if the picture has
    // no area.
    ASSERT_FALSE (picture.isEmpty());
    EXPECT_TRUE (f.pad.hitTest (picture.getCentreX(), picture.getCentreY()));
    EXPECT_FALSE (f.pad.hitTest (1, 299)) << "only the picture takes clicks";

    f.pad.setEnabled (false);
    EXPECT_FALSE (f.pad.hitTest (picture.getCentreX(), picture.getCentreY()));
    // Calling the mouse handlers directly goes round hitTest, so this shows that they ignore a
    // disabled pad by themselves. Otherwise 50 px would take X to about 0.99.
    f.press (f.start);
    f.drag (f.start + juce::Point<float> (50.0f, 0.0f));
    f.release (f.start);
    EXPECT_FLOAT_EQ (f.x->getValue(), 0.5f);

    // Enabled again, so that the refusal below can only come from the missing picture.
    f.pad.setEnabled (true);
    f.pad.setSelectedMicrophone (-1);
    EXPECT_FALSE (f.pad.hitTest (picture.getCentreX(), picture.getCentreY())) << "no picture, no clicks";
}

TEST (MorvaneMicPad, PicturePlacementFollowsXAndDistanceMirroredOnTheRight)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    for (const bool right : { false, true })
    {
        PadFixture<MorvaneMicPad> f (right);
        f.x->setValueNotifyingHost (0.25f);
        f.distance->setValueNotifyingHost (0.4f);
        f.pad.setSelectedMicrophone (0); // Dynamic 57: 0.218 h high, 3.4375 times as wide

        const float w = 400.0f, h = 300.0f, m = 0.015f * h;
        // The edge the picture is placed from, measured from the left of the pad: 400 - 4.5 - 76.8
        // - 15.6 = 303.1. The 0.75 is 1 - X, and the 0.4 is the distance.
        const float P = w - m - 0.256f * w * 0.75f - 0.13f * h * 0.4f;
        const float hp = 0.218f * h, wp = 3.4375f * hp, ox = 0.128f * wp;
        // With wp about 224.8 and ox about 28.8, the left edge is near 49.5 on the left and 125.7
        // on the right, which is the same placement mirrored across the 400 px width.
        const float left = right ? (w - P) + ox : P - wp - ox;
        const auto& picture = f.pad.sm57Picture;
        // The float bounds are relative to the picture's own whole-pixel position, so both are
        // added to get pad coordinates.
        const auto r = picture.localFloatBounds + picture.getPosition().toFloat();
        EXPECT_NEAR (r.getX(), left, 0.01f) << (right ? "right" : "left");
        EXPECT_NEAR (r.getY(), m + 0.15f * h * 0.4f - 0.01f * hp, 0.01f);
        EXPECT_NEAR (r.getWidth(), wp, 0.01f);
    }
}

TEST (MorvaneMicPad, SelectingBeforeAttachingOnlySwitchesThePicture)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    // No parameters are attached and no bounds set, so selecting must work without either.
    MorvaneMicPad pad (false);
    pad.setSelectedMicrophone (3);
    EXPECT_TRUE (pad.r121Picture.isVisible());
    EXPECT_FALSE (pad.sm57Picture.isVisible());
    EXPECT_EQ (pad.firstVisiblePicture(), &pad.r121Picture);
}

TEST (MicrophonePictures, FrameFollowsTheAngleAndTheLeftIsMirrored)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    // Drops cached images nobody holds, so that an older one cannot stand in for the strip made
    // here.
    juce::ImageCache::releaseUnusedImages();
    // Frames 40 x 20: the left half green, the right half red; frame i's green level is i.
    juce::Image strip (juce::Image::ARGB, 40, 45 * 20, true);
    {
        juce::Graphics g (strip);
        for (int i = 0; i < 45; ++i)
        {
            // The green level is 100 plus the frame number, so one pixel tells which frame was
            // drawn: frame 44 reads 144.
            g.setColour (juce::Colour ((juce::uint8) 0, (juce::uint8) (100 + i), (juce::uint8) 0));
            g.fillRect (0, i * 20, 20, 20);
            g.setColour (juce::Colours::red);
            g.fillRect (20, i * 20, 20, 20);
        }
    }
    kxtest::TestPictures pictures;
    pictures.addPng ("test_mic", strip);
    pictures.install();

    for (const bool right : { false, true })
    {
        PngMicIndicator picture ("test indicator", right, 40, 20, "test_mic");
        picture.setFloatBounds (0.0f, 0.0f, 40.0f, 20.0f);
        // The frame is chosen before the picture is loaded, and loading must keep it.
        picture.setFrame (picture.frameForAngle (1.0f));
        EXPECT_TRUE (picture.createComponentSnapshot (picture.getLocalBounds()).getPixelAt (5, 10).isTransparent())
            << "nothing before the picture arrived";

        picture.loadImages();
        EXPECT_EQ (picture.currentFrame, 44) << "angle 1 is the last frame";
        const auto shot = picture.createComponentSnapshot (picture.getLocalBounds());
        // The drawn green half is at x = 5; mirroring a picture 40 wide moves it to x = 35.
        const auto green = shot.getPixelAt (right ? 5 : 35, 10);
        EXPECT_EQ (green.getGreen(), 144) << (right ? "right: as drawn" : "left: mirrored");
        EXPECT_EQ (shot.getPixelAt (right ? 35 : 5, 10), juce::Colours::red);
    }
    EXPECT_EQ (SM57MicIndicator ("x", false).frameForAngle (0.0f), 0);
    // Halfway along the 44 steps between the first and last of 45 frames: 0.5 x 44 = 22.
    EXPECT_EQ (SM57MicIndicator ("x", false).frameForAngle (0.5f), 22);
}

TEST (MicrophonePictures, TheDotIsNeverEnlarged)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    CabDotPng dot (false);
    dot.image = kxtest::filled (juce::Colours::orange, 34, 34);
    dot.setFloatBounds (0.0f, 0.0f, 100.0f, 100.0f);
    const auto shot = dot.createComponentSnapshot (dot.getLocalBounds());
    EXPECT_EQ (shot.getPixelAt (50, 50), juce::Colours::orange);
    // Centred at its own size the dot covers 33 to 67 in each direction, so y = 20 lies outside
    // it.
    EXPECT_TRUE (shot.getPixelAt (50, 20).isTransparent()) << "34 x 34 in the middle of 100 x 100";
    EXPECT_FALSE (dot.hitTest (50, 50));
}
