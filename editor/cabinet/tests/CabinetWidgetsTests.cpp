/*
 * Draws or queries single cabinet widgets and compares the result with worked values: the
 * filmstrip slider, the reversed mix fader, the paired percentage labels, the two-part background
 * and the step button. Most of them need no parameters; only the mix fader is attached to a
 * ParameterHost. Pictures are checked by painting a component into a snapshot and reading pixels,
 * with test images whose colour identifies the source. Each test opens its own JUCE initialiser
 * first, because components and messages need it and it must outlast them.
 */
#include "editor/cabinet/CabinetWidgets.h"
#include "editor/cabinet/tests/CabinetTestSupport.h"
#include "modules/KX_core/gui/tests/GuiTestSupport.h"

namespace
{
// Frames are stacked downwards, so w and h are the size of one frame. The index goes into an 8-bit
// channel, which keeps 127 frames distinct but would repeat after 256.
juce::Image frameStrip (int frames, int w, int h)
{
    // Frame i is filled with the grey level i, so a drawn frame tells its index.
    juce::Image strip (juce::Image::ARGB, w, frames * h, true);
    juce::Graphics g (strip);
    for (int i = 0; i < frames; ++i)
    {
        g.setColour (juce::Colour ((juce::uint8) i, (juce::uint8) i, (juce::uint8) i));
        g.fillRect (0, i * h, w, h);
    }
    return strip;
}
} // namespace

TEST (PngSlider, FrameFollowsTheValueAndStopsAtTheLastFrame)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    struct Case
    {
        const char* name;
        double min, max, value;
        // The expected frames agree with the value's proportion times 127, cut to a whole number
        // and capped at 126. 50 gives 63.5, so 63; 100 gives 127, so 126; 99.9 gives 126.87, so
        // 126. Multiplying by 126 and cutting would give 125 for the last one.
        int frame;
    } cases[] = {
        { "minimum", 0, 100, 0, 0 },
        { "50 of 0..100 with 127 frames", 0, 100, 50, 63 },
        { "maximum is the last frame, not one past it", 0, 100, 100, 126 },
        { "just below the maximum", 0, 100, 99.9, 126 },
        { "an offset range", -12, 12, 0, 63 },
    };
    for (const auto& c : cases)
    {
        PngSlider slider ("fader", 127, 4, 2, true, false);
        slider.setRange (c.min, c.max);
        // No notification is sent, so the index has to be right without any listener having run.
        slider.setValue (c.value, juce::dontSendNotification);
        EXPECT_EQ (slider.getFrameIndex(), c.frame) << c.name;
    }
}

TEST (PngSlider, DrawsTheFrameOfTheValueOnceItsFilmstripArrived)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    PngSlider slider ("fader", 127, 8, 4, true, false);
    // With this range a value lands on the frame of the same number: 40 / 126 * 127 is 40.3, cut
    // to 40. The grey read from the snapshot can therefore be compared with the value itself.
    slider.setRange (0.0, 126.0);
    slider.setFloatBounds (0.0f, 0.0f, 8.0f, 4.0f);
    slider.setValue (40.0, juce::dontSendNotification);
    EXPECT_FALSE (slider.framePicture.isValid()) << "no filmstrip, nothing to cut";

    slider.filmstrip = frameStrip (127, 8, 4);
    // The value was set before the strip existed, so the frame has to be cut now for the value
    // already held.
    slider.refreshFrame();
    const auto shot = slider.createComponentSnapshot (slider.getLocalBounds());
    EXPECT_EQ (shot.getPixelAt (4, 2).getRed(), 40);

    // There is no refreshFrame call this time: the slider has to change its frame itself when the
    // value changes.
    slider.setValue (126.0, juce::sendNotificationSync);
    EXPECT_EQ (slider.createComponentSnapshot (slider.getLocalBounds()).getPixelAt (4, 2).getRed(), 126);
}

TEST (CabMixFader, RunsRightToLeftWhateverTheParameterNormalisation)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    cabtest::ParameterHost host;
    CabMixFader fader;
    // The attachment hands the slider the parameter's range and normalisation, so the direction is
    // checked after it is made. It is declared last to be destroyed first, while the fader and the
    // parameters it is registered with still exist.
    juce::AudioProcessorValueTreeState::SliderAttachment attachment (host.parameters, "Speaker-Mix", fader);

    EXPECT_DOUBLE_EQ (fader.proportionOfLengthToValue (0.0), 100.0) << "left end: the right cabinet alone";
    EXPECT_DOUBLE_EQ (fader.proportionOfLengthToValue (1.0), 0.0) << "right end: the left cabinet alone";
    // 25 lies (100 - 25) / 100 = 0.75 of the way from the left end.
    EXPECT_DOUBLE_EQ (fader.valueToProportionOfLength (25.0), 0.75);

    fader.setValue (100.0, juce::sendNotificationSync);
    EXPECT_EQ (fader.getFrameIndex(), 126) << "the frame follows the value, not the direction";
    EXPECT_FLOAT_EQ (host.plain ("Speaker-Mix"), 100.0f);
}

TEST (MixSliderValueLabel, TheTwoLabelsAddUpToOneHundred)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    struct Case
    {
        // At 12.5 the follower rounds up to 13 and the other label shows the rest, 87. Rounding
        // 87.5 on its own would give 88 and a sum of 101.
        float mix;
        const char* own;
        const char* follower;
    } cases[] = { { 100.0f, "0%", "100%" }, { 0.0f, "100%", "0%" }, { 50.0f, "50%", "50%" },
                  { 12.5f, "87%", "13%" }, { 12.49f, "88%", "12%" } };

    for (const auto& c : cases)
    {
        // This Value is the only link between the two labels; a new one per case keeps the
        // previous mix out.
        juce::Value shared;
        MixSliderValueLabel follower (shared, true), own (shared, false);
        own.setValue (c.mix);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20); // values tell their listeners asynchronously
        EXPECT_EQ (own.valueText, c.own) << c.mix;
        EXPECT_EQ (follower.valueText, c.follower) << c.mix;
    }
}

TEST (MixSliderValueLabel, FollowerAppearsHidesAndMovesWithTheFadersLabel)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    juce::Component parent;
    parent.setBounds (0, 0, 800, 200);
    juce::Value shared;
    MixSliderValueLabel follower (shared, true), own (shared, false);
    // addChildComponent leaves both labels hidden, so the follower can only become visible by
    // copying the other label.
    parent.addChildComponent (follower);
    parent.addChildComponent (own);
    own.addComponentListener (&follower);
    follower.offsetScale = 0.5f;

    own.setFloatBounds (100.0f, 50.0f, 64.0f, 26.0f);
    own.setValue (30.0f);
    own.setVisible (true);
    EXPECT_TRUE (follower.isVisible());
    EXPECT_EQ (follower.valueText, "30%");
    // Measured from the other label's top left corner (100, 50), the follower's centre is 105 to
    // the right and 7.5 down at this offsetScale. The tolerance of 1 absorbs the rounding to whole
    // pixels.
    EXPECT_NEAR (follower.getBoundsInParent().getCentreX(), 100 + 105, 1);
    EXPECT_NEAR (follower.getBoundsInParent().getCentreY(), 50 + 7.5, 1);

    own.setVisible (false);
    EXPECT_FALSE (follower.isVisible());
    own.removeComponentListener (&follower);
}

TEST (CabinetValueLabels, AmountAndAngleTexts)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    ZOLTvalueLabel amount;
    amount.setValue (100.0f);
    EXPECT_EQ (amount.valueText, "100 %");
    amount.setValue (12.5f);
    EXPECT_EQ (amount.valueText, "12.5 %");
    amount.setValue (100.0f / 3.0f);
    EXPECT_EQ (amount.valueText, "33.3333 %");

    MorvaneAngleValueLabel angle;
    // The angle is cut, not rounded: 44.9 would otherwise read 45.
    angle.setValue (44.9f);
    EXPECT_EQ (angle.valueText, "44");
}

TEST (CabBackgroundPng, EachHalfShowsItsOwnCabinetType)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    // The image cache is shared by the whole process, so pictures left by an earlier test are
    // dropped before new ones are installed under these names.
    juce::ImageCache::releaseUnusedImages();
    kxtest::TestPictures pictures;
    pictures.addPng ("cab", kxtest::filled (juce::Colours::red, 1000, 50)).addPng ("cab2", kxtest::filled (juce::Colours::blue, 1000, 50));
    pictures.install();

    CabBackgroundPng background;
    background.loadImages();
    background.setFloatBounds (0.0f, 0.0f, 1000.0f, 50.0f);
    auto colourAt = [&background] (int x) { return background.createComponentSnapshot (background.getLocalBounds()).getPixelAt (x, 25); };

    // Type 1 shows "cab" (red) and type 2 "cab2" (blue). At a width of 1000 the seam is at 506, so
    // x = 503 is past the middle but still belongs to the left part.
    background.leftCabType = 2;
    background.rightCabType = 1;
    EXPECT_EQ (colourAt (100), juce::Colours::blue) << "vintage on the left";
    EXPECT_EQ (colourAt (503), juce::Colours::blue) << "the left part covers the seam (0.506 of the width)";
    EXPECT_EQ (colourAt (900), juce::Colours::red) << "the right half keeps its own type";

    background.leftCabType = 1;
    background.rightCabType = 2;
    background.hiDpi = false;
    // Called after hiDpi has changed, so that the copies are rendered for the new setting before
    // the snapshots.
    background.rescaleImages();
    EXPECT_EQ (colourAt (100), juce::Colours::red);
    EXPECT_EQ (colourAt (900), juce::Colours::blue);
}

TEST (MorvanePrevNextButton, ChevronGreyByState)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    juce::Component parent;
    MorvanePrevNextButton next (true);
    parent.addAndMakeVisible (next);
    next.setFloatBounds (0.0f, 0.0f, 40.0f, 40.0f);

    // The grey of the most opaque pixel of the chevron.
    auto chevronGrey = [&next] {
        const auto shot = next.createComponentSnapshot (next.getLocalBounds());
        // Starts as transparent black, so any visible pixel replaces it. Taking the most opaque
        // pixel avoids the chevron's blended edges, whose colour is less exact.
        juce::Colour best;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                if (shot.getPixelAt (x, y).getAlpha() > best.getAlpha())
                    best = shot.getPixelAt (x, y);
        return (int) best.getRed();
    };
    EXPECT_NEAR (chevronGrey(), 180, 2);
    next.setEnabled (false);
    EXPECT_NEAR (chevronGrey(), 105, 2) << "a disabled button: grey 105, no background";
    // (2, 20) is at the left edge, halfway down and clear of the chevron, so alpha 0 there means
    // that no background was painted.
    EXPECT_EQ (next.createComponentSnapshot (next.getLocalBounds()).getPixelAt (2, 20).getAlpha(), 0);
}
