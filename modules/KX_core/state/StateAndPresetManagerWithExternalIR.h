#pragma once

#include "modules/KX_core/state/StateAndPresetManager.h"
#include "modules/KX_core/state/UserIRSlotRecord.h"

/** Adds the two user impulse responses (slot 0 left cabinet, slot 1 right
    cabinet) to every state block: per slot the file name, its folder, the
    sample rate and the samples as a 16-bit mono WAV in memory-block text. */
class StateAndPresetManagerWithExternalIR : public StateAndPresetManager
{
public:
    static constexpr int numUserIRSlots = 2;

    StateAndPresetManagerWithExternalIR (juce::AudioProcessor& processor,
                                         juce::AudioProcessorValueTreeState& parameters,
                                         juce::UndoManager& undoManager,
                                         std::unique_ptr<UserIRSlotRecord> userIRManager,
                                         juce::ValueTree guiState);

protected:
    void writeUserIRSlot (juce::XmlElement& state, int slot) const;
    void readUserIRSlot (const juce::XmlElement& state, int slot, StateLoadResult& result);

    std::unique_ptr<UserIRSlotRecord> userIRManager;
};
