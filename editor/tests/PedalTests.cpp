/*
 * Checks the two overdrive pedal panels on a bare processor that holds the product's parameters.
 * The tests drive a pedal from both ends: they set parameters and look at the switch, lamp and
 * knobs, or send mouse events and read the parameters back. A parameter changes at once, but the
 * parameter tree's state and its undo history follow on a timer, so the undo checks run the
 * message loop until the state has caught up. In each test the JUCE initialiser comes first, then
 * the processor, then the pedals, so that they are destroyed in the reverse order.
 */
#include "PanelTestSupport.h"

#include <editor/OverdrivePedals.h>

#include <modules/KX_core/gui/ImageAssets.h>

#include <cmath>
#include <functional>

namespace
{
void pump (int ms = 20)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

/** Runs the message loop until `done` holds (a busy machine runs timers late), at most 5 s. */
bool pumpUntil (const std::function<bool()>& done)
{
    // 250 rounds of 20 ms make the 5 s. The condition is tested before each round, so one that
    // already holds costs no wait.
    for (int i = 0; i < 250 && ! done(); ++i)
        pump (20);
    return done();
}

/** The value the parameter tree's state holds for `id` (it follows the parameter on a timer). */
float stateValue (kxtest::ProductParameters& processor, const char* id)
{
    // A missing entry reads as -1, which none of the values waited for here (0 to 10) can match,
    // so it shows up as a timeout.
    return (float) processor.parameters.state.getChildWithProperty ("id", id).getProperty ("value", -1.0);
}

struct KnobRow
{
    const char* name;
    const char* parameterID;
    int tooltip;
    // Top left corner in the pedal's own pixels at scale 1, where the pedal is 590 x 1246 and a
    // knob 122 square.
    float x, y;
};
} // namespace

TEST (Pedals, BindTheirTenParametersWithNamesTooltipsAndPlaces)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    kxtest::ProductParameters processor;
    Morvane808SubSection vaz1 (processor.parameters, nullptr);
    MorvaneSaffrelSubSection saffrel (processor.parameters, nullptr);

    struct PedalCase
    {
        MorvaneOverdrivePedalSubSection& pedal;
        const char* footSwitch;
        const char* onID;
        int footTooltip;
        float footX, lampX;
        std::vector<KnobRow> knobs; // in the order they are added
    };
    // The Saffrel Sky tooltip numbers do not run in knob order (25, 28, 26, 27), so each row
    // carries its own.
    const PedalCase cases[] = {
        { vaz1, "VAZ-1 Power Button", "OVD1-On", 20, 254, 277,
          { { "VAZ-1 Level Slider", "OVD1-Level", 21, 77, 519 },
            { "VAZ-1 Tone Slider", "OVD1-Tone", 22, 237, 519 },
            { "VAZ-1 Drive Slider", "OVD1-Drive", 23, 395, 519 } } },
        { saffrel, "Saffrel Sky Power Button", "Saffrel-Sky-On", 24, 253, 276,
          { { "Saffrel Sky Level Slider", "Saffrel-Sky-Level", 25, 77, 519 },
            { "Saffrel Sky White Slider", "Saffrel-Sky-White", 28, 235, 519 },
            { "Saffrel Sky Drive Slider", "Saffrel-Sky-Drive", 26, 395, 519 },
            { "Saffrel Sky Blue Slider", "Saffrel-Sky-Blue", 27, 235, 699 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.footSwitch);
        auto& pedal = c.pedal;
        pedal.hiDpi = false;
        for (const double k : { 1.0, 0.5 })
        {
            // The scale goes in before the bounds, because setting the bounds is what lays the
            // children out.
            pedal.scale = k;
            pedal.setFloatBounds (0, 0, (float) (590 * k), (float) (1246 * k));
            const auto f = (float) k;
            EXPECT_EQ (pedal.footSwitch.getBounds(), kxtest::floatRule (f * c.footX, f * 1003, f * 83, f * 83));
            EXPECT_EQ (pedal.lamp.getBounds(), kxtest::floatRule (f * c.lampX, f * 437, f * 39, f * 39));
            EXPECT_EQ (pedal.footSwitchArea.getBounds(), pedal.footSwitch.getBounds().expanded (10)); // 10 px whatever the scale
            // Half scale gives fractions that must round outwards: a knob at 77, 519 covers 38.5
            // to 99.5 across and 259.5 to 320.5 down, so its bounds are 38, 259, 62 x 62.
            for (size_t i = 0; i < c.knobs.size(); ++i)
                EXPECT_EQ (pedal.knobs[i]->getBounds(), kxtest::floatRule (f * c.knobs[i].x, f * c.knobs[i].y, f * 122, f * 122))
                    << c.knobs[i].name << " at " << k;
        }

        EXPECT_EQ (pedal.footSwitch.getName(), c.footSwitch);
        EXPECT_EQ (pedal.footSwitchArea.getName(), c.footSwitch);
        EXPECT_EQ ((int) pedal.footSwitch.tooltipId, c.footTooltip);
        processor.setPlain (c.onID, 1.0f);
        EXPECT_TRUE (pedal.footSwitch.getToggleState());
        processor.setPlain (c.onID, 0.0f);
        EXPECT_FALSE (pedal.footSwitch.getToggleState());

        ASSERT_EQ (pedal.knobs.size(), c.knobs.size());
        for (size_t i = 0; i < c.knobs.size(); ++i)
        {
            auto& knob = *pedal.knobs[i];
            auto* parameter = processor.parameters.getParameter (c.knobs[i].parameterID);
            EXPECT_EQ (knob.getName(), c.knobs[i].name);
            EXPECT_EQ ((int) knob.tooltipId, c.knobs[i].tooltip);
            // The child order is also the stacking order: the area lies over the switch, so it
            // receives the clicks on the switch as well as those around it.
            EXPECT_EQ (pedal.getIndexOfChildComponent (&knob), 3 + (int) i); // lamp, switch, area, then the knobs in order
            processor.setPlain (c.knobs[i].parameterID, 7.3f);
            EXPECT_NEAR (knob.getValue(), 7.3, 1e-4);
            // The value popup shows the parameter's own text.
            EXPECT_EQ (knob.valueLabel->formatValue ((float) knob.getValue()), parameter->getCurrentValueAsText());
        }
    }
}

TEST (Pedals, ClickAroundTheFootSwitchTogglesItLightsTheLampThenReports)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    kxtest::ProductParameters processor;
    Morvane808SubSection vaz1 (processor.parameters, nullptr);
    vaz1.setFloatBounds (0, 0, 590, 1246);
    ASSERT_FALSE (vaz1.lamp.isOn);

    std::vector<bool> lampSeenByCallback;
    // Records what the lamp shows at the moment of the call, so the list proves both how often the
    // callback ran and that the lamp had changed before it.
    vaz1.onPowerButtonClicked = [&] { lampSeenByCallback.push_back (vaz1.lamp.isOn); };

    // 5 px left of the switch, inside the enlarged area, as the window system delivers it.
    processor.setPlain ("OVD1-Drive", 9.0f); // an earlier change the undo must leave alone
    // The tree takes parameter changes on a timer.
    ASSERT_TRUE (pumpUntil ([&] { return std::abs (stateValue (processor, "OVD1-Drive") - 9.0f) < 1e-4f; }));
    // The switch starts at x = 254 and the area 10 px earlier at 244, so x = 249 hits the area
    // alone.
    const juce::Point<float> outside ((float) vaz1.footSwitch.getX() - 5.0f, (float) vaz1.footSwitch.getBounds().getCentreY());
    // getComponentAt finds nothing in an invisible component, and a JUCE component starts out
    // invisible.
    vaz1.setVisible (true);
    ASSERT_EQ (vaz1.getComponentAt (outside.roundToInt()), &vaz1.footSwitchArea);
    kxtest::windowClick (vaz1, outside);
    EXPECT_EQ (processor.plain ("OVD1-On"), 1.0f);
    EXPECT_TRUE (vaz1.lamp.isOn);
    EXPECT_EQ (lampSeenByCallback, std::vector<bool> { true });

    // A drag on the area is not passed on.
    const auto inArea = vaz1.footSwitchArea.getLocalPoint (&vaz1, outside);
    // The drag ends 30 px to the right, at x = 279 and so over the switch itself, and still must
    // not toggle it.
    vaz1.footSwitchArea.mouseDrag (kxtest::mouseAt (vaz1.footSwitchArea, inArea.translated (30, 0), inArea));
    EXPECT_EQ (processor.plain ("OVD1-On"), 1.0f);

    // The press was one undo step.
    ASSERT_TRUE (pumpUntil ([&] { return stateValue (processor, "OVD1-On") == 1.0f; }));
    EXPECT_TRUE (processor.undoManager.undo());
    // The result is not checked here: after a timeout the expectations below fail and say what is
    // wrong.
    pumpUntil ([&] { return ! vaz1.lamp.isOn; });
    EXPECT_EQ (processor.plain ("OVD1-On"), 0.0f);
    EXPECT_FALSE (vaz1.lamp.isOn);
    EXPECT_NEAR (processor.plain ("OVD1-Drive"), 9.0f, 1e-4);
    vaz1.removeFromDesktop();

    // A change still on its way to the tree when the player clicks the area
    // stays out of the click's undo step.
    processor.setPlain ("OVD1-Drive", 4.0f);
    // There is deliberately no wait after the change to 4. If it were taken into the same step as
    // the click, the undo would bring Drive back to 9.
    kxtest::windowClick (vaz1, outside);
    ASSERT_TRUE (pumpUntil ([&] { return stateValue (processor, "OVD1-On") == 1.0f; }));
    EXPECT_TRUE (processor.undoManager.undo());
    pumpUntil ([&] { return ! vaz1.lamp.isOn; });
    EXPECT_EQ (processor.plain ("OVD1-On"), 0.0f);
    EXPECT_NEAR (processor.plain ("OVD1-Drive"), 4.0f, 1e-4);
    vaz1.removeFromDesktop();

    // A preset load or the host switching it: the lamp follows and the callback runs once.
    lampSeenByCallback.clear();
    processor.setPlain ("OVD1-On", 1.0f);
    EXPECT_TRUE (vaz1.lamp.isOn);
    processor.setPlain ("OVD1-On", 0.0f);
    EXPECT_FALSE (vaz1.lamp.isOn);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ (lampSeenByCallback, (std::vector<bool> { true, false }));

    // Built with the pedal on, the lamp is lit at once.
    processor.setPlain ("OVD1-On", 1.0f);
    // The parameter was on before this pedal existed and sends it no change, so the constructor
    // has to read the value itself.
    Morvane808SubSection another (processor.parameters, nullptr);
    EXPECT_TRUE (another.lamp.isOn);
}

TEST (Pedals, FootSwitchShowsTheFootNotTheStateAndAShortPressForOneFrame)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    kxtest::ProductParameters processor;
    MorvaneSaffrelSubSection pedal (processor.parameters, nullptr);
    pedal.loadImages (true);
    pedal.setFloatBounds (0, 0, 590, 1246);
    auto& button = pedal.footSwitch;
    const auto released = button.offImage.getPixelAt (41, 41), pressed = button.onImage.getPixelAt (41, 41);
    // If both pictures had the same colour at this point, the comparisons below could not tell
    // pressed from released.
    ASSERT_NE (released, pressed);

    processor.setPlain ("Saffrel-Sky-On", 1.0f);
    EXPECT_EQ (kxtest::pixelAt (button, 41, 41), released); // on, and still drawn released

    button.setState (juce::Button::buttonDown); // pressed and let go before any paint
    button.setState (juce::Button::buttonNormal);
    // Each pixelAt call paints the button once, so these two lines are two successive frames: the
    // first paint uses up the missed press and the second shows the switch released again.
    EXPECT_EQ (kxtest::pixelAt (button, 41, 41), pressed);
    EXPECT_EQ (kxtest::pixelAt (button, 41, 41), released);

    EXPECT_TRUE (pedal.lamp.isOn);
    EXPECT_EQ (kxtest::pixelAt (pedal.lamp, 19, 19), pedal.lamp.image.getPixelAt (19, 19));
}

TEST (Pedals, KnobWithoutItsPictureDrawsNothingAndStillTurns)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    kxtest::ProductParameters processor;
    Morvane808SubSection pedal (processor.parameters, nullptr);
    pedal.setFloatBounds (0, 0, 590, 1246);
    auto& knob = *pedal.knobFor ("OVD1-Tone");
    // loadImages was not called, so the knob has no picture and its middle stays transparent.
    EXPECT_EQ (kxtest::pixelAt (knob, 61, 61).getAlpha(), 0);

    const juce::Point<float> press (61, 61);
    knob.mouseDown (kxtest::mouseAt (knob, press, press));
    // y grows downwards, so -25 is an upward drag, which raises the value.
    knob.mouseDrag (kxtest::mouseAt (knob, press.translated (0, -25), press));
    knob.mouseUp (kxtest::mouseAt (knob, press.translated (0, -25), press));
    pump();
    EXPECT_NEAR (processor.plain ("OVD1-Tone"), 6.0f, 1e-3); // 25 of 250 px: a tenth of 0..10 up from 5
}

TEST (Pedals, ValueLabelsFloatAboveTheirKnobsExceptTheBlueOne)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    kxtest::ProductParameters processor;
    MorvaneSaffrelSubSection pedal (processor.parameters, nullptr);
    pedal.setFloatBounds (0, 0, 590, 1248);
    // v is 42.7, the label's height, and its width is 2.4 times that, 102.48. The gaps to the knob
    // below are fractions of v too.
    const float kh = 122.0f, v = 0.35f * kh;
    for (auto& knob : pedal.knobs)
    {
        auto& label = *knob->valueLabel;
        knob->positionValueLabel();
        EXPECT_FLOAT_EQ (label.labelSize.x, 2.4f * v);
        EXPECT_FLOAT_EQ (label.labelSize.y, v);
        const auto bounds = label.getBounds();
        // The Blue knob's top is at 699, below the White knob that ends at 641. A label above it
        // would span about 620 to 663 and overlap White; below, it starts at floor (821 + 32.03) =
        // 853.
        if (knob.get() == pedal.knobFor ("Saffrel-Sky-Blue"))
            EXPECT_EQ (bounds.getY(), (int) std::floor ((float) knob->getBottom() + 0.75f * v)) << "below its knob";
        else
            EXPECT_EQ (bounds.getBottom(), (int) std::ceil ((float) knob->getY() - 0.85f * v)) << knob->getName();
        // Both edges are rounded outwards to whole pixels, which can shift the centre by a
        // fraction of a pixel.
        EXPECT_NEAR (bounds.toFloat().getCentreX(), knob->getBounds().toFloat().getCentreX(), 1.0f);
    }
}
