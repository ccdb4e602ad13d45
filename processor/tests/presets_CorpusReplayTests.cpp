// Replays the state fuzzer's checked-in corpus (tools/fuzz_state/corpus): real
// blocks must load cleanly, malformed ones must be refused or repaired without
// breaking an invariant, and refused user IRs must be reported.

#include <gtest/gtest.h>

#include "modules/KX_core/state/tests/StateTestSupport.h"
#include "tools/fuzz_state/OutsideInputsHarness.h"

#include <functional>

// One processor takes all the inputs in turn, so each block is loaded on top of whatever state the
// one before it left behind.
TEST (StateCorpusReplay, EveryCheckedInInputKeepsTheInvariants)
{
    kxtest::testHome();
    juce::ScopedJuceInitialiser_GUI juceInit;
    kxfuzz::HarnessProcessor processor;
    const juce::File corpus (KX_FUZZ_STATE_CORPUS);
    auto files = corpus.findChildFiles (juce::File::findFiles, false, "*");
    // The order in which a folder is listed is not fixed. Sorting makes the sequence of loads, and
    // so a failure that depends on it, repeatable.
    files.sort();
    // Without a lower bound, a wrong or empty corpus folder would run the loop zero times and
    // pass.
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
        // The excluded input need not produce a report, but it still has to pass the invariant
        // check above.
        if (name.startsWith ("bad_ir_") && name != "bad_ir_stored_rate_nan")
        {
            EXPECT_FALSE (outcome.problems.isEmpty()) << name << " was not reported";
        }
    }
}

// The checked-in seeds of the other outside inputs keep their invariants too
// (and the fuzz harness builds with the ordinary compiler).
TEST (StateCorpusReplay, OutsideInputSeedsKeepTheirInvariants)
{
    kxtest::testHome();
    juce::ScopedJuceInitialiser_GUI juceInit;
    kxfuzz::HarnessProcessor processor;
    const auto folder = juce::File (KX_FUZZ_STATE_CORPUS).getParentDirectory();

    // Pairs a corpus folder with the function that replays it. The function returns the broken
    // invariant as text, empty when there is none. A std::function is needed because the preset
    // reader captures the processor while the others are plain functions.
    struct Reader
    {
        const char* corpus;
        std::function<juce::String (const std::uint8_t*, size_t)> run;
    };
    const Reader readers[] {
        { "corpus-store_document", kxfuzz::runStoreDocument },
        { "corpus-settings", kxfuzz::runSettingsFile },
        { "corpus-properties", kxfuzz::runPropertiesFile },
        { "corpus-preset_file", [&processor] (const std::uint8_t* d, size_t n) { return kxfuzz::runPresetFile (processor, d, n); } },
    };

    for (const auto& reader : readers)
    {
        // These corpora are sibling folders of the state corpus. The list is left unsorted here.
        const auto files = folder.getChildFile (reader.corpus).findChildFiles (juce::File::findFiles, false, "*");
        EXPECT_GE (files.size(), 2) << reader.corpus;
        for (const auto& file : files)
        {
            juce::MemoryBlock bytes;
            ASSERT_TRUE (file.loadFileAsData (bytes));
            EXPECT_EQ (reader.run (static_cast<const std::uint8_t*> (bytes.getData()), bytes.getSize()), juce::String())
                << reader.corpus << "/" << file.getFileName();
        }
    }
}
