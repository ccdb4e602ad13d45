/*
 * Checks the picture widgets by loading small in-memory pictures into them and reading one pixel
 * from a snapshot of the drawn component. The widgets find their art by name, so a test installs
 * its TestPictures before it calls loadImages(). Scale and hi-DPI state then decide whether a
 * widget holds a resampled copy or draws the full-size picture. The last test swaps the pool that
 * renders such copies for a gated one, so that it can look at the widget both before and after the
 * copy arrives through the message loop.
 */
#include "GuiTestSupport.h"

#include <modules/KX_core/gui/MorvaneSection.h>
#include <modules/KX_core/gui/PictureWidgets.h>
#include <tests/support/ParameterTreeProcessor.h>

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace
{
// Draws the component offscreen and samples it at half its width and height, so a flat picture
// gives its own colour and a component that paints nothing gives alpha 0. Bounds must be set
// first; a 20 x 20 component is read at (10, 10).
juce::Colour centreOf (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds()).getPixelAt (c.getWidth() / 2, c.getHeight() / 2);
}

const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
} // namespace

TEST (PictureWidgets, PicturesByStateLampsAndMissingArt)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    kxtest::TestPictures pictures;
    // The corrupt entry starts like a PNG but ends three bytes after its IHDR tag, so a resource
    // is found under the name and yet cannot be decoded.
    pictures.addPng ("red", kxtest::filled (juce::Colours::red, 20, 20))
        .addPng ("green", kxtest::filled (juce::Colours::lime, 20, 20))
        .addPng ("blue", kxtest::filled (juce::Colours::blue, 20, 20))
        .add ("corrupt_png", { 0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13, 'I', 'H', 'D', 'R', 1, 2, 3 });
    pictures.install();

    PngStateLabel label ("state", { "red", "green", "blue" });
    label.loadImages();
    label.setFloatBounds (0, 0, 20, 20);
    // States 5 and -1 lie outside the three pictures (0 to 2) and fall back to picture 0, hence
    // red.
    for (const auto& [state, colour] : std::vector<std::pair<int, juce::Colour>> {
             { 0, juce::Colours::red }, { 1, juce::Colours::lime }, { 2, juce::Colours::blue }, { 5, juce::Colours::red }, { -1, juce::Colours::red } })
    {
        label.state = state;
        EXPECT_EQ (centreOf (label).getARGB(), colour.getARGB()) << state;
    }

    PngLed lamp ("lamp", "green");
    lamp.loadImages();
    lamp.setFloatBounds (0, 0, 20, 20);
    EXPECT_EQ (centreOf (lamp).getAlpha(), 0);
    lamp.isOn = true;
    EXPECT_EQ (centreOf (lamp).getARGB(), juce::Colours::lime.getARGB());

    kxtest::CapturedConsole console;
    // One name has undecodable data, the other has no data at all. Both must leave the image
    // invalid, and changing the scale with hi-DPI off must cope with having nothing to resample.
    for (const char* name : { "corrupt", "absent" })
    {
        PngImageComponent broken ("broken", name);
        broken.loadImages();
        broken.setFloatBounds (0, 0, 20, 20);
        broken.setScale (0.5);
        broken.setHiDpi (false);
        EXPECT_FALSE (broken.image.isValid()) << name;
        EXPECT_EQ (centreOf (broken).getAlpha(), 0) << name;
    }
}

TEST (PictureWidgets, NormalDisplaysDrawResampledCopiesAtTheScale)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    kxtest::TestPictures pictures;
    pictures.addPng ("on", kxtest::filled (juce::Colours::white, 80, 40)).addPng ("off", kxtest::filled (juce::Colours::black, 80, 40));
    pictures.install();

    PngToggleButton button ("b", "on", "off");
    button.loadImages();
    button.setScale (0.5);
    EXPECT_FALSE (button.resampledOnImage.isValid()); // hi-DPI: nothing resampled
    // Turning hi-DPI off makes the copy at the scale set earlier: 80 x 40 at 0.5 gives 40 x 20.
    button.setHiDpi (false);
    ASSERT_TRUE (button.resampledOnImage.isValid());
    EXPECT_EQ (button.resampledOnImage.getBounds(), juce::Rectangle<int> (0, 0, 40, 20));
    button.setFloatBounds (0, 0, 40, 20);
    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (centreOf (button).getARGB(), juce::Colours::white.getARGB());

    button.setState (juce::Button::buttonDown);
    EXPECT_TRUE (button.wasPressed);
}

TEST (PictureWidgets, ThreePositionSwitchStepsOnClicksOnly)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    ThreePositionPngSwitchKnob knob ("bright", kxtest::filled (juce::Colours::red, 10, 10),
                                     kxtest::filled (juce::Colours::lime, 10, 10), kxtest::filled (juce::Colours::blue, 10, 10));
    knob.setRange (0.0, 2.0, 1.0);
    knob.setFloatBounds (0, 0, 40, 40);

    // Presses at the centre and releases `travel` pixels lower. The message loop runs for 50 ms
    // before the value is read, so that anything the switch posts on release has been handled.
    auto click = [&] (float travel, juce::ModifierKeys mods) {
        const juce::Point<float> p (20, 20);
        knob.mouseDown (kxtest::mouseEvent (knob, p, mods, p));
        knob.mouseUp (kxtest::mouseEvent (knob, p.translated (0, travel), mods, p, 1, travel != 0.0f));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        return (int) knob.getValue();
    };
    // The value steps from 0 to 1 to 2 and then wraps round to 0.
    EXPECT_EQ (click (0, left), 1);
    EXPECT_EQ (click (0, left), 2);
    EXPECT_EQ (click (0, left), 0);
    EXPECT_EQ (click (0, left.withFlags (juce::ModifierKeys::altModifier)), 0); // an Alt-click never steps
    EXPECT_EQ (click (10.0f, left), 0);                                          // 10 px is a drag (over 0.15 x 40)
    EXPECT_EQ (centreOf (knob).getARGB(), juce::Colours::red.getARGB());

    // The wrap follows the end of the range: with the maximum at 1, a switch standing at 1 is
    // already in its last position.
    knob.setRange (0.0, 1.0, 1.0);
    knob.setValue (1.0);
    EXPECT_EQ (click (0, left), 0); // a two-position switch goes back to 0
}

TEST (PictureWidgets, SectionResamplesItsBackgroundOnlyOffHiDpi)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    kxtest::ParameterTreeProcessor processor ({});
    struct Panel : MorvaneSection
    {
        using MorvaneSection::MorvaneSection;
    } panel (processor.parameters, nullptr, true);
    panel.backgroundImage = kxtest::filled (juce::Colours::orange, 200, 100);
    panel.setFloatBounds (0, 0, 100, 50);

    // The fields are written directly here, so the matching scaleChanged() and hiDpiChanged() have
    // to be called by hand. The copy exists after the second call: 200 pixels at 0.5 make it 100
    // wide.
    panel.scale = 0.5;
    panel.scaleChanged();
    EXPECT_FALSE (panel.resampledBackgroundImage.isValid());
    EXPECT_EQ (centreOf (panel).getARGB(), juce::Colours::orange.getARGB()); // full-size art, reduced into the rectangle

    panel.hiDpi = false;
    panel.hiDpiChanged();
    ASSERT_TRUE (panel.resampledBackgroundImage.isValid());
    EXPECT_EQ (panel.resampledBackgroundImage.getWidth(), 100);
    EXPECT_EQ (centreOf (panel).getARGB(), juce::Colours::orange.getARGB());
}

namespace
{
/** The pool picture copies are rendered on while it lives; its one thread takes no
    task until open() (or the end of the scope). */
class HeldCopies
{
public:
    HeldCopies() { kx::PictureTaskPool::setForRenders (&pool); }
    // The gate opens first, because a thread still waiting there would be stuck while the pool is
    // destroyed. The render pool is then reset, so that no pointer to the dying member stays
    // behind.
    ~HeldCopies()
    {
        open();
        kx::PictureTaskPool::setForRenders (nullptr);
    }
    void open()
    {
        // A promise can be set once and throws the second time; the flag lets the destructor
        // follow an explicit open().
        if (! opened)
            gate.set_value();
        opened = true;
    }

private:
    std::promise<void> gate;
    std::shared_future<void> entered = gate.get_future().share();
    bool opened = false;
    // Each thread the pool makes waits at the gate before it runs the pool's own body, so tasks
    // queue up untouched. Members are initialised in declaration order, so `entered` has to stay
    // above the pool.
    kx::PictureTaskPool pool { 1, [go = entered] (std::function<void()> body) {
                                  return std::thread ([go, body = std::move (body)] {
                                      go.wait();
                                      body();
                                  });
                              } };
};

/** Runs the message loop until `done` (at most ten seconds). */
template <typename Done>
bool pumpUntil (Done done)
{
    // The limit is 1000 rounds of 10 ms. The condition is tested once more at the end, so one met
    // in the last round still counts.
    for (int i = 0; i < 1000 && ! done(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    return done();
}
} // namespace

// Copies ordered within a ScopedBackgroundCopies (a screen prepared while hidden, or
// shown by a click) are rendered on a picture task: the order returns at once, the
// widget draws its full-size picture scaled meanwhile, a later order replaces one
// not yet installed, and an owner that has gone gets nothing.
TEST (PictureWidgets, CopiesOrderedInTheBackgroundArriveThroughTheMessageLoop)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    kxtest::TestPictures pictures;
    pictures.addPng ("teal", kxtest::filled (juce::Colours::teal, 80, 40));
    pictures.install();
    // Declared before the widget and therefore destroyed after it, so the widget's copies go while
    // the pool still exists.
    HeldCopies held;

    PngImageComponent picture ("picture", "teal");
    picture.loadImages();
    picture.setFloatBounds (0, 0, 40, 20);
    bool goneOwnerInstalled = false;
    {
        const kx::ScopedBackgroundCopies background (kx::PictureTaskPool::Priority::ahead);
        picture.setScale (0.25);
        picture.setHiDpi (false);
        picture.setScale (0.5); // replaces the order made at 0.25

        // This owner ends with the block while its order is still held at the gate, so the result
        // of 1 must not reach the callback.
        kx::PictureCopies gone;
        gone.order<int> ([] { return 1; }, [&] (int) { goneOwnerInstalled = true; });
    }
    EXPECT_TRUE (picture.copies.isPending());
    EXPECT_FALSE (picture.resampledImage.isValid()) << "nothing was rendered on the message thread";
    EXPECT_EQ (centreOf (picture).getARGB(), juce::Colours::teal.getARGB()) << "the full-size picture drawn meanwhile";

    held.open();
    ASSERT_TRUE (pumpUntil ([&] { return ! picture.copies.isPending(); }));
    // The size tells the orders apart: 0.5 gives 40 x 20, while the replaced 0.25 would have given
    // 20 x 10.
    EXPECT_EQ (picture.resampledImage.getBounds(), juce::Rectangle<int> (0, 0, 40, 20)) << "the copy of the latest order";
    EXPECT_EQ (centreOf (picture).getARGB(), juce::Colours::teal.getARGB());
    // Gives a stray install for the owner that has gone another 50 ms to show itself before the
    // flag is checked.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_FALSE (goneOwnerInstalled);

    // Without a scope the copy is in place when the order returns.
    picture.setScale (0.25);
    EXPECT_FALSE (picture.copies.isPending());
    EXPECT_EQ (picture.resampledImage.getBounds(), juce::Rectangle<int> (0, 0, 20, 10));
}
