#pragma once

// The product's editor: the content of the main window. Below the header (top bar
// with the preset bar, in/out strip with the screen buttons and meters, stereo pan
// strip) it shows one of the five screens at a time; it sizes and scales the window
// from the 2560-wide reference design, mirrors the five section switches onto the
// screens and their buttons, and carries the quality switch, its label and three
// hidden developer toggles.
//
// The editor base (KastolEditorBase) brings the header tools, every popup, the veil,
// the tooltip bar and the preset bar; this class fills its hooks. A 30 Hz timer moves
// the level peaks to the meters, drives the base's periodic work and, every fifth
// tick, closes popups left open when the editor lost the keyboard focus.
//
// Message thread only. The processor's preparation may call the editor's callbacks
// from another thread: those changes are posted to the message thread.

#include "editor/InOutNavSection.h"
#include "editor/SectionIndex.h"
#include "editor/StereoPanSection.h"
#include "editor/TopBarSection.h"
#include "editor/screens/MorvaneCabSection.h"
#include "editor/screens/MorvaneEQSection.h"
#include "editor/screens/MorvaneFXSection.h"
#include "editor/screens/MorvaneOversamplingTestSubsection.h"
#include "editor/screens/MorvanePreampSection.h"
#include "editor/screens/MorvaneStompSection.h"

#include "dsp/cabinet/ui/ExternalIREditorManager.h"
#include "modules/KX_core/editor/KastolEditorBase.h"
#include "modules/KX_core/gui/Buttons.h"
#include "modules/KX_core/gui/LookAndFeels.h"
#include "processor/MorvaneAudioProcessor.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>

class MorvaneAudioProcessorEditor : public KastolEditorBase, public juce::Timer
{
public:
    explicit MorvaneAudioProcessorEditor (MorvaneAudioProcessor&);
    /** An editor on a given display instead of the one it finds on the desktop
        (tests and tools): the opening size and every later size limit come from it. */
    MorvaneAudioProcessorEditor (MorvaneAudioProcessor&, DisplayInfo display);
    ~MorvaneAudioProcessorEditor() override;

    /** Makes MorvaneAudioProcessor::createEditor build this editor. */
    static void installAsProductEditor();

    /** The editor's width at opening: the stored width, made smaller when its height
        (0.7125 of it) would take more than 0.9 (standalone) or 0.85 (plug-in) of the
        display's usable height. */
    static int openingWidth (int storedWidth, int userAreaHeight, bool standalone);

    static constexpr float heightPerWidth = 0.7125f;
    static constexpr int referenceWidth = 2560;
    static constexpr int referenceTop = 66;

    //==============================================================================
    void showInitialSection();
    /** Shows screen `index` (SectionIndex) and only it. */
    void showSection (int index);
    void layoutHeaderStrips();
    void updateSectionStates() override;
    void updateQualityLabel();
    void updateMeterChannels();

    /** Flips section switch `index` (double-click or Alt-click on its screen button). */
    void toggleSectionSwitch (int index);
    /** The screen buttons' pedal dots from "Saffrel-Sky-On", "OVD1-On", "Delay-On" and "Reverb-On". */
    void refreshPedalIndicators();

    void timerCallback() override;
    /** Every fifth tick: closes the popups left open once the editor lost the focus. */
    void checkMouseOutsideWindow();

    int getControlParameterIndex (juce::Component&) override;
    void setNotificationDotsVisible (bool visible) override;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;

    //==============================================================================
    // Hooks of the editor base
    void prepareEditor() override;
    void setLambdas() override;
    void addSectionComponents() override;
    void loadPersistentImages() override;
    void layoutSections() override;
    void placePresetManager() override;
    void placeRecorderButtons() override;
    void placeMetronomeButton() override;
    void placeMetronomePopups() override;
    void placeTunerButton() override;
    void placeTunerPopup() override;
    void layoutTooltipBar() override;
    void setTooltipBarColour() override;
    void setTooltipBarFont() override;
    void openProductsPage() override;
    void displayScaleChanged() override;
    void applyReferenceScale() override;
    DisplayInfo getCurrentDisplay() const override;

    /** Has the pictures rendered for the current size now when a resize left them
        drawn scaled from their full-size copies (what the render timer does once the
        size has stayed the same for pictureRenderDelayMs). The amp head's renders run
        on picture tasks: it goes on drawing its full-size pictures scaled until their
        copies arrive. */
    void finishPictureRenders();
    /** Gives the screens not shown the window's display mode, scale and size as a
        visit would, their copies rendered on picture tasks behind everything the
        shown screen needs, so that a first visit finds its pictures ready. After the
        start, once a new size has settled and when the display mode changes. */
    void prepareHiddenScreens();
    /** Tests and tools: blocks until the picture tasks started so far (decodes and
        renders) have finished and puts their pictures in place, as the message loop
        would. The program itself never waits for a picture: it draws the full-size
        ones scaled until their copies arrive. */
    void waitForPictureRenders();
    /** True while a resize has left the pictures to be rendered for the new size. */
    bool picturesAwaitRender() const { return drawingFullSize; }

    /** How far right the bottom row's tools stand on the screen shown, in pixels:
        off the cabinet's left rail on a screen whose cabinet reaches the editor's
        left edge, 0 on the others. */
    float bottomToolsShift() const;
    /** Places the tuner, metronome and recording buttons for the screen shown. */
    void placeBottomRowTools();

    /** The scaled sections that are visible: hi-DPI flag from the editor. */
    void applyHiDpiToSections();
    /** The same, and every one re-renders its pictures at width / 2560. */
    void rescaleSections();

    //==============================================================================
    MorvaneAudioProcessor& morvane;
    bool firstTickDone = false;
    BaseLookAndFeel lookAndFeel;
    std::shared_ptr<Colors> colors;
    std::shared_ptr<Fonts> fonts;

    MorvaneTopBarSection topBar;
    MorvaneInOutNavSection inOutNav;
    MorvaneStereoPanSection stereoPan;
    MorvaneStompSection stomp;
    MorvanePreampSection preamp;
    MorvaneCabSection cab;
    MorvaneEQSection eq;
    MorvaneFXSection fx;
    MorvaneOversamplingTestSubsection oversamplingPanel;

    /** The screens in SectionIndex order. */
    std::array<MorvaneScreenSection*, SectionIndex::count> sections;
    /** What follows the editor's scale: the top bar, the in/out strip and the screens. */
    std::array<MorvaneSection*, 7> scaledSections;

    ExternalIREditorManager externalIREditorManager;

    MorvaneBaseToggleButton filterDevToggle { "FLT DEV" }, ampDevToggle { "AMP DEV" }, oversamplingDevToggle { "OS DEV" };
    SvgButton qualitySwitch { "Ultra quality switch", "ultra_quality_switch" };
    QuorelLabel qualityLabel { "ULTRA-QUALITY", juce::Justification::centredRight };

    bool lastFocusState = false;
    int tickCounter = 0;

    /** How long a size must stay unchanged before the pictures are rendered for it
        (a drag of the window's corner changes the size many times a second); 0
        renders them at every change, as a tool that takes one picture wants. */
    int pictureRenderDelayMs = 150;

    /** Where the focus and the pointer are, for the every-fifth-tick check (tests
        replace them). */
    std::function<bool()> editorHasFocus = [this] { return hasKeyboardFocus (true); };
    std::function<juce::Point<int>()> mousePosition = [this] { return getMouseXYRelative(); };

private:
    MorvaneAudioProcessorEditor (MorvaneAudioProcessor&, std::optional<DisplayInfo> display);

    /** The display given at construction, if one was. */
    const std::optional<DisplayInfo> fixedDisplay;

    /** Set from a change of size until its pictures are rendered: the sections draw
        their full-size pictures scaled as they paint (as on a hi-DPI display). */
    bool drawingFullSize = false;
    bool drawsFullSize() const { return isHiDpi || drawingFullSize; }

    struct PictureRenderTimer : juce::Timer
    {
        explicit PictureRenderTimer (MorvaneAudioProcessorEditor& e) : editor (e) {}
        void timerCallback() override { editor.finishPictureRenders(); }
        MorvaneAudioProcessorEditor& editor;
    };
    PictureRenderTimer pictureRenderTimer { *this };

    /** Draw mode and scale to one section: its copies are rendered once. `force`
        re-renders even when nothing changed. */
    void applyDisplay (MorvaneSection& section, double scale, bool force);
    double currentScale() const { return (double) getWidth() / (double) referenceWidth; }
    /** Places a screen where screens are shown. */
    void placeScreen (MorvaneScreenSection& screen);
    void showDeveloperPanels (int flag, bool show);
    void closePresetListPopup();
    void applyQualitySwitch();
    void installSettingsCallbacks();
    void installProcessorCallbacks();
    /** Runs `change` now on the message thread, else posts it there. */
    void onMessageThread (std::function<void()> change);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvaneAudioProcessorEditor)
};
