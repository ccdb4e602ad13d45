// The product editor: opening size, screens, section switches, quality switch,
// channel configuration, timer, developer toggles and the host control mapping.

#include "editor/MorvaneAudioProcessorEditor.h"
#include "editor/tests/EditorTestSupport.h"

#include "modules/KX_core/gui/Legends.h"
#include "modules/KX_core/ids/KXIdentifiers.h"
#include "modules/KX_core/state/StateAndPresetManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

namespace
{
// Runs the message loop until `done` holds; gives up (false) only after a
// while no busy machine needs, so the test waits for the event, not a time.
bool pumpUntil (const std::function<bool()>& done)
{
    for (int i = 0; i < 6000 && ! done(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    return done();
}

/** The editor on a display with room for the 2560-wide reference size, whatever
    the X server's screen is: the opening size comes from it too. */
class TestEditor : public MorvaneAudioProcessorEditor
{
public:
    explicit TestEditor (MorvaneAudioProcessor& p) : MorvaneAudioProcessorEditor (p, { 1.0, { 0, 0, 5120, 4000 } }) {}
};

/** The processor and its editor, built the way the window builds them. */
struct EditorFixture
{
    explicit EditorFixture (juce::AudioProcessor::WrapperType wrapper = juce::AudioProcessor::wrapperType_Standalone,
                            int storedScreen = 1)
        : processor (edtest::makeProcessor (wrapper))
    {
        processor->currentSection.store (storedScreen);
        build();
    }

    void build()
    {
        editor = std::make_unique<TestEditor> (*processor);
        editor->stopTimer(); // the tests tick it themselves
        editor->editorHasFocus = [this] { return focus; };
        editor->mousePosition = [this] { return mouse; };
    }

    void setChannels (int ins, int outs)
    {
        auto layout = processor->getBusesLayout();
        layout.inputBuses.getReference (0) = juce::AudioChannelSet::canonicalChannelSet (ins);
        layout.outputBuses.getReference (0) = juce::AudioChannelSet::canonicalChannelSet (outs);
        ASSERT_TRUE (processor->setBusesLayout (layout));
    }

    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<MorvaneAudioProcessor> processor;
    std::unique_ptr<MorvaneAudioProcessorEditor> editor;
    bool focus = false;
    juce::Point<int> mouse { -10, -10 };
};

juce::Rectangle<int> expectedBounds (float x, float y, float w, float h)
{
    const auto left = (int) std::floor (x), top = (int) std::floor (y);
    return { left, top, (int) std::ceil (x + w) - left, (int) std::ceil (y + h) - top };
}
} // namespace

TEST (MainEditor, OpeningWidthKeepsTheWindowOnTheDisplay)
{
    EXPECT_EQ (MorvaneAudioProcessorEditor::openingWidth (2000, 1000, true), 1263);
    EXPECT_EQ (MorvaneAudioProcessorEditor::openingWidth (2000, 1000, false), 1192);
    EXPECT_EQ (MorvaneAudioProcessorEditor::openingWidth (1100, 1000, true), 1100);
    EXPECT_EQ ((int) (1100 * MorvaneAudioProcessorEditor::heightPerWidth), 783);
}

TEST (MainEditor, OpensOnTheStoredScreenWithEveryScreensPicturesRequestedOnce)
{
    EditorFixture f (juce::AudioProcessor::wrapperType_Standalone, SectionIndex::cab);
    auto& e = *f.editor;

    for (int i = 0; i < SectionIndex::count; ++i)
    {
        EXPECT_EQ (e.sections[(size_t) i]->isVisible(), i == SectionIndex::cab) << i;
        EXPECT_EQ (e.inOutNav.sectionButtons[(size_t) i]->getToggleState(), i == SectionIndex::cab) << i;
        EXPECT_TRUE (e.sections[(size_t) i]->imagesLoaded) << i;
    }
    EXPECT_TRUE (e.cab.background.image.isValid()) << "the stored screen's pictures load before it shows";
    EXPECT_EQ (e.getWidth(), 1350);
    EXPECT_EQ (e.getHeight(), 961);
    EXPECT_TRUE (e.inOutNav.inputBackground.image.isValid());
    EXPECT_TRUE (e.topBar.backgroundImage.isValid());
}

TEST (MainEditor, ScreenButtonSwitchesScreensAndTheCurrentSectionFollows)
{
    EditorFixture f;
    auto& e = *f.editor;
    edtest::click (e.inOutNav.eqButton);

    EXPECT_EQ (f.processor->currentSection.load(), SectionIndex::eq);
    EXPECT_TRUE (e.eq.isVisible());
    EXPECT_FALSE (e.preamp.isVisible());
    const float W = (float) e.getWidth(), H = (float) e.getHeight();
    EXPECT_EQ (e.eq.getBounds().getY(), (int) (0.15f * H));
    EXPECT_NEAR (e.eq.localFloatBounds.getHeight(), 0.85f * H, 1.0e-3f);
    EXPECT_EQ (e.inOutNav.getBounds().getY(), (int) (0.09f * H));
    EXPECT_NEAR (e.topBar.localFloatBounds.getWidth(), W, 1.0e-3f);
}

TEST (MainEditor, AScreenSwitchRepaintsNothingUnderTheEditor)
{
    // The program's window around the editor: what it paints where the editor is,
    // a switch of screens paints again, under the whole editor.
    struct Window : juce::Component
    {
        void paint (juce::Graphics& g) override
        {
            paintedUnderTheEditor = g.clipRegionIntersects (editorArea);
            g.fillAll (juce::Colours::darkgrey);
        }
        juce::Rectangle<int> editorArea;
        bool paintedUnderTheEditor = false;
    };

    EditorFixture f;
    auto& e = *f.editor;
    Window window;
    window.addAndMakeVisible (e);
    window.setSize (e.getWidth(), e.getHeight() + 40);
    e.setTopLeftPosition (0, 40);
    window.editorArea = e.getBounds();

    edtest::click (e.inOutNav.eqButton);
    juce::Image picture (juce::Image::RGB, window.getWidth(), window.getHeight(), true);
    juce::Graphics g (picture);
    g.reduceClipRegion (e.getBounds());
    window.paintEntireComponent (g, true);
    EXPECT_TRUE (e.isOpaque());
    EXPECT_FALSE (window.paintedUnderTheEditor) << "the editor covers its area: the window's fill there is wasted";
    window.removeChildComponent (&e);
}

TEST (MainEditor, RegressionAScreenSwitchLaysOutNoStripThatStaysWhereItIs)
{
    // Each switch placed every strip and the shown screen at their float bounds and
    // then at the truncated ones: two sizes in turn, so each was laid out and
    // repainted twice, the top bar and the buttons' strip too, though nothing in
    // them moves.
    struct Moves : juce::ComponentListener
    {
        void componentMovedOrResized (juce::Component& c, bool, bool) override { ++count[&c]; }
        std::map<juce::Component*, int> count;
    };

    EditorFixture f;
    auto& e = *f.editor;
    edtest::click (e.inOutNav.eqButton);
    edtest::click (e.inOutNav.preampButton);

    Moves moves;
    const std::vector<std::pair<juce::Component*, const char*>> placed {
        { &e.topBar, "top bar" }, { &e.inOutNav, "buttons' strip" }, { &e.stereoPan, "pan strip" }, { &e.eq, "EQ screen" }
    };
    for (auto [c, name] : placed)
        c->addComponentListener (&moves);
    edtest::click (e.inOutNav.eqButton);
    for (auto [c, name] : placed)
        c->removeComponentListener (&moves);

    ASSERT_TRUE (e.eq.isVisible());
    for (auto [c, name] : placed)
        EXPECT_EQ (moves.count[c], 0) << "the " << name << " was moved or resized on a repeat visit";

    const float W = (float) e.getWidth(), H = (float) e.getHeight();
    EXPECT_EQ (e.topBar.getBounds(), juce::Rectangle<int> (0, 0, (int) W, (int) (0.06f * H)));
    EXPECT_EQ (e.eq.getBounds(), juce::Rectangle<int> (0, (int) (0.15f * H), (int) W, (int) (0.85f * H)));
    EXPECT_NEAR (e.eq.localFloatBounds.getY(), 0.15f * H - std::floor (0.15f * H), 1.0e-4f);
}

TEST (MainEditor, ResizingKeepsTheAspectStoresTheWidthAndScalesTheGrid)
{
    EditorFixture f;
    auto& e = *f.editor;
    e.setSize (2560, 1824);
    EXPECT_EQ (f.processor->stateManager->lastUIWidth, 2560);
    EXPECT_EQ (e.topBar.menuButton.getBounds(), juce::Rectangle<int> (2482, 33, 49, 40));
    EXPECT_EQ (e.inOutNav.getBounds(), expectedBounds (0.0f, 0.09f * 1824.0f, 2560.0f, 0.08f * 1824.0f).withWidth (2560).withHeight (145));

    e.setSize (1280, 700);
    EXPECT_EQ (e.getWidth(), 1280);
    EXPECT_EQ (e.getHeight(), 912) << "the height follows the width";
    EXPECT_EQ (f.processor->stateManager->lastUIWidth, 1280);
    e.finishPictureRenders(); // what the render timer does once the size stays put
    EXPECT_DOUBLE_EQ (e.preamp.scale, 0.5) << "visible screens take width / 2560";
    EXPECT_FALSE (e.preamp.hiDpi) << "a normal-density display draws resampled copies";
    EXPECT_EQ (e.preamp.cabStrip.getBounds(), expectedBounds (2.0f, (1637.0f - 66.0f) * 0.5f - (float) e.preamp.getY(), 1275.5f, 126.5f));
}

TEST (MainEditor, RegressionItsSizeLimitsAreTheSizesItTakesAtItsSmallestAndLargestWidths)
{
    // The limits said 700 x 499, but at 700 wide the editor is 498 high (its
    // height is the width's share truncated): a window held to the limits showed
    // a black row under the smallest editor.
    EditorFixture f;
    auto& e = *f.editor;
    auto* limits = e.getConstrainer();
    ASSERT_NE (limits, nullptr);
    for (const int width : { limits->getMinimumWidth(), limits->getMaximumWidth() })
    {
        e.setBoundsConstrained ({ 0, 0, width, 200 });
        EXPECT_EQ (e.getWidth(), width);
        EXPECT_EQ (e.getHeight(), width == limits->getMinimumWidth() ? limits->getMinimumHeight() : limits->getMaximumHeight())
            << "at " << width << " wide";
    }
}

// A maximised window has the editor fitted inside it: that width is the window
// manager's, not the player's, and is not stored (the next start opened
// un-maximised at it).
TEST (MainEditor, RegressionAWidthFittedIntoAMaximisedWindowIsNotStored)
{
    struct MaximisedWindow : juce::Component, kx::StandaloneWindowAccess
    {
        MaximisedWindow() { addToDesktop (0); }
        ~MaximisedWindow() override { removeFromDesktop(); }
        kx::StandaloneHolderAccess* getStandaloneHolder() override { return nullptr; }
        bool isSizeHeldByWindowManager() const override { return true; }
    };

    EditorFixture f;
    auto& e = *f.editor;
    e.setSize (1350, 962);
    ASSERT_EQ (f.processor->stateManager->lastUIWidth, 1350);
    {
        MaximisedWindow maximised;
        e.setSize (2021, 1440);
        ASSERT_EQ (e.getWidth(), 2021);
        EXPECT_EQ (f.processor->stateManager->lastUIWidth, 1350);
    }
    e.setSize (1100, 784);
    EXPECT_EQ (f.processor->stateManager->lastUIWidth, 1100) << "the player's own sizes are stored again";
}

TEST (MainEditor, SectionSwitchFlipsDimsMarksThePresetAndVeilsTheButton)
{
    EditorFixture f;
    auto& e = *f.editor;
    auto& manager = *f.processor->stateManager;
    manager.presetWasModified = false;

    // A double-click on the pre-amp button: the amp switch goes off.
    auto& button = e.inOutNav.preampButton;
    const juce::Point<float> centre = button.getLocalBounds().getCentre().toFloat();
    button.mouseDoubleClick (edtest::mouseEvent (button, centre, edtest::leftButton, centre, 2));

    EXPECT_FALSE (f.processor->isSectionEnabled (SectionIndex::preamp));
    EXPECT_TRUE (e.preamp.overlay.isVisible());
    EXPECT_FALSE (e.preamp.sectionEnabled);
    EXPECT_FALSE (button.sectionEnabled);
    EXPECT_TRUE (manager.presetWasModified);
    for (int i : { 0, 2, 3, 4 })
        EXPECT_FALSE (e.sections[(size_t) i]->overlay.isVisible()) << i;

    // An Alt-click on the stomp button switches the pedals off without showing their screen.
    edtest::click (e.inOutNav.stompButton, juce::ModifierKeys (juce::ModifierKeys::altModifier));
    EXPECT_FALSE (f.processor->isSectionEnabled (SectionIndex::stomp));
    EXPECT_EQ (f.processor->currentSection.load(), SectionIndex::preamp);

    e.toggleSectionSwitch (SectionIndex::preamp);
    EXPECT_TRUE (f.processor->isSectionEnabled (SectionIndex::preamp));
    EXPECT_FALSE (e.preamp.overlay.isVisible());
}

TEST (MainEditor, PedalDotsFollowTheirParameters)
{
    EditorFixture f;
    auto& e = *f.editor;
    for (const char* id : { "Saffrel-Sky-On", "Reverb-On" })
        if (auto* p = f.processor->parameters.getParameter (id))
            p->setValueNotifyingHost (1.0f);

    e.stomp.onPedalSwitched();
    EXPECT_TRUE (e.inOutNav.stompButton.saffrelSkyOn);
    EXPECT_FALSE (e.inOutNav.stompButton.ovd1On);
    EXPECT_TRUE (e.inOutNav.fxButton.reverbOn);
    EXPECT_FALSE (e.inOutNav.fxButton.delayOn);
}

TEST (MainEditor, QualitySwitchAndLabelAgreeAlsoAfterAStateLoad)
{
    EditorFixture f;
    auto& e = *f.editor;
    const bool before = f.processor->ultraQuality.load();
    EXPECT_EQ (e.qualitySwitch.getToggleState(), before);

    e.qualitySwitch.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return f.processor->ultraQuality.load() != before; }));
    EXPECT_EQ (f.processor->getOversamplingChoice(), before ? 0 : 1);
    EXPECT_EQ (e.qualityLabel.getText(), before ? "NORMAL-QUALITY" : "ULTRA-QUALITY");

    // A state load brings the stored quality back and the label with it.
    juce::MemoryBlock state;
    f.processor->setUltraQuality (before);
    f.processor->getStateInformation (state);
    f.processor->setUltraQuality (! before);
    f.processor->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (e.qualitySwitch.getToggleState(), before);
    EXPECT_EQ (e.qualityLabel.getText(), before ? "ULTRA-QUALITY" : "NORMAL-QUALITY");
}

TEST (MainEditor, PanStripAndMetersFollowTheChannelConfiguration)
{
    EditorFixture f;
    auto& e = *f.editor;

    f.setChannels (1, 2);
    f.processor->onChannelConfigUpdate();
    f.processor->onStereoConfigChange();
    EXPECT_TRUE (e.stereoPan.isVisible());
    EXPECT_FALSE (e.inOutNav.inputRightMeter.isVisible());
    EXPECT_TRUE (e.inOutNav.outputRightMeter.isVisible());
    EXPECT_TRUE (e.inOutNav.outputSecondBackground.isVisible());

    f.setChannels (2, 2);
    auto& settingsList = e.preferencesWindow.getSettingsComponent();
    settingsList.setMonoStatus (false);
    EXPECT_FALSE (e.stereoPan.isVisible()) << "two inputs, not mono: no pan";
    EXPECT_TRUE (e.inOutNav.inputIsStereo);
    EXPECT_TRUE (e.inOutNav.inputRightMeter.isVisible());

    settingsList.setMonoStatus (true);
    EXPECT_TRUE (e.stereoPan.isVisible()) << "two inputs summed to mono into stereo";
    EXPECT_FALSE (e.inOutNav.inputRightMeter.isVisible());
    EXPECT_TRUE ((bool) f.processor->guiState.getProperty (GuiStateIDs::monoInputMode));
}

TEST (MainEditor, TimerMovesPeaksToTheMetersEachTick)
{
    EditorFixture f;
    auto& e = *f.editor;
    f.processor->prepareToPlay (48000.0, 256);

    juce::AudioBuffer<float> block (2, 256);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 256; ++i)
            block.setSample (ch, i, (i % 2 == 0 ? 0.5f : -0.25f) * (ch == 0 ? 1.0f : 0.5f));
    juce::MidiBuffer midi;
    for (int run = 0; run < 12; ++run) // the input gain fades in from silence over the first 50 ms
    {
        auto copy = block;
        f.processor->processBlock (copy, midi);
    }

    e.timerCallback();
    EXPECT_FLOAT_EQ (e.inOutNav.inputLeftMeter.shownLevel, 0.5f);
    EXPECT_FLOAT_EQ (e.inOutNav.inputRightMeter.shownLevel, 0.25f);
    e.timerCallback();
    EXPECT_FLOAT_EQ (e.inOutNav.inputLeftMeter.shownLevel, 0.475f) << "the peak was taken: the meter decays";
}

TEST (MainEditor, EveryFifthTickClosesPopupsOnceTheFocusHasLeftWithThePointerOutside)
{
    EditorFixture f;
    auto& e = *f.editor;
    auto& popup = e.metronomePopupWindow;
    int closes = 0;
    popup.onWindowClose = [&] { ++closes; };

    f.focus = true;
    for (int tick = 1; tick <= 5; ++tick)
        e.timerCallback();
    EXPECT_TRUE (e.lastFocusState);

    // The focus leaves with the pointer outside: the tenth tick closes, not the sixth to ninth.
    f.focus = false;
    popup.setVisible (true);
    for (int tick = 6; tick <= 9; ++tick)
    {
        e.timerCallback();
        EXPECT_TRUE (popup.isVisible()) << tick;
    }
    e.timerCallback();
    EXPECT_FALSE (popup.isVisible());
    EXPECT_EQ (closes, 1);

    // Nothing more until the focus comes back and leaves again.
    popup.setVisible (true);
    for (int tick = 11; tick <= 20; ++tick)
        e.timerCallback();
    EXPECT_TRUE (popup.isVisible());

    // Leaving while the pointer is inside closes nothing, and stays so.
    f.focus = true;
    for (int tick = 21; tick <= 25; ++tick)
        e.timerCallback();
    f.focus = false;
    f.mouse = { 10, 10 };
    for (int tick = 26; tick <= 30; ++tick)
        e.timerCallback();
    f.mouse = { -10, -10 };
    for (int tick = 31; tick <= 35; ++tick)
        e.timerCallback();
    EXPECT_TRUE (popup.isVisible());
    EXPECT_EQ (closes, 1);
}

TEST (MainEditor, HostControlMappingOnlyOutsideTheStandalone)
{
    EditorFixture standalone;
    juce::Component named ("Cab Mix");
    EXPECT_EQ (standalone.editor->getControlParameterIndex (named), -1);
    EXPECT_EQ (standalone.editor->getControlParameterIndex (standalone.editor->inOutNav.inputFader), -1);

    EditorFixture plugin (juce::AudioProcessor::wrapperType_VST3);
    EXPECT_EQ (plugin.editor->getControlParameterIndex (named), 63);
    EXPECT_EQ (plugin.editor->getControlParameterIndex (plugin.editor->inOutNav.outputFader), 1);
    EXPECT_EQ (plugin.editor->getControlParameterIndex (plugin.editor->stereoPan.knob), 2);
    EXPECT_EQ (plugin.editor->getWidth(), 1350);
}

TEST (MainEditor, DeveloperTogglesShowTheirPanelsAndANewEditorRemembers)
{
    EditorFixture f;
    auto& e = *f.editor;
    e.filterDevToggle.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return (bool) f.processor->editorViewFlags[0]; }));
    EXPECT_TRUE (e.preamp.developerPanels.testFilters.isVisible());
    EXPECT_TRUE (e.cab.developerPanels.testFilters.isVisible());
    EXPECT_FALSE (e.cab.developerPanels.ampTest.isVisible());
    EXPECT_FALSE (e.preamp.developerPanels.testFilters.getBounds().isEmpty());

    e.oversamplingDevToggle.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return e.oversamplingPanel.isVisible(); }));

    f.editor.reset();
    f.build();
    EXPECT_TRUE (f.editor->filterDevToggle.getToggleState());
    EXPECT_TRUE (f.editor->cab.developerPanels.testFilters.isVisible());
    EXPECT_TRUE (f.editor->oversamplingPanel.isVisible());
    EXPECT_FALSE (f.editor->ampDevToggle.getToggleState());
}

TEST (MainEditor, DelayTapTempoChoosesItsNoteAtTheDelayStagesTempo)
{
    // Taps one second apart: a dotted quarter at 90 BPM, a half at 120 BPM.
    EditorFixture f (juce::AudioProcessor::wrapperType_Standalone, SectionIndex::fx);
    auto& delay = f.editor->fx.delay;
    delay.syncSwitch.setToggleState (true, juce::sendNotificationSync);
    ASSERT_TRUE (delay.noteKnob.isVisible());

    const auto t0 = TapTempoManager::Clock::now();
    for (const auto& [bpm, note] : { std::pair { 90.0, 7 }, std::pair { 120.0, 9 } })
    {
        f.processor->getDelay().setTempo (bpm);
        delay.tapTempo.tap (t0 + std::chrono::seconds ((int) bpm)); // starts a new series
        delay.tapTempo.tap (t0 + std::chrono::seconds ((int) bpm + 1));
        EXPECT_EQ ((int) delay.noteKnob.getValue(), note) << bpm << " BPM";
    }
}

TEST (MainEditor, OversamplingPanelOpensWithItsStageOrdersShown)
{
    EditorFixture f;
    const auto& panel = f.editor->oversamplingPanel;
    EXPECT_TRUE (panel.firstStageOrder.isVisible());
    EXPECT_TRUE (panel.secondStageOrder.isVisible());
    EXPECT_FALSE (panel.globalOrder.isVisible());
    EXPECT_FALSE (panel.labels[MorvaneOversamplingTestSubsection::global8x]->isVisible());
    EXPECT_FALSE (panel.speakerDynamicsOrder.isEnabled());
}

TEST (MainEditor, MenuButtonToggesTheMenuAndAReleaseOnAStripClosesIt)
{
    EditorFixture f;
    auto& e = *f.editor;
    e.topBar.menuButton.onClick();
    EXPECT_TRUE (e.burgerMenu.isVisible());
    e.topBar.menuButton.onClick();
    EXPECT_FALSE (e.burgerMenu.isVisible());

    e.topBar.menuButton.onClick();
    e.inOutNav.mouseUp (edtest::mouseEvent (e.inOutNav, { 5.0f, 5.0f }, {}, { 5.0f, 5.0f }));
    EXPECT_FALSE (e.burgerMenu.isVisible());
}

TEST (MainEditor, ValuePopupsStartOnWithoutTheSettingAndNoticeDotsShowOnBothPlaces)
{
    KXPopupLabelKnob::showValuePopups = false;
    PopupLabelSlider::showValuePopups = false;
    EditorFixture f;
    EXPECT_TRUE (KXPopupLabelKnob::showValuePopups);
    EXPECT_TRUE (PopupLabelSlider::showValuePopups);

    f.editor->setNotificationDotsVisible (true);
    EXPECT_TRUE (f.editor->topBar.notificationDot.isVisible());
    EXPECT_TRUE (f.editor->burgerMenu.productsEntry.showNotificationDot);
    f.editor->setNotificationDotsVisible (false);
    EXPECT_FALSE (f.editor->topBar.notificationDot.isVisible());
}

TEST (MainEditor, UserIRFromTheBrowserSwitchesTheMicrophoneToExternalIR)
{
    EditorFixture f;
    auto* microphone = f.processor->parameters.getParameter ("Speaker-Right-Microphone");
    microphone->setValueNotifyingHost (0.0f);
    f.editor->externalIREditorManager.setParameterValueForExternal (1, true);
    EXPECT_EQ (microphone->getValue(), 1.0f);
    EXPECT_EQ (microphone->getCurrentValueAsText(), "External IR");
}

TEST (MainEditor, ProcessorCallbacksAreHarmlessOnceTheEditorIsGone)
{
    EditorFixture f;
    f.editor.reset();
    f.processor->onStereoConfigChange();
    f.processor->onChannelConfigUpdate();
    f.processor->onUltraQualityChange();
    EXPECT_FALSE (f.processor->tunerCollector.isEnabled());
}

TEST (MainEditor, AHostKeepsTheShownScreenInItsStateTheStandaloneDoesNot)
{
    for (const auto wrapper : { juce::AudioProcessor::wrapperType_VST3, juce::AudioProcessor::wrapperType_Standalone })
    {
        EditorFixture first (wrapper);
        edtest::click (first.editor->inOutNav.cabButton);
        first.editor->setSize (1600, 1140);
        juce::MemoryBlock state;
        first.processor->getStateInformation (state);

        EditorFixture second (wrapper);
        second.editor.reset();
        second.processor->setStateInformation (state.getData(), (int) state.getSize());
        second.build();
        const bool host = wrapper != juce::AudioProcessor::wrapperType_Standalone;
        EXPECT_EQ (second.editor->cab.isVisible(), host) << "wrapper " << (int) wrapper;
        EXPECT_EQ (second.editor->preamp.isVisible(), ! host);
        EXPECT_EQ (second.editor->getWidth(), 1600) << "the width comes back in both";
    }
}

TEST (MainEditor, RegressionTheBottomRowsToolsStayOffTheCabinetsArt)
{
    // The recordings-folder button stood on the bottom-left corner piece of the
    // cabinets' art on the stomp, cabinet and effects screens, at every width; the
    // tuner stood on the cabinet's left rail on the pre-amp and EQ screens, whose
    // cabinet reaches the editor's left edge (7 and 13 pixels of it at 970 wide).
    EditorFixture f (juce::AudioProcessor::wrapperType_Standalone, SectionIndex::stomp);
    auto& e = *f.editor;
    const auto inEditor = [&e] (juce::Component& c) { return e.getLocalArea (&c, c.getLocalBounds()); };
    const std::pair<int, juce::Component*> arts[] = { { SectionIndex::stomp, &e.stomp.cabStrip },
                                                      { SectionIndex::cab, &e.cab.background },
                                                      { SectionIndex::fx, &e.fx.cabStrip } };
    // The strips of the cabinet's top begin with its rail, 55 pixels of their pictures.
    const std::pair<int, PngImageComponent*> railed[] = { { SectionIndex::preamp, &e.preamp.cabStrip },
                                                          { SectionIndex::eq, &e.eq.cabStrip } };
    constexpr float railShare[] = { 55.0f / 2551.0f, 55.0f / 2522.0f };
    juce::Component* tools[] = { &e.tunerButton, &e.metronomeButton, &e.startRecordingButton, &e.recordingFolderButton };

    const auto toolsApart = [&] (int width, int screen) {
        for (size_t i = 0; i < std::size (tools); ++i)
            for (size_t j = i + 1; j < std::size (tools); ++j)
                EXPECT_FALSE (inEditor (*tools[i]).intersects (inEditor (*tools[j])))
                    << width << ", screen " << screen << ": " << tools[i]->getName() << " and " << tools[j]->getName();
    };

    for (const int width : { 700, 970, 1350, 2021, 2560 })
    {
        e.setSize (width, (int) ((float) width * MorvaneAudioProcessorEditor::heightPerWidth));
        for (size_t k = 0; k < std::size (railed); ++k)
        {
            const auto [screen, strip] = railed[k];
            e.showSection (screen);
            const auto stripArea = e.getLocalArea (strip, strip->localFloatBounds);
            const float railEnd = stripArea.getX() + railShare[k] * stripArea.getWidth();
            EXPECT_GE ((float) inEditor (e.tunerButton).getX(), railEnd + 1.0f)
                << width << ", screen " << screen << ": the tuner " << inEditor (e.tunerButton).toString()
                << " on the cabinet's rail, which ends at " << railEnd;
            EXPECT_LE (inEditor (e.recordingFolderButton).getRight(), width / 4) << width << ", screen " << screen;
            toolsApart (width, screen);
        }
        for (const auto& [screen, art] : arts)
        {
            e.showSection (screen);
            for (auto* tool : tools)
                EXPECT_FALSE (inEditor (*tool).intersects (inEditor (*art)))
                    << width << ", screen " << screen << ": " << tool->getName() << " " << inEditor (*tool).toString()
                    << " on the cabinets' art " << inEditor (*art).toString();
            toolsApart (width, screen);
        }
    }
}

namespace
{
/** The height of a button picture's lettering, in pixels as the button shows it: the
    picture is drawn ten times larger to find its letters' ink inside the frame, and
    that height is scaled to the size the button fits the picture into. */
float letterHeightShown (const juce::Drawable& picture, juce::Rectangle<float> shownIn)
{
    const auto bounds = picture.getDrawableBounds();
    const float scale = juce::jmin (shownIn.getWidth() / bounds.getWidth(), shownIn.getHeight() / bounds.getHeight());
    constexpr int zoom = 10;
    const int w = juce::roundToInt (bounds.getWidth()) * zoom, h = juce::roundToInt (bounds.getHeight()) * zoom;
    juce::Image image (juce::Image::ARGB, w, h, true);
    {
        juce::Graphics g (image);
        picture.drawWithin (g, image.getBounds().toFloat(), juce::RectanglePlacement::stretchToFit, 1.0f);
    }
    // Inside the frame: a tenth of the height in from the top and bottom, a fifth in
    // from the sides.
    int top = h, bottom = -1;
    for (int y = h / 10; y < h - h / 10; ++y)
        for (int x = w / 5; x < w - w / 5; ++x)
            if (image.getPixelAt (x, y).getPerceivedBrightness() > 0.4f)
            {
                top = juce::jmin (top, y);
                bottom = y;
            }
    return bottom < top ? 0.0f : (float) (bottom - top + 1) / (float) zoom * scale;
}
} // namespace

TEST (MainEditor, RegressionTheSnapshotLettersAreLegibleAtEveryWidth)
{
    // The A and B of the snapshot buttons were 4 pixels high at 970 wide (5 at
    // 1350): they are held to the legends' floor for capitals.
    EditorFixture f;
    auto& e = *f.editor;
    auto& bar = *e.presetManagerComponent;
    for (const int width : { 970, 1350, 2021 })
    {
        e.setSize (width, (int) ((float) width * MorvaneAudioProcessorEditor::heightPerWidth));
        for (auto* button : { (SvgButton*) &bar.snapshotA, (SvgButton*) &bar.snapshotB })
        {
            int pictures = 0;
            for (const auto& picture : button->drawables)
                if (picture != nullptr)
                {
                    ++pictures;
                    EXPECT_GE (letterHeightShown (*picture, button->getImageBounds()), kx::legibleCapitalHeight)
                        << width << ": " << button->getName() << ", picture " << pictures;
                }
            EXPECT_EQ (pictures, 3) << button->getName();
        }
    }
}

namespace
{
/** Where a button's picture puts its ink (alpha above a half), in the button's
    coordinates: the button painted eight times larger. */
juce::Rectangle<float> inkOfButton (juce::Button& button)
{
    constexpr int zoom = 8;
    juce::Image image (juce::Image::ARGB, button.getWidth() * zoom, button.getHeight() * zoom, true);
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale ((float) zoom));
        button.paintEntireComponent (g, false);
    }
    int left = image.getWidth(), right = -1, top = image.getHeight(), bottom = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getFloatAlpha() > 0.5f)
            {
                left = juce::jmin (left, x);
                right = juce::jmax (right, x);
                top = juce::jmin (top, y);
                bottom = juce::jmax (bottom, y);
            }
    if (right < left)
        return {};
    return juce::Rectangle<float> ((float) left, (float) top, (float) (right - left + 1), (float) (bottom - top + 1)) / (float) zoom;
}
} // namespace

TEST (MainEditor, RegressionTheTunersReferencePitchIsLegibleAndItsArrowsEasyToHit)
{
    // At 970 wide the arrows beside the reference pitch were about 3 pixels high,
    // with a click 3 pixels below a glyph landing elsewhere, and "REFERENCE A4" (in
    // the display's picture) about 4: the caption and the arrows are held to the
    // legends' floor, and a click within 3 pixels of an arrow's glyph works it.
    EditorFixture f;
    auto& e = *f.editor;
    auto& tuner = e.tunerPopupWindow.getTunerComponent();
    for (const int width : { 970, 1350, 2021 })
    {
        e.setSize (width, (int) ((float) width * MorvaneAudioProcessorEditor::heightPerWidth));
        e.tunerButton.onClick();
        ASSERT_TRUE (e.tunerPopupWindow.isVisible());

        for (auto* arrow : { &tuner.fineTuneSlider.downButton, &tuner.fineTuneSlider.upButton })
        {
            const auto ink = tuner.getLocalArea (arrow, inkOfButton (*arrow));
            EXPECT_GE (ink.getHeight(), kx::legibleCapitalHeight) << width << ": " << arrow->getName();
            const auto reach = ink.expanded (3.0f);
            for (const auto p : { reach.getTopLeft(), reach.getTopRight(), reach.getBottomLeft(), reach.getBottomRight(),
                                  ink.getCentre() })
                EXPECT_EQ (tuner.getComponentAt (p.toInt()), arrow)
                    << width << ": " << arrow->getName() << " at " << p.toString() << ", its glyph " << ink.toString();
        }
        LegendLabel* caption = nullptr;
        for (auto* child : tuner.getChildren())
            if (auto* legend = dynamic_cast<LegendLabel*> (child); legend != nullptr && legend->getName() == "Reference caption")
                caption = legend;
        EXPECT_NE (caption, nullptr) << "\"REFERENCE A4\" is set from the font";
        if (caption != nullptr)
        {
            const float capitals = caption->textHeight * kx::capitalHeightPerTextHeight (caption->font);
            EXPECT_GE (capitals, kx::legibleCapitalHeight) << width;
            const auto control = tuner.getLocalArea (&tuner.fineTuneSlider, tuner.fineTuneSlider.getLocalBounds());
            EXPECT_LT ((float) caption->getY() + caption->localFloatBounds.getY() + caption->capitalsCentre + 0.5f * capitals,
                       (float) control.getY())
                << width << ": the caption's capitals above the value";
        }
        e.tunerPopupWindow.setVisible (false);
    }

    // The display's picture leaves the caption's place dark.
    const auto& picture = tuner.backgroundImage;
    ASSERT_TRUE (picture.isValid());
    float brightest = 0.0f;
    for (int y = 272; y < 290; ++y)
        for (int x = 145; x < 255; ++x)
            brightest = juce::jmax (brightest, picture.getPixelAt (x * picture.getWidth() / 1200, y * picture.getHeight() / 362)
                                                   .getPerceivedBrightness());
    EXPECT_LT (brightest, 0.2f) << "the picture still holds a caption";
}

TEST (MainEditor, RegressionATooltipLeftShownGoesWhenThePointerIsOutsideTheProgram)
{
    // After the Load IR chooser closed, the tooltip of the control under the
    // pointer when it opened stayed: the control never heard the pointer leave.
    EditorFixture f;
    auto& e = *f.editor;
    e.addAndMakeVisible (e.tooltipBar);
    kx::showTooltip (&e.tooltipBar, (int) TooltipId::recordButton);

    f.mouse = { 10, 10 }; // inside: the tooltip stays
    for (int tick = 0; tick < 10; ++tick)
        e.timerCallback();
    EXPECT_TRUE (e.tooltipBar.isVisible());

    f.mouse = { -10, -10 }; // outside every window of the program: gone within five ticks
    for (int tick = 0; tick < 5; ++tick)
        e.timerCallback();
    EXPECT_FALSE (e.tooltipBar.isVisible());
    EXPECT_TRUE (e.tooltipBar.getText().isEmpty());
}
