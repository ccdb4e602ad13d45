#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <vector>

/** The processor's record of the user impulse-response slots (slot 0 the left
    cabinet, slot 1 the right one): the buffer each slot fills, the file name
    (without extension), folder and sample rate of the IR it holds, and the
    callbacks through which the processor reacts to a new IR. */
class ExternalIRProcessorManager
{
public:
    explicit ExternalIRProcessorManager (int numSlotsToUse)
        : numSlots (juce::jmax (0, numSlotsToUse)),
          buffers ((size_t) numSlots, nullptr)
    {
    }

    int getNumSlots() const noexcept { return numSlots; }

    void setBuffer (int slot, juce::AudioBuffer<float>* buffer)
    {
        if (juce::isPositiveAndBelow (slot, numSlots))
            buffers[(size_t) slot] = buffer;
    }

    juce::AudioBuffer<float>* getBuffer (int slot) const noexcept
    {
        return juce::isPositiveAndBelow (slot, numSlots) ? buffers[(size_t) slot] : nullptr;
    }

    /** Records a slot's IR.  Every list grows to hold the slot's own index, so
        an IR stored for slot 1 first never lands under slot 0. */
    void storeIRInfo (int slot, const juce::String& name, const juce::String& folder, double rate)
    {
        if (slot < 0)
            return;

        while (slotNames.size() <= slot)
            slotNames.add ({});
        while (slotFolders.size() <= slot)
            slotFolders.add ({});
        while (slotSampleRates.size() <= slot)
            slotSampleRates.add (0.0);

        slotNames.set (slot, name);
        slotFolders.set (slot, folder);
        slotSampleRates.set (slot, rate);
    }

    /** The slot's rate, or 0 when none is recorded for it. */
    double getSampleRate (int slot) const noexcept
    {
        return juce::isPositiveAndBelow (slot, slotSampleRates.size()) ? slotSampleRates[slot] : 0.0;
    }

    juce::StringArray slotNames;
    juce::StringArray slotFolders;
    juce::Array<double> slotSampleRates;

    std::function<void (int slot)> updateProcessorAfterIRChange = [] (int) {};
    std::function<void (int slot)> setExternalIRParameter = [] (int) {};
    std::function<void (const juce::AudioBuffer<float>&, double)> processNewIncomingFile = [] (const juce::AudioBuffer<float>&, double) {};

private:
    int numSlots;
    std::vector<juce::AudioBuffer<float>*> buffers;
};
