#pragma once

// Screen 2: the two cabinets with their microphones, user IRs, the cabinet mix and
// the speaker-dynamics (ZOLT) controls, under the small amp head. So far the
// cabinets' picture, the (empty) developer panels and the entry points the editor
// uses.

#include "editor/screens/DeveloperPanels.h"
#include "editor/screens/MorvaneScreenSection.h"

#include "dsp/cabinet/ui/ExternalIRButtonsManager.h"

#include <functional>

class MorvaneCabSection : public MorvaneScreenSection
{
public:
    MorvaneCabSection (juce::AudioProcessorValueTreeState&, juce::Label* tooltipBar, juce::ValueTree guiState);

    void addComponents() override;
    void layoutComponents() override;

    /** Makes the screen follow the cabinets' power and microphones. Nothing yet. */
    void refreshCabState() {}

    /** What a user-IR slot (0 left, else right) holds: folder, file, the folder's IR
        files (null for none) and the file's place in them. Nothing yet. */
    void setExternalIRInfo (int /*cabinet*/, const juce::String& /*folder*/, const juce::String& /*fileName*/,
                            const juce::StringArray* /*files*/, int /*currentIndex*/) {}

    /** The next change of the slot's microphone comes from the file browser and is not
        recorded as an undoable choice of the microphone list. Nothing yet. */
    void setIRChosenInBrowser (int /*slot*/) {}

    /** The undo history the cabinets' microphone lists and pads record into. */
    void setUndoManager (juce::UndoManager* manager) { undoManager = manager; }

    /** A cabinet's microphone list chose or stepped to custom IR file `fileNumber` of
        its folder (slot 0 left, 1 right); the editor loads it. */
    std::function<void (int slot, int fileNumber)> loadNewCustomIRFileNumber = [] (int, int) {};
    /** An undoable custom IR choice was made; the editor refreshes Undo and Redo. */
    std::function<void()> updateUndoRedo = [] {};

    juce::ValueTree guiState;
    juce::UndoManager* undoManager = nullptr;

    /** The user-IR buttons of both cabinets (slot 0 left, 1 right); none yet. */
    ExternalIRButtonsManager irButtonsManager { 2, {}, {}, {}, {} };
    DeveloperPanels developerPanels;
    PngImageComponent background { "Cab background", "cab" };
};
