#include <gtest/gtest.h>

#include "dsp/cabinet/ExternalIRProcessorManager.h"

TEST (ExternalIRProcessorManager, StoresEachSlotUnderItsOwnIndex)
{
    ExternalIRProcessorManager manager (2);

    // Regression: the right slot stored first must not land in the left slot's entries.
    manager.storeIRInfo (1, "Right", "/irs/b", 48000.0);
    EXPECT_EQ (manager.slotNames[1], "Right");
    EXPECT_EQ (manager.slotFolders[1], "/irs/b");
    EXPECT_EQ (manager.getSampleRate (1), 48000.0);
    EXPECT_EQ (manager.getSampleRate (0), 0.0);
    EXPECT_TRUE (manager.slotNames[0].isEmpty());

    manager.storeIRInfo (0, "Left", "/irs/a", 44100.0);
    manager.storeIRInfo (1, "Right 2", "/irs/c", 96000.0);
    EXPECT_EQ (manager.slotNames, (juce::StringArray { "Left", "Right 2" }));
    EXPECT_EQ (manager.getSampleRate (0), 44100.0);
    EXPECT_EQ (manager.getSampleRate (1), 96000.0);
}

TEST (ExternalIRProcessorManager, NegativeSlotsAndUnknownBuffersAreIgnored)
{
    ExternalIRProcessorManager manager (2);
    manager.storeIRInfo (-1, "x", "y", 1.0);
    EXPECT_EQ (manager.slotSampleRates.size(), 0);

    juce::AudioBuffer<float> buffer;
    manager.setBuffer (0, &buffer);
    manager.setBuffer (2, &buffer);
    EXPECT_EQ (manager.getBuffer (0), &buffer);
    EXPECT_EQ (manager.getBuffer (1), nullptr);
    EXPECT_EQ (manager.getBuffer (2), nullptr);
}
