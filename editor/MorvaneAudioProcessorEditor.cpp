#include "editor/MorvaneAudioProcessorEditor.h"

#include "editor/HostControlMapping.h"
#include "editor/cabinet/CabinetIRWiring.h"

#include "modules/KX_core/editor/ExternalOpener.h"
#include "modules/KX_core/ids/KXIdentifiers.h"
#include "modules/KX_core/state/StateAndPresetManager.h"
#include "processor/presets/PluginStateAndPresetManager.h"

#include <optional>

namespace
{
constexpr int defaultUIWidth = 1350;
constexpr int smallestWidth = 700, largestWidth = 5000;
} // namespace

void MorvaneAudioProcessorEditor::installAsProductEditor()
{
    MorvaneAudioProcessor::editorFactory() = [] (MorvaneAudioProcessor& p) -> juce::AudioProcessorEditor* {
        return new MorvaneAudioProcessorEditor (p);
    };
}

int MorvaneAudioProcessorEditor::openingWidth (int storedWidth, int userAreaHeight, bool standalone)
{
    const float share = standalone ? 0.9f : 0.85f;
    if ((float) storedWidth * heightPerWidth > (float) userAreaHeight * share)
        return (int) ((float) userAreaHeight * share / heightPerWidth);
    return storedWidth;
}

MorvaneAudioProcessorEditor::MorvaneAudioProcessorEditor (MorvaneAudioProcessor& p)
    : MorvaneAudioProcessorEditor (p, std::optional<DisplayInfo>())
{
}

MorvaneAudioProcessorEditor::MorvaneAudioProcessorEditor (MorvaneAudioProcessor& p, DisplayInfo display)
    : MorvaneAudioProcessorEditor (p, std::optional<DisplayInfo> (display))
{
}

MorvaneAudioProcessorEditor::MorvaneAudioProcessorEditor (MorvaneAudioProcessor& p, std::optional<DisplayInfo> display)
    : KastolEditorBase (p, p.parameters, false, false),
      morvane (p),
      colors (Colors::getInstance()),
      fonts (Fonts::getInstance()),
      topBar (p.parameters, &tooltipBar),
      inOutNav (p.parameters, &tooltipBar),
      stereoPan (p.parameters, &tooltipBar),
      stomp (p.parameters, &tooltipBar),
      preamp (p.parameters, &tooltipBar),
      cab (p.parameters, &tooltipBar, p.guiState),
      eq (p.parameters, &tooltipBar),
      fx (p.parameters, &tooltipBar),
      oversamplingPanel (p.parameters, &tooltipBar),
      sections { &stomp, &preamp, &cab, &eq, &fx },
      scaledSections { &topBar, &inOutNav, &stomp, &preamp, &cab, &eq, &fx },
      externalIREditorManager (2, cab.irButtonsManager, p.externalIRManager,
                               [&p] (int slot, const juce::String& path) { p.getPluginStateManager().setExternalIRName (slot, path); }),
      fixedDisplay (std::move (display))
{
    const int storedWidth = processor.stateManager != nullptr ? processor.stateManager->lastUIWidth : defaultUIWidth;
    const int width = openingWidth (storedWidth, getCurrentDisplay().userArea.getHeight(), isStandalone);

    // paint covers every pixel with an opaque colour: the window and its content
    // paint nothing under the editor (each repaint filled its area two more times).
    jassert ((*colors)[0].isOpaque());
    setOpaque (true);

    setLookAndFeel (&lookAndFeel);
    lookAndFeel.setColour (juce::DrawableButton::backgroundColourId, juce::Colours::transparentBlack);
    lookAndFeel.setColour (juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);

    aspectRatio = heightPerWidth;
    menuWidthRatio = 0.24f;
    menuTopRatio = 0.07f;
    menuAnchoredAtTop = true;

    initEditor();

    // The heights are those the editor takes at these widths (the width's share,
    // truncated): 498 and 3562.
    setResizeLimits (smallestWidth, (int) ((float) smallestWidth * heightPerWidth), largestWidth,
                     (int) ((float) largestWidth * heightPerWidth));
    setResizable (! (isLiveHost || isCubaseHost), true);
    if (! isStandalone)
        if (auto* constrainer = getConstrainer())
            constrainer->setFixedAspectRatio (1.0 / heightPerWidth);
    setSize (width, (int) ((float) width * heightPerWidth));

    updateDisplayScale();
    aboutWindow.title.setText ("QRT\nMor_Vane 100", juce::dontSendNotification);

    showInitialSection();
    updateSectionStates();

    morvane.resetPeakLevels();
    startTimerHz (30);
    WebsiteNewsManager::checkWebsiteNewsAsync (websiteNewsManager);

    filterDevToggle.setToggleState (morvane.editorViewFlags[0], juce::dontSendNotification);
    ampDevToggle.setToggleState (morvane.editorViewFlags[1], juce::dontSendNotification);
    oversamplingDevToggle.setToggleState (morvane.editorViewFlags[2], juce::dontSendNotification);
    showDeveloperPanels (0, morvane.editorViewFlags[0]);
    showDeveloperPanels (1, morvane.editorViewFlags[1]);

    cab.setUndoManager (&processor.undoManager);
    // Tapped intervals are named as notes at the tempo the delay plays its synced notes at.
    fx.delay.tapTempo.setTempoSource ([&delayStage = p.getDelay()] { return (int) delayStage.readHostBpm(); });

    oversamplingPanel.setVisible (morvane.editorViewFlags[2]);
    oversamplingPanel.updateVisibility();

    if (auto* settings = SettingsManager::getInstance())
        settings->refreshListener (this);
}

MorvaneAudioProcessorEditor::~MorvaneAudioProcessorEditor()
{
    if (auto* settings = SettingsManager::getInstanceWithoutCreating())
        settings->removeListener (this);
    // Empties the processor's callbacks, clears the tuner flag, waits for picture tasks.
    shutDownEditor();
    stopTimer();
    setLookAndFeel (nullptr);
}

//==============================================================================
void MorvaneAudioProcessorEditor::prepareEditor()
{
    // The reference design: 2560 wide, children placed with the vertical offset 66.
    editorReference = { referenceWidth, referenceTop };
    for (auto* section : scaledSections)
        section->editorReference = { referenceWidth, referenceTop };
}

void MorvaneAudioProcessorEditor::addSectionComponents()
{
    for (auto* screen : { static_cast<MorvaneSection*> (&stomp), static_cast<MorvaneSection*> (&preamp),
                          static_cast<MorvaneSection*> (&cab), static_cast<MorvaneSection*> (&fx),
                          static_cast<MorvaneSection*> (&eq) })
        addChildComponent (*screen);
    addAndMakeVisible (oversamplingPanel);
}

void MorvaneAudioProcessorEditor::loadPersistentImages()
{
    for (auto* strip : { static_cast<MorvaneSection*> (&inOutNav), static_cast<MorvaneSection*> (&stereoPan),
                         static_cast<MorvaneSection*> (&topBar) })
    {
        if (strip->imagesLoaded)
            continue;
        strip->imagesLoaded = true;
        strip->loadImages (true);
    }

    addAndMakeVisible (inOutNav);
    // The faders' value labels draw over the screens.
    addChildComponent (inOutNav.inputValueLabel);
    addChildComponent (inOutNav.outputValueLabel);
    addAndMakeVisible (stereoPan);
    addAndMakeVisible (topBar);
    addChildComponent (filterDevToggle);
    addChildComponent (ampDevToggle);
    addChildComponent (oversamplingDevToggle);
    addAndMakeVisible (qualityLabel);
    addAndMakeVisible (qualitySwitch);

    const auto connect = [this] (auto& widget, TooltipId id) {
        widget.tooltipBar = &tooltipBar;
        widget.tooltipId = id;
    };
    connect (qualitySwitch, TooltipId::dspQuality);
    connect (tunerButton, TooltipId::tunerButton);
    connect (startRecordingButton, TooltipId::recordButton);
    connect (stopRecordingButton, TooltipId::recordButton);
    connect (recordingFolderButton, TooltipId::recordingsFolderButton);
    connect (metronomeButton, TooltipId::metronomeButton);

    addPresetManager (processor);
}

//==============================================================================
void MorvaneAudioProcessorEditor::showInitialSection()
{
    const int current = juce::jlimit (0, SectionIndex::count - 1, processor.currentSection.load());
    if (auto* screen = sections[(size_t) current]; ! screen->imagesLoaded)
    {
        screen->imagesLoaded = true;
        screen->loadImages (true);
    }

    showSection (current);

    for (int i = 0; i < SectionIndex::count; ++i)
        inOutNav.sectionButtons[(size_t) i]->setToggleState (i == current, juce::dontSendNotification);

    for (auto* screen : sections)
    {
        if (screen->imagesLoaded)
            continue;
        screen->imagesLoaded = true;
        screen->loadImages (false);
    }

    // Once the window shows the editor, the other screens get their copies behind it.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<MorvaneAudioProcessorEditor> (this)] {
        if (safe != nullptr)
            safe->prepareHiddenScreens();
    });
}

void MorvaneAudioProcessorEditor::showSection (int index)
{
    index = juce::jlimit (0, SectionIndex::count - 1, index);
    processor.currentSection.store (index);
    auto& screen = *sections[(size_t) index];
    // The click never resamples: copies that the screen does not have yet (its
    // preparation behind the shown screen has not reached them) are rendered on
    // picture tasks ahead of any other, and meanwhile its pictures are drawn scaled.
    const kx::ScopedBackgroundCopies copiesInBackground (kx::PictureTaskPool::Priority::shown);
    // A screen is shown with its pictures: loads still on their way (a first visit
    // soon after the start, or on a machine too busy to have decoded them yet) are
    // finished first, those no picture thread has begun right here.
    kx::finishPictureLoadsWithin (screen);
    for (int i = 0; i < SectionIndex::count; ++i)
        sections[(size_t) i]->setVisible (i == index);
    kx::promotePictureCopiesWithin (screen);

    const double s = currentScale();
    applyHiDpiToSections();
    for (auto* section : scaledSections)
        if (section->isVisible())
            applyDisplay (*section, s, false);

    // The display scale last: a small amp head re-renders its picture for it on a
    // task, at the head's own scale, which must be the new one by then (a task
    // started at the old scale would put back a picture of the old size when it
    // ends after the new one).
    if (! isHiDpi)
        for (auto* section : scaledSections)
            if (section->isVisible())
                section->setDisplayScale (s, referenceWidth);

    layoutHeaderStrips();
    placeBottomRowTools();
    updateSectionStates();
}

void MorvaneAudioProcessorEditor::applyDisplay (MorvaneSection& section, double s, bool force)
{
    const bool fullSize = drawsFullSize();
    const bool modeChanges = section.hiDpi != fullSize;
    const bool scaleChanges = section.scale != s;
    if (! force && ! modeChanges && (fullSize || ! scaleChanges))
        return;

    section.scale = s;
    section.hiDpi = fullSize;
    if (modeChanges)
    {
        section.setHiDpi (fullSize);
        section.hiDpiChanged();
    }
    else
    {
        section.setScale (force, s);
        section.scaleChanged();
    }
    section.repaint();
}

void MorvaneAudioProcessorEditor::applyHiDpiToSections()
{
    const double s = currentScale();
    for (auto* section : scaledSections)
        if (section->isVisible() && section->hiDpi != drawsFullSize())
            applyDisplay (*section, s, false);
}

void MorvaneAudioProcessorEditor::finishPictureRenders()
{
    pictureRenderTimer.stopTimer();
    if (! drawingFullSize)
        return;

    drawingFullSize = false;
    const double s = currentScale();
    for (auto* section : scaledSections)
        if (section->isVisible())
            applyDisplay (*section, s, false);
    prepareHiddenScreens();
}

void MorvaneAudioProcessorEditor::prepareHiddenScreens()
{
    if (drawingFullSize)
        return; // a size of a drag: prepared once the size has settled

    // What a visit does to a screen, but its copies are rendered on picture tasks
    // behind everything for the shown screen: a first visit finds them ready.
    const kx::ScopedBackgroundCopies copiesInBackground (kx::PictureTaskPool::Priority::ahead);
    const double s = currentScale();
    for (auto* screen : sections)
    {
        if (screen->isVisible())
            continue;
        applyDisplay (*screen, s, false);
        if (! isHiDpi)
            screen->setDisplayScale (s, referenceWidth);
        placeScreen (*screen);
    }
}

void MorvaneAudioProcessorEditor::waitForPictureRenders()
{
    for (auto* section : scaledSections)
        section->waitForImageTasks();
    for (auto* screen : sections)
        if (auto* head = screen->getAmpHead())
            head->waitForPictureRenders();
    for (auto* section : scaledSections)
        kx::finishPictureCopiesWithin (*section);
}

void MorvaneAudioProcessorEditor::rescaleSections()
{
    const double s = currentScale();
    for (auto* section : scaledSections)
        if (section->isVisible())
            applyDisplay (*section, s, true);
}

void MorvaneAudioProcessorEditor::displayScaleChanged()
{
    applyHiDpiToSections();
    prepareHiddenScreens();
}

void MorvaneAudioProcessorEditor::applyReferenceScale()
{
    rescaleSections();
}

KastolEditorBase::DisplayInfo MorvaneAudioProcessorEditor::getCurrentDisplay() const
{
    // Called from the constructor too, where an override of a subclass is not yet in force.
    return fixedDisplay.has_value() ? *fixedDisplay : KastolEditorBase::getCurrentDisplay();
}

//==============================================================================
void MorvaneAudioProcessorEditor::updateSectionStates()
{
    const bool ampOn = processor.isSectionEnabled (SectionIndex::preamp);
    for (int i = 0; i < SectionIndex::count; ++i)
    {
        const bool on = processor.isSectionEnabled (i);
        auto& screen = *sections[(size_t) i];
        screen.sectionEnabled = on;
        screen.overlay.setVisible (! on);
        auto& button = *inOutNav.sectionButtons[(size_t) i];
        button.sectionEnabled = on;
        button.repaint();
    }

    for (auto* screen : { static_cast<MorvaneScreenSection*> (&stomp), static_cast<MorvaneScreenSection*> (&cab),
                          static_cast<MorvaneScreenSection*> (&eq), static_cast<MorvaneScreenSection*> (&fx) })
        screen->setAmpSectionEnabled (ampOn);

    refreshPedalIndicators();

    if (fx.isVisible())
        fx.setDelayMonoMode (morvane.isMonoToMono());
    if (cab.isVisible())
        cab.refreshCabState();

    cabinet::refreshUserIRs (cab, externalIREditorManager, morvane.externalIRManager);

    updateQualityLabel();
    stereoPan.setVisible (morvane.isMonoToStereo());
    updateMeterChannels();
}

void MorvaneAudioProcessorEditor::refreshPedalIndicators()
{
    const auto isOn = [this] (const char* parameterID) {
        const auto* value = morvane.parameters.getRawParameterValue (parameterID);
        return value != nullptr && value->load() > 0.5f;
    };
    inOutNav.stompButton.saffrelSkyOn = isOn ("Saffrel-Sky-On");
    inOutNav.stompButton.ovd1On = isOn ("OVD1-On");
    inOutNav.fxButton.delayOn = isOn ("Delay-On");
    inOutNav.fxButton.reverbOn = isOn ("Reverb-On");
    inOutNav.stompButton.repaint();
    inOutNav.fxButton.repaint();
}

void MorvaneAudioProcessorEditor::updateQualityLabel()
{
    const bool ultra = morvane.ultraQuality.load();
    qualitySwitch.setToggleState (ultra, juce::dontSendNotification);
    qualityLabel.setText (ultra ? "ULTRA-QUALITY" : "NORMAL-QUALITY", juce::dontSendNotification);
    qualityLabel.setColour (juce::Label::textColourId, (*colors)[22]);
}

void MorvaneAudioProcessorEditor::updateMeterChannels()
{
    const auto mono = processor.guiState.getProperty (GuiStateIDs::monoInputMode, true);
    inOutNav.inputIsStereo = morvane.getTotalNumInputChannels() >= 2 && ! (bool) mono;
    inOutNav.outputIsStereo = morvane.getTotalNumOutputChannels() >= 2;

    inOutNav.inputRightMeter.setVisible (inOutNav.inputIsStereo);
    inOutNav.inputSecondBackground.setVisible (inOutNav.inputIsStereo);
    inOutNav.outputRightMeter.setVisible (inOutNav.outputIsStereo);
    inOutNav.outputSecondBackground.setVisible (inOutNav.outputIsStereo);
    inOutNav.layoutComponents();
}

void MorvaneAudioProcessorEditor::toggleSectionSwitch (int index)
{
    if (! juce::isPositiveAndBelow (index, SectionIndex::count))
        return;

    // The audio thread reads the switch: one atomic exchange of the inverse of what it was.
    auto& flag = processor.sectionEnabled[(size_t) index];
    flag.exchange (! flag.load());

    if (processor.stateManager != nullptr)
        processor.stateManager->markPresetModified();
    updateSectionStates();
}

void MorvaneAudioProcessorEditor::showDeveloperPanels (int flag, bool show)
{
    auto pick = [flag] (DeveloperPanels& panels) -> juce::Component& {
        return flag == 0 ? static_cast<juce::Component&> (panels.testFilters) : static_cast<juce::Component&> (panels.ampTest);
    };
    pick (preamp.developerPanels).setVisible (show);
    if (preamp.getWidth() > 0 && preamp.getHeight() > 0)
        preamp.resized();
    pick (cab.developerPanels).setVisible (show);
    cab.resized();
}

//==============================================================================
void MorvaneAudioProcessorEditor::timerCallback()
{
    inOutNav.pushLevels (morvane.takeInputPeakLeft(), morvane.takeInputPeakRight(), morvane.takeOutputPeakLeft(),
                         morvane.takeOutputPeakRight());

    updateTunerDisplay();
    checkChannelConfigurationOnce();

    if (! firstTickDone)
    {
        firstTickDone = true;
        grabKeyboardFocus();
    }

    updateDisplayScaleThrottled();

    if (tickCounter++ >= 4)
    {
        tickCounter = 0;
        checkMouseOutsideWindow();
    }
}

void MorvaneAudioProcessorEditor::checkMouseOutsideWindow()
{
    // The host never changes while the program runs.
    static const bool hostIsProTools = juce::PluginHostType().isProTools();

    const bool mouseInside = getLocalBounds().contains (mousePosition());
    if (hostIsProTools && ! mouseInside)
        closePresetListPopup();

    // A control whose tooltip shows hears the pointer leave only when nothing modal
    // holds the pointer: after a file chooser, its tooltip would stay. It goes once
    // the pointer is outside the editor and every other window of the program.
    if (! mouseInside && tooltipBar.isVisible()
        && juce::Desktop::getInstance().findComponentAt (juce::Desktop::getMousePosition()) == nullptr)
        kx::hideTooltip (&tooltipBar);

    const bool focus = editorHasFocus();
    if (focus == lastFocusState)
        return;
    lastFocusState = focus;
    if (focus || mouseInside)
        return;

    // The focus has just gone elsewhere with the pointer outside: nothing stays open.
    closePresetListPopup();
    if (cab.isVisible())
        cab.closePopupMenus();
    if (metronomePopupWindow.isVisible())
    {
        metronomePopupWindow.setVisible (false);
        if (metronomePopupWindow.onWindowClose != nullptr)
            metronomePopupWindow.onWindowClose();
    }
}

void MorvaneAudioProcessorEditor::closePresetListPopup()
{
    // The preset list is the only popup menu the header opens.
    if (presetManagerComponent != nullptr)
        juce::PopupMenu::dismissAllActiveMenus();
}

int MorvaneAudioProcessorEditor::getControlParameterIndex (juce::Component& component)
{
    if (isStandalone)
        return -1;
    return kx::getControlParameterIndex (component.getName());
}

void MorvaneAudioProcessorEditor::setNotificationDotsVisible (bool visible)
{
    topBar.notificationDot.setVisible (visible);
    burgerMenu.productsEntry.showNotificationDot = visible;
    burgerMenu.productsEntry.repaint();
}

void MorvaneAudioProcessorEditor::openProductsPage()
{
    kx::openWebPage (juce::URL (juce::String (productsPageAddress) + productsPageQuery + "Morvane100"));
}

void MorvaneAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll ((*colors)[0]);
}

void MorvaneAudioProcessorEditor::mouseDown (const juce::MouseEvent& e)
{
    // Any press in the program outside the menu closes it; the menu button toggles it itself.
    if (burgerMenu.isVisible())
    {
        auto* target = e.originalComponent;
        const bool onMenu = target == &burgerMenu || burgerMenu.isParentOf (target);
        const bool onMenuButton = target == &topBar.menuButton;
        if (! onMenu && ! onMenuButton)
            closeMenu();
    }
    KastolEditorBase::mouseDown (e);
}
