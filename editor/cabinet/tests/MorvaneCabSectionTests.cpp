/*
 * Runs the cabinet screen against a real parameter host and checks that its lists, buttons, pads,
 * pictures and undo history stay in step. The Screen fixture lays the wired screen out in an
 * editor; choose() picks an entry of the left list and settles, because that notification is
 * asynchronous. Custom IR files pass through the manager into slots, where slot 0 belongs to the
 * left cabinet. left() gathers parameters, list and slot into one value, which the tests compare
 * before and after a refused file, an undo or a redo.
 */
#include "editor/cabinet/tests/CabinetTestSupport.h"

namespace
{
/** The screen laid out in an editor-sized parent (1280 wide), its lists and pads usable. */
struct Screen
{
    Screen()
    {
        // The reference width is twice the 1280 of the editor, so reference sizes come out halved
        // on the screen.
        wired.screen.editorReference = { 2560, 66 };
        editor.setBounds (0, 0, 1280, 912);
        editor.addAndMakeVisible (wired.screen);
        // The screen takes the editor's lower 85 percent: it starts at y = 136.8 and is 775.2
        // high.
        wired.screen.setFloatBounds (0.0f, 0.15f * 912.0f, 1280.0f, 0.85f * 912.0f);
        // Lets pending messages run, so each test starts from a screen that has caught up with its
        // parameters.
        wired.settle();
    }

    /** What the player hears of the left cabinet and sees of its list. */
    struct LeftCabinet
    {
        int microphone, listId;
        bool externalIR;
        float x, angle;
        juce::String irInUse;

        // X and angle are compared with a small tolerance, so rounding on the way through the
        // parameters does not count as a change. Distance is not part of the snapshot, so a step
        // must alter one of these six fields to be noticed.
        bool operator== (const LeftCabinet& o) const
        {
            return microphone == o.microphone && listId == o.listId && externalIR == o.externalIR && std::abs (x - o.x) < 1e-4f
                   && std::abs (angle - o.angle) < 1e-4f && irInUse == o.irInUse;
        }
    };

    LeftCabinet left()
    {
        // Microphone 10 together with the external IR switch means a custom IR is playing.
        // Otherwise the IR is given as "-", even if the slot still names a loaded file.
        const auto mic = (int) host.plain ("Speaker-Left-Microphone");
        const bool ext = host.plain ("Speaker-Left-External-IR") > 0.5f;
        return { mic, wired.screen.leftCab.micSelector.getSelectedId(), ext, host.plain ("Speaker-Left-Mic-X-Position"),
                 host.plain ("Speaker-Left-Mic-Angle"), mic == 10 && ext ? wired.slots.slotNames[0] : juce::String ("-") };
    }

    void choose (int id)
    {
        // Stock microphones have the list id of their parameter value plus one, so id 8 sets
        // microphone 7. The files of the folder follow from id 11.
        wired.screen.leftCab.micSelector.setSelectedId (id, juce::sendNotificationAsync);
        wired.settle();
    }

    /** The editor window the screen stands in (pictured items are placed on its grid). */
    struct EditorFrame : juce::AudioProcessorEditor
    {
        explicit EditorFrame (juce::AudioProcessor& p) : juce::AudioProcessorEditor (p) {}
    };

    // The order matters for destruction, which runs backwards: the wired screen goes first, then
    // the editor it stands in, then the host whose parameters both use.
    cabtest::QuietLog quiet;
    cabtest::ParameterHost host;
    EditorFrame editor { host };
    cabtest::WiredScreen wired { host };
};

// Lets a failed comparison print the fields of both snapshots. It must stay in the namespace of
// the type for the test library to find it.
std::ostream& operator<< (std::ostream& os, const Screen::LeftCabinet& c)
{
    return os << "mic " << c.microphone << " list " << c.listId << " ext " << c.externalIR << " x " << c.x << " angle " << c.angle
              << " IR " << c.irInUse;
}
} // namespace

TEST (CabinetScreen, MixFaderAndIRButtonsFollowTheCabinetsPower)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    Screen s;
    auto& screen = s.wired.screen;
    EXPECT_TRUE (screen.mixFader.isVisible());
    EXPECT_TRUE (screen.mixCaption.isVisible());
    EXPECT_TRUE (screen.leftCab.loadIRButton.isEnabled());

    // A synchronous notification runs the handlers before the call returns, so nothing has to
    // settle before the checks.
    screen.rightCab.powerButton.setToggleState (false, juce::sendNotificationSync);
    // There is nothing to mix with one cabinet off, so fader and caption go, while each load
    // button follows its own cabinet only.
    EXPECT_FALSE (screen.mixFader.isVisible());
    EXPECT_FALSE (screen.mixCaption.isVisible());
    EXPECT_FALSE (screen.rightCab.loadIRButton.isEnabled());
    EXPECT_TRUE (screen.leftCab.loadIRButton.isEnabled());

    screen.rightCab.powerButton.setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (screen.mixFader.isVisible());
    EXPECT_TRUE (screen.rightCab.loadIRButton.isEnabled());
}

TEST (CabinetScreen, ZoltCaptionsSwapTheirGreysWithTheSwitch)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    Screen s;
    auto& screen = s.wired.screen;
    // The click below toggles the switch, so the test makes sense only if it starts on.
    ASSERT_TRUE (screen.zoltSwitch.getToggleState());
    EXPECT_EQ (screen.onCaption.findColour (juce::Label::textColourId), juce::Colour (200, 200, 200));
    EXPECT_EQ (screen.offCaption.findColour (juce::Label::textColourId), juce::Colour (150, 150, 150));

    // triggerClick only posts the click; the parameter and the captions change once the messages
    // have run.
    screen.zoltSwitch.triggerClick();
    s.wired.settle();
    EXPECT_FLOAT_EQ (s.host.plain ("ZOLT-Enable"), 0.0f);
    EXPECT_EQ (screen.onCaption.findColour (juce::Label::textColourId), juce::Colour (150, 150, 150));
    EXPECT_EQ (screen.offCaption.findColour (juce::Label::textColourId), juce::Colour (200, 200, 200));
}

TEST (CabinetScreen, BackgroundHalvesFollowEachCabinetsMicrophone)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    Screen s;
    auto& screen = s.wired.screen;
    // Set through the parameter while the left is set through its list, so both routes to the
    // background are covered.
    s.host.setPlain ("Speaker-Right-Microphone", 2.0f);
    s.choose (8); // vintage on the left
    EXPECT_EQ (screen.background.leftCabType, 2);
    EXPECT_EQ (screen.background.rightCabType, 1);

    s.choose (3);
    EXPECT_EQ (screen.background.leftCabType, 1);

    // Id 0 selects nothing. As no notification is sent, the refresh has to be called by hand.
    screen.leftCab.micSelector.setSelectedId (0, juce::dontSendNotification);
    screen.refreshCabState();
    EXPECT_EQ (screen.leftCab.micPad.firstVisiblePicture(), nullptr) << "nothing selected: no picture";
    // With no microphone selected the background must still have a cabinet to show; here it stays
    // at type 1.
    EXPECT_EQ (screen.background.leftCabType, 1);
}

TEST (CabinetScreen, ScaleReachesTheAmountKnobTheZoltSwitchAndTheSmallAmpHead)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    Screen s;
    auto& screen = s.wired.screen;
    screen.hiDpi = false;
    screen.setHiDpi (false);
    screen.setScale (true, 0.5);
    // The switch gets 0.86 of the screen's scale (0.86 x 0.5 = 0.43), whereas the background and
    // the pads take 0.5 as it is.
    EXPECT_DOUBLE_EQ (screen.zoltSwitch.scale.load(), 0.43);
    EXPECT_DOUBLE_EQ (screen.background.scale.load(), 0.5);
    EXPECT_DOUBLE_EQ (screen.leftCab.scale, 0.5);
    EXPECT_DOUBLE_EQ (screen.leftCab.gridPad.scale, 0.5);
    EXPECT_DOUBLE_EQ (screen.mixFader.scale.load(), 1.0) << "the fader keeps drawing its frames unscaled";
    // The amp head multiplies the screen's scale by its own constant, because it is shown smaller
    // here.
    EXPECT_DOUBLE_EQ (screen.ampPanel.scale, 0.5 * MorvaneAmpSubSection::pedalScreensScale);
    EXPECT_FALSE (screen.ampPanel.hiDpi);
    EXPECT_TRUE (screen.ampPanel.shadowEnabled && screen.ampPanel.shadowPicture.isValid());
    EXPECT_EQ (screen.ampPanel.shadowPicture.getWidth(), 1462);
}

TEST (CabinetScreen, TheAmpHeadSitsAboveTheCabinetsAndFollowsTheAmpSwitch)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    Screen s;
    auto& screen = s.wired.screen;
    // Centred on the 1280-wide editor at half the reference size, standing on the cabinets' picture.
    const auto head = s.editor.getLocalArea (&screen, screen.ampPanel.getBounds());
    // Both bounds are relative to the screen and are converted to editor coordinates, where the
    // centre line is at 1280 / 2 = 640.
    const auto cabinets = s.editor.getLocalArea (&screen, screen.background.getBounds());
    EXPECT_NEAR (head.getCentreX(), 640, 1);
    // Half of the shadow picture's 1462 px. The tolerance of 1 allows for rounding to whole
    // pixels.
    EXPECT_NEAR (head.getWidth(), 731, 1);
    EXPECT_NEAR (head.getBottom(), cabinets.getY(), 1);
    // Child 0 is painted first, so the other children are drawn over the head.
    EXPECT_EQ (screen.getIndexOfChildComponent (&screen.ampPanel), 0) << "behind everything else";

    screen.setAmpSectionEnabled (false);
    EXPECT_TRUE (screen.ampPanel.overlay.isVisible());
    screen.setAmpSectionEnabled (true);
    EXPECT_FALSE (screen.ampPanel.overlay.isVisible());
}

TEST (CabinetScreen, ChoosingAFileOfTheFolderLoadsItAndSwitchesToExternalIR)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    Screen s;
    auto& w = s.wired;
    const auto folder = w.folder ("irs", { { "A.wav", "ir_16bit_mono_44100.wav" }, { "B.wav", "ir_24bit_stereo_48000.wav" } });
    w.manager.onIRFileChosen (0, folder.getChildFile ("A.wav")); // the file browser
    w.settle();
    EXPECT_EQ (s.left().irInUse, "A");
    // A is the first file of the folder and so gets the first file id, 11; B gets 12.
    EXPECT_EQ (s.left().listId, 11);
    EXPECT_EQ (w.screen.leftCab.customIRToggle.getButtonText(), "A");

    s.choose (12);
    EXPECT_EQ (s.left().irInUse, "B");
    EXPECT_EQ (s.left().listId, 12);
    // The saved state keeps the full path, while the slot keeps just the name and the list shows
    // it with a star.
    EXPECT_EQ (w.stateNames[0], folder.getChildFile ("B.wav").getFullPathName());
    EXPECT_EQ (w.screen.leftCab.micSelector.getText(), "B*");
    EXPECT_FALSE (w.screen.leftCab.micPad.isVisible()) << "a custom IR has no microphone to place";
    EXPECT_TRUE (w.screen.leftCab.cabOffOverlay.isVisible());
}

TEST (CabinetScreen, TheNextArrowStepsThroughTheFolderFromAStoredUserIR)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    Screen s;
    auto& w = s.wired;
    const auto folder = w.folder ("irs", { { "A.wav", "ir_16bit_mono_44100.wav" }, { "B.wav", "ir_24bit_stereo_48000.wav" } });
    // As a restored state leaves it: the slot names a file of a folder, the cabinet plays it.
    w.slots.slotFolders.set (0, folder.getFullPathName());
    w.slots.slotNames.set (0, "A");
    // Both parameters are needed: microphone 10 selects the custom IR entry and the switch makes
    // the cabinet use it.
    s.host.setPlain ("Speaker-Left-Microphone", 10.0f);
    s.host.setPlain ("Speaker-Left-External-IR", 1.0f);
    w.settle();
    // Brings the lists in line with the slots set by hand above. The stored name A must then be
    // found as entry 11 of its folder.
    cabinet::refreshUserIRs (w.screen, w.manager, w.slots);
    w.settle();
    EXPECT_EQ (s.left().listId, 11);
    EXPECT_TRUE (w.screen.leftCab.customIRToggle.getToggleState());

    w.screen.leftCab.nextButton.triggerClick();
    w.settle();
    EXPECT_EQ (s.left().listId, 12);
    EXPECT_EQ (s.left().irInUse, "B");

    // Past the last file the arrows wrap to the first, and back.
    w.screen.leftCab.nextButton.triggerClick();
    w.settle();
    EXPECT_EQ (s.left().listId, 11);
    EXPECT_EQ (s.left().irInUse, "A");
    // Going back from the first file must reach the last, so the arrows stay among the folder's
    // files and do not run into the stock microphones.
    w.screen.leftCab.previousButton.triggerClick();
    w.settle();
    EXPECT_EQ (s.left().listId, 12);
    EXPECT_EQ (s.left().irInUse, "B");
}

// A cabinet's load button closes that cabinet's lists and leaves the other's open.
TEST (CabinetScreen, ALoadButtonClosesOnlyItsOwnCabinetsLists)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    Screen s;
    auto& screen = s.wired.screen;
    // Run for each side in turn, with the roles of own and other swapped, so a handler fixed to
    // one cabinet would fail in one of the passes.
    for (const int slot : { 0, 1 })
    {
        auto& own = slot == 0 ? screen.leftCab : screen.rightCab;
        auto& other = slot == 0 ? screen.rightCab : screen.leftCab;
        for (auto* list : { &own.micSelector, &own.dummyMicSelector, &other.micSelector, &other.dummyMicSelector })
        {
            list->showPopup();
            // A list that never opened would pass as closed below, so each one must be open first.
            ASSERT_TRUE (list->isPopupActive()) << slot;
        }
        screen.irButtonsManager.onLoadButtonClick (slot);
        EXPECT_FALSE (own.micSelector.isPopupActive()) << slot;
        EXPECT_FALSE (own.dummyMicSelector.isPopupActive()) << slot;
        EXPECT_TRUE (other.micSelector.isPopupActive()) << slot;
        EXPECT_TRUE (other.dummyMicSelector.isPopupActive()) << slot;
        // Closes the lists left open, so the next pass starts with none showing.
        screen.closePopupMenus();
        s.wired.settle();
    }
}

TEST (CabinetScreen, ARefusedFileShowsWhyAndChangesNothing)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    Screen s;
    auto& w = s.wired;
    // B is listed (its header is sound) but refused when loaded; C is not even listed.
    const auto folder = w.folder ("irs", { { "A.wav", "ir_16bit_mono_44100.wav" }, { "B.wav", "bad_silent.wav" },
                                           { "C.wav", "bad_not_audio.wav" } });
    w.manager.onIRFileChosen (0, folder.getChildFile ("A.wav"));
    w.settle();
    s.host.flush();
    // With an empty history, anything undoable at the end can only come from the refused file.
    s.host.undoManager.clearUndoHistory();
    const auto before = s.left();
    const auto stateName = w.stateNames[0];

    // The list itself moves to 12 at once. Since the snapshot includes the list id, the refusal
    // must also bring it back to 11.
    s.choose (12);
    // Stops the test if there is no message, as the next line reads the first one.
    ASSERT_EQ (w.messages.size(), 1);
    EXPECT_TRUE (w.messages[0].contains ("B.wav") && w.messages[0].contains ("is silent")) << w.messages[0];
    EXPECT_EQ (s.left(), before);
    EXPECT_EQ (w.slots.slotNames[0], "A");
    EXPECT_EQ (w.stateNames[0], stateName);
    s.host.flush();
    EXPECT_FALSE (s.host.undoManager.canUndo()) << "a refused file is no undo step";

    // From the file browser: the same.
    w.manager.onIRFileChosen (0, folder.getChildFile ("C.wav"));
    w.settle();
    ASSERT_EQ (w.messages.size(), 2);
    EXPECT_TRUE (w.messages[1].contains ("not an audio file")) << w.messages[1];
    EXPECT_EQ (s.left(), before);
}

TEST (CabinetScreen, UndoAndRedoWalkPadMovesMicrophoneChangesAndCustomIRChoicesInOrder)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    Screen s;
    auto& w = s.wired;
    auto& cab = w.screen.leftCab;
    const auto folder = w.folder ("irs", { { "A.wav", "ir_16bit_mono_44100.wav" }, { "B.wav", "ir_24bit_stereo_48000.wav" },
                                           { "C.wav", "ir_float_mono_96000.wav" } });
    w.manager.onIRFileChosen (0, folder.getChildFile ("A.wav"));
    w.settle();
    // A stock microphone keeps the pad visible for the first drag, while the folder's files stay
    // in the list as ids 11 to 13.
    s.choose (3);
    s.host.flush();
    s.host.undoManager.clearUndoHistory();

    auto dragPad = [&] (float dx) {
        auto& pad = cab.micPad;
        // A failed ASSERT leaves only this lambda, not the whole test.
        ASSERT_TRUE (pad.isVisible());
        // Starts on the visible picture, because the pad takes clicks nowhere else.
        const auto at = pad.firstVisiblePicture()->getBounds().getCentre().toFloat();
        pad.mouseDown (cabtest::mouse (pad, at, {}, at));
        pad.mouseDrag (cabtest::mouse (pad, at + juce::Point<float> (dx, 0.0f), {}, at));
        pad.mouseUp (cabtest::mouse (pad, at + juce::Point<float> (dx, 0.0f), {}, at));
    };
    auto wheel = [&] {
        auto& pad = cab.gridPad;
        // The handler is called directly and so skips the hit test; the point need not lie on
        // anything.
        pad.mouseWheelMove (cabtest::mouse (pad, { 5.0f, 5.0f }), { 0.0f, 0.2f, false, false, false });
    };

    struct Step
    {
        const char* name;
        std::function<void()> act;
    };
    // The order mixes stock microphones and custom IRs, so undo has to cross from one to the other
    // in both directions, and pad moves lie between them.
    const std::vector<Step> steps {
        { "pad move", [&] { dragPad (30.0f); } },
        { "custom IR C from the list", [&] { s.choose (13); } },
        { "custom IR A from the list", [&] { s.choose (11); } },
        { "stock microphone Vintage Tube 67", [&] { s.choose (7); } },
        { "wheel on the grid pad", [&] { wheel(); } },
        { "pad move back", [&] { dragPad (-15.0f); } },
        { "next microphone", [&] { cab.stepMicrophone (true); w.settle(); } },
        { "custom IR B from the list", [&] { s.choose (12); } },
    };

    // states[i] is the cabinet before step i and states[i + 1] after it, so eight steps give nine
    // states.
    std::vector<Screen::LeftCabinet> states { s.left() };
    for (const auto& step : steps)
    {
        step.act();
        w.settle();
        s.host.flush();
        states.push_back (s.left());
        // A step without effect would let the undo check below pass without proving anything.
        EXPECT_FALSE (states.back() == states[states.size() - 2]) << step.name << " changed nothing";
    }
    EXPECT_EQ (states[2].irInUse, "C");
    EXPECT_EQ (states[3].irInUse, "A");
    // List id 7 is microphone 6; the next arrow later moves it to 7.
    EXPECT_EQ (states[4].microphone, 6);
    EXPECT_EQ (states[7].microphone, 7);
    EXPECT_EQ (states[8].irInUse, "B");

    // Counts an unsigned index down to 0 without wrapping: the test comes before the decrement, so
    // the body sees 7 to 0.
    for (size_t i = steps.size(); i-- > 0;)
    {
        ASSERT_TRUE (s.host.undoManager.undo()) << "undo " << steps[i].name;
        w.settle();
        // Catching up after an undo must not record anything new, since a new action would discard
        // the steps that can be redone.
        s.host.flush();
        EXPECT_EQ (s.left(), states[i]) << "after undoing " << steps[i].name;
    }
    // Nothing may be left over: each action must have made exactly one undo step, however many
    // parameters it changed.
    EXPECT_FALSE (s.host.undoManager.canUndo());

    for (size_t i = 0; i < steps.size(); ++i)
    {
        ASSERT_TRUE (s.host.undoManager.redo()) << "redo " << steps[i].name;
        w.settle();
        s.host.flush();
        EXPECT_EQ (s.left(), states[i + 1]) << "after redoing " << steps[i].name;
    }
    EXPECT_FALSE (s.host.undoManager.canRedo());
}

TEST (CabinetScreen, CustomIRChoicesOutliveTheScreenHarmlessly)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    cabtest::QuietLog quiet;
    // Declared outside the block, so the parameters and the undo history live on when the screen,
    // its manager and its slots are destroyed.
    cabtest::ParameterHost host;
    {
        juce::Component editor;
        editor.setBounds (0, 0, 1280, 912);
        cabtest::WiredScreen w (host);
        editor.addAndMakeVisible (w.screen);
        w.screen.setFloatBounds (0.0f, 136.8f, 1280.0f, 775.2f);
        const auto folder = w.folder ("irs", { { "A.wav", "ir_16bit_mono_44100.wav" }, { "B.wav", "ir_24bit_stereo_48000.wav" } });
        w.manager.onIRFileChosen (0, folder.getChildFile ("A.wav"));
        w.settle();
        w.screen.leftCab.micSelector.setSelectedId (12, juce::sendNotificationAsync);
        w.settle();
        host.flush();
        // Without a recorded choice the undo after the block would have nothing to act on.
        ASSERT_TRUE (host.undoManager.canUndo());
    }
    // The editor is gone; the processor's history still holds the choice.
    EXPECT_TRUE (host.undoManager.undo());
    // Undo and redo run with no screen left, so the recorded actions must not reach for it. The
    // test asks only that both report success.
    EXPECT_TRUE (host.undoManager.redo());
}
