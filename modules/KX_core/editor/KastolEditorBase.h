#pragma once

// The maker's editor base. The product editor derives from it and adds its
// screens; the base owns what every product of the maker shares: the header tools
// (record, stop, recordings folder, recording dot, metronome, tuner), the main
// menu, every popup window, the dimming veil laid over the editor while a popup
// is open, the tooltip bar, the GUI-state listener, the store-version notice and
// the preset bar.
//
// Life of a product editor:
//
//     MyEditor (MyProcessor& p)
//         : KastolEditorBase (p, p.parameters, false, false)
//     {
//         aspectRatio = 0.7125f;
//         ... build the screens ...
//         initEditor();              // children, popups, callbacks (calls the hooks below)
//         setSize (...);
//         updateDisplayScale();
//     }
//     ~MyEditor() override { shutDownEditor(); }   // first thing: before any screen dies
//
//     timerCallback (30 Hz): updateTunerDisplay(); checkChannelConfigurationOnce();
//                            updateDisplayScaleThrottled();
//
// Popups: opening one sets its bit in openPopupFlags and shows the veil; closing
// clears the bit and asks to hide the veil, which hides only once no bit is left.
// A click on the veil closes every popup but the two recording dialogs.
//
// Everything runs on the message thread. The audio thread meets the editor only
// through the engines' atomics (tuner flags, metronome, recorder).

#include "modules/KX_core/base/KastolProcessorBase.h"
#include "modules/KX_core/editor/GuiStateListener.h"
#include "modules/KX_core/editor/HeaderTools.h"
#include "modules/KX_core/presetbar/PresetManagerComponent.h"
#include "modules/KX_core/editor/popups/GateSettingsWindow.h"
#include "modules/KX_core/editor/popups/InOutWindow.h"
#include "modules/KX_core/editor/popups/MenuAndAbout.h"
#include "modules/KX_core/editor/popups/MetronomePopups.h"
#include "modules/KX_core/editor/popups/PreferencesWindow.h"
#include "modules/KX_core/editor/popups/RecordingPopups.h"
#include "modules/KX_core/editor/popups/TunerPopup.h"
#include "modules/KX_core/ids/KXStandaloneShell.h"
#include "modules/KX_core/gui/LookAndFeels.h"
#include "modules/KX_core/practice/MetronomeManager.h"
#include "modules/KX_core/practice/RecordingFileManager.h"
#include "modules/KX_core/practice/WebsiteNewsManager.h"
#include "modules/KX_core/settings/SettingsManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

class KastolEditorBase : public juce::AudioProcessorEditor,
                         public SettingsManager::Listener,
                         public juce::AudioProcessorValueTreeState::Listener
{
public:
    /** Bits of openPopupFlags: the popups that keep the veil up. */
    enum PopupFlag : int
    {
        tunerPopupFlag = 1,
        inOutWindowFlag = 2,
        preferencesWindowFlag = 4,
        gateWindowFlag = 8,
        presetDialogFlag = 16,
        aboutWindowFlag = 32,
        saveRecordingDialogFlag = 64,
        metronomePopupFlag = 128
    };

    /** The products page that "See Our Products" opens (with the query added). */
    static constexpr const char* productsPageAddress = "https://www.kastol-digital.com/products";
    static constexpr const char* productsPageQuery = "?utm_source=App&utm_medium=menu&utm_campaign=seeOurProducts&utm_id=";
    static constexpr const char* lastStoreVersionKey = "last_store_version_checked";

    KastolEditorBase (KastolProcessorBase& processor, juce::AudioProcessorValueTreeState& valueTreeState,
                      bool hasGateWindow, bool hasDspQualityOption);
    ~KastolEditorBase() override;

    //==============================================================================
    /** Second construction phase: the product editor calls it once its screens exist. */
    void initEditor();

    /** Makes the editor safe to take apart: waits for every picture task of every
        panel, empties every callback the editor installed in the processor, the
        standalone shell and the settings store, and stops the editor's timers.
        The product editor calls it first thing in its destructor (the base's
        destructor calls it too, harmlessly, when it already ran). */
    void shutDownEditor();

    /** Installs `callback` into a callback slot of an object that outlives the
        editor (processor, state manager, shell). shutDownEditor replaces it with a
        function that does nothing, so nothing calls into a destroyed editor. */
    template <typename... Args>
    void installProcessorCallback (std::function<void (Args...)>& slot, std::function<void (Args...)> callback)
    {
        slot = std::move (callback);
        installedCallbackResets.push_back ([&slot] { slot = [] (Args...) {}; });
    }

    /** Builds the preset bar through the processor's state manager. */
    void addPresetManager (KastolProcessorBase& processorToUse);

    /** Height of a header button: H x 0.06 x 0.8. */
    float getHeaderButtonSize() const;

    /** Called on every tick of the product editor's timer, in this order. */
    void updateTunerDisplay();
    void checkChannelConfigurationOnce();
    void updateDisplayScaleThrottled();

    /** Follows the display the editor is on: hi-DPI above scale 1, pictures
        resampled to the editor's width otherwise; relayouts when the display's
        physical size changed. */
    void updateDisplayScale();

    //==============================================================================
    // Layout and popup placement
    void resized() override;
    void constrainEditorSize();
    void placeCentredPopups();
    void placePreferencesWindow();

    // Popups, veil and menu actions
    void showBackgroundVeil();
    void closeAllPopups();
    void openInOutWindow();
    void openPreferencesWindow();
    void openAboutWindow();
    void openUserManual();
    void refreshAudioSettings();
    /** Opens the folder of "rec-folder-dir" (the default recordings folder while the
        setting is empty) in the file browser when it exists. */
    static void openRecordingsFolder();

    bool keyPressed (const juce::KeyPress&) override;
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    //==============================================================================
    // Overridable operations; the hooks do nothing here.
    virtual float getToolbarCentreY();
    virtual void updateSectionStates() {}
    virtual void placePresetManager();
    virtual void layoutMenu();
    virtual void beforeSettingsSetup() {}
    virtual void setLambdas() {}
    virtual void backgroundVeilVisibilityChanged (bool /*visible*/) {}
    virtual void closeProductPopups() {}
    virtual void beforeSectionComponents() {}
    virtual void addSectionComponents() {}
    virtual void loadPersistentImages() {}
    virtual void addExtraPopupWindows() {}
    virtual void layoutSections() {}
    virtual void afterLayoutSections() {}
    virtual void wireExtraPopupWindows() {}
    virtual void hideBackgroundVeil();
    virtual void placeRecorderButtons();
    virtual void placeRecordingPopups();
    virtual void placeMetronomeButton();
    virtual void placeMetronomePopups();
    virtual void placeTunerButton();
    virtual void placeTunerPopup();
    virtual void openMenu();
    virtual void closeMenu();
    virtual void openGateSettingsWindow();
    virtual void closeGateSettingsWindow();
    virtual void beforePreferencesShown() {}
    virtual void openProductsPage();
    virtual void setNotificationDotsVisible (bool /*visible*/) {}
    /** Hands isHiDpi to every panel and picture widget of the editor. */
    virtual void displayScaleChanged();
    /** Not hi-DPI: every panel and picture widget resamples to width / editorReference.x. */
    virtual void applyReferenceScale();
    virtual void prepareEditor() {}
    virtual void setTooltipBarColour();
    virtual void setTooltipBarFont();
    virtual void layoutTooltipBar();

    /** The display the editor is on: its scale and user area (logical pixels). */
    struct DisplayInfo
    {
        double scale = 1.0;
        juce::Rectangle<int> userArea;
    };
    virtual DisplayInfo getCurrentDisplay() const;

    //==============================================================================
    KastolProcessorBase& processor;
    juce::AudioProcessorValueTreeState& valueTreeState;
    const bool isStandalone;
    bool isLiveHost = false;
    bool isCubaseHost = false;
    float aspectRatio = 0.5f;        ///< height / width

    GuiStateUpdateFunctions guiStateUpdateFunctions;
    GuiStateListener guiStateListener;
    QuorelBackgroundVeil backgroundVeil;
    std::shared_ptr<KXComponentNames> componentNames;

    RecordingFileManager recordingFileManager;
    RecordingPopupWindow recordingPopupWindow;
    ConfirmDeleteRecordingPopupWindow confirmDeleteRecordingPopupWindow;
    SVGToggleButton startRecordingButton { "StartRecording", "rec_svg", "rec_hover_svg" };
    SVGToggleButton stopRecordingButton { "StopRecording", "rec_hover_svg", "rec_hover_svg" };
    RecordingFolderButton recordingFolderButton;
    RecRedCircleIndicator recordingIndicator;
    /** Tells the player why the recorder could not do what was asked (a
        message box; tests put their own in its place). */
    std::function<void (const juce::String& title, const juce::String& message)> showRecorderProblem = [] (const juce::String&, const juce::String&) {};

    MetronomeManager metronomeManager;
    MetronomePopupWindow metronomePopupWindow;
    MetronomeTrainerPopupWindow metronomeTrainerPopupWindow;
    MetronomeAnimatedIconButton metronomeButton;

    std::shared_ptr<TunerComponentNames> tunerComponentNames;
    TunerButton tunerButton;
    TunerPopupWindow tunerPopupWindow;

    bool deviceSelectorCreated = false;
    const bool hasGateWindow;
    const bool hasDspQualityOption;

    KXBurgerDropDownMenu burgerMenu;
    KXAboutWindow aboutWindow;
    KXInOutWindow inOutWindow;
    KXPreferencesWindow preferencesWindow;
    KXGateSettingsWindow gateSettingsWindow;
    std::shared_ptr<WebsiteNewsManager> websiteNewsManager;

    juce::Point<int> lastDisplaySize;
    int displayScaleCounter = 0;
    bool isHiDpi = true;
    /** Design width of the editor's art and a design vertical offset. */
    juce::Point<int> editorReference { 1, 0 };

    TooltipLookAndFeel tooltipLookAndFeel;
    QuorelCentredLabel tooltipBar { "tooltipBar", {} };
    std::shared_ptr<KXFonts> kxFonts;

    float menuWidthRatio = 0.34336f;  ///< menu width per editor height
    float menuEntryScale = 1.0f;
    float menuTopRatio = 0.05f;
    bool menuAnchoredAtTop = false;

    std::unique_ptr<PresetManagerComponent> presetManagerComponent;
    int openPopupFlags = 0;
    float popupMinWidth = 800.0f;
    float popupMarginRatio = 0.1f;

    /** The user manual that the menu opens. */
    juce::File userManual;

protected:
    /** Sets a popup's bit and shows the veil; clears it and asks to hide the veil. */
    void markPopupOpen (int flag);
    void markPopupClosed (int flag);

    // Installers, each called once by initEditor.
    void setupTooltipSettingsWindow();
    void setBaseLambdas();
    void setupSettingsWindowLambdas();
    void addRecorderComponents();
    void addMetronomeComponents();
    void addTunerComponents();
    void addRecorderPopupWindow();
    /** Opens the save dialog over a take that an earlier run left unsaved. */
    void offerLeftOverTake();
    void addMetronomePopupWindow();
    void addTunerPopupWindow();
    void createDeviceSelector();
    // The metronome popups and the header button follow the engine.
    void copyMetronomeStateIntoPopups();
    void showMetronomeChoice (MetronomePopupCircleTextButton& button, int value);
    void showMetronomeBeats();
    void showTrainerState();
    void showMetronomePlaying();
    void showMetronomeStopped();
    void applyTooltipLanguage();
    void setTooltipBarShown (bool shown);

private:
    /** Shows a popup and fires its open callback. */
    static void openPopup (KXPopupWindow& popup);
    /** Hides a popup and fires its close callback, when it is visible. */
    static void closePopup (KXPopupWindow& popup);
    static void clickIfEnabled (juce::Button& button);

    std::vector<std::function<void()>> installedCallbackResets;
    std::function<void()> previousAudioSettingsRequest;
    kx::StandaloneHolderAccess* audioSettingsHolder = nullptr;
    bool editorShutDown = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KastolEditorBase)
};
