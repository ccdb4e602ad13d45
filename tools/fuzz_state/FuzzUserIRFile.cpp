// libFuzzer target: a user impulse-response file (UserIRHarness.h).

#include "tools/fuzz_state/UserIRHarness.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    // Made once and reused for each input: the harness overwrites one ir.wav here and reports a
    // violation unless the listing counts exactly one WAV, so nothing else may put one in this
    // folder.
    static const juce::File folder = []
    {
        auto f = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("fuzz-irs");
        f.createDirectory();
        return f;
    }();

    if (const auto violation = kxfuzz::runUserIRFile (folder, data, size); violation.isNotEmpty())
    {
        fprintf (stderr, "user IR invariant broken: %s\n", violation.toRawUTF8());
        std::abort();
    }
    return 0;
}
