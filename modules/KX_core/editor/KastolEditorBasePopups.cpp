// Opening and closing the popups over the dimming veil, and the menu's actions.

#include "modules/KX_core/editor/KastolEditorBase.h"

#include "modules/KX_core/editor/ExternalOpener.h"
#include "modules/KX_core/ids/KXIdentifiers.h"

// Returns early when the veil is already up, so the hook hears of real changes only, however many
// popups open.
void KastolEditorBase::showBackgroundVeil()
{
    if (backgroundVeil.isVisible())
        return;

    backgroundVeil.setVisible (true);
    // resized() passes over a hidden veil, so its bounds may be out of date by now.
    backgroundVeil.setFloatBounds (0.0f, 0.0f, (float) getWidth(), (float) getHeight());
    backgroundVeilVisibilityChanged (true);
}

void KastolEditorBase::hideBackgroundVeil()
{
    if (openPopupFlags != 0 || ! backgroundVeil.isVisible())
        return;

    backgroundVeil.setVisible (false);
    backgroundVeilVisibilityChanged (false);
}

// Most popups go through closePopup, whose close callback clears their bit; the last one to go
// takes the veil with it.
void KastolEditorBase::closeAllPopups()
{
    closeProductPopups();

    if (auto* bar = presetManagerComponent.get())
    {
        if (bar->savePopupOpen)
        {
            // The preset dialogs are not closed through closePopup, so their bit is cleared by
            // hand. It must go before the veil call, which does nothing while a bit is set.
            openPopupFlags &= ~presetDialogFlag;
            hideBackgroundVeil();
            bar->saveDialog.reset();
            bar->savePopupOpen = false;
        }
        if (bar->deletePopupOpen)
        {
            openPopupFlags &= ~presetDialogFlag;
            hideBackgroundVeil();
            bar->deleteDialog.reset();
            bar->deletePopupOpen = false;
        }
    }

    if (isStandalone)
    {
        // The trainer goes first, so its close callback has put the metronome popup back in order
        // before that popup closes.
        closePopup (metronomeTrainerPopupWindow);
        closePopup (metronomePopupWindow);
    }

    closePopup (tunerPopupWindow);
    closePopup (aboutWindow);
    closePopup (inOutWindow);
    closePopup (preferencesWindow);

    if (hasGateWindow)
        closeGateSettingsWindow();
}

void KastolEditorBase::openMenu()
{
    if (burgerMenu.isVisible())
        return;
    // Visible first, since layoutMenu ignores a hidden menu.
    burgerMenu.setVisible (true);
    layoutMenu();
}

void KastolEditorBase::closeMenu()
{
    if (burgerMenu.isVisible())
        burgerMenu.setVisible (false);
}

void KastolEditorBase::openInOutWindow()
{
    // The bit first: the about window's closing then leaves the veil up.
    openPopupFlags |= inOutWindowFlag;
    // Coming from the about window, the flags run 32, 34, 2 and never reach 0, so the veil does
    // not flicker.
    closePopup (aboutWindow);
    // The bit is already set; this call raises the veil when the about window was not open.
    markPopupOpen (inOutWindowFlag);
    openPopup (inOutWindow);
    placeCentredPopups();
}

void KastolEditorBase::openPreferencesWindow()
{
    markPopupOpen (preferencesWindowFlag);
    // Brings the rows up to date before the window appears, as the channel count may have changed
    // since the last opening.
    refreshAudioSettings();
    beforePreferencesShown();
    openPopup (preferencesWindow);
    placeCentredPopups();
    placePreferencesWindow();
}

void KastolEditorBase::refreshAudioSettings()
{
    auto& settingsList = preferencesWindow.getSettingsComponent();
    settingsList.setStereoOptionVisible (processor.getTotalNumInputChannels() > 1);
    // A state without the property counts as mono.
    settingsList.setInputModeToggles ((bool) processor.guiState.getProperty (GuiStateIDs::monoInputMode, true));

    if (processor.dspQualityParam == nullptr)
        juce::Logger::writeToLog ("Warning: dspQualityParam is nullptr");
}

// The window's open callback sets the bit and raises the veil.
void KastolEditorBase::openAboutWindow()
{
    openPopup (aboutWindow);
    placeCentredPopups();
}

void KastolEditorBase::openGateSettingsWindow()
{
    markPopupOpen (gateWindowFlag);
    // Refreshed before showing, so the window opens with the current gate state.
    gateSettingsWindow.getGateComponent().updateGateState();
    openPopup (gateSettingsWindow);
    placeCentredPopups();
}

void KastolEditorBase::closeGateSettingsWindow()
{
    closePopup (gateSettingsWindow);
}

void KastolEditorBase::openProductsPage()
{
    kx::openWebPage (juce::URL (juce::String (productsPageAddress) + productsPageQuery + "QRTMVane100"));
}

void KastolEditorBase::openUserManual()
{
    kx::openDocument (userManual);
}

void KastolEditorBase::openRecordingsFolder()
{
    auto* settings = SettingsManager::getInstance();
    // Without a settings store the folder is empty, as when nothing was chosen.
    const auto stored = settings != nullptr ? settings->getStringValue (SettingsKeys::recFolderDir.toString()) : juce::String();
    kx::openFolderInFileBrowser (RecordingFileManager::recordingsFolderFor (stored));
}
