#pragma once

// The cabinet screen: the left and right cabinets (MorvaneCabSubSection) with
// their user-IR buttons (ExternalIRButtonsManager), the cabinet mix fader with
// its two percentage labels, and the speaker-dynamics block (ZOLT switch with
// its ON and OFF captions, amount knob with its scale's ends "0" and "150",
// logo with its subtitle "SPEAKER DYNAMICS"; the ends and the subtitle are set
// from the font, legible in a small window). The background shows each
// cabinet as modern or vintage by the microphone chosen on that side.
//
// Pictured items sit on the editor's 2560-wide reference grid; the cabinets
// are placed by fractions of the screen's height. The developer panels stand
// hidden above them.

#include "editor/cabinet/CabinetWidgets.h"
#include "editor/cabinet/MorvaneCabSubSection.h"
#include "editor/cabinet/PictureTasks.h"
#include "editor/screens/DeveloperPanels.h"
#include "editor/screens/MorvaneScreenSection.h"

#include "dsp/cabinet/ui/ExternalIRButtonsManager.h"

#include "modules/KX_core/gui/Legends.h"

#include <functional>
#include <memory>

class MorvaneCabSection : public MorvaneScreenSection
{
public:
    MorvaneCabSection (juce::AudioProcessorValueTreeState&, juce::Label* tooltipBar, juce::ValueTree guiState);
    ~MorvaneCabSection() override;

    void setLambdas() override;
    void loadImages (bool wait) override;
    void attachParameters() override;
    void addComponents() override;
    void layoutComponents() override;
    void attachLabels() override;
    void initialiseTooltips() override;
    void setHiDpi (bool) override;
    void setScale (bool force, double) override;
    bool handlesChildScale() const override { return true; }
    void finishPictureLoads() override;

    /** Makes the screen follow the cabinets' power and microphones: pad
        pictures, background halves, mix fader, IR buttons, ZOLT captions. */
    void refreshCabState();

    /** What a user-IR slot (0 left, any other the right) holds: folder, file
        name, the folder's IR files (null for none) and the file's place in them. */
    void setExternalIRInfo (int cabinet, const juce::String& folder, const juce::String& fileName,
                            const juce::StringArray* files, int currentIndex);

    /** The next microphone change of the slot comes from the file browser: no undo step of its own. */
    void setIRChosenInBrowser (int slot);

    /** The processor's undo history, for both cabinets and their pads. */
    void setUndoManager (juce::UndoManager*);

    /** Tells the player why a chosen impulse response was not loaded. */
    void showRefusedIR (int slot, const juce::String& reason);

    /** Closes the four microphone lists' menus. */
    void closePopupMenus() override;

    MorvaneCabSubSection& getCabinet (int slot) { return slot == 0 ? leftCab : rightCab; }

    /** A cabinet's list chose or stepped to custom IR file n of its folder
        (slot 0 left, 1 right), or an undo puts it back into the slot
        (switchToExternal false); the editor loads it and answers whether it did. */
    std::function<bool (int slot, int fileNumber, bool switchToExternal)> loadNewCustomIRFileNumber = [] (int, int, bool) { return false; };
    /** An undoable custom-IR choice was made; the editor refreshes Undo and Redo. */
    std::function<void()> updateUndoRedo = [] {};
    /** Shows a message (title, text); an asynchronous alert window by default. */
    std::function<void (const juce::String& title, const juce::String& text)> showMessage;

    juce::ValueTree guiState;
    MorvaneCabSubSection leftCab, rightCab;
    juce::Array<juce::Button*> customIRToggles, loadIRButtons, previousIRButtons, nextIRButtons;
    ExternalIRButtonsManager irButtonsManager;
    /** The amp head, small above the cabinets. */
    MorvaneAmpSubSection ampPanel;
    CabMixFader mixFader;
    ZOLTOnPngButton zoltSwitch;
    QuorelLabel onCaption { "ON", juce::Justification::centredLeft };
    QuorelLabel offCaption { "OFF", juce::Justification::centredRight };
    juce::Value mixLabelValue;
    MixSliderValueLabel rightMixLabel { mixLabelValue, true };
    MixSliderValueLabel leftMixLabel { mixLabelValue, false };
    CabBackgroundPng background;
    CabAmountKnobBackgroundPng amountKnobBackground;
    CabAmountKnob amountKnob;
    ZOLTvalueLabel amountLabel;
    CabZOLTLogo zoltLogo;
    LegendLabel amountMinLegend { "ZOLT amount 0", { LegendLabel::Row { { "0", true } }, {}, {} } };
    LegendLabel amountMaxLegend { "ZOLT amount 150", { LegendLabel::Row { { "150", true } }, {}, {} } };
    LegendLabel logoSubtitle { "ZOLT subtitle", { LegendLabel::Row { { "SPEAKER DYNAMICS", true } }, {}, {} } };
    CabMixDropShadow mixCaption;
    DeveloperPanels developerPanels;

    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> mixAttachment, amountAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> zoltAttachment;

private:
    void updateBackgroundTypes();
    void placeZoltLegends();
    cabinet::PictureTasks pictureLoads;
};
