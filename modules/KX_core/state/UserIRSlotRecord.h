#pragma once

#include <juce_core/juce_core.h>

/** What the state manager reads and writes of the processor's record of the
    user-IR slots (file name, folder and sample rate per slot).  The cabinet's
    ExternalIRProcessorManager is adapted to it (see UserIRSlotRecordFor). */
class UserIRSlotRecord
{
public:
    virtual ~UserIRSlotRecord() = default;

    virtual juce::String getSlotName (int slot) const = 0;
    virtual juce::String getSlotFolder (int slot) const = 0;
    /** The slot's rate, or 0 when the record holds none for it. */
    virtual double getSlotSampleRate (int slot) const = 0;

    virtual void storeIRInfo (int slot, const juce::String& name, const juce::String& folder, double sampleRate) = 0;
    /** Tells the processor that the slot's samples changed. */
    virtual void updateProcessorAfterIRChange (int slot) = 0;
};

/** Adapts any record with the members slotNames, slotFolders, slotSampleRates,
    storeIRInfo and updateProcessorAfterIRChange.  Keeps only the address, so
    the record may be constructed after the adapter. */
template <class Record>
class UserIRSlotRecordFor final : public UserIRSlotRecord
{
public:
    explicit UserIRSlotRecordFor (Record* recordToUse) : record (recordToUse) {}

    juce::String getSlotName (int slot) const override { return record->slotNames[slot]; }
    juce::String getSlotFolder (int slot) const override { return record->slotFolders[slot]; }
    double getSlotSampleRate (int slot) const override
    {
        return juce::isPositiveAndBelow (slot, record->slotSampleRates.size()) ? (double) record->slotSampleRates[slot] : 0.0;
    }
    void storeIRInfo (int slot, const juce::String& name, const juce::String& folder, double rate) override
    {
        record->storeIRInfo (slot, name, folder, rate);
    }
    void updateProcessorAfterIRChange (int slot) override
    {
        if (record->updateProcessorAfterIRChange)
            record->updateProcessorAfterIRChange (slot);
    }

private:
    Record* record;
};
