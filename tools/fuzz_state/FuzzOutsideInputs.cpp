// libFuzzer entry for one of the outside inputs of OutsideInputsHarness.h,
// chosen when the target is built (KX_FUZZ_READER: 1 store document,
// 2 settings, 3 properties file, 4 preset file). Built by tools/fuzz_state/build.sh.

#include "tools/fuzz_state/OutsideInputsHarness.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    juce::String violation;

#if KX_FUZZ_READER == 1
    violation = kxfuzz::runStoreDocument (data, size);
#elif KX_FUZZ_READER == 2
    violation = kxfuzz::runSettingsFile (data, size);
#elif KX_FUZZ_READER == 3
    violation = kxfuzz::runPropertiesFile (data, size);
#else
    violation = kxfuzz::runPresetFile (kxfuzz::processForWholeRun(), data, size);
#endif

    if (violation.isNotEmpty())
    {
        std::fprintf (stderr, "invariant broken: %s\n", violation.toRawUTF8());
        std::abort();
    }
    return 0;
}
