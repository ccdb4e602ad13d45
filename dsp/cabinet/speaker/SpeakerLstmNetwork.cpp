#include "dsp/cabinet/speaker/SpeakerLstmNetwork.h"

#include <atomic>

namespace kx::speaker
{
namespace wide
{
    namespace
    {
        // Asked once, at start-up, so the audio thread never waits on it.
        const bool processorHasAvx2 = []
        {
#if defined(__x86_64__) || defined(__i386__)
            __builtin_cpu_init();
            return __builtin_cpu_supports ("avx2") != 0;
#else
            return false;
#endif
        }();

        std::atomic<bool> wideStepAllowed { true };
    } // namespace

    bool wideStepAvailable() noexcept { return processorHasAvx2 && wideStepAllowed.load (std::memory_order_relaxed); }
    void allowWideStep (bool allowed) noexcept { wideStepAllowed.store (allowed); }
} // namespace wide

template class SpeakerLstmNetwork<20>;
template class SpeakerLstmNetwork<12>;
} // namespace kx::speaker
