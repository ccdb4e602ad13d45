/*
 * Builds and tears down the parts an editor shares: header tools, popup windows, tooltip bar,
 * preset bar and display scale. The constructor links the managers to the processor and registers
 * listeners, and initEditor then adds the components step by step. shutDownEditor undoes those
 * links and can run ahead of the destructor, which calls it again without effect. Other methods
 * are written for repeated calls: the tuner display, the one-time device selector and the
 * throttled look at the current display.
 */
#include "modules/KX_core/editor/KastolEditorBase.h"

#include "modules/KX_core/editor/DisplayScale.h"
#include "modules/KX_core/editor/ExternalOpener.h"
#include "modules/KX_core/gui/MorvaneSection.h"
#include "modules/KX_core/ids/KXIdentifiers.h"
#include "modules/KX_core/state/StateAndPresetManager.h"

namespace
{
juce::File defaultUserManual()
{
#ifdef KX_MACHINE_DATA_DIR
    const juce::File machineData (KX_MACHINE_DATA_DIR);
#else
    const juce::File machineData ("/usr/local/share");
#endif
    // Only composes the path; whether the document exists is not checked here.
    return machineData.getChildFile (kx::folders::maker)
        .getChildFile (kx::folders::product)
        .getChildFile (juce::String (kx::folders::product) + " - User Manual.pdf");
}
} // namespace

// The listener keeps a reference to guiStateUpdateFunctions, so the map must stay alive as long as
// the listener does. No child component is added here; that is left to initEditor.
KastolEditorBase::KastolEditorBase (KastolProcessorBase& processorToUse, juce::AudioProcessorValueTreeState& state,
                                    bool withGateWindow, bool withDspQualityOption)
    : juce::AudioProcessorEditor (processorToUse),
      processor (processorToUse),
      valueTreeState (state),
      isStandalone (processorToUse.wrapperType == juce::AudioProcessor::wrapperType_Standalone),
      guiStateUpdateFunctions ({ { GuiStateIDs::numInputChannels, [this] (const juce::var&) { placeCentredPopups(); } } }),
      guiStateListener (processorToUse.guiState, guiStateUpdateFunctions),
      componentNames (KXComponentNames::getInstance()),
      tunerComponentNames (TunerComponentNames::getInstance()),
      tunerPopupWindow (state),
      hasGateWindow (withGateWindow),
      hasDspQualityOption (withDspQualityOption),
      burgerMenu (isStandalone, withGateWindow),
      preferencesWindow (isStandalone, withDspQualityOption),
      gateSettingsWindow (state),
      websiteNewsManager (std::make_shared<WebsiteNewsManager>()),
      kxFonts (KXFonts::getInstance()),
      userManual (defaultUserManual())
{
    // The manager is held by a shared_ptr and could outlive the editor, so shutDownEditor clears
    // this raw pointer again.
    websiteNewsManager->websiteNews = &processor.websiteNews;

    if (isStandalone)
    {
        recordingFileManager.recorder = &processor.recorder;
        metronomeManager.engine = &processor.metronome;
    }

    const juce::PluginHostType host;
    isLiveHost = host.isAbletonLive();
    isCubaseHost = host.isCubase();

    // A global listener hears mouse events from components outside this editor too, and must be
    // removed before the editor is gone.
    juce::Desktop::getInstance().addGlobalMouseListener (this);
    valueTreeState.addParameterListener (dspQualityParameterID.getParamID(), this);
    setWantsKeyboardFocus (true);

    juce::Logger::writeToLog ("KastolEditorBase::KastolEditorBase");
}

KastolEditorBase::~KastolEditorBase()
{
    juce::Logger::writeToLog ("KastolEditorBase::~KastolEditorBase");
    shutDownEditor();
    // Released after the shutdown, which still compares the tooltip font with this font set.
    kxFonts.reset();
}

void KastolEditorBase::shutDownEditor()
{
    if (editorShutDown)
        return;
    // Set before the work, so a call that arrives while the steps below run also returns at once.
    editorShutDown = true;

    // Pictures nobody will see: the tasks not begun are dropped, those that run end
    // by themselves (they hold what they use) and their results are thrown away.
    kx::abandonPictureTasksWithin (*this);

    valueTreeState.removeParameterListener (dspQualityParameterID.getParamID(), this);
    processor.tunerCollector.setEnabled (false);
    juce::Desktop::getInstance().removeGlobalMouseListener (this);

    // Stopped first, so that no tick follows once the engine pointer is cleared.
    metronomeManager.stopTimer();
    metronomeManager.engine = nullptr;
    recordingFileManager.recorder = nullptr;

    // Asking without creating avoids bringing the settings object back to life just to remove a
    // listener from it.
    if (auto* settings = SettingsManager::getInstanceWithoutCreating())
        settings->removeListener (this);

    if (audioSettingsHolder != nullptr)
    {
        audioSettingsHolder->audioSettingsRequest() = std::move (previousAudioSettingsRequest);
        audioSettingsHolder = nullptr;
    }

    // Callbacks that do nothing replace the installed ones, so the manager can still call them
    // without reaching this editor.
    websiteNewsManager->setNotificationDotsVisible = [] (bool) {};
    websiteNewsManager->hasAcknowledgedVersion = [] { return false; };
    websiteNewsManager->storeAcknowledgedVersion = [] (int) {};
    websiteNewsManager->websiteNews = nullptr;

    if (presetManagerComponent != nullptr)
    {
        presetManagerComponent.reset();
        // The state manager is reached through the processor, which outlives the editor, so no
        // callback aimed at the deleted bar may stay in it.
        if (processor.stateManager != nullptr)
            processor.stateManager->refreshSnapshotButtons = [] {};
    }

    // Undone in reverse order of installation, so a callback installed over an earlier one is
    // taken away before it.
    for (auto it = installedCallbackResets.rbegin(); it != installedCallbackResets.rend(); ++it)
        (*it)();
    installedCallbackResets.clear();

    // The tooltip font lives in this editor's font set.
    if (tooltipCjkFont == &kxFonts->fonts[(size_t) kx::kxFontsCjkPosition])
        tooltipCjkFont = nullptr;
    tooltipBar.setLookAndFeel (nullptr);
}

//==============================================================================
void KastolEditorBase::initEditor()
{
    prepareEditor();
    beforeSettingsSetup();
    setupTooltipSettingsWindow();
    preferencesWindow.getSettingsComponent().addShowValuePopupsSettingsOption();
    setBaseLambdas();

    setLambdas();
    beforeSectionComponents();
    addSectionComponents();

    auto* settings = SettingsManager::getInstance();
    // Settings that cannot be used count as tooltips wanted; only a stored dontShowTooltips of
    // true leaves the bar out.
    const bool settingsUsable = settings != nullptr && settings->isAvailable();
    if (! settingsUsable || ! settings->getBoolValue (SettingsKeys::dontShowTooltips.toString()))
        addChildComponent (tooltipBar);

    loadPersistentImages();

    if (isStandalone)
    {
        componentNames->startRecording.applyTo (startRecordingButton);
        componentNames->stopRecording.applyTo (stopRecordingButton);
        componentNames->openRecordingsFolder.applyTo (recordingFolderButton);
        addRecorderComponents();
        addMetronomeComponents();
    }
    addTunerComponents();

    // JUCE puts later children in front, so the veil is added after the sections and header tools
    // but before the popups. It lies over the former, leaves the popups clickable, and a click on
    // it closes them.
    backgroundVeil.callbackOnMouseDown = [this] { closeAllPopups(); };
    addChildComponent (backgroundVeil);
    addChildComponent (burgerMenu);
    addChildComponent (aboutWindow);
    aboutWindow.standalone = isStandalone;
    if (isStandalone)
        addChildComponent (inOutWindow);
    addChildComponent (preferencesWindow);
    if (hasGateWindow)
        addChildComponent (gateSettingsWindow);

    addExtraPopupWindows();
    wireExtraPopupWindows();

    if (isStandalone)
    {
        addRecorderPopupWindow();
        addMetronomePopupWindow();
    }
    addTunerPopupWindow();

    if (isStandalone)
        offerLeftOverTake();
}

void KastolEditorBase::addPresetManager (KastolProcessorBase& processorToUse)
{
    if (processorToUse.stateManager == nullptr)
        return;

    // The old bar is deleted before its successor is created, so the two never exist side by side.
    presetManagerComponent.reset();
    auto bar = processorToUse.stateManager->createPresetManagerComponent (*this, 1);
    // For a moment two smart pointers concern one object. If the cast fails, this one stays null
    // and bar deletes the component on return; if it succeeds, bar.release() below prevents a
    // second delete.
    presetManagerComponent.reset (dynamic_cast<PresetManagerComponent*> (bar.get()));
    if (presetManagerComponent == nullptr)
        return; // a bar of another kind: the manager's factory was not the editor's
    bar.release();

    auto& p = *presetManagerComponent;
    p.onSnapshotButtonClicked = [this] { updateSectionStates(); };
    p.onSavePopupOpen = [this] { markPopupOpen (presetDialogFlag); };
    p.onDeletePopupOpen = [this] { markPopupOpen (presetDialogFlag); };
    p.onSavePopupClose = [this] { markPopupClosed (presetDialogFlag); };
    p.onDeletePopupClose = [this] { markPopupClosed (presetDialogFlag); };
    p.onPresetLoaded = [this] { updateSectionStates(); };
    p.openFolder = [] (const juce::File& folder) { return kx::openFolderInFileBrowser (folder); };

    p.tooltipBar = &tooltipBar;
    p.tooltipId = TooltipId::undoButton;
    p.setTooltipTargets (&tooltipBar, { { "Undo", TooltipId::undoButton },
                                        { "Redo", TooltipId::redoButton },
                                        { "Snapshot A", TooltipId::snapshotA },
                                        { "Snapshot B", TooltipId::snapshotB },
                                        { "AB Copy", TooltipId::snapshotCopy },
                                        { "BA Copy", TooltipId::snapshotCopy },
                                        { "presets", TooltipId::presetBar } });
    addAndMakeVisible (p);
}

float KastolEditorBase::getHeaderButtonSize() const
{
    // This is 4.8% of the editor's height, so about 48 for a height of 1000.
    return (float) getHeight() * 0.06f * 0.8f;
}

//==============================================================================
void KastolEditorBase::updateTunerDisplay()
{
    if (! tunerPopupWindow.isVisible())
        return;

    auto& collector = processor.tunerCollector;
    auto& display = tunerPopupWindow.getTunerComponent();
    // Silence is shown as -1.0f. When there is sound but analyseReadyWindow returns nothing, the
    // display keeps what it last showed.
    if (collector.isSilent())
        display.showPitch (-1.0f);
    else if (const auto pitch = collector.analyseReadyWindow())
        display.showPitch (*pitch);
}

void KastolEditorBase::checkChannelConfigurationOnce()
{
    if (! isStandalone || deviceSelectorCreated)
        return;

    createDeviceSelector();
    // Records that the attempt was made, not that it succeeded, so this method makes it only once.
    deviceSelectorCreated = true;
}

void KastolEditorBase::createDeviceSelector()
{
    auto* window = kx::findStandaloneWindow();
    auto* holder = window != nullptr ? window->getStandaloneHolder() : nullptr;
    if (holder == nullptr)
        return;

    // The holder's first channel configuration is the fallback, with negative counts raised to 0,
    // and existing buses override it. A configuration of 1 in and 2 out with a stereo main input
    // bus gives 2 inputs; without input buses it stays at 1.
    int maxInputs = 0, maxOutputs = 0;
    if (const auto first = holder->getFirstChannelConfiguration())
    {
        maxInputs = juce::jmax (0, first->first);
        maxOutputs = juce::jmax (0, first->second);
    }
    if (processor.getBusCount (true) > 0)
        maxInputs = processor.getMainBusNumInputChannels();
    if (processor.getBusCount (false) > 0)
        maxOutputs = processor.getMainBusNumOutputChannels();

    inOutWindow.createDeviceSelector (holder->getStandaloneDeviceManager(), maxInputs, maxOutputs);
    // Button and holder now share one value, so a change on either side shows on the other.
    inOutWindow.getMuteButton().getToggleStateValue().referTo (holder->getShouldMuteInputValue());
}

void KastolEditorBase::updateDisplayScaleThrottled()
{
    // The counter is compared before it is raised: after a reset, fourteen calls compare 0 to 13
    // and return, and the fifteenth compares 14 and does the update.
    if (displayScaleCounter++ >= 14)
    {
        displayScaleCounter = 0;
        updateDisplayScale();
    }
}

KastolEditorBase::DisplayInfo KastolEditorBase::getCurrentDisplay() const
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* display = displays.getDisplayForRect (getScreenBounds());
    // A rectangle that matches no display falls back to the primary one, and without that to a
    // default DisplayInfo.
    if (display == nullptr)
        display = displays.getPrimaryDisplay();
    if (display == nullptr)
        return {};
    return { display->scale, display->userArea };
}

void KastolEditorBase::updateDisplayScale()
{
    const auto display = getCurrentDisplay();
    // The user area is in logical units, so 1280 x 720 at scale 1.5 becomes 1920 x 1080. An
    // unchanged result ends the update before any picture is touched.
    const juce::Point<int> physical ((int) (display.scale * display.userArea.getWidth()),
                                     (int) (display.scale * display.userArea.getHeight()));
    if (physical == lastDisplaySize)
        return;

    lastDisplaySize = physical;
    isHiDpi = display.scale > 1.0;
    displayScaleChanged();
    if (! isHiDpi)
        applyReferenceScale();
    resized();
}

// An editor 900 wide with a design width of 1800 hands on 0.5.
void KastolEditorBase::displayScaleChanged()
{
    // Without a design width (editorReference) the pictures keep their own size.
    const double scale = editorReference.x > 1 ? (double) getWidth() / (double) editorReference.x : 1.0;
    for (auto* child : getChildren())
        kx::applyDisplayScale (*child, isHiDpi, scale);
}

void KastolEditorBase::applyReferenceScale()
{
    displayScaleChanged();
}

//==============================================================================
void KastolEditorBase::clickIfEnabled (juce::Button& button)
{
    // Calls onClick directly, so the button's toggle state and its other listeners are not
    // involved.
    if (button.isEnabled() && button.onClick != nullptr)
        button.onClick();
}

bool KastolEditorBase::keyPressed (const juce::KeyPress& key)
{
    juce::AudioProcessorEditor::keyPressed (key);

    // JUCE's description includes modifiers, as in "ctrl + R", so only the bare key matches;
    // lower-casing makes the comparison independent of the letter's case.
    if (key.getTextDescription().toLowerCase() != "r")
        return false;

    // A typed "r" belongs to the text field that has the focus.
    if (dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent()) != nullptr)
        return false;

    // The visible button decides, so one key both starts and stops. The cast gives both branches a
    // common type. The key counts as handled even when the button is disabled and nothing is
    // clicked.
    clickIfEnabled (startRecordingButton.isVisible() ? static_cast<juce::Button&> (startRecordingButton) : stopRecordingButton);
    return true;
}

void KastolEditorBase::parameterChanged (const juce::String&, float)
{
    // "DSP-Quality" is watched so that a product with that parameter can follow it;
    // the base itself has nothing to do (and may be called on the audio thread).
}
