// Replays the state fuzzer's checked-in corpus (tools/fuzz_state/corpus): real
// blocks must load cleanly, malformed ones must be refused or repaired without
// breaking an invariant, and refused user IRs must be reported.

#include <gtest/gtest.h>

#include "modules/KX_core/state/tests/StateTestSupport.h"
#include "tools/fuzz_state/StateFuzzHarness.h"

TEST (StateCorpusReplay, EveryCheckedInInputKeepsTheInvariants)
{
    kxtest::testHome();
    juce::ScopedJuceInitialiser_GUI juceInit;
    kxfuzz::HarnessProcessor processor;
    const juce::File corpus (KX_FUZZ_STATE_CORPUS);
    auto files = corpus.findChildFiles (juce::File::findFiles, false, "*");
    files.sort();
    ASSERT_GE (files.size(), 20) << corpus.getFullPathName();

    for (const auto& file : files)
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        const auto name = file.getFileName();
        const auto outcome = kxfuzz::runStateInput (processor, static_cast<const std::uint8_t*> (bytes.getData()), bytes.getSize());

        EXPECT_TRUE (outcome.violation.isEmpty()) << name << ": " << outcome.violation;
        if (name.startsWith ("real_"))
        {
            EXPECT_TRUE (outcome.documentRead) << name;
            EXPECT_TRUE (outcome.problems.isEmpty()) << name << ": " << outcome.problems.joinIntoString ("; ");
        }
        if (name.startsWith ("bad_ir_") && name != "bad_ir_stored_rate_nan")
        {
            EXPECT_FALSE (outcome.problems.isEmpty()) << name << " was not reported";
        }
    }
}
