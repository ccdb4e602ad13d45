// The callbacks that the editor base installs into its members during initEditor:
// popup open and close, menu entries, preference rows, the store-version notice,
// the header tools and their popups.

#include "modules/KX_core/editor/KastolEditorBase.h"

#include "modules/KX_core/gui/MessageBoxes.h"
#include "modules/KX_core/ids/KXIdentifiers.h"
#include "modules/KX_core/log/KXNotices.h"

#include <ctime>

namespace
{
/** "riff_" + local time as 2024_03_05_07-41PM + "_". */
juce::String defaultRecordingName()
{
    const std::time_t now = std::time (nullptr);
    std::tm local {};
    localtime_r (&now, &local);
    char text[40] = {};
    std::strftime (text, sizeof (text), "%Y_%m_%d_%I-%M%p", &local);
    return "riff_" + juce::String (text) + "_";
}
} // namespace

// Setting a bit twice changes nothing, so an opener and the popup's own open callback may both
// call this.
void KastolEditorBase::markPopupOpen (int flag)
{
    openPopupFlags |= flag;
    showBackgroundVeil();
}

void KastolEditorBase::markPopupClosed (int flag)
{
    // The bit goes first, because hideBackgroundVeil refuses while any bit is left. With 4 and 8
    // set, closing the preferences leaves 8 and the veil stays.
    openPopupFlags &= ~flag;
    hideBackgroundVeil();
}

// The popup is visible before its callback runs, because callbacks take the keyboard focus, which
// JUCE gives only to a component that is showing. There is no check for an open popup: a second
// call fires the callback again.
void KastolEditorBase::openPopup (KXPopupWindow& popup)
{
    popup.setVisible (true);
    if (popup.onWindowOpen != nullptr)
        popup.onWindowOpen();
}

// Closing a hidden popup does nothing, so closeAllPopups can try each one without firing callbacks
// for those that were never open. Hiding comes before the callback, which therefore sees the popup
// as gone and cannot close it twice.
void KastolEditorBase::closePopup (KXPopupWindow& popup)
{
    if (! popup.isVisible())
        return;
    popup.setVisible (false);
    if (popup.onWindowClose != nullptr)
        popup.onWindowClose();
}

//==============================================================================
void KastolEditorBase::setupTooltipSettingsWindow()
{
    auto& settingsList = preferencesWindow.getSettingsComponent();
    settingsList.addShowTooltipSettingsOption();
    settingsList.addTooltipLanguageOption();

    if (auto* settings = SettingsManager::getInstance())
        settings->addListener (this, SettingsKeys::tooltipsLanguage.toString(), [this] { applyTooltipLanguage(); });
    // The stored language holds from the start, not only after its next change.
    applyTooltipLanguage();

    // The label keeps only a pointer. tooltipLookAndFeel is declared before tooltipBar in the
    // class and so is destroyed after it; keep that order.
    tooltipBar.setLookAndFeel (&tooltipLookAndFeel);
    setTooltipBarColour();
    setTooltipBarFont();
}

// Writes the language and the CJK font that the tooltip code shares, then refreshes the bar. It
// runs once during setup and again on each change of the setting.
void KastolEditorBase::applyTooltipLanguage()
{
    auto* settings = SettingsManager::getInstance();
    if (settings == nullptr || ! settings->isAvailable())
    {
        // Without a usable settings store the language falls back to 0 and the CJK font is
        // dropped.
        currentTooltipLanguage = 0;
        tooltipCjkFont = nullptr;
        kx::refreshTooltip (&tooltipBar);
        return;
    }
    currentTooltipLanguage = settings->getIntValue (SettingsKeys::tooltipsLanguage.toString());
    // This points into the array owned by kxFonts, not at a copy, so it is valid only as long as
    // that object lives.
    tooltipCjkFont = currentTooltipLanguage == TooltipLanguage::chinese ? &kxFonts->fonts[(size_t) kx::kxFontsCjkPosition] : nullptr;

    // Every control reads the language when the pointer enters it; the text shown
    // right now changes with it.
    kx::refreshTooltip (&tooltipBar);
}

// Off takes the bar out of the editor altogether instead of hiding it, so its parent tells whether
// it is shown.
void KastolEditorBase::setTooltipBarShown (bool shown)
{
    if (! shown)
    {
        removeChildComponent (&tooltipBar);
        return;
    }
    if (tooltipBar.getParentComponent() == this)
        return;

    // Under the veil, so that no popup is ever covered by the bar.
    const int veilIndex = getIndexOfChildComponent (&backgroundVeil);
    // Inserting at the veil's own index pushes the veil one step up and leaves the bar directly
    // beneath it. Were the veil not a child yet, the index would be -1 and the bar would land on
    // top.
    addChildComponent (tooltipBar, veilIndex);
    tooltipBar.setVisible (true);
    layoutTooltipBar();
}

void KastolEditorBase::setBaseLambdas()
{
    auto& settingsList = preferencesWindow.getSettingsComponent();

    // The window's own callbacks keep the bit, so every way of opening or closing it through
    // openPopup and closePopup keeps the veil right.
    aboutWindow.onWindowClose = [this] { markPopupClosed (aboutWindowFlag); };
    aboutWindow.onWindowOpen = [this] { markPopupOpen (aboutWindowFlag); };

    // Wraps a menu action so that the menu is gone before the action opens a window or leaves the
    // application. The action is moved into the returned function, which owns it from then on.
    const auto entryAction = [this] (std::function<void()> action) {
        return [this, action = std::move (action)] {
            closeMenu();
            action();
        };
    };
    if (isStandalone)
        burgerMenu.inOutEntry.onClick = entryAction ([this] { openInOutWindow(); });
    burgerMenu.preferencesEntry.onClick = entryAction ([this] { openPreferencesWindow(); });
    if (hasGateWindow)
        burgerMenu.gateEntry.onClick = entryAction ([this] { openGateSettingsWindow(); });
    // Opening the products page also counts as having seen the store version.
    burgerMenu.productsEntry.onClick = entryAction ([this] {
        openProductsPage();
        websiteNewsManager->markStoreVersionSeen();
    });
    burgerMenu.manualEntry.onClick = entryAction ([this] { openUserManual(); });
    settingsList.setTooltipsStatus = [this] (bool show) { setTooltipBarShown (show); };
    burgerMenu.aboutEntry.onClick = entryAction ([this] { openAboutWindow(); });

    setupSettingsWindowLambdas();

    preferencesWindow.onWindowClose = [this] { markPopupClosed (preferencesWindowFlag); };
    preferencesWindow.onWindowOpen = [this] { markPopupOpen (preferencesWindowFlag); };

    settingsList.setMonoStatus = [this] (bool mono) {
        // The property is stored before the processor updates its channels, so the new mode is in
        // place when that call runs.
        processor.guiState.setProperty (GuiStateIDs::monoInputMode, mono, nullptr);
        processor.updateChannelConfig();
    };
    settingsList.setUltraQualityStatus = [this] (bool high) {
        // Products without this parameter leave the pointer null; the toggle is then logged and
        // ignored.
        if (processor.dspQualityParam == nullptr)
        {
            juce::Logger::writeToLog ("Warning: dspQualityParam is nullptr");
            return;
        }
        // The parameter takes normalised values, so on and off are the two ends of its range. The
        // host is told, which lets it record the change.
        processor.dspQualityParam->setValueNotifyingHost (high ? 1.0f : 0.0f);
    };

    if (hasGateWindow)
    {
        gateSettingsWindow.onWindowClose = [this] { markPopupClosed (gateWindowFlag); };
        gateSettingsWindow.onWindowOpen = [this] { markPopupOpen (gateWindowFlag); };
    }

    // One notice feeds two places: the dot on the menu entry and whatever the product editor shows
    // through its hook.
    websiteNewsManager->setNotificationDotsVisible = [this] (bool visible) {
        burgerMenu.productsEntry.showNotificationDot = visible;
        burgerMenu.productsEntry.repaint();
        setNotificationDotsVisible (visible);
    };
    // Only the presence of the key is tested here, not the number under it.
    websiteNewsManager->hasAcknowledgedVersion = [] {
        auto* settings = SettingsManager::getInstance();
        return settings != nullptr && settings->hasValue (lastStoreVersionKey);
    };
    // Captures nothing of the editor. Without a settings store the version is not kept.
    websiteNewsManager->storeAcknowledgedVersion = [] (int version) {
        if (auto* settings = SettingsManager::getInstance())
            settings->setIntValue (lastStoreVersionKey, version);
    };
}

void KastolEditorBase::setupSettingsWindowLambdas()
{
    // The in/out window and the shell's audio settings request belong to the standalone
    // application, so a plug-in installs neither.
    if (! isStandalone)
        return;

    inOutWindow.onWindowOpen = [this] { markPopupOpen (inOutWindowFlag); };
    inOutWindow.onWindowClose = [this] { markPopupClosed (inOutWindowFlag); };

    auto* window = kx::findStandaloneWindow();
    auto* holder = window != nullptr ? window->getStandaloneHolder() : nullptr;
    // The window callbacks above are in place by now; without a holder only the shell's request
    // stays as it was.
    if (holder == nullptr)
        return;

    // Put back in shutDownEditor: the shell outlives every editor it shows.
    audioSettingsHolder = holder;
    // Must be read before the next statement overwrites the slot, or there would be nothing to put
    // back.
    previousAudioSettingsRequest = holder->audioSettingsRequest();
    // The safe pointer turns null when the editor is destroyed, so a late request does nothing
    // instead of reaching a dead object.
    holder->audioSettingsRequest() = [safe = juce::Component::SafePointer<KastolEditorBase> (this)] {
        if (safe != nullptr)
            safe->openInOutWindow();
    };
}

//==============================================================================
void KastolEditorBase::addRecorderComponents()
{
    // The tools start ready to record: the start button is visible and enabled, the stop button
    // hidden and disabled. The callbacks below move between this state, recording, and waiting for
    // the take to be saved or deleted.
    addAndMakeVisible (startRecordingButton);
    addChildComponent (stopRecordingButton);
    stopRecordingButton.setEnabled (false);
    addAndMakeVisible (recordingFolderButton);
    addAndMakeVisible (recordingIndicator);

    startRecordingButton.onClick = [this] {
        if (auto* recorder = recordingFileManager.recorder)
        {
            // The take goes into the manager's temporary file; the player names it and chooses its
            // fate only after stopping.
            const auto started = recorder->startRecording (recordingFileManager.getTempFile());
            if (started.failed())
            {
                // Leaves before any button changes, so after a failed start the record button is
                // still there to try again.
                kx::notice ("Recording did not start: " + started.getErrorMessage());
                showRecorderProblem ("Recording not started", started.getErrorMessage());
                return;
            }
        }
        startRecordingButton.setEnabled (false);
        stopRecordingButton.setEnabled (true);
        startRecordingButton.setVisible (false);
        stopRecordingButton.setVisible (true);
        recordingIndicator.startBlinking();
    };

    stopRecordingButton.onClick = [this] {
        // Starts as ok, so that a missing recorder is not reported as a failed stop.
        auto stopped = juce::Result::ok();
        if (auto* recorder = recordingFileManager.recorder)
            stopped = recorder->stopRecording();
        // Neither button works while the dialog is open. The start button comes back into view
        // below but stays disabled until the take is saved or deleted, so no new take can begin
        // over the waiting one.
        startRecordingButton.setEnabled (false);
        stopRecordingButton.setEnabled (false);
        // Opening comes before the note, because the open callback calls clearMessages.
        openPopup (recordingPopupWindow);
        if (stopped.failed())
        {
            kx::notice ("Recording stopped with a problem: " + stopped.getErrorMessage());
            recordingPopupWindow.setTakeNote (stopped.getErrorMessage());
        }
        startRecordingButton.setVisible (true);
        stopRecordingButton.setVisible (false);
        recordingIndicator.showSteady();
    };

    // A write that failed (a full disk) ends the take at once: the save dialog
    // then says how much of it there is.
    recordingIndicator.onBlink = [this] {
        auto* recorder = recordingFileManager.recorder;
        // The stop button is enabled only during a take, so the check on it keeps a later blink
        // from stopping the same take again.
        if (recorder != nullptr && recorder->isRecording() && recorder->hasWriteFailed() && stopRecordingButton.isEnabled())
        {
            stopRecordingButton.onClick();
            // Follows the click because that opens the dialog, and the dialog's open callback
            // takes the keyboard focus. Here the dialog appears without the player having asked
            // for it.
            recordingPopupWindow.keepKeysOutOfTheName();
        }
    };

    showRecorderProblem = [] (const juce::String& title, const juce::String& message) { kx::showWarning (title, message); };

    recordingFolderButton.onClick = [] { openRecordingsFolder(); };
}

// Wires the two dialogs that end a take. There are two ways out, a successful save and a confirmed
// delete, and both close the save dialog and enable the record button again; a failed save or a
// cancelled delete returns to the save dialog.
void KastolEditorBase::addRecorderPopupWindow()
{
    addChildComponent (recordingPopupWindow);
    addChildComponent (confirmDeleteRecordingPopupWindow);

    auto& save = recordingPopupWindow;
    auto& confirm = confirmDeleteRecordingPopupWindow;

    save.onWindowOpen = [this] {
        // This bit is not cleared by closeAllPopups, which leaves the save dialog alone, so a
        // click on the veil cannot lose the take.
        markPopupOpen (saveRecordingDialogFlag);
        recordingPopupWindow.clearMessages();
        recordingPopupWindow.fileNameEditor.setText (defaultRecordingName(), true);
        recordingPopupWindow.grabKeyboardFocus();
    };
    save.onWindowClose = [this] {
        markPopupClosed (saveRecordingDialogFlag);
        // Gives the keys back to the editor, since the focused dialog has just been hidden.
        grabKeyboardFocus();
    };
    save.saveRecordingClicked = [this] (juce::StringRef name) {
        auto* settings = SettingsManager::getInstance();
        // Folder and format are read at every save, so a change in the preferences counts for the
        // take already waiting. Without a settings store the folder is empty and the format is not
        // Ogg.
        const auto folder = settings != nullptr ? settings->getStringValue (SettingsKeys::recFolderDir.toString()) : juce::String();
        const bool ogg = settings != nullptr && settings->getBoolValue (SettingsKeys::recOggFormat.toString());
        const auto saved = recordingFileManager.saveRecording (name, folder, ogg);
        if (saved.failed())
        {
            // The dialog stays open with the typed name and says why.
            kx::notice ("Recording not saved: " + saved.getErrorMessage());
            recordingPopupWindow.showSaveProblem (saved.getErrorMessage());
            return;
        }
        // Reached only after a successful save. Only now may a new take begin.
        closePopup (recordingPopupWindow);
        startRecordingButton.setEnabled (true);
        recordingFolderButton.startBlinking();
    };
    // The confirmation has no bit in openPopupFlags: it lies over the save dialog, whose bit
    // already holds the editor's veil up.
    save.deleteRecordingClicked = [this] {
        confirmDeleteRecordingPopupWindow.setVisible (true);
        confirmDeleteRecordingPopupWindow.onWindowOpen();
    };

    confirm.onWindowOpen = [this] {
        // This is the save dialog's own veil, not the editor's; it dims the dialog behind the
        // question.
        recordingPopupWindow.veil.setVisible (true);
        confirmDeleteRecordingPopupWindow.grabKeyboardFocus();
        // The focus ends on Cancel, so that the keyboard does not start on the choice that
        // deletes.
        confirmDeleteRecordingPopupWindow.cancelButton.grabKeyboardFocus();
    };
    // Runs for both answers, because each handler below hides the confirmation and then calls it.
    confirm.onWindowClose = [this] { recordingPopupWindow.veil.setVisible (false); };
    confirm.cancelClicked = [this] {
        confirmDeleteRecordingPopupWindow.setVisible (false);
        confirmDeleteRecordingPopupWindow.onWindowClose();
    };
    confirm.confirmClicked = [this] {
        confirmDeleteRecordingPopupWindow.setVisible (false);
        confirmDeleteRecordingPopupWindow.onWindowClose();
        // "Delete forever": the take goes; saved recordings stay.
        if (const auto discarded = recordingFileManager.discardRecording(); discarded.failed())
            kx::notice ("Recording not discarded: " + discarded.getErrorMessage());
        // Also reached when discarding failed: the failure is only noted, and the player can go on
        // recording.
        closePopup (recordingPopupWindow);
        startRecordingButton.setEnabled (true);
    };
}

// Brings back the state that follows a normal stop: the save dialog is open and the record button
// waits for its outcome. Without a left-over take nothing changes.
void KastolEditorBase::offerLeftOverTake()
{
    if (! recordingFileManager.recoverLeftOverTake())
        return;

    kx::notice ("Offering the unsaved take in " + recordingFileManager.getTempFile().getFullPathName());
    // A new take would be recorded into the same temporary file as the one being offered.
    startRecordingButton.setEnabled (false);
    openPopup (recordingPopupWindow);
    recordingPopupWindow.keepKeysOutOfTheName();
    // Set after opening, since the open callback clears the dialog's messages.
    recordingPopupWindow.setTakeNote ("This take from an earlier session was not saved.");
}

void KastolEditorBase::addMetronomeComponents()
{
    componentNames->metronome.applyTo (metronomeButton);
    addAndMakeVisible (metronomeButton);
    // A left click opens the popup; starting and stopping from the header is the right click,
    // installed in addMetronomePopupWindow.
    metronomeButton.onClick = [this] {
        juce::Logger::writeToLog ("metronome button clicked");
        openPopup (metronomePopupWindow);
    };
}

// Connects the two metronome popups and the header icon with the engine. Input goes to the engine
// first, and what is shown is mostly read back from it. The engine pointer may be null, so each
// callback checks it before use.
void KastolEditorBase::addMetronomePopupWindow()
{
    addChildComponent (metronomePopupWindow);
    addChildComponent (metronomeTrainerPopupWindow);

    auto& popup = metronomePopupWindow;
    auto& trainer = metronomeTrainerPopupWindow;
    auto& manager = metronomeManager;

    popup.onWindowOpen = [this] {
        markPopupOpen (metronomePopupFlag);
        metronomePopupWindow.repaint();
        metronomePopupWindow.grabKeyboardFocus(); // its keys: tap, tempo up and down
    };
    popup.onWindowClose = [this] {
        markPopupClosed (metronomePopupFlag);
        metronomePopupWindow.closeVolumeSlider();
        // The metronome popup is already hidden here, so the trainer's close callback finds it not
        // showing and leaves the focus alone; the editor takes it below.
        closePopup (metronomeTrainerPopupWindow);
        repaint();
        grabKeyboardFocus();
    };

    metronomeButton.onRightClick = [this] {
        auto* engine = metronomeManager.engine;
        // The engine decides whether this click starts or stops. Only without one does the icon's
        // own flag count.
        const bool playing = engine != nullptr ? engine->isPlaying() : metronomeButton.playing;
        if (playing)
        {
            if (engine != nullptr)
                engine->stop();
            showMetronomeStopped();
        }
        else
        {
            if (engine != nullptr)
                engine->start();
            showMetronomePlaying();
        }
    };

    popup.tapTempoButtonClicked = [this] { metronomeManager.registerTap(); };

    popup.accentDotClicked = [this] (int beat) {
        auto* engine = metronomeManager.engine;
        // The beat is used as an index into the dots, so only 0 to maxDots - 1 may pass.
        if (! juce::isPositiveAndBelow (beat, MetronomePopupDotsComponent::maxDots))
            return;
        if (engine != nullptr)
            engine->toggleAccent (beat);
        auto& dot = *metronomePopupWindow.dots.dots[(size_t) beat];
        // Read back after the toggle, so the dot shows what the engine holds. Without an engine
        // the dot is left without an accent.
        dot.accented = engine != nullptr && engine->isAccented (beat);
        dot.repaint();
    };

    popup.noteButtonClicked = [this] {
        closePopup (metronomeTrainerPopupWindow);
        if (auto* engine = metronomeManager.engine)
        {
            // The engine steps through its values and the button then shows the one it reports, so
            // the popup keeps no order of its own.
            engine->nextNoteValue();
            showMetronomeChoice (metronomePopupWindow.noteButton, engine->getNoteValue());
        }
    };
    popup.soundButtonClicked = [this] {
        closePopup (metronomeTrainerPopupWindow);
        if (auto* engine = metronomeManager.engine)
        {
            engine->nextSound();
            showMetronomeChoice (metronomePopupWindow.soundButton, engine->getSoundIndex());
        }
    };
    // The same button opens and closes the trainer; other clicks in the metronome popup close it
    // too.
    popup.trainerButtonClicked = [this] {
        if (metronomeTrainerPopupWindow.isVisible())
            closePopup (metronomeTrainerPopupWindow);
        else
            openPopup (metronomeTrainerPopupWindow);
    };
    popup.volumeButtonClicked = [this] { closePopup (metronomeTrainerPopupWindow); };
    popup.backgroundClicked = [this] { closePopup (metronomeTrainerPopupWindow); };

    popup.beatsButtonClicked = [this] (int beats) {
        if (auto* engine = metronomeManager.engine)
            engine->setBeatsPerBar (beats);
        // Shows the count that the engine reports, not the one that was clicked.
        showMetronomeBeats();
    };
    popup.bpmSliderValueChanged = [this] (int bpm) {
        if (auto* engine = metronomeManager.engine)
            engine->setBpm (bpm);
    };
    popup.volumeValueChanged = [this] (float dB) {
        if (auto* engine = metronomeManager.engine)
            engine->setGainDb (dB);
    };
    popup.playButtonClicked = [this] {
        if (auto* engine = metronomeManager.engine)
            engine->start();
        metronomeButton.playing = true;
        metronomeButton.repaint();
    };
    popup.pauseButtonClicked = [this] {
        if (auto* engine = metronomeManager.engine)
            engine->stop();
        metronomeButton.playing = false;
        // Puts the icon back to its resting side, whichever way the last click left it.
        metronomeButton.beatPhase = false;
        metronomeButton.repaint();
    };

    // The road back from the audio thread: the manager's 60 Hz tick reports each
    // main click; the beat's dot lights and the header icon swings.
    const auto showClick = [this] (int beat) {
        metronomePopupWindow.dots.lightBeat (beat);
        // Each click flips the side, so two clicks make one full swing.
        metronomeButton.beatPhase = ! metronomeButton.beatPhase;
        metronomeButton.repaint();
    };
    // Accented and plain clicks are shown alike.
    manager.onMetronomeClick = showClick;
    manager.onMetronomeClickAccent = showClick;
    manager.onBpmUpdate = [this] (int bpm) {
        // The slider takes the value at once, but its listeners hear of it later, from the message
        // loop and not from inside this call.
        metronomePopupWindow.tempoSlider.setValue ((double) bpm, juce::sendNotificationAsync);
    };

    // While the trainer is open the metronome popup's quit button is away; the close callback
    // brings it back.
    trainer.onWindowOpen = [this] { metronomePopupWindow.quitButton->setVisible (false); };
    trainer.onWindowClose = [this] {
        auto& button = metronomePopupWindow.trainerButton;
        button.on = false;
        button.updateImage();
        metronomePopupWindow.quitButton->setVisible (true);
        metronomePopupWindow.repaint();
        // False when the trainer closes because the metronome popup did; the focus must not go to
        // a hidden window.
        if (metronomePopupWindow.isShowing())
            metronomePopupWindow.grabKeyboardFocus();
    };
    trainer.jumpValueChanged = [this] (int bpm) {
        auto* engine = metronomeManager.engine;
        if (engine != nullptr)
            engine->setTrainerJump (bpm);
        // The control is set to the value the engine kept, which need not be the one asked for.
        // Without an engine it shows 2.
        metronomeTrainerPopupWindow.jumpControl.setValue (engine != nullptr ? engine->getTrainerJump() : 2,
                                                          juce::sendNotificationAsync);
    };
    trainer.intervalValueChanged = [this] (int bars) {
        auto* engine = metronomeManager.engine;
        if (engine != nullptr)
            engine->setTrainerInterval (bars);
        metronomeTrainerPopupWindow.intervalControl.setValue (engine != nullptr ? engine->getTrainerInterval() : 2,
                                                              juce::sendNotificationAsync);
    };
    trainer.isOnValueChanged = [this] (bool on) {
        if (auto* engine = metronomeManager.engine)
            engine->setTrainerEnabled (on);
        showTrainerState();
    };

    // Last on purpose: the controls set in there notify asynchronously, and by then every callback
    // above is installed.
    copyMetronomeStateIntoPopups();
}

// Fills the popups from the engine, which keeps its state when an editor is closed. Without an
// engine they show defaults: an accent on the first beat, four beats, 0 dB and 2 for both trainer
// values.
void KastolEditorBase::copyMetronomeStateIntoPopups()
{
    auto* engine = metronomeManager.engine;
    auto& popup = metronomePopupWindow;
    auto& trainer = metronomeTrainerPopupWindow;

    for (int beat = 0; beat < MetronomePopupDotsComponent::maxDots; ++beat)
        popup.dots.dots[(size_t) beat]->accented = engine != nullptr ? engine->isAccented (beat) : beat == 0;

    if (engine != nullptr)
    {
        showMetronomeChoice (popup.noteButton, engine->getNoteValue());
        showMetronomeChoice (popup.soundButton, engine->getSoundIndex());
    }
    showMetronomeBeats();
    // No notification: the value comes from the engine and need not be sent back to it.
    popup.volumeSlider.setValue (engine != nullptr ? engine->getGainDb() : 0.0, juce::dontSendNotification);
    trainer.jumpControl.setValue (engine != nullptr ? engine->getTrainerJump() : 2, juce::sendNotificationAsync);
    trainer.intervalControl.setValue (engine != nullptr ? engine->getTrainerInterval() : 2, juce::sendNotificationAsync);

    // A new editor over a running metronome (the window was closed and opened
    // again) shows what the engine does.
    showTrainerState();
    // Only the running state needs a call, because a new editor starts out looking stopped.
    if (engine != nullptr && engine->isPlaying())
        showMetronomePlaying();
}

void KastolEditorBase::showMetronomeChoice (MetronomePopupCircleTextButton& button, int value)
{
    // An unchanged value costs no picture update.
    if (button.value == value)
        return;
    button.value = value;
    button.updateImage();
}

void KastolEditorBase::showMetronomeBeats()
{
    auto* engine = metronomeManager.engine;
    auto& popup = metronomePopupWindow;
    popup.beatCount = engine != nullptr ? engine->getBeatsPerBar() : 4;
    // The dots are limited to the range the popup can show, while popup.beatCount keeps the
    // engine's own number.
    popup.dots.beatCount = juce::jlimit (MetronomePopupWindow::minBeats, MetronomePopupWindow::maxBeats, popup.beatCount);
    popup.dots.updateVisibleDots();
    popup.updateBeatsDisplay();
}

// Also the answer to a click on the tick box: the box ends up showing the engine's state, so
// without an engine it goes back to off.
void KastolEditorBase::showTrainerState()
{
    auto* engine = metronomeManager.engine;
    const bool on = engine != nullptr && engine->isTrainerEnabled();
    auto& trainer = metronomeTrainerPopupWindow;
    // Must stay silent, since this method runs inside the callback that a change of the tick box
    // fires.
    trainer.tickBox.setToggleState (on, juce::dontSendNotification);
    trainer.updateEnabledState();
    auto& button = metronomePopupWindow.trainerButton;
    // secondOn follows whether the trainer is enabled, unlike the button's on flag, which is
    // cleared when the trainer window closes.
    button.secondOn = on;
    button.updateImage();
}

// Brings the header icon and the popup's play and pause buttons into step when the start did not
// come from the popup itself.
void KastolEditorBase::showMetronomePlaying()
{
    metronomeButton.playing = true;
    metronomeButton.repaint();
    metronomePopupWindow.playButton.setVisible (false);
    metronomePopupWindow.pauseButton.setVisible (true);
}

void KastolEditorBase::showMetronomeStopped()
{
    metronomeButton.playing = false;
    metronomeButton.beatPhase = false;
    metronomeButton.repaint();
    metronomePopupWindow.playButton.setVisible (true);
    metronomePopupWindow.pauseButton.setVisible (false);
    // A dot lit by the last click would otherwise stay lit, as no further click follows to move
    // the light on.
    metronomePopupWindow.dots.clearClickIndicators();
}

void KastolEditorBase::addTunerComponents()
{
    tunerComponentNames->tuner.applyTo (tunerButton);
    addAndMakeVisible (tunerButton);
    tunerButton.onClick = [this] {
        juce::Logger::writeToLog ("tuner button clicked");
        openPopup (tunerPopupWindow);
    };
}

void KastolEditorBase::addTunerPopupWindow()
{
    addChildComponent (tunerPopupWindow);

    // The reference pitch lives in the processor: a new editor starts from the
    // last value chosen.
    auto& tuner = tunerPopupWindow.getTunerComponent();
    auto& pitch = tuner.fineTuneSlider;
    // The slider holds the new value as soon as setValue returns and only the notification waits,
    // so the two lines below can already read it.
    pitch.setValue (processor.tunerCollector.getReferencePitch(), juce::sendNotificationAsync);
    tuner.display.referencePitch = (float) pitch.getValue();
    pitch.updateReferencePitchLabel ((int) pitch.getValue());

    tunerPopupWindow.onWindowOpen = [this] {
        markPopupOpen (tunerPopupFlag);
        placeTunerPopup();
        // The tuner is enabled only while its popup is open; the close callback is the other half
        // of this pair.
        processor.tunerCollector.setEnabled (true);
        // Read at every opening, because the mute state lives in the processor. Without
        // notification, showing it does not count as a click.
        tunerPopupWindow.getTunerComponent().muteButton.setToggleState (processor.tunerCollector.isMuteOutput(),
                                                                          juce::dontSendNotification);
    };
    tunerPopupWindow.onWindowClose = [this] {
        markPopupClosed (tunerPopupFlag);
        processor.tunerCollector.setEnabled (false);
    };
    tuner.muteButtonClicked = [this] (bool on) { processor.tunerCollector.setMuteOutput (on); };
    // Goes straight to the processor, where the next editor finds it again.
    tuner.onFineTuneValueChange = [this] (float hz) { processor.tunerCollector.setReferencePitch (hz); };
}
