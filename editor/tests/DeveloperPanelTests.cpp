/*
 * Builds two panels of knobs and switches outside an editor and checks their layout, their
 * stacking and that operating them leaves the processor's parameter state and undo availability
 * unchanged; a last test samples the pixels of a single knob. A panel gets its size through
 * setFloatBounds before any geometry is read, because the expected coordinates hold for that size
 * alone. Clicks and drags go straight to the components' mouse handlers, and the message loop is
 * run around them so that delayed updates are included in the comparison.
 */
#include "PanelTestSupport.h"

#include <editor/screens/MorvaneAmpTestSubSection.h>
#include <editor/screens/MorvaneTestFiltersSubsection.h>

namespace
{
// Must be called on the message thread while JUCE is initialised; timers and asynchronous
// callbacks run only while this loop does.
void pump (int ms = 20)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

// Text makes two snapshots compare by content, and a failed comparison prints both states.
std::string stateText (juce::AudioProcessorValueTreeState& state)
{
    return state.copyState().toXmlString().toStdString();
}
} // namespace

TEST (DeveloperPanels, FilterPanelWorkedExample)
{
    // Declared first so that it is destroyed last: the processor and the panel still need JUCE's
    // message system while their destructors run.
    const juce::ScopedJuceInitialiser_GUI gui;
    kxtest::ProductParameters processor;
    MorvaneTestFiltersSubsection panel (processor.parameters, nullptr);
    panel.setFloatBounds (0, 0, 1000, 400);

    // The four column headers come first, then the twelve knob captions row by row, which is why a
    // knob's caption is found at 4 + i below.
    ASSERT_EQ (panel.captions.size(), 16u);
    for (int n = 0; n < 4; ++n)
    {
        const float x = 200.0f * (float) (n + 1);
        auto& caption = *panel.captions[(size_t) n];
        EXPECT_EQ (caption.getText(), "Filter " + juce::String (n + 1));
        EXPECT_EQ (caption.getBounds(), kxtest::floatRule (x - 98, 18, 196, 28));
        const char* rows[] = { "Freq", "Q", "Gain" };
        for (int row = 0; row < 3; ++row)
        {
            // Knobs are stored row by row. For the Q of Filter 2, row 1 and n 1 give i = 5, a
            // centre of (400, 200) and so a top left corner of (368, 168).
            const auto i = (size_t) (4 * row + n);
            EXPECT_EQ (panel.knobs[i].getBounds(), juce::Rectangle<int> ((int) x - 32, 68 + 100 * row, 64, 64));
            EXPECT_EQ (panel.captions[4 + i]->getText(), rows[row]);
            EXPECT_FLOAT_EQ (panel.valueLabels[i].labelSize.x, 145.6f);
            EXPECT_FLOAT_EQ (panel.valueLabels[i].labelSize.y, 41.6f);
            EXPECT_FLOAT_EQ (panel.valueLabels[i].verticalGap, 4.16f);
        }
    }
    EXPECT_FLOAT_EQ (panel.captions[4]->localFloatBounds.getWidth(), 264.0f);
    // The float bounds are relative to the component's own whole-pixel position, so getY() is
    // added to reach panel coordinates.
    EXPECT_FLOAT_EQ (panel.captions[4]->localFloatBounds.getY() + (float) panel.captions[4]->getY() + 11.0f, 145.44f);
}

TEST (DeveloperPanels, AmpPanelWorkedExample)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    kxtest::ProductParameters processor;
    MorvaneAmpTestSubSection panel (processor.parameters, nullptr);
    panel.setFloatBounds (0, 0, 2000, 500);

    // Gives the centre in panel coordinates with its fraction kept. The reference cast throws
    // std::bad_cast for a component without float bounds, which fails the test.
    auto centreOf = [] (juce::Component* c) {
        auto& f = dynamic_cast<FloatPrecisionPositioner&> (*c);
        return f.localFloatBounds.getCentre() + c->getPosition().toFloat();
    };
    auto expectCentre = [&] (juce::Component* c, float x, float y) {
        EXPECT_NEAR (centreOf (c).x, x, 1e-3) << c->getName();
        EXPECT_NEAR (centreOf (c).y, y, 1e-3) << c->getName();
    };
    const std::pair<const char*, float> headers[] = { { "MASTER", 180 }, { "MOD FIRST", 506 }, { "DRIVE", 864 },
                                                      { "CLEAN", 1250 }, { "MOD SECOND", 1644 }, { "CLN BRIGHT", 1900 } };
    for (const auto& [text, x] : headers)
    {
        expectCentre (panel.label (text), x, 40);
        EXPECT_FLOAT_EQ (panel.label (text)->localFloatBounds.getWidth(), 245.0f);
        EXPECT_FLOAT_EQ (panel.label (text)->localFloatBounds.getHeight(), 35.0f);
    }
    expectCentre (panel.label ("CAB"), 1250, 425);
    expectCentre (&panel.masterSelect, -4 + 40, 110 + 40);
    EXPECT_FLOAT_EQ (panel.masterSelect.localFloatBounds.getWidth(), 80.0f);
    expectCentre (panel.control ("Mod Gain 1"), 506, 150);
    // A caption below its control: at 27.5 high it starts at 207.25 - 13.75 = 193.5.
    expectCentre (panel.label ("Mod Gain 1"), 506, 207.25f);
    EXPECT_FLOAT_EQ (panel.label ("Mod Gain 1")->localFloatBounds.getWidth(), 330.0f);
    EXPECT_FLOAT_EQ (panel.label ("Mod Gain 1")->localFloatBounds.getHeight(), 27.5f);
    expectCentre (panel.control ("ClModLoEq Off 1"), 1106, 150);
    // This caption sits above its control instead, ending at 99.75 + 13.75 = 113.5.
    expectCentre (panel.label ("ClModLoEq Off 1"), 1106, 99.75f);
    expectCentre (panel.label ("Master Select"), 36, 150.0f + 40.0f - 3.5f + 13.75f);

    // The CAB header lies under the ZOLT PreGain knob, which draws over it.
    EXPECT_LT (panel.getIndexOfChildComponent (panel.label ("CAB")), panel.getIndexOfChildComponent (panel.control ("ZOLT PreGain")));
    EXPECT_EQ (panel.captions.size(), 37u);
    EXPECT_FLOAT_EQ (panel.separators[2], 1048.0f);
}

TEST (DeveloperPanels, TheirControlsChangeOnlyThemselves)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    kxtest::ProductParameters processor;
    MorvaneTestFiltersSubsection filters (processor.parameters, nullptr);
    MorvaneAmpTestSubSection amp (processor.parameters, nullptr);
    filters.setFloatBounds (0, 0, 1000, 400);
    amp.setFloatBounds (0, 0, 2000, 500);
    // Lets updates left over from construction and layout finish first, so they are not mistaken
    // for changes made by the controls.
    pump (300);
    const auto before = stateText (processor.parameters);
    const auto undoable = processor.undoManager.canUndo();

    // Synchronous notification runs the listeners inside setValue, so their effects precede the
    // second snapshot.
    for (auto& knob : filters.knobs)
        knob.setValue (7.0, juce::sendNotificationSync);
    for (auto& knob : amp.knobs)
    {
        const juce::Point<float> p (20, 20);
        knob.mouseDown (kxtest::mouseAt (knob, p, p));
        // The drag ends above the knob's top edge, at y = -30; the distance from the press is what
        // counts.
        knob.mouseDrag (kxtest::mouseAt (knob, p.translated (0, -50), p));
        knob.mouseUp (kxtest::mouseAt (knob, p.translated (0, -50), p));
    }
    kxtest::click (amp.zoltOn, { 40, 40 });
    kxtest::click (amp.masterSelect, { 40, 40 });
    // Waits as long as before the first snapshot, so a delayed write to the parameters would show
    // up below.
    pump (300);

    EXPECT_TRUE (amp.zoltOn.getToggleState());
    EXPECT_NEAR (amp.knobs[5].getValue(), 2.0, 1e-6); // 50 of 250 px over 0..10
    EXPECT_EQ (filters.knobs[0].getValue(), 7.0);
    EXPECT_EQ (stateText (processor.parameters), before);
    EXPECT_EQ (processor.undoManager.canUndo(), undoable);
    for (auto& knob : amp.knobs)
        EXPECT_EQ (knob.tooltipBar, nullptr);
}

TEST (DeveloperPanels, SimpleKnobPointsAlongItsSweepAndShowsItsCaption)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    SimpleKnob knob;
    EXPECT_EQ (knob.getMinimum(), 0.0);
    EXPECT_EQ (knob.getMaximum(), 10.0);
    knob.setFloatBounds (0, 0, 100, 100);
    const float r = 41.0f;
    auto pointer = [&] (double value) {
        knob.setValue (value);
        // The sweep runs clockwise from the top, from 1.3 pi to 2.7 pi; subtracting half pi turns
        // that into the angle cos and sin expect, with y pointing down. Value 0 gives 0.8 pi and
        // samples pixel (30, 64), value 10 gives 2.2 pi and samples (69, 64).
        const float a = (float) (1.3 * juce::MathConstants<double>::pi + 1.4 * juce::MathConstants<double>::pi * value / 10.0)
                        - juce::MathConstants<float>::halfPi;
        return kxtest::pixelAt (knob, (int) (50.0f + 0.6f * r * std::cos (a)), (int) (50.0f + 0.6f * r * std::sin (a)));
    };
    EXPECT_EQ (pointer (0.0), juce::Colours::black);  // down and to the left
    EXPECT_EQ (pointer (10.0), juce::Colours::black); // down and to the right
    knob.setValue (0.0);
    EXPECT_EQ (kxtest::pixelAt (knob, 50 + 25, 50 + 25), juce::Colour (100, 100, 100)); // no pointer on the right

    knob.setEnabled (false);
    // With the value still 0 the pointer is at the lower left, so this point shows the disabled
    // body colour.
    EXPECT_EQ (kxtest::pixelAt (knob, 50, 25), juce::Colour (55, 55, 55));
    knob.setEnabled (true);

    // Caption: only the part before the first "_", royal blue, in the lower right corner.
    auto bluePixels = [&] {
        const auto image = knob.createComponentSnapshot (knob.getLocalBounds());
        int n = 0;
        for (int y = 70; y < 100; ++y)
            for (int x = 50; x < 100; ++x)
                n += image.getPixelAt (x, y).getBlue() > 150 && image.getPixelAt (x, y).getRed() < 130;
        return n;
    };
    // An empty caption must give zero, or the counts below would include something other than
    // text.
    EXPECT_EQ (bluePixels(), 0);
    knob.caption = "Hz_freq";
    const int withUnderscore = bluePixels();
    knob.caption = "Hz";
    EXPECT_GT (withUnderscore, 0);
    EXPECT_EQ (bluePixels(), withUnderscore);
}
