/*
 * Moves the two user impulse response slots between live sample buffers and numbered attributes of
 * a state element. Writing renders a slot's buffer to WAV and then to memory-block text, beside
 * its name, folder and rate. Reading decodes and bounds-checks that text first, replaces the
 * samples only when decoding succeeds, then settles which rate belongs to the samples now in the
 * slot and hands name, folder and rate to userIRManager. Both directions accept a null
 * userIRManager and null buffer pointers.
 */
#include "modules/KX_core/state/StateAndPresetManagerWithExternalIR.h"

#include "modules/KX_core/state/StateBlock.h"

#include <cmath>

namespace
{
// Builds the per-slot key, so ("irNameID", 1) gives "irNameID1". Writer and reader both go through
// here, and changing the pattern would orphan the attributes of states already saved.
juce::String slotAttribute (const char* name, int slot)
{
    return juce::String (name) + juce::String (slot);
}
} // namespace

StateAndPresetManagerWithExternalIR::StateAndPresetManagerWithExternalIR (juce::AudioProcessor& processorToUse,
                                                                          juce::AudioProcessorValueTreeState& parametersToUse,
                                                                          juce::UndoManager& undoManagerToUse,
                                                                          std::unique_ptr<UserIRSlotRecord> userIRManagerToUse,
                                                                          juce::ValueTree guiStateToUse)
    : StateAndPresetManager (processorToUse, parametersToUse, undoManagerToUse, std::move (guiStateToUse)),
      userIRManager (std::move (userIRManagerToUse))
{
}

// The slot indexes a two-entry array unchecked, so it must be 0 or 1.
void StateAndPresetManagerWithExternalIR::writeUserIRSlot (juce::XmlElement& state, int slot) const
{
    const auto rate = userIRManager != nullptr ? userIRManager->getSlotSampleRate (slot) : 0.0;

    state.setAttribute (slotAttribute ("irNameID", slot), userIRManager != nullptr ? userIRManager->getSlotName (slot) : juce::String());
    state.setAttribute (slotAttribute ("irDirectoryID", slot), userIRManager != nullptr ? userIRManager->getSlotFolder (slot) : juce::String());
    state.setAttribute (slotAttribute ("irSampleRateID", slot), rate);

    juce::MemoryBlock wav;
    // A missing or empty buffer leaves the WAV block empty. It is still written, as "0.", which
    // the reader takes as an empty slot and not as an error.
    if (auto* buffer = userIRSlotBuffers[(size_t) slot]; buffer != nullptr && buffer->getNumSamples() > 0)
        wav = kx::state::renderUserIRWav (*buffer, rate);

    state.setAttribute (slotAttribute ("irBufferID", slot), kx::state::encodeMemoryBlockText (wav));
}

void StateAndPresetManagerWithExternalIR::readUserIRSlot (const juce::XmlElement& state, int slot, StateLoadResult& result)
{
    using kx::state::UserIRDecodeStatus;

    const auto bufferAttribute = slotAttribute ("irBufferID", slot);
    const auto storedRate = kx::state::readRealAttribute (state, slotAttribute ("irSampleRateID", slot), 0.0);
    auto decoded = kx::state::decodeUserIR (state.getStringAttribute (bufferAttribute), state.hasAttribute (bufferAttribute), storedRate);
    auto* buffer = userIRSlotBuffers[(size_t) slot];
    // Decoded samples have already been resampled to the stored rate when that rate is usable, so
    // it describes them correctly.
    auto rateToStore = storedRate;

    switch (decoded.status)
    {
        case UserIRDecodeStatus::decoded:
            if (buffer != nullptr)
                *buffer = std::move (decoded.samples);
            // A block that gives no usable rate of its own plays the WAV at its rate.
            if (! kx::state::isUsableSampleRate (storedRate))
                rateToStore = decoded.wavSampleRate;
            break;

        case UserIRDecodeStatus::notDecodable:
            // Silences the samples but keeps the buffer's length.
            if (buffer != nullptr)
                buffer->clear();
            // An absent attribute is not reported; only text that is present and cannot be decoded
            // is a problem for the player.
            if (state.hasAttribute (bufferAttribute))
                result.problems.add ("user IR " + juce::String (slot) + ": " + decoded.error);
            break;

        case UserIRDecodeStatus::notWav:
            // An empty memory block arrives here without an error text, and the slot's samples
            // stay without a message.
            if (decoded.error.isNotEmpty())
                result.problems.add ("user IR " + juce::String (slot) + " was refused: " + decoded.error);
            break;

        case UserIRDecodeStatus::rejected:
            result.problems.add ("user IR " + juce::String (slot) + " was refused: " + decoded.error);
            break;
    }

    // Samples that the block leaves in the slot (an empty slot, as the factory
    // presets have, or one refused or set to silence) keep the rate they are
    // at: the cabinet refuses samples without one, and a state saved later
    // would write them at none.
    if (decoded.status != UserIRDecodeStatus::decoded && userIRManager != nullptr)
        rateToStore = userIRManager->getSlotSampleRate (slot);

    // A decoded slot has a finite rate by now; this catches a non-finite one that came from the
    // slot record.
    if (! std::isfinite (rateToStore))
        rateToStore = 0.0;

    if (userIRManager != nullptr)
    {
        userIRManager->storeIRInfo (slot,
                                    state.getStringAttribute (slotAttribute ("irNameID", slot)),
                                    state.getStringAttribute (slotAttribute ("irDirectoryID", slot)),
                                    rateToStore);
        // Comes last, when the samples and the slot's stored details are both in place.
        userIRManager->updateProcessorAfterIRChange (slot);
    }
}
