// libFuzzer entry: arbitrary bytes into the state readers (see StateFuzzHarness.h).
// Built by tools/fuzz_state/build.sh with clang; run with tools/fuzz_state/run.sh.

#include "tools/fuzz_state/StateFuzzHarness.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    const auto outcome = kxfuzz::runStateInput (kxfuzz::processForWholeRun(), data, size);
    if (outcome.violation.isNotEmpty())
    {
        std::fprintf (stderr, "invariant broken: %s\n", outcome.violation.toRawUTF8());
        std::abort();
    }
    return 0;
}
