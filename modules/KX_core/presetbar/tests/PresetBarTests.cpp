// The bar itself: snapshots and copy with the blinking button, its layout, the
// look of its entries and dialog buttons, and its life with the manager.

#include "PresetBarTestSupport.h"

using namespace presetbartest;

using PresetBarSnapshots = BarFixture;

// Item 3 is loaded while A is live, so the two snapshots hold different presets and the name shown
// after a switch tells which one is live. The counter must rise by one per switch, which shows
// that the bar's callback runs exactly once for each click.
TEST_F (PresetBarSnapshots, SwitchingToBAndBackFollowsTheManager)
{
    int sectionRefreshes = 0;
    bar->onSnapshotButtonClicked = [&] { ++sectionRefreshes; };

    // The live snapshot's button is the one that is toggled on and disabled, so it cannot be
    // clicked again. The visible copy button names its direction: A to B while A is live.
    ASSERT_TRUE (bar->snapshotA.getToggleState());
    EXPECT_FALSE (bar->snapshotA.isEnabled());
    EXPECT_TRUE (bar->snapshotB.isEnabled());
    EXPECT_TRUE (bar->abCopy.isVisible());
    EXPECT_FALSE (bar->baCopy.isVisible());

    pick (3);
    // triggerClick only posts a message, so the click takes effect in the pump that follows;
    // checks made before it would still see A.
    bar->snapshotB.triggerClick();
    pump();
    EXPECT_FALSE (manager().currentSnapshotIsA);
    EXPECT_TRUE (bar->snapshotB.getToggleState());
    EXPECT_FALSE (bar->snapshotA.getToggleState());
    EXPECT_FALSE (bar->snapshotB.isEnabled());
    EXPECT_TRUE (bar->snapshotA.isEnabled());
    EXPECT_TRUE (bar->baCopy.isVisible());
    EXPECT_FALSE (bar->abCopy.isVisible());
    EXPECT_EQ (sectionRefreshes, 1);
    EXPECT_EQ (shownName(), "Default Preset"); // B still holds the start-up preset
    EXPECT_FALSE (manager().isSwitchingSnapshot);
    EXPECT_FALSE (bar->undoButton.isEnabled()); // the switch cleared the history

    bar->snapshotA.triggerClick();
    pump();
    EXPECT_TRUE (manager().currentSnapshotIsA);
    EXPECT_EQ (shownName(), "Clean Breakup");
    EXPECT_EQ (sectionRefreshes, 2);
}

// The copy has to carry both the preset's name and its modified state, so A gets a preset and then
// an edit before the copy is clicked. The button that blinks is the destination's, not the live
// one's.
TEST_F (PresetBarSnapshots, CopyGoesIntoTheOtherSnapshotWhichBlinksTwice)
{
    pick (5);
    userEdit ("Channel-1-Gain", 9.0f);

    bar->abCopy.triggerClick();
    pump();
    EXPECT_EQ (manager().bSnapshotPresetName, "Clean Pushy");
    EXPECT_TRUE (manager().bSnapshotWasModified);
    auto& b = bar->snapshotB;
    EXPECT_TRUE (b.isTimerRunning());
    // 1000 / 6 in whole milliseconds is 166, the interval that startTimerHz (6) sets.
    EXPECT_EQ (b.getTimerInterval(), 166);
    EXPECT_FALSE (bar->snapshotA.isTimerRunning());

    // On, normal, on, normal; the timer stops on the fourth tick.
    const bool expected[] = { true, false, true, false };
    for (bool shown : expected)
    {
        // The ticks are made by hand. No messages are dispatched inside the loop, so the running
        // timer cannot slip in a tick of its own and shift the expected order.
        b.timerCallback();
        EXPECT_EQ (b.isShowingBlink(), shown);
    }
    EXPECT_FALSE (b.isTimerRunning());

    // An odd count ends on the normal picture too.
    b.blinksRemaining = 3;
    // The fourth tick above stopped the timer, so it is started again here; otherwise the check
    // that it has stopped after three ticks would prove nothing.
    b.startTimerHz (6);
    for (int i = 0; i < 3; ++i)
        b.timerCallback();
    EXPECT_FALSE (b.isShowingBlink());
    EXPECT_FALSE (b.isTimerRunning());

    // Switched to B, the copy goes from B into A and A blinks.
    bar->snapshotB.triggerClick();
    pump();
    userEdit ("Channel-1-Gain", 2.0f);
    bar->baCopy.triggerClick();
    pump();
    EXPECT_TRUE (bar->snapshotA.isTimerRunning());
    EXPECT_TRUE (manager().aSnapshotWasModified);
    bar->snapshotB.triggerClick(); // disabled while B is live: nothing happens
    pump();
    EXPECT_FALSE (manager().currentSnapshotIsA);
}

//==============================================================================
using PresetBarLayout = BarFixture;

// With an editor of 1280 x 896, the bar is 576 wide and h = 0.8 x 0.06 x 896 = 43.008, so L is
// about 34.41 and the list about 335 wide. The float bounds are checked to a thousandth; the
// component's own bounds are whole pixels and get a tolerance of one.
TEST_F (PresetBarLayout, ChildrenFollowTheBarsHeight)
{
    const auto barBounds = bar->getBounds();
    const float h = bar->localFloatBounds.getHeight(), L = 0.8f * h;
    EXPECT_NEAR ((float) barBounds.getWidth(), 0.45f * 1280.0f, 1.0f);
    EXPECT_NEAR (h, 0.8f * 0.06f * 896.0f, 1e-3f);

    const auto listBounds = list().getBounds();
    EXPECT_NEAR (list().localFloatBounds.getWidth(), 185.0f / 19.0f * L, 1e-3f);
    EXPECT_NEAR ((float) listBounds.getCentreX(), 0.5f * (float) barBounds.getWidth(), 1.0f);
    EXPECT_TRUE (listBounds.contains (bar->previousArrow.getBounds()));
    EXPECT_TRUE (listBounds.contains (bar->nextArrow.getBounds()));

    // Snapshots on the left, Undo and Redo on the right.
    EXPECT_LT (bar->snapshotA.getRight(), bar->abCopy.getX() + 1);
    EXPECT_LT (bar->abCopy.getRight(), bar->snapshotB.getX() + 1);
    EXPECT_LT (bar->snapshotB.getRight(), listBounds.getX());
    EXPECT_GT (bar->undoButton.getX(), listBounds.getRight());
    EXPECT_LT (bar->undoButton.getRight(), bar->redoButton.getX());
    // imageBounds is relative to the button, so the button's X is added to get bar coordinates.
    // The picture must end 0.1 x h, about 4.3 pixels, before the bar's right edge.
    EXPECT_NEAR (bar->redoButton.imageBounds.getRight() + (float) bar->redoButton.getX(), (float) barBounds.getWidth() - 0.1f * h, 1.0f);

    EXPECT_TRUE (bar->saveButton.getBounds().isEmpty());
    EXPECT_TRUE (bar->deleteButton.getBounds().isEmpty());
}

TEST_F (PresetBarLayout, WithoutUndoAndRedoTheirPlacesStayFree)
{
    // Both places are copied before makeBar, which deletes the first bar and points bar at a new
    // one.
    const auto undoPlace = bar->undoButton.getBounds();
    const auto listPlace = list().getBounds();
    makeBar (false);
    EXPECT_EQ (bar->undoButton.getParentComponent(), nullptr);
    EXPECT_EQ (bar->redoButton.getParentComponent(), nullptr);
    EXPECT_EQ (list().getBounds(), listPlace);
    EXPECT_EQ (bar->undoButton.getBounds(), undoPlace);
    bar->undoButton.triggerClick();
    pump();
    EXPECT_EQ (shownName(), "Default Preset");
}

TEST_F (PresetBarLayout, ABarSnapshotShowsTheNameAndTheButtons)
{
    editor->setVisible (true);
    pick (14); // "Metal Rhythm"
    // The picture starts at the bar's own origin and is not scaled, so the children's bounds can
    // be used directly as pixel coordinates.
    const auto shot = bar->createComponentSnapshot (bar->getLocalBounds());
    // Some light pixels in the list (the name) and on the snapshot buttons.
    auto litIn = [&shot] (juce::Rectangle<int> r)
    {
        int lit = 0;
        for (int y = r.getY(); y < r.getBottom(); ++y)
            for (int x = r.getX(); x < r.getRight(); ++x)
                lit += shot.getPixelAt (x, y).getBrightness() > 0.6f ? 1 : 0;
        return lit;
    };
    // One list height is cut off at each end and 2 pixels at the top and bottom, so the count
    // comes from the middle of the list.
    EXPECT_GT (litIn (list().getBounds().reduced (list().getHeight(), 2)), 20);
    EXPECT_GT (litIn (bar->snapshotA.getBounds()), 5);
    EXPECT_GT (litIn (bar->undoButton.getBounds()), 0);
}

//==============================================================================
using PresetBarLook = BarFixture;

TEST_F (PresetBarLook, EntriesAndDialogButtonsDrawAsDesigned)
{
    // A 40-pixel entry is drawn as a menu item over 2 more pixels on each side.
    struct Recorder : BaseLookAndFeel
    {
        void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& a, bool, bool, bool highlighted, bool, bool,
                                const juce::String& t, const juce::String&, const juce::Drawable*, const juce::Colour*) override
        {
            area = a;
            text = t;
            wasHighlighted = highlighted;
        }
        juce::Rectangle<int> area;
        juce::String text;
        // Starts as true so that the check for false passes only if the entry really made the
        // call.
        bool wasHighlighted = true;
    } recorder;
    auto& entry = bar->saveAsEntry;
    entry.setLookAndFeel (&recorder);
    entry.setSize (200, 40);
    juce::Image image (juce::Image::ARGB, 200, 40, true);
    juce::Graphics g (image);
    entry.paintEntireComponent (g, false);
    // 2 pixels are added on each side: X goes from 0 to -2 and the width from 200 to 204.
    EXPECT_EQ (recorder.area, juce::Rectangle<int> (-2, 0, 204, 40));
    EXPECT_EQ (recorder.text, "Save As...");
    EXPECT_FALSE (recorder.wasHighlighted);
    // The entry belongs to the bar and outlives the local recorder, so it must let go of it before
    // the test ends.
    entry.setLookAndFeel (nullptr);

    // A disabled light button is its custom colour, faded.
    PresetManagerPopupWindowButton save ("SAVE");
    save.hasCustomColour = true;
    save.customColour = juce::Colours::white;
    save.setEnabled (false);
    EXPECT_EQ (save.getFaceColour (false, false), juce::Colours::white.withAlpha (0.7f));
    save.setEnabled (true);
    // Even when enabled, a white custom colour is not returned as it is: it gives grey 217 with
    // both flags false and the lighter 234 with the first one true.
    EXPECT_EQ (save.getFaceColour (false, false), juce::Colour (217, 217, 217));
    EXPECT_EQ (save.getFaceColour (true, false), juce::Colour (234, 234, 234));
    PresetManagerPopupWindowButton cancel ("CANCEL");
    EXPECT_EQ (cancel.getButtonText(), "CANCEL");
    EXPECT_EQ (cancel.getFaceColour (false, false), juce::Colour (89, 89, 89));
    EXPECT_EQ (cancel.getFaceColour (false, true), juce::Colour (80, 80, 80));
    cancel.setEnabled (false);
    EXPECT_EQ (cancel.getFaceColour (false, false), juce::Colour (45, 45, 45));

    // The shared sets live as long as somebody holds them.
    EXPECT_EQ (KX_Core::PresetManager::Colors::getInstance().get(), save.presetColours.get());
    EXPECT_EQ ((*save.presetColours)[0], juce::Colour (40, 40, 44));
}

//==============================================================================
using PresetBarLife = BarFixture;

TEST_F (PresetBarLife, TheManagerForgetsADeletedBarAndLateRefreshesFindNothing)
{
    EXPECT_EQ (manager().presetManagerComponent, bar);
    pick (3);
    userEdit ("Channel-1-Gain", 3.3f);
    bar->modifiedCurrentPreset(); // its refresh arrives after the bar has gone
    // The bar goes before any message is dispatched, so whatever the call above queued runs in the
    // next pump without it. From here on the fixture's bar pointer dangles, and only the manager
    // may be used.
    barOwner.reset();
    pump();
    EXPECT_EQ (manager().presetManagerComponent, nullptr);
    manager().refreshSnapshotButtons();
    userEdit ("Channel-1-Gain", 4.4f);
    manager().scanPresetFolder();
}

TEST_F (PresetBarLife, TooltipTargetsReachTheButtonsAndTheList)
{
    juce::Label tooltipBar;
    // Targets are matched by component name, the first string each control is built with. Redo is
    // left out on purpose, and its tooltip bar must stay null.
    bar->setTooltipTargets (&tooltipBar, { { "Undo", TooltipId::undoButton },
                                           { "Snapshot B", TooltipId::snapshotB },
                                           { "BA Copy", TooltipId::snapshotCopy },
                                           { "presets", TooltipId::presetBar } });
    EXPECT_EQ (bar->undoButton.tooltipBar, &tooltipBar);
    EXPECT_EQ (bar->undoButton.tooltipId, TooltipId::undoButton);
    EXPECT_EQ (bar->snapshotB.tooltipId, TooltipId::snapshotB);
    EXPECT_EQ (bar->baCopy.tooltipId, TooltipId::snapshotCopy);
    EXPECT_EQ (bar->redoButton.tooltipBar, nullptr);
    EXPECT_EQ (list().tooltipId, TooltipId::presetBar);

    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const juce::MouseEvent enter (source, {}, juce::ModifierKeys(), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &list(), &list(),
                                  juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 0, false);
    // The handler is called directly with a made-up event, so no real mouse or message loop is
    // involved and the label can be checked at once.
    list().mouseEnter (enter);
    EXPECT_TRUE (tooltipBar.isVisible());
    EXPECT_EQ (tooltipBar.getText(), getTooltipText (TooltipId::presetBar));
    list().mouseExit (enter);
    EXPECT_FALSE (tooltipBar.isVisible());
}
