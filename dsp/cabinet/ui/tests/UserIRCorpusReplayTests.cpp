// Replays the user-IR fuzzer's checked-in seeds (tools/fuzz_state/corpus-user_ir)
// through the same harness: every invariant holds, good_* and ok_* files load,
// bad_* ones are refused.

#include <gtest/gtest.h>

#include "tools/fuzz_state/UserIRHarness.h"

TEST (UserIRCorpusReplay, EverySeedKeepsTheInvariants)
{
    // The random hex suffix gives each run a folder of its own, so runs going on at the same time
    // do not share an ir.wav.
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("kx-ir-replay-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
    ASSERT_TRUE (folder.createDirectory().wasOk());

    auto seeds = juce::File (KX_USER_IR_CORPUS).findChildFiles (juce::File::findFiles, false, "*");
    seeds.sort();
    // Without this floor an empty or wrongly set corpus folder would pass, since the loop would
    // have nothing to check.
    ASSERT_GE (seeds.size(), 15);
    for (const auto& seed : seeds)
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (seed.loadFileAsData (bytes));
        const auto name = seed.getFileName();
        EXPECT_EQ (kxfuzz::runUserIRFile (folder, static_cast<const std::uint8_t*> (bytes.getData()), bytes.getSize()), juce::String())
            << name;

        ExternalIRProcessorManager slots (1);
        QuorelBuffer buffer;
        slots.setBuffer (0, &buffer);
        // Only the bad_ prefix means refusal; a seed with any other name must load. The test
        // writes no ir.wav itself, so the harness call above has to come first.
        EXPECT_EQ (slots.loadNewIRFile (0, folder.getChildFile ("ir.wav"), true).wasOk(), ! name.startsWith ("bad_")) << name;
    }
    folder.deleteRecursively();
}
