// The editor base: construction and initEditor, the veil protocol, the menu's
// actions, the record key and the periodic operations.

#include "EditorTestSupport.h"

#include <algorithm>

using namespace edtest;

namespace
{
// Drives a complete editor on top of a test processor and checks what a click, a key or a timer
// tick changes in it. A test builds the pair with make, or by hand where something must be in
// place before the editor, then calls the buttons' callbacks directly and reads the result from
// the editor, the recorder, the tuner collector or the metronome engine. Much of it turns on
// openPopupFlags, which holds one bit per open window: the veil is raised with the first bit and
// lowered with the last. The editor refers to the processor, so it has to be destroyed first.
struct EditorBaseTest : ::testing::Test
{
    // Declared first, so it is constructed before any component and destroyed after the other
    // members: JUCE's GUI has to be running for as long as components exist.
    juce::ScopedJuceInitialiser_GUI gui;

    std::unique_ptr<TestProcessor> processor;
    std::unique_ptr<TestEditor> editor;

    TestEditor& make (bool standalone, int width = 1280, int inputs = 2)
    {
        // This assignment destroys the processor of an earlier call. An editor from that call
        // still refers to it, so a test that calls make twice must reset the editor in between.
        processor = TestProcessor::make (standalone, inputs);
        editor = std::make_unique<TestEditor> (*processor, processor->parameters);
        editor->build (width);
        return *editor;
    }

    void TearDown() override
    {
        // Editor before processor: the editor was built on *processor and its parameters, and its
        // destructor still reaches back to switch things off there.
        editor.reset();
        processor.reset();
    }
};

bool isChild (juce::Component& parent, juce::Component& child)
{
    // True for a direct child only. A component nested deeper, or one without a parent, counts as
    // not added.
    return child.getParentComponent() == &parent;
}
} // namespace

TEST_F (EditorBaseTest, StandaloneAndPluginBuildsAddTheirOwnTools)
{
    // Both builds run through the same checks, so the value of standalone doubles as the expected
    // result wherever the two differ.
    for (const bool standalone : { true, false })
    {
        SCOPED_TRACE (standalone ? "standalone" : "plug-in");
        auto& e = make (standalone);
        EXPECT_EQ (e.isStandalone, standalone);

        // The casts give the braced list one element type. The members have different classes, and
        // the loop could not deduce a common pointer from them.
        for (juce::Component* c : { (juce::Component*) &e.startRecordingButton, (juce::Component*) &e.stopRecordingButton,
                                    (juce::Component*) &e.recordingFolderButton, (juce::Component*) &e.recordingIndicator,
                                    (juce::Component*) &e.metronomeButton, (juce::Component*) &e.inOutWindow,
                                    (juce::Component*) &e.recordingPopupWindow, (juce::Component*) &e.metronomePopupWindow })
            EXPECT_EQ (isChild (e, *c), standalone) << c->getName();

        for (juce::Component* c : { (juce::Component*) &e.tunerButton, (juce::Component*) &e.burgerMenu,
                                    (juce::Component*) &e.aboutWindow, (juce::Component*) &e.preferencesWindow,
                                    (juce::Component*) &e.tunerPopupWindow, (juce::Component*) &e.backgroundVeil })
            EXPECT_TRUE (isChild (e, *c)) << c->getName();

        EXPECT_FALSE (isChild (e, e.gateSettingsWindow)); // this product has no gate option
        EXPECT_EQ (e.burgerMenu.getVisibleEntries().size(), standalone ? 5u : 4u);
        // In the plug-in both pointers stay null, so code that a plug-in editor can also reach has
        // to test them before use.
        EXPECT_EQ (e.recordingFileManager.recorder != nullptr, standalone);
        EXPECT_EQ (e.metronomeManager.engine != nullptr, standalone);
        EXPECT_FALSE (e.backgroundVeil.isVisible());
        EXPECT_EQ (e.openPopupFlags, 0);

        // The veil covers the screens and header tools and lies under every popup.
        const int veil = childIndex (e, e.backgroundVeil);
        // JUCE paints children in index order, so a lower index than the veil means being dimmed
        // by it and a higher one means lying in front.
        EXPECT_LT (childIndex (e, e.tunerButton), veil);
        EXPECT_LT (childIndex (e, e.tooltipBar), veil);
        for (juce::Component* popup : { (juce::Component*) &e.burgerMenu, (juce::Component*) &e.aboutWindow,
                                        (juce::Component*) &e.preferencesWindow, (juce::Component*) &e.tunerPopupWindow })
            EXPECT_GT (childIndex (e, *popup), veil) << popup->getName();
        // The plug-in never adds these three, so there is no child index to compare there.
        if (standalone)
        {
            EXPECT_LT (childIndex (e, e.startRecordingButton), veil);
            EXPECT_GT (childIndex (e, e.recordingPopupWindow), veil);
            EXPECT_GT (childIndex (e, e.metronomePopupWindow), veil);
        }
        // Closes this round's editor before the next make replaces the processor it refers to.
        editor.reset();
    }
}

TEST_F (EditorBaseTest, InitEditorRunsTheHooksInOrderAndNamesTheHeaderTools)
{
    auto& e = make (true);
    const std::vector<std::string> expected { "prepareEditor", "beforeSettingsSetup", "setLambdas", "beforeSectionComponents",
                                              "addSectionComponents", "loadPersistentImages", "addExtraPopupWindows",
                                              "wireExtraPopupWindows" };
    // Comparing the whole list catches a hook that is missing or runs twice, as well as one that
    // runs out of turn.
    EXPECT_EQ (e.calls, expected);

    EXPECT_EQ (e.startRecordingButton.getName(), "Start recording");
    EXPECT_EQ (e.stopRecordingButton.getHelpText(), "Stop recording the audio signal and save it to file or delete it.");
    EXPECT_EQ (e.recordingFolderButton.getName(), "Open folder with recordings");
    EXPECT_EQ (e.metronomeButton.getDescription(), "Open metronome");
    EXPECT_EQ (e.tunerButton.getName(), "Tuner");
    EXPECT_EQ (e.tunerButton.getDescription(), "Open tuner window");
    EXPECT_TRUE (e.startRecordingButton.isVisible());
    // Start and stop are two buttons of which one shows at a time. Stop begins hidden and also
    // disabled.
    EXPECT_FALSE (e.stopRecordingButton.isVisible());
    EXPECT_FALSE (e.stopRecordingButton.isEnabled());
    EXPECT_TRUE (e.aboutWindow.standalone);
}

TEST_F (EditorBaseTest, TooltipBarIsLeftOutWhenTheSettingSaysSo)
{
    // Set before make, because the editor reads the setting while it is being built.
    SettingsManager::getInstance()->setBoolValue ("dont-show-tooltips", true);
    auto& e = make (true);
    EXPECT_FALSE (isChild (e, e.tooltipBar));

    // "Show tooltips:" on puts it back, under the veil; off takes it away at once.
    auto& settingsList = e.preferencesWindow.getSettingsComponent();
    settingsList.setTooltipsStatus (true);
    EXPECT_TRUE (isChild (e, e.tooltipBar));
    // Being a child again is not enough: JUCE adds a new child in front of the others by default,
    // which would leave the bar bright above an open veil.
    EXPECT_LT (childIndex (e, e.tooltipBar), childIndex (e, e.backgroundVeil));
    settingsList.setTooltipsStatus (false);
    EXPECT_FALSE (isChild (e, e.tooltipBar));
}

TEST_F (EditorBaseTest, RegressionUnreadableSettingsStillShowTheTooltipBar)
{
    // A folder where the settings file belongs makes the store unusable.
    SettingsManager::deleteInstance();
    const auto file = SettingsManager::getDefaultSettingsFile();
    // A plain file has to go first, since a directory cannot be created under a name that a file
    // holds.
    file.deleteFile();
    ASSERT_TRUE (file.createDirectory());
    // Without this guard the test could pass with a working store and prove nothing.
    ASSERT_FALSE (SettingsManager::getInstance()->isAvailable());

    auto& e = make (true);
    EXPECT_TRUE (isChild (e, e.tooltipBar));
    EXPECT_EQ (currentTooltipLanguage, 0);
    // Closed here and not in TearDown, so that no editor is alive when the settings singleton is
    // deleted.
    editor.reset();
    SettingsManager::deleteInstance();
}

//==============================================================================
TEST_F (EditorBaseTest, VeilStaysWhileAnyPopupNeedsIt)
{
    auto& e = make (true);

    e.openPreferencesWindow();
    e.openAboutWindow();
    // Each window owns one bit, so two open windows show as the two bits combined.
    EXPECT_EQ (e.openPopupFlags, KastolEditorBase::preferencesWindowFlag | KastolEditorBase::aboutWindowFlag);
    EXPECT_TRUE (e.backgroundVeil.isVisible());
    EXPECT_EQ (e.backgroundVeil.getBounds(), e.getLocalBounds());

    e.aboutWindow.quitButton->onClick();
    EXPECT_FALSE (e.aboutWindow.isVisible());
    // Closing a window clears its own bit only. The preferences bit is still set here, and that
    // keeps the veil up.
    EXPECT_TRUE (e.backgroundVeil.isVisible());

    e.preferencesWindow.quitButton->onClick();
    EXPECT_FALSE (e.backgroundVeil.isVisible());
    EXPECT_EQ (e.openPopupFlags, 0);
    // Two windows opened and closed, yet just two entries: the second opening and the first
    // closing left the veil as it was, so nobody was told.
    EXPECT_EQ (e.veilChanges, (std::vector<bool> { true, false }));

    // Hiding a hidden veil changes nothing and tells nobody.
    e.hideBackgroundVeil();
    EXPECT_EQ (e.veilChanges.size(), 2u);
}

TEST_F (EditorBaseTest, InOutWindowClosesTheAboutWindowFirst)
{
    auto& e = make (true);
    e.openAboutWindow();
    e.openInOutWindow();
    EXPECT_FALSE (e.aboutWindow.isVisible());
    EXPECT_TRUE (e.inOutWindow.isVisible());
    EXPECT_EQ (e.openPopupFlags, KastolEditorBase::inOutWindowFlag);
    EXPECT_TRUE (e.backgroundVeil.isVisible());
    // A single entry shows that the veil stayed up while one window replaced the other. Lowering
    // and raising it again would give true, false, true.
    EXPECT_EQ (e.veilChanges, (std::vector<bool> { true }));
}

TEST_F (EditorBaseTest, VeilClickClosesEverythingButTheRecordingDialogs)
{
    auto& e = make (true);
    // Set by hand, before the take that is recorded at the end of this test.
    processor->recorder.setSampleRate (48000.0);

    e.tunerButton.onClick();
    e.metronomeButton.onClick();
    // Shown directly rather than through the metronome popup, and the veil click still has to
    // close it.
    e.metronomeTrainerPopupWindow.setVisible (true);
    e.openPreferencesWindow();
    e.openAboutWindow();
    EXPECT_TRUE (processor->tunerCollector.isEnabled());

    // A made-up left click at the veil's origin. JUCE's MouseEvent has no short constructor, so
    // the positions, times and click count are all spelled out, with the veil as both event and
    // original component.
    e.backgroundVeil.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f,
                                                  0.0f, 0.0f, 0.0f, &e.backgroundVeil, &e.backgroundVeil,
                                                  juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false));
    for (juce::Component* c : { (juce::Component*) &e.tunerPopupWindow, (juce::Component*) &e.metronomePopupWindow,
                                (juce::Component*) &e.metronomeTrainerPopupWindow, (juce::Component*) &e.preferencesWindow,
                                (juce::Component*) &e.aboutWindow })
        EXPECT_FALSE (c->isVisible()) << c->getName();
    EXPECT_EQ (e.openPopupFlags, 0);
    EXPECT_FALSE (e.backgroundVeil.isVisible());
    // Hiding the tuner window is not the whole job: the collector has to stop too, or it would go
    // on gathering audio that nobody looks at.
    EXPECT_FALSE (processor->tunerCollector.isEnabled());

    // A finished take: the save dialog opens and survives the veil click.
    e.startRecordingButton.onClick();
    e.stopRecordingButton.onClick();
    // An assertion, as the rest of the test means nothing unless the save dialog is open.
    ASSERT_TRUE (e.recordingPopupWindow.isVisible());
    e.tunerButton.onClick();
    e.closeAllPopups();
    EXPECT_TRUE (e.recordingPopupWindow.isVisible());
    EXPECT_FALSE (e.tunerPopupWindow.isVisible());
    // The tuner's bit is gone and the dialog's is left, so a take cannot be lost by a click beside
    // the dialog, and the veil stays for it.
    EXPECT_EQ (e.openPopupFlags, KastolEditorBase::saveRecordingDialogFlag);
    EXPECT_TRUE (e.backgroundVeil.isVisible());
}

namespace
{
class TestStateManager : public StateAndPresetManager
{
public:
    using StateAndPresetManager::StateAndPresetManager;
    // Loads nothing and reports failure, which is enough for a test that never picks a factory
    // preset.
    bool loadFactoryPreset (const juce::String&) override { return false; }
};
} // namespace

TEST_F (EditorBaseTest, PresetBarDialogsUseTheVeilAndCloseOnAVeilClick)
{
    // Not built with make, which would create the editor at once. The state manager and the preset
    // bar factory have to be in place before that.
    processor = TestProcessor::make (true);
    TestStateManager manager (*processor, processor->parameters, processor->undoManager, processor->guiState);
    processor->stateManager = &manager;
    // The factory is static and so outlives this test. It is cleared again in the last line, or
    // later tests would get a preset bar as well.
    StateAndPresetManager::setPresetBarFactory ([] (StateAndPresetManager& m, juce::AudioProcessorEditor& ed, int full) {
        return std::make_unique<PresetManagerComponent> (ed, m, full != 0);
    });

    editor = std::make_unique<TestEditor> (*processor, processor->parameters);
    editor->build();
    auto& e = *editor;
    e.addPresetManager (*processor);
    ASSERT_NE (e.presetManagerComponent, nullptr);
    auto& bar = *e.presetManagerComponent;
    EXPECT_TRUE (isChild (e, bar));
    EXPECT_EQ (bar.undoButton.tooltipBar, &e.tooltipBar);
    EXPECT_EQ (bar.undoButton.tooltipId, TooltipId::undoButton);
    EXPECT_EQ (bar.snapshotA.tooltipId, TooltipId::snapshotA);
    EXPECT_EQ (bar.presetList.tooltipId, TooltipId::presetBar);

    // "Open Folder" goes through the editor's opener: xdg-open and the folder.
    {
        RecordingLauncher launcher;
        presetsFolder().createDirectory();
        bar.openPresetFolder();
        ASSERT_EQ (launcher.commands.size(), 1u);
        const juce::StringArray expected { juce::String ("xdg-open"), presetsFolder().getFullPathName() };
        EXPECT_EQ (launcher.commands[0], expected);
    }

    // The preset bar's refreshes reach the product's section states.
    bar.onSnapshotButtonClicked();
    bar.onPresetLoaded();
    // One update for each of the two callbacks. Both must be wired to the editor, because a
    // snapshot and a preset can each change what the sections show.
    EXPECT_EQ (e.sectionStateUpdates, 2);

    // An open save dialog sets bit 16; a veil click deletes it and lowers the veil.
    bar.saveDialog = std::make_unique<juce::Component>();
    bar.savePopupOpen = true;
    bar.onSavePopupOpen();
    EXPECT_EQ (e.openPopupFlags, KastolEditorBase::presetDialogFlag);
    e.closeAllPopups();
    // Unlike the editor's own windows, which are only hidden, this dialog is destroyed when it
    // closes.
    EXPECT_EQ (bar.saveDialog, nullptr);
    EXPECT_FALSE (bar.savePopupOpen);
    EXPECT_EQ (e.openPopupFlags, 0);
    EXPECT_FALSE (e.backgroundVeil.isVisible());

    // The bar is the editor's: it goes with it, and the manager forgets it.
    editor.reset();
    // The manager is a local of this test and would be gone by TearDown, so the editor is closed
    // while the bar can still sign off from it.
    EXPECT_EQ (manager.presetManagerComponent, nullptr);
    // The processor lives on until TearDown and must not keep the address of a local that ends
    // here.
    processor->stateManager = nullptr;
    StateAndPresetManager::setPresetBarFactory (nullptr);
}

//==============================================================================
TEST_F (EditorBaseTest, MenuEntriesCloseTheMenuAndOpenTheirWindows)
{
    auto& e = make (true);
    RecordingLauncher launcher;

    struct Case
    {
        KXMenuTextButton* entry;
        juce::Component* opens;
    };
    for (const auto& c : { Case { &e.burgerMenu.inOutEntry, &e.inOutWindow },
                           Case { &e.burgerMenu.preferencesEntry, &e.preferencesWindow },
                           Case { &e.burgerMenu.aboutEntry, &e.aboutWindow } })
    {
        // Opened anew for each case, as choosing an entry closes the menu.
        e.openMenu();
        ASSERT_TRUE (e.burgerMenu.isVisible());
        c.entry->onClick();
        EXPECT_FALSE (e.burgerMenu.isVisible()) << c.entry->getButtonText();
        EXPECT_TRUE (c.opens->isVisible()) << c.entry->getButtonText();
        // Clears the window just opened, so that the next case starts with no popup showing.
        e.closeAllPopups();
    }

    // "User Manual" without the manual: the menu closes, nothing starts.
    e.userManual = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("no such manual.pdf");
    e.openMenu();
    e.burgerMenu.manualEntry.onClick();
    EXPECT_FALSE (e.burgerMenu.isVisible());
    EXPECT_TRUE (launcher.commands.empty());

    // With the manual, xdg-open gets its path as its one argument.
    const auto manual = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Manual (1).pdf");
    // The name holds a space and brackets on purpose: a command line put together as one string
    // would be split or misread there, while a separate argument arrives whole.
    ASSERT_TRUE (manual.replaceWithText ("%PDF"));
    e.userManual = manual;
    e.burgerMenu.manualEntry.onClick();
    ASSERT_EQ (launcher.commands.size(), 1u);
    EXPECT_EQ (launcher.commands[0], (juce::StringArray { "xdg-open", manual.getFullPathName() }));

    // "See Our Products": the https page, then the notice is acknowledged.
    e.websiteNewsManager->pendingStoreVersion = 7;
    e.dotsVisible = true;
    e.burgerMenu.productsEntry.onClick();
    ASSERT_EQ (launcher.commands.size(), 2u);
    EXPECT_EQ (launcher.commands[1][0], "xdg-open");
    EXPECT_TRUE (launcher.commands[1][1].startsWith ("https://"));
    EXPECT_TRUE (launcher.commands[1][1].endsWith ("utm_campaign=seeOurProducts&utm_id=QRTMVane100"));
    EXPECT_FALSE (e.dotsVisible);
    EXPECT_EQ (SettingsManager::getInstance()->getIntValue (KastolEditorBase::lastStoreVersionKey), 7);
}

TEST_F (EditorBaseTest, RecordingsFolderOpensOnlyAFolderThatExists)
{
    make (true);
    RecordingLauncher launcher;
    auto* settings = SettingsManager::getInstance();
    // The spaces, semicolon and tilde all mean something to a shell. The name comes through
    // unchanged only if it is passed as one argument and not as part of a command string.
    const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("my riffs; rm -rf ~");

    settings->setStringValue ("rec-folder-dir", folder.getFullPathName());
    KastolEditorBase::openRecordingsFolder();
    EXPECT_TRUE (launcher.commands.empty());

    ASSERT_TRUE (folder.createDirectory());
    // The header button must lead to the same result as the static function called above. That
    // first call started nothing, so this is command number one.
    editor->recordingFolderButton.onClick();
    ASSERT_EQ (launcher.commands.size(), 1u);
    EXPECT_EQ (launcher.commands[0], (juce::StringArray { "xdg-open", folder.getFullPathName() }));

    // No folder chosen yet: the default recordings folder, once it exists.
    settings->setStringValue ("rec-folder-dir", {});
    ASSERT_TRUE (RecordingFileManager::getDefaultRecordingsFolder().createDirectory());
    KastolEditorBase::openRecordingsFolder();
    ASSERT_EQ (launcher.commands.size(), 2u);
    EXPECT_EQ (launcher.commands[1][1], RecordingFileManager::getDefaultRecordingsFolder().getFullPathName());
}

TEST_F (EditorBaseTest, PreferencesShowTheInputModeRowOnlyForTwoInputs)
{
    auto& e = make (true, 1280, 1);
    auto& settingsList = e.preferencesWindow.getSettingsComponent();
    e.openPreferencesWindow();
    EXPECT_EQ (settingsList.findSection ("Audio"), nullptr);
    // Taken while the window is open without the Audio section, to compare with the height after
    // the section has been added.
    const auto monoHeight = e.preferencesWindow.getHeight();
    e.closeAllPopups();

    // The input count changes while the window is closed. The row appears with the next opening,
    // so the list is brought up to date when the window opens.
    processor->setInputChannels (2);
    processor->guiState.setProperty (GuiStateIDs::monoInputMode, false, nullptr);
    e.openPreferencesWindow();
    auto* audio = settingsList.findSection ("Audio");
    ASSERT_NE (audio, nullptr);
    auto* row = dynamic_cast<KXToggleSettingComponent*> (audio->findRow ("Input mode:"));
    ASSERT_NE (row, nullptr);
    // The first tick stands for mono and the second for the other mode, so monoInputMode false has
    // to light the second.
    EXPECT_FALSE (row->firstTick.getToggleState());
    EXPECT_TRUE (row->secondTick.getToggleState());
    // The section arrives later than the others but belongs at the top, so it must be inserted and
    // not appended.
    EXPECT_EQ (settingsList.sections.getFirst(), audio);
    EXPECT_EQ (settingsList.sections.getLast()->getTitle(), "Recording");
    EXPECT_GT (e.preferencesWindow.getHeight(), monoHeight);

    // "Mono" writes the mode into "GuiState" and recomputes the channel configuration.
    row->firstTick.setToggleState (true, juce::sendNotification);
    // The write happens in the tick's change callback, hence sendNotification above. A silent
    // toggle would move the tick only.
    EXPECT_TRUE ((bool) processor->guiState.getProperty (GuiStateIDs::monoInputMode));
    EXPECT_EQ ((int) processor->guiState.getProperty (juce::Identifier (GuiStateIDs::channelConfig)), (int) monoToStereo);

    // A second opening adds no second row.
    e.closeAllPopups();
    e.openPreferencesWindow();
    // The pointer found earlier still serves here, as the section is kept between openings and not
    // rebuilt.
    EXPECT_EQ (audio->rows.size(), 1);
}

//==============================================================================
TEST_F (EditorBaseTest, RecordKeyStartsAndStopsUnlessATextFieldHasTheFocus)
{
    auto& e = make (true);
    processor->recorder.setSampleRate (48000.0);
    const juce::KeyPress r ('r'), shiftR ('R', juce::ModifierKeys::shiftModifier, 'R');

    // False tells JUCE that the key was not used, so it can go on to other listeners. Shift+R is
    // not the record key.
    EXPECT_FALSE (e.keyPressed (shiftR));
    EXPECT_FALSE (processor->recorder.isRecording());

    EXPECT_TRUE (e.keyPressed (r));
    EXPECT_TRUE (processor->recorder.isRecording());
    EXPECT_FALSE (e.startRecordingButton.isVisible());
    EXPECT_TRUE (e.stopRecordingButton.isVisible());
    EXPECT_FALSE (e.recordingIndicator.dotVisible); // blinking, dark first

    EXPECT_TRUE (e.keyPressed (r));
    EXPECT_FALSE (processor->recorder.isRecording());
    EXPECT_TRUE (e.recordingPopupWindow.isVisible());
    // Stopping in a dark phase of the blinking must not leave the dot dark, so it is lit again.
    EXPECT_TRUE (e.recordingIndicator.dotVisible);
    EXPECT_TRUE (e.recordingPopupWindow.fileNameEditor.getText().startsWith ("riff_"));

    // The dialog is open: the visible record button is disabled, "r" starts nothing.
    e.keyPressed (r);
    EXPECT_FALSE (processor->recorder.isRecording());

    // "Don't save", confirmed: the dialog closes and the record button works again.
    e.recordingPopupWindow.deleteRecordingClicked();
    // The first click only asks. The save dialog stays open beneath its own veil until the
    // confirmation window answers.
    EXPECT_TRUE (e.confirmDeleteRecordingPopupWindow.isVisible());
    EXPECT_TRUE (e.recordingPopupWindow.veil.isVisible());
    e.confirmDeleteRecordingPopupWindow.confirmClicked();
    EXPECT_FALSE (e.recordingPopupWindow.isVisible());
    EXPECT_FALSE (e.backgroundVeil.isVisible());
    EXPECT_TRUE (e.startRecordingButton.isEnabled());

    // Typing "r" into a text field never reaches the recorder.
    juce::TextEditor field;
    e.addAndMakeVisible (field);
    field.setBounds (0, 0, 100, 20);
    // JUCE gives keyboard focus only to a component that is showing, which needs a window on the
    // desktop.
    e.addToDesktop (0);
    e.setVisible (true);
    field.grabKeyboardFocus();
    ASSERT_EQ (juce::Component::getCurrentlyFocusedComponent(), &field);
    EXPECT_FALSE (e.keyPressed (r));
    EXPECT_FALSE (processor->recorder.isRecording());
    // The field is a local and the editor outlives it, so it is taken out before the test ends.
    e.removeChildComponent (&field);
    e.removeFromDesktop();
}

namespace
{
/** The record button painted at twice its picture's size, hovered or not. */
juce::Image paintedRecordButton (SVGToggleButton& button, bool hovered)
{
    button.setFloatBounds (0.0f, 0.0f, 216.0f, 80.0f);
    // The last argument clears the image, so pixels the button does not paint stay transparent and
    // are not counted as ink.
    juce::Image image (juce::Image::ARGB, 216, 80, true);
    juce::Graphics g (image);
    button.paintButton (g, hovered, false);
    return image;
}

/** The lettering right of the dot's square: the bright pixels inside the frame,
    and their mean brightness. */
struct Lettering
{
    // One entry per scanned pixel, row by row: 48 rows of 130 columns give 6240 entries for every
    // picture.
    std::vector<bool> ink;
    float brightness = 0.0f;
};

Lettering letteringOf (const juce::Image& image)
{
    Lettering l;
    float sum = 0.0f;
    int count = 0;
    // The fixed rectangle leaves out the dot at the left and the frame around it, so two pictures
    // can be compared entry by entry.
    for (int y = 16; y < 64; ++y)
        for (int x = 70; x < 200; ++x)
        {
            const float b = image.getPixelAt (x, y).getPerceivedBrightness();
            l.ink.push_back (b > 0.4f);
            if (b > 0.4f)
            {
                sum += b;
                ++count;
            }
        }
    // The mean covers ink pixels only, so thin and bold letters compare fairly. With no ink it is
    // 0 instead of a division by zero.
    l.brightness = count > 0 ? sum / (float) count : 0.0f;
    return l;
}

/** Shared ink over all ink of two letterings (1 when the same letters). */
float sameInk (const Lettering& a, const Lettering& b)
{
    int both = 0, either = 0;
    // b is read with a's indices, so both must come from letteringOf, which gives lists of equal
    // length.
    for (size_t i = 0; i < a.ink.size(); ++i)
    {
        both += a.ink[i] && b.ink[i] ? 1 : 0;
        either += a.ink[i] || b.ink[i] ? 1 : 0;
    }
    // With 500 shared pixels out of 550 inked in either picture the result is 0.91, just above the
    // limit of 0.9. Two blank pictures give 0 and so never pass as equal.
    return either > 0 ? (float) both / (float) either : 0.0f;
}
} // namespace

// The pointer over REC (and the stop button, which shows the hovered picture
// while a take runs) shows the same REC letters, only lighter: a picture with
// another word read as a recording that runs.
TEST_F (EditorBaseTest, RegressionTheHoveredRecordButtonShowsTheSameLettersInWhite)
{
    auto& e = make (true);
    const auto idle = letteringOf (paintedRecordButton (e.startRecordingButton, false));
    const auto hovered = letteringOf (paintedRecordButton (e.startRecordingButton, true));
    const auto stop = letteringOf (paintedRecordButton (e.stopRecordingButton, false));

    // Makes sure there are letters at all before their likeness is judged.
    EXPECT_GT (std::count (idle.ink.begin(), idle.ink.end(), true), 400);
    EXPECT_GT (sameInk (idle, hovered), 0.9f);
    EXPECT_GT (sameInk (idle, stop), 0.9f);
    EXPECT_GT (hovered.brightness, 0.8f) << "idle " << idle.brightness;
    EXPECT_GT (hovered.brightness, idle.brightness + 0.1f);
}

TEST_F (EditorBaseTest, PluginRecordKeyDoesNothing)
{
    auto& e = make (false);
    // The plug-in reports the key as used although it records nothing, so JUCE does not offer it
    // to anyone else.
    EXPECT_TRUE (e.keyPressed (juce::KeyPress ('r')));
    EXPECT_FALSE (e.recordingPopupWindow.isVisible());
    EXPECT_FALSE (processor->recorder.isRecording());
}

//==============================================================================
TEST_F (EditorBaseTest, TunerDisplayFallsBackToADashAfterFifteenSilentTicks)
{
    auto& e = make (false);
    auto& collector = processor->tunerCollector;
    auto& display = e.tunerPopupWindow.getTunerComponent().display;
    // Must match the 48000 in the sine below, or the detected pitch would be off by the ratio of
    // the two rates.
    collector.detector.setSampleRate (48000.0);

    e.tunerButton.onClick();
    ASSERT_TRUE (collector.isEnabled());

    // A 110 Hz tone until a window is analysed.
    juce::AudioBuffer<float> block (1, 512);
    // Counts samples across blocks, so the sine runs on without a jump. 110 Hz has a period of
    // about 436 samples, which does not fit evenly into a block of 512.
    int n = 0;
    // At most 64 blocks of 512 samples, about 0.68 seconds, and fewer once a note shows. The limit
    // keeps a detector that finds nothing from hanging the test.
    for (int i = 0; i < 64 && display.noNoteShown; ++i)
    {
        for (int s = 0; s < block.getNumSamples(); ++s, ++n)
            block.setSample (0, s, 0.5f * std::sin (juce::MathConstants<float>::twoPi * 110.0f * (float) n / 48000.0f));
        collector.pushBlock (block);
        e.updateTunerDisplay();
    }
    ASSERT_FALSE (display.noNoteShown);
    EXPECT_EQ (display.noteText, "A");

    // Silence: the note stays for 14 ticks and goes on the 15th.
    block.clear();
    for (int i = 0; i < 8; ++i)
        collector.pushBlock (block);
    ASSERT_TRUE (collector.isSilent());
    for (int tick = 1; tick <= 14; ++tick)
        e.updateTunerDisplay();
    EXPECT_EQ (display.noteText, "A");
    // Only this tick brings the dash. Counting from the first silent tick, a limit that is one too
    // low fails the check above and one too high fails the next.
    e.updateTunerDisplay();
    EXPECT_EQ (display.noteText, "-");

    // Nothing is read while the window is closed.
    e.tunerPopupWindow.quitButton->onClick();
    EXPECT_FALSE (collector.isEnabled());
    EXPECT_EQ (e.openPopupFlags, 0);
}

TEST_F (EditorBaseTest, TunerWindowKeepsTheMuteSettingAcrossOpenings)
{
    auto& e = make (false);
    auto& tuner = e.tunerPopupWindow.getTunerComponent();
    e.tunerButton.onClick();
    tuner.muteButton.setToggleState (true, juce::sendNotification);
    EXPECT_TRUE (processor->tunerCollector.isMuteOutput());

    e.tunerPopupWindow.quitButton->onClick();
    // Closing stops the collector but leaves its mute setting alone.
    EXPECT_TRUE (processor->tunerCollector.isMuteOutput());
    // Changed silently, so that button and collector disagree. Reopening must then set the button
    // from the collector, which holds the real value.
    tuner.muteButton.setToggleState (false, juce::dontSendNotification);
    e.tunerButton.onClick();
    EXPECT_TRUE (tuner.muteButton.getToggleState());

    tuner.onFineTuneValueChange (442.0f);
    EXPECT_FLOAT_EQ (processor->tunerCollector.getReferencePitch(), 442.0f);
}

//==============================================================================
TEST_F (EditorBaseTest, StandaloneShellGetsTheDeviceSelectorOnceAndItsSettingsButton)
{
    // Created before the editor, which hooks itself into the shell's settings request while it is
    // being built.
    FakeStandaloneShell shell;
    shell.firstConfiguration = std::pair<int, int> { -1, 4 };
    auto& e = make (true);

    // The shell's "Settings" button now opens the editor's in/out window.
    ASSERT_NE (shell.settingsRequest, nullptr);
    shell.settingsRequest();
    EXPECT_TRUE (e.inOutWindow.isVisible());
    EXPECT_EQ (e.openPopupFlags, KastolEditorBase::inOutWindowFlag);

    // The selector is not made with the window. The first channel check creates it, and the
    // pointer comparison below shows that a second check keeps the same object.
    EXPECT_EQ (e.inOutWindow.content.deviceSelector, nullptr);
    e.checkChannelConfigurationOnce();
    auto* selector = e.inOutWindow.content.deviceSelector.get();
    ASSERT_NE (selector, nullptr);
    EXPECT_TRUE (e.deviceSelectorCreated);
    e.checkChannelConfigurationOnce();
    EXPECT_EQ (e.inOutWindow.content.deviceSelector.get(), selector);

    // The mute switch is the shell's "shouldMuteInput", both ways.
    EXPECT_TRUE (e.inOutWindow.getMuteButton().getToggleState());
    e.inOutWindow.getMuteButton().setToggleState (false, juce::sendNotification);
    EXPECT_FALSE ((bool) shell.shouldMuteInput.getValue());
    shell.shouldMuteInput = true;
    // Read straight after the assignment: the button has to follow the shared value without
    // waiting for a message loop.
    EXPECT_TRUE (e.inOutWindow.getMuteButton().getToggleState());

    // The shell outlives the editor: its button goes back to its own dialog.
    editor.reset();
    // The request calls into the editor, so leaving it set would let the shell's button call an
    // editor that is gone.
    EXPECT_EQ (shell.settingsRequest, nullptr);
}

TEST_F (EditorBaseTest, PluginEditorLeavesTheShellAlone)
{
    FakeStandaloneShell shell;
    auto& e = make (false);
    EXPECT_EQ (shell.settingsRequest, nullptr);
    EXPECT_EQ (e.burgerMenu.inOutEntry.onClick, nullptr);
    // In the plug-in this call has to come to nothing, as the check below shows.
    e.checkChannelConfigurationOnce();
    EXPECT_EQ (e.inOutWindow.content.deviceSelector, nullptr);
}

//==============================================================================
TEST_F (EditorBaseTest, ProcessorCallbacksAreEmptiedWhenTheEditorCloses)
{
    auto& e = make (true);
    std::function<void()> slot;
    std::function<void (int)> slotWithArgument;
    int calls = 0;
    // The slots stand for callbacks owned by the processor, which live longer than the editor that
    // fills them.
    e.installProcessorCallback (slot, std::function<void()> ([&calls] { ++calls; }));
    e.installProcessorCallback (slotWithArgument, std::function<void (int)> ([&calls] (int n) { calls += n; }));
    slot();
    slotWithArgument (2);
    // The first slot adds 1 and the second adds its argument, 2.
    EXPECT_EQ (calls, 3);

    e.tunerButton.onClick();
    editor.reset();
    // The slot is refilled with a function that does nothing, not emptied: calling an empty
    // std::function throws, and the processor may call at any time.
    ASSERT_NE (slot, nullptr);
    slot();
    slotWithArgument (5);
    EXPECT_EQ (calls, 3);
    EXPECT_FALSE (processor->tunerCollector.isEnabled());

    // The processor's "GuiState" no longer reaches the editor.
    processor->guiState.setProperty (GuiStateIDs::numInputChannels, 1, nullptr);
}

// The speed trainer's switch, step and interval reach the engine through the
// editor base; the header button's right click starts and stops the engine,
// and while it plays every click of the engine swings the header icon.
TEST_F (EditorBaseTest, SpeedTrainerAndHeaderMetronomeButtonReachTheEngine)
{
    auto& e = make (true);
    auto* engine = e.metronomeManager.engine;
    ASSERT_NE (engine, nullptr);
    auto& trainer = e.metronomeTrainerPopupWindow;

    for (const bool on : { true, false })
    {
        // The synchronous notification has the whole chain run before the next line reads the
        // engine.
        trainer.tickBox.setToggleState (on, juce::sendNotificationSync);
        EXPECT_EQ (engine->isTrainerEnabled(), on);
        EXPECT_EQ (e.metronomePopupWindow.trainerButton.secondOn, on);
    }
    trainer.jumpControl.setValue (5.0, juce::sendNotificationSync);
    EXPECT_EQ (engine->getTrainerJump(), 5);
    trainer.intervalControl.setValue (4.0, juce::sendNotificationSync);
    EXPECT_EQ (engine->getTrainerInterval(), 4);

    auto& button = e.metronomeButton;
    // Sends press and release, so the test holds whichever of the two the button acts on.
    const auto rightClick = [&button]
    {
        const auto now = juce::Time::getCurrentTime();
        const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), {}, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier),
                                      0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &button, &button, now, {}, now, 1, false);
        button.mouseDown (event);
        button.mouseUp (event);
    };
    rightClick();
    EXPECT_TRUE (engine->isPlaying());
    EXPECT_TRUE (button.playing);
    EXPECT_TRUE (e.metronomePopupWindow.pauseButton.isVisible());
    EXPECT_FALSE (e.metronomePopupWindow.isVisible()) << "a right click does not open the popup";

    engine->setSampleRate (48000.0);
    // 480 samples are 10 ms at 48000 Hz, short enough that a block does not hold two beats.
    juce::AudioBuffer<float> scratch (2, 480);
    std::vector<bool> phases;
    // Ends only because the engine is playing. With it stopped, the click count would never move.
    while (phases.size() < 4)
    {
        scratch.clear();
        const int before = engine->getClickCount();
        engine->renderBlock (scratch);
        if (engine->getClickCount() != before)
        {
            // Called by hand in place of the running timer, and only after a block with a new
            // click, so each entry in phases belongs to one beat.
            e.metronomeManager.timerCallback();
            phases.push_back (button.beatPhase);
        }
    }
    EXPECT_EQ (phases, (std::vector<bool> { true, false, true, false })) << "one swing a beat";

    rightClick();
    EXPECT_FALSE (engine->isPlaying());
    EXPECT_FALSE (button.playing);
    EXPECT_FALSE (button.beatPhase);
    EXPECT_TRUE (e.metronomePopupWindow.playButton.isVisible());
}
