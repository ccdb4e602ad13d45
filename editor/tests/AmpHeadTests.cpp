#include "AmpHeadLayoutCheck.h"
#include "PanelTestSupport.h"

#include <editor/MorvaneAmpSubSection.h>

#include <modules/KX_core/editor/DisplayScale.h>
#include <modules/KX_core/gui/ImageAssets.h>
#include <modules/KX_core/gui/ImageResampler.h>
#include <modules/KX_core/gui/PictureTaskPool.h>

#include <future>
#include <editor/PanelLayout.h>

namespace
{
void pump (int ms = 20)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

struct Binding
{
    juce::Slider* control;
    juce::String name;
    juce::String parameterID;
    int tooltip;
    int channel; ///< 1, 2, 3, or 0 for a control of every channel
};

/** The 37 bindings of the head, as the panel must make them. */
std::vector<Binding> bindingsOf (MorvaneAmpSubSection& amp)
{
    auto& c = amp.channels;
    std::vector<Binding> rows {
        { &amp.powerSwitch, "Amp Power Button", "Amp-Power", 29, 0 },
        { &amp.gateKnob, "Gate Knob", "Gate-Threshold", 37, 0 },
        { &amp.masterKnob, "Amp Master Knob", "Amp-Master", 55, 0 },
        { &amp.channelSwitch, "Amp Channel Switch", "Amp-Channel-Switch", 57, 0 },
        { &c[0].eqSwitch, "Channel 1 Lo Eq Switch", "Channel-1-Lo-EQ-Switch", 34, 1 },
        { &c[1].eqSwitch, "Channel 2 M45 Switch", "Channel-2-M45-Switch", 35, 2 },
        { &c[2].eqSwitch, "Channel 3 M45 Switch", "Channel-3-M45-Switch", 36, 3 },
    };
    const int gains[] = { 40, 41, 42 }, volumes[] = { 43, 44, 45 }, brights[] = { 31, 32, 33 };
    for (int n = 1; n <= 3; ++n)
    {
        auto& ch = c[(size_t) n - 1];
        const juce::String p = "Channel-" + juce::String (n) + "-", w = "Channel " + juce::String (n) + " ";
        auto add = [&] (juce::Slider& s, const char* widget, const char* parameter, int tooltip) {
            rows.push_back ({ &s, w + widget, p + parameter, tooltip, n });
        };
        add (ch.presence, "Presence Knob", "Presence", 38);
        add (ch.depth, "Depth Knob", "Depth", 39);
        add (ch.feedbackSwitch, "Feedback Switch", "Feed-Switch", 30);
        add (ch.gain, "Gain Knob", "Gain", gains[n - 1]);
        add (ch.volume, "Volume Knob", "Volume", volumes[n - 1]);
        add (ch.bass, "Bass Knob", "Bass", 46 + 3 * (n - 1));
        add (ch.middle, "Middle Knob", "Middle", 47 + 3 * (n - 1));
        add (ch.treble, "Treble Knob", "Treble", 48 + 3 * (n - 1));
        add (ch.brightSwitch, "Bright Switch", "Bright-Switch", brights[n - 1]);
        add (ch.tubeModel, "Tube Model Switch", "Tube-Model", 56);
    }
    return rows;
}
} // namespace

TEST (AmpHead, BindsItsThirtySevenParametersWithTheirNamesTooltipsRangesAndDefaults)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    kxtest::ProductParameters processor;
    MorvaneAmpSubSection amp (processor.parameters, nullptr, false);

    const auto rows = bindingsOf (amp);
    ASSERT_EQ (rows.size(), 37u);
    std::set<std::string> ids;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        ids.insert (row.parameterID.toStdString());
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (processor.parameters.getParameter (row.parameterID));
        ASSERT_NE (parameter, nullptr);
        auto& s = *row.control;
        EXPECT_EQ (s.getName(), row.name);
        EXPECT_EQ ((int) dynamic_cast<KXValueLabelControl&> (s).tooltipId, row.tooltip);

        // Range, step and default come from the parameter.
        const auto range = parameter->getNormalisableRange();
        EXPECT_DOUBLE_EQ (s.getMinimum(), range.start);
        EXPECT_DOUBLE_EQ (s.getMaximum(), range.end);
        EXPECT_DOUBLE_EQ (s.getInterval(), range.interval);
        EXPECT_NEAR (s.getDoubleClickReturnValue(), parameter->convertFrom0to1 (parameter->getDefaultValue()), 1e-6);
        EXPECT_EQ (s.getTextFromValue (s.getValue()), parameter->getCurrentValueAsText());

        // Both ways: the parameter moves the control, the control the parameter.
        const float target = parameter->convertFrom0to1 (parameter->convertTo0to1 (range.snapToLegalValue (range.convertFrom0to1 (0.7f))));
        processor.setPlain (row.parameterID, target);
        EXPECT_NEAR (s.getValue(), target, 1e-4);
        s.setValue (range.start, juce::sendNotificationSync);
        EXPECT_NEAR (processor.plain (row.parameterID), range.start, 1e-4);
    }
    EXPECT_EQ (ids.size(), 37u);
    EXPECT_EQ (ids.count ("Channel-1-Hi-EQ-Switch"), 0u); // it has no control
}

TEST (AmpHead, ChannelSwitchShowsOnlyTheSelectedChannelsControls)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    kxtest::ProductParameters processor;
    MorvaneAmpSubSection amp (processor.parameters, nullptr, false);
    auto& c = amp.channels;

    for (int channel = 0; channel < 3; ++channel)
    {
        processor.setPlain ("Amp-Channel-Switch", (float) channel);
        for (const auto& row : bindingsOf (amp))
            EXPECT_EQ (row.control->isVisible(), row.channel == 0 || row.channel == channel + 1) << row.name << " at channel index " << channel;
        for (int n = 0; n < 3; ++n)
        {
            EXPECT_EQ (c[(size_t) n].feedbackLabel.isVisible(), n == channel);
            EXPECT_EQ (c[(size_t) n].brightLabel.isVisible(), n == channel);
            EXPECT_EQ (c[(size_t) n].eqLabel->isVisible(), n == channel);
        }
        EXPECT_TRUE (amp.powerLamp.isVisible());
        EXPECT_TRUE (amp.ampOffImage.isVisible());
    }

    amp.showChannelControls (3); // no such channel: only the shared controls remain
    for (const auto& row : bindingsOf (amp))
        EXPECT_EQ (row.control->isVisible(), row.channel == 0) << row.name;

    // The component names of the state labels and the amp-off picture.
    EXPECT_EQ (c[0].eqLabel->getName(), "Lo Eq Switch Label");
    EXPECT_EQ (c[1].eqLabel->getName(), "M45 Switch State Label");
    EXPECT_EQ (c[2].brightLabel.getName(), "Bright Switch State Label");
    EXPECT_EQ (c[1].feedbackLabel.getName(), "Channel 2 Feedback State Label");
    EXPECT_EQ (amp.ampOffImage.getName(), "Amp off image");
}

TEST (AmpHead, PowerFadesTheUnlitFaceInEightyFourStepsAndTurnsRound)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    kxtest::ProductParameters processor;
    MorvaneAmpSubSection amp (processor.parameters, nullptr, false);
    ASSERT_TRUE (amp.powerLamp.isOn);
    ASSERT_EQ (amp.ampOffImage.getAlpha(), 0.0f);

    processor.setPlain ("Amp-Power", 0.0f);
    EXPECT_FALSE (amp.powerLamp.isOn); // dark at once
    EXPECT_TRUE (amp.isTimerRunning());
    // (A component keeps its opacity in 8 bits.)
    for (int step = 1; step <= 84; ++step)
    {
        amp.timerCallback();
        ASSERT_EQ (amp.fadeStep, step);
        ASSERT_NEAR (amp.ampOffImage.getAlpha(), (float) step / 84.0f, 1.0f / 255.0f) << step;
    }
    EXPECT_TRUE (amp.fading);
    amp.timerCallback(); // one more tick ends it
    EXPECT_FALSE (amp.fading);
    EXPECT_FALSE (amp.isTimerRunning());

    // Off again while fully off: nothing starts.
    amp.powerSwitch.onValueChange();
    EXPECT_FALSE (amp.isTimerRunning());

    // On: the fade runs back to 0; off again after 40 steps turns it round at 44/84.
    processor.setPlain ("Amp-Power", 1.0f);
    EXPECT_TRUE (amp.powerLamp.isOn);
    for (int step = 0; step < 40; ++step)
        amp.timerCallback();
    EXPECT_EQ (amp.fadeStep, 44);
    processor.setPlain ("Amp-Power", 0.0f);
    amp.timerCallback();
    EXPECT_EQ (amp.fadeStep, 45);
    EXPECT_NEAR (amp.ampOffImage.getAlpha(), 45.0f / 84.0f, 1.0f / 255.0f);

    // On while already fully on: nothing starts.
    processor.setPlain ("Amp-Power", 1.0f);
    MorvaneAmpSubSection other (processor.parameters, nullptr, false);
    EXPECT_EQ (other.ampOffImage.getAlpha(), 0.0f);
    other.powerSwitch.onValueChange();
    EXPECT_FALSE (other.isTimerRunning());
}

TEST (AmpHead, LitLegendsFollowTheirSwitchesAndGateReadsOffAtItsLowestThreshold)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    kxtest::ProductParameters processor;
    MorvaneAmpSubSection amp (processor.parameters, nullptr, false);
    auto& c = amp.channels;

    processor.setPlain ("Channel-1-Feed-Switch", 1.0f);
    processor.setPlain ("Channel-1-Lo-EQ-Switch", 1.0f);
    processor.setPlain ("Channel-3-M45-Switch", 1.0f);
    processor.setPlain ("Channel-2-Bright-Switch", 1.0f); // "OFF": neither numeral lit
    processor.setPlain ("Channel-3-Bright-Switch", 2.0f);
    EXPECT_EQ (c[0].feedbackLabel.state, 1);
    EXPECT_EQ (c[1].feedbackLabel.state, 0);
    EXPECT_EQ (c[0].eqLabel->state, 1);
    EXPECT_EQ (c[1].eqLabel->state, 0);
    EXPECT_EQ (c[2].eqLabel->state, 1);
    EXPECT_EQ (c[0].brightLabel.state, 0);
    EXPECT_EQ (c[1].brightLabel.state, 1);
    EXPECT_EQ (c[2].brightLabel.state, 2);
    EXPECT_EQ (c[0].feedbackLabel.litText(), "HI");
    EXPECT_EQ (c[1].feedbackLabel.litText(), "LO");
    EXPECT_EQ (c[0].eqLabel->litText(), "LO EQ");
    EXPECT_EQ (c[1].eqLabel->litText(), "");
    EXPECT_EQ (c[2].eqLabel->litText(), "M45");
    EXPECT_EQ (c[0].brightLabel.litText(), "I");
    EXPECT_EQ (c[1].brightLabel.litText(), "");
    EXPECT_EQ (c[2].brightLabel.litText(), "II");

    // A legend change with no fade running also settles the amp-off face.
    amp.ampOffImage.setAlpha (0.5f);
    processor.setPlain ("Channel-2-Feed-Switch", 1.0f);
    EXPECT_EQ (amp.ampOffImage.getAlpha(), 0.0f);

    auto& gate = *amp.gateKnob.valueLabel;
    EXPECT_EQ (gate.formatValue (-127.0f), "OFF");
    EXPECT_EQ (gate.formatValue (-53.5f), "-53.5");
    EXPECT_EQ (gate.formatValue (-126.5f), "-126.5");
    EXPECT_EQ (amp.masterKnob.valueLabel->formatValue (2.5f), "2.5"); // the other labels keep the default format
}

TEST (AmpHead, WidgetsTakeClicksOnlyInsideTheirClickableAreas)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    AmpKnob knob ("k");
    knob.setFloatBounds (0, 0, 244, 237);
    EXPECT_TRUE (knob.hitTest (122, 118));
    EXPECT_TRUE (knob.hitTest (61, 57));  // the square's corner: (122 - 61, 118.5 - 61)
    EXPECT_FALSE (knob.hitTest (60, 118));
    EXPECT_FALSE (knob.hitTest (10, 10)); // a corner of the bounds

    AmpTwoPositionHorizontalSwitchKnob toggle ("t");
    toggle.setFloatBounds (0, 0, 114, 114);
    const int left = (int) (57.0f - 0.5f * 0.77f * 114.0f), height = (int) (0.88f * 0.77f * 114.0f);
    EXPECT_TRUE (toggle.hitTest (57, 0));
    EXPECT_TRUE (toggle.hitTest (left, height - 1));
    EXPECT_FALSE (toggle.hitTest (57, height)); // the lower part of the bounds
    EXPECT_FALSE (toggle.hitTest (left - 1, 10));

    AmpPowerSwitch power ("p");
    power.setFloatBounds (0, 0, 177, 177);
    EXPECT_TRUE (power.hitTest (88, 119));
    EXPECT_FALSE (power.hitTest (88, 121)); // side (int) (0.68 x 177) = 120 from the top

    TubeChoiceAmpKnob tube ("tube");
    tube.setFloatBounds (0, 0, 244, 237);
    EXPECT_FALSE (tube.imagesReady.load()); // invisible before its frames are cut ...
    EXPECT_TRUE (tube.hitTest (122, 118));  // ... but clickable
}

TEST (AmpHead, SwitchesStepThroughTheirPositionsOnClicks)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    kxtest::ProductParameters processor;
    MorvaneAmpSubSection amp (processor.parameters, nullptr, false);
    amp.setFloatBounds (0, 0, 2553, 1256);
    auto& bright = amp.channels[0].brightSwitch;
    auto& feedback = amp.channels[0].feedbackSwitch;
    const juce::Point<float> centre (57, 30);

    const float brightSteps[] = { 1.0f, 2.0f, 0.0f };
    for (const float expected : brightSteps)
    {
        kxtest::click (bright, centre);
        EXPECT_EQ (processor.plain ("Channel-1-Bright-Switch"), expected);
    }
    processor.setPlain ("Channel-1-Feed-Switch", 1.0f);
    kxtest::click (feedback, centre);
    EXPECT_EQ (processor.plain ("Channel-1-Feed-Switch"), 0.0f); // a two-position switch goes back to 0

    kxtest::click (amp.powerSwitch, { 88, 60 });
    EXPECT_EQ (processor.plain ("Amp-Power"), 0.0f);
    kxtest::click (amp.powerSwitch, { 88, 60 });
    EXPECT_EQ (processor.plain ("Amp-Power"), 1.0f);

    kxtest::click (bright, centre, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier));
    EXPECT_EQ (processor.plain ("Channel-1-Bright-Switch"), 0.0f); // Option-click never steps
    // A double-click neither steps nor goes back to the default.
    processor.setPlain ("Channel-1-Bright-Switch", 2.0f);
    pump();
    bright.mouseDoubleClick (kxtest::mouseAt (bright, centre, centre));
    pump();
    EXPECT_EQ (processor.plain ("Channel-1-Bright-Switch"), 2.0f);

    // The power switch and the selectors go back to their default only on a click
    // holding Control, Option and Command; the other switches on an Option-click.
    const auto button = juce::ModifierKeys::leftButtonModifier;
    processor.setPlain ("Amp-Power", 0.0f);
    kxtest::click (amp.powerSwitch, { 88, 60 }, juce::ModifierKeys (button | juce::ModifierKeys::altModifier));
    EXPECT_EQ (processor.plain ("Amp-Power"), 0.0f);
    kxtest::click (amp.powerSwitch, { 88, 60 },
                   juce::ModifierKeys (button | juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier
                                       | juce::ModifierKeys::commandModifier));
    EXPECT_EQ (processor.plain ("Amp-Power"), 1.0f);
    processor.setPlain ("Channel-1-Feed-Switch", 1.0f);
    kxtest::click (feedback, centre, juce::ModifierKeys (button | juce::ModifierKeys::altModifier));
    EXPECT_EQ (processor.plain ("Channel-1-Feed-Switch"), 0.0f);
}

TEST (AmpHead, SelectorsShowFixedFramesOfTheKnobFilmstrip)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    kxtest::ProductParameters processor;
    MorvaneAmpSubSection amp (processor.parameters, nullptr, false);
    amp.loadImages (true);

    const auto filmstrip = loadImageAsset ("amp_knob");
    ASSERT_EQ (filmstrip.getHeight(), 127 * 237);
    auto frame = [&] (int f) { return filmstrip.getClippedImage ({ 0, 237 * f, 244, 237 }); };
    auto same = [] (const juce::Image& a, const juce::Image& b) {
        for (int y = 20; y < 237; y += 23)
            for (int x = 20; x < 244; x += 23)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    };

    auto& tube = amp.channels[0].tubeModel;
    EXPECT_EQ (tube.frames, (std::vector<int> { 53, 72 }));
    ASSERT_TRUE (tube.imagesReady.load());
    EXPECT_TRUE (same (tube.sourceImages[1], frame (72)));
    EXPECT_FALSE (tube.sourceImages[2].isValid());
    EXPECT_EQ (amp.channelSwitch.frames, (std::vector<int> { 52, 63, 74 }));
    EXPECT_TRUE (same (amp.channelSwitch.sourceImages[2], frame (74)));

    // The knobs draw the frame of their value from the shared filmstrip.
    processor.setPlain ("Channel-1-Gain", 11.0f);
    EXPECT_TRUE (same (amp.channels[0].gain.currentFrame, frame (126)));
}


TEST (AmpHeadLayout, WorkedExamplesOfTheHeadAlone)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    kxtest::ProductParameters processor;
    MorvaneAmpSubSection amp (processor.parameters, nullptr, false);
    amp.hiDpi = false;

    amp.scale = 1.0;
    amp.setFloatBounds (0, 0, 2553, 1256);
    EXPECT_EQ (amp.masterKnob.getBounds(), juce::Rectangle<int> (1914, 767, 244, 237));
    EXPECT_EQ (2553 - amp.channelSwitch.getRight(), 142);
    kxtest::expectHeadLayout (amp, 1.0, "at scale 1");

    amp.scale = 0.5;
    amp.setFloatBounds (0, 0, 1276.5f, 628);
    for (auto& c : amp.channels)
        EXPECT_EQ (c.feedbackSwitch.getBounds(), juce::Rectangle<int> (351, 475, 57, 57));
    kxtest::expectHeadLayout (amp, 0.5, "at scale 0.5");

    // Hi-DPI: the factor follows the width, not the stored scale, and the unlit face is not shifted.
    amp.hiDpi = true;
    amp.scale = 0.3;
    amp.setFloatBounds (0, 0, 1276.5f, 628);
    kxtest::expectHeadLayout (amp, 0.5, "hi-DPI at half size");
}

TEST (AmpHead, RegressionADisplayScaleChangeKeepsTheHeadDrawnWhileItsPictureIsRendered)
{
    // The head was hidden until the copy of its face for the new scale was rendered:
    // the first visit of a screen showed black where the head belongs. It stays
    // shown, drawing its full-size face scaled, until the copy is in place.
    const juce::ScopedJuceInitialiser_GUI gui;
    kxtest::ProductParameters processor;
    kx::PictureTaskPool heldBack (1);
    kx::PictureTaskPool::setForRenders (&heldBack);
    MorvaneAmpSubSection amp (processor.parameters, nullptr, true);
    amp.setVisible (true);
    amp.setFloatBounds (0, 0, 1276.5f, 628);
    amp.loadImages (true);
    amp.hiDpi = false;
    amp.setHiDpi (false);
    amp.hiDpiChanged();
    amp.scale = 0.5;
    amp.setScale (true, 0.5);

    // The render thread is busy: the copy for the new scale cannot come yet.
    std::promise<void> release;
    heldBack.start ([go = release.get_future().share()] { go.wait(); });
    amp.scaleChanged();
    amp.setDisplayScale (0.5);
    EXPECT_TRUE (amp.isVisible());
    const auto face = amp.getBackgroundImage().getPixelAt (2 * 300, 2 * 400);
    const auto drawn = kxtest::pixelAt (amp, 300, 400);
    EXPECT_GT (drawn.getAlpha(), 200) << "the face is drawn while its copy is rendered";
    EXPECT_NEAR (drawn.getRed(), face.getRed(), 40);

    release.set_value();
    amp.waitForPictureRenders();
    EXPECT_TRUE (amp.isVisible());
    EXPECT_FALSE (amp.rescalePending.load());
    EXPECT_EQ (amp.getResampledBackgroundImage().getWidth(), (int) (2553 * 0.5));
    kx::PictureTaskPool::setForRenders (nullptr);
}

TEST (AmpHead, HiDpiDisplaysDrawTheFullSizePictureAndResampleNothing)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    kxtest::ProductParameters processor;
    MorvaneAmpSubSection amp (processor.parameters, nullptr, false);
    amp.loadImages (true);
    amp.scale = 0.5;
    amp.setScale (true, 0.5);
    amp.scaleChanged();
    EXPECT_FALSE (amp.getResampledBackgroundImage().isValid());
    EXPECT_FALSE (amp.ampOffImage.resampledImage.isValid());

    amp.setFloatBounds (0, 0, 1276.5f, 628);
    // A point of the face: the full-size picture, reduced into the rectangle.
    const auto expected = amp.getBackgroundImage().getPixelAt (2 * 100, 2 * 100);
    const auto drawn = kxtest::pixelAt (amp, 100, 100);
    EXPECT_NEAR (drawn.getRed(), expected.getRed(), 40);
    EXPECT_GT (drawn.getAlpha(), 200);
}

TEST (AmpHead, TheEditorsDisplayScaleWalkLeavesItsWidgetsToIt)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    kxtest::ProductParameters processor;
    MorvaneAmpSubSection amp (processor.parameters, nullptr, false);
    kx::applyDisplayScale (amp, false, 0.5);
    EXPECT_FALSE (amp.hiDpi);
    EXPECT_DOUBLE_EQ (amp.scale, 0.5);
    EXPECT_FALSE (amp.powerLamp.hiDpi); // the head's own picture widgets follow it ...
    EXPECT_DOUBLE_EQ (amp.powerLamp.scale.load(), 0.5);
    EXPECT_TRUE (amp.gateKnob.hiDpi); // ... its knobs and switches draw their pictures scaled
    EXPECT_TRUE (amp.channels[0].brightSwitch.hiDpi);
}

namespace
{
/** The darkest row between the 12 o'clock tick of a knob's scale and the legend above
    it, in the head's picture resampled to `scale`: each row's brightest pixel within
    6 reference pixels either side of the tick. The ticks lie 70 to 80 reference
    pixels from the knob's centre; the legend's capitals are centred 88 above it. */
float darkestRowAboveTheTopTick (const juce::Image& picture, double scale, juce::Rectangle<float> knob)
{
    const int w = (int) (picture.getWidth() * scale), h = (int) (picture.getHeight() * scale);
    const auto shown = scale == 1.0 ? picture : resampleImage (picture, w, h);
    const float s = (float) w / (float) picture.getWidth();
    const float cx = knob.getCentreX(), cy = knob.getCentreY();
    float darkest = 1.0f;
    for (int y = juce::roundToInt ((cy - 88.0f) * s); y <= juce::roundToInt ((cy - 75.0f) * s); ++y)
    {
        float brightest = 0.0f;
        for (int x = juce::roundToInt ((cx - 6.0f) * s); x <= juce::roundToInt ((cx + 6.0f) * s); ++x)
            brightest = juce::jmax (brightest, shown.getPixelAt (x, y).getPerceivedBrightness());
        darkest = juce::jmin (darkest, brightest);
    }
    return darkest;
}
} // namespace

TEST (AmpHeadArt, RegressionTheTopTickOfEachScaleStopsShortOfItsLegend)
{
    // The 12 o'clock tick of the scales under a legend reached up to the letters
    // (BASS, MIDDLE and TREBLE most plainly): at 970 wide the two ran together, no
    // row between them darker than 0.74 (the letters and ticks 0.85, the panel under
    // 0.4). A darker row of panel lies between them, at full size and as the pre-amp
    // and EQ screens show the head in a 970-pixel editor.
    const juce::ScopedJuceInitialiser_GUI gui;
    const auto picture = loadImageAsset ("amp");
    ASSERT_TRUE (picture.isValid());
    const double preamp970 = 970.0 / 2560.0;
    for (const double scale : { 1.0, preamp970, preamp970 * MorvaneAmpSubSection::eqScreenScale })
        for (const char* id : { "gate", "presence", "depth", "bass", "middle", "treble", "master" })
            EXPECT_LT (darkestRowAboveTheTopTick (picture, scale, kx::layout::control ("amp_head", id)), 0.6f)
                << id << " at " << scale;
}
