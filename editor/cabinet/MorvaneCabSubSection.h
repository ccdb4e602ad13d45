#pragma once

// One cabinet of the cabinet screen (left, or right with everything mirrored):
// power and polarity, the microphone list with the stock microphones and the
// cabinet's custom IRs (a "dummy" list stands in while the cabinet is off),
// previous/next stepping, the microphone pad and the grid pad, the speaker
// picture, the angle knob and the value labels.
//
// Microphone list item ids: 1 to 10 the stock microphones (choice id - 1 of the
// Microphone parameter; 1-5 "Modern Cab", 6-10 "Vintage Cab"), -3 "Custom IR"
// (the External IR choice), 11 + i custom IR file i of the cabinet's folder,
// -2 "Load Custom Microphone IR", 0 nothing selected.

#include "editor/cabinet/CabinetWidgets.h"
#include "editor/cabinet/MicrophoneListActions.h"
#include "editor/cabinet/MicrophoneListLook.h"
#include "editor/cabinet/MicrophonePads.h"
#include "editor/cabinet/PictureTasks.h"

#include "modules/KX_core/gui/MorvaneSection.h"

#include <functional>
#include <memory>

class MorvaneCabSubSection : public MorvaneSection
{
public:
    MorvaneCabSubSection (juce::AudioProcessorValueTreeState&, juce::Label* tooltipBar, bool isRight, juce::ValueTree guiState);
    ~MorvaneCabSubSection() override;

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

    /** The undo history of the processor: the custom-IR choices and the pads record into it. */
    void setUndoManager (juce::UndoManager*);

    /** New custom-IR information for this cabinet (files: the folder's IR names
        without ".wav", null for none; index: the current one's place in them). */
    void setExternalIRInfo (const juce::String& folder, const juce::String& fileName, const juce::StringArray* files, int index);

    /** Sets the list look's prefix and returns the cabinet type: 1 modern
        (ids up to 5, nothing selected, custom IRs), 2 vintage (ids 6 to 10). */
    int updateCabTypePrefix();

    void updateControlStates();
    void updateValueLabels();
    void showCustomIRPopupLabel (bool show, const juce::String& name, bool fromSelector);

    // The list.
    void fillStockMicrophoneMenu (MorvaneComboBox&, int currentId);
    void fillCustomIRMenu (MorvaneComboBox&, int currentId);
    void selectCurrentMicrophone (int currentId, juce::NotificationType);
    void rebuildMainList (juce::NotificationType clearNotification, juce::NotificationType selectNotification);
    void onMicSelectorChange();
    void stepMicrophone (bool next);

    /** The Microphone parameter's choice index + 1, the stock item id it stands for (11 = External IR). */
    int currentMicrophoneId() const;

    juce::UndoManager* undoManager = nullptr;
    /** Set by the editor when the coming microphone change comes from the file browser. */
    bool irChosenInBrowser = false;

    std::function<void()> onCabStateChange = [] {};
    std::function<void()> onCabModelChange = [] {};
    /** Loads custom IR file n of the cabinet's folder, switching the cabinet to
        it or only putting it into the slot; false when nothing was loaded
        (installed by the editor). */
    std::function<bool (int, bool switchToExternal)> loadNewCustomIRFileNumber = [] (int, bool) { return false; };
    std::function<void()> toggleIRButtonsInManager = [] {};
    std::function<void()> updateUndoRedo = [] {};

    juce::ValueTree guiState;
    MorvaneLoadIRButton loadIRButton { "LOAD IR" };
    CustomIrDropdownItem customIRItem { "CUSTOM IR" };
    MorvaneCustomIRToggleButton& customIRToggle = customIRItem.toggle;
    SvgButton powerButton { "Cab On", "power_button" };
    int microphoneChoiceCount = 11;
    const bool isRight;
    bool customIRsAvailable = false;
    MicSelectorLookAndFeel listLookAndFeel;
    CabAngleKnob angleKnob;
    QuorelLabel angleLabel { "ANGLE", juce::Justification::centredLeft };
    MorvanePrevNextButton previousButton { false }, nextButton { true };
    MorvaneAngleValueLabel angleValueLabel;
    MorvaneMicSelectorCombobox micSelector { "micSelector" };
    MorvaneMicSelectorCombobox dummyMicSelector { "dummyMicSelector" };
    SvgButton polarityButton { "Polarity Switch", "phase_button" };
    MorvaneMicPad micPad;
    QuorelCentredLabel xValueLabel { "x value", "-" }, distanceValueLabel { "distance value", "-" };
    CabSpeakerPng speakerPicture { "Speaker Image" };
    MorvaneMicGridPad gridPad;
    DarkOverlay cabOffOverlay { "overlay" };
    MicDropdownOverlay listOffOverlay { "---", true };

    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> powerAttachment, polarityAttachment, customIRAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> angleAttachment;
    std::unique_ptr<FixedSizeComboBoxParameterAttachment> microphoneAttachment;

    juce::PopupMenu customMenu;
    juce::String customIRFolder { "Custom IR" };
    juce::StringArray customIRFiles;
    int currentCustomIRIndex = -1;
    bool customIRNotInList = false;
    MorvaneCustomIRPopupLabel customIRPopupLabel;
    bool listClosedAtRebuild = true;
    bool mainListCurrent = false;
    const int loadItemId = -2;
    static constexpr int customIRItemId = -3;

    juce::RangedAudioParameter* enableParameter = nullptr;
    juce::RangedAudioParameter* polarityParameter = nullptr;
    juce::RangedAudioParameter* microphoneParameter = nullptr;
    juce::RangedAudioParameter* xParameter = nullptr;
    juce::RangedAudioParameter* distanceParameter = nullptr;
    juce::RangedAudioParameter* angleParameter = nullptr;
    juce::RangedAudioParameter* externalIRParameter = nullptr;

private:
    void onPowerClicked();
    void onCustomIRToggleClicked();
    void onDummyListOpening();
    void onDummyListChoice();
    /** Writes pending parameter changes into the undo history now, so each
        gesture's changes stay in the transaction it opened. */
    void flushParameterChanges();
    static void placeButton (SvgButton&, juce::Rectangle<float>);

    /** Lets the undo history's custom-IR actions know whether this panel still exists. */
    std::shared_ptr<LoadNewExternalIRAction::Target> actionTarget = std::make_shared<LoadNewExternalIRAction::Target>();
    cabinet::PictureTasks pictureLoads;
};
