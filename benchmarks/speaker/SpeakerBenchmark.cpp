// Real-time cost of the speaker-dynamics stage: 24 s of the guitar DI, the
// same on both channels, through the stage in stereo at the default amount,
// in blocks of 256 samples, with the 12-unit networks (normal quality) and
// the 20-unit ones (ultra quality or offline rendering).
//
// Counters: core_share = the thread's CPU time / audio time (0.06 = 6 % of
// one core), allocs = heap allocations during the timed runs (counted when the
// tests, and so the allocation probe, are built).

#include "dsp/cabinet/speaker/SpeakerDynamicsProcessor.h"
#include "processor/parameters/MorvaneParameters.h"
#include "tests/support/ParameterTreeProcessor.h"
#include "tests/support/signals/TestSignals.h"

#include <benchmark/benchmark.h>

#include <time.h>

#if KX_COUNT_ALLOCATIONS
    #include "tests/support/AllocationProbe.h"
#endif

namespace
{
constexpr int blockSize = 256;

/** CPU time of this thread: a busy machine's preemptions do not count. */
double threadSeconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + 1e-9 * (double) now.tv_nsec;
}

void BM_SpeakerStage (benchmark::State& state)
{
    const auto rate = (double) state.range (0);
    const bool ultra = state.range (1) != 0;

    juce::ScopedJuceInitialiser_GUI juce;
    kxtest::ParameterTreeProcessor processor { MorvaneParameters::createParameterLayout() };
    kx::speaker::SpeakerDynamicsProcessor stage { processor.parameters };
    stage.highQuality = ultra;
    stage.isStereo = true;
    stage.prepare ({ rate, (juce::uint32) blockSize, 2 });

    const auto numSamples = (int) (kxtest::kGuitarDISeconds * rate);
    const auto di = kxtest::guitarDI (numSamples, rate);
    juce::AudioBuffer<float> input (2, numSamples), buffer (2, numSamples);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < numSamples; ++i)
            input.setSample (ch, i, (float) di[(size_t) i]);

    double seconds = 0.0;
    long allocated = 0;
    for (auto _ : state)
    {
        buffer.makeCopyOf (input, true);
        juce::ScopedNoDenormals noDenormals;
#if KX_COUNT_ALLOCATIONS
        kxtest::AllocationProbe probe;
#endif
        const auto start = threadSeconds();
        for (int i = 0; i < numSamples; i += blockSize)
        {
            juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), 2, (size_t) i, (size_t) std::min (blockSize, numSamples - i));
            stage.process (juce::dsp::ProcessContextReplacing<float> (block));
        }
        seconds += threadSeconds() - start;
#if KX_COUNT_ALLOCATIONS
        allocated += probe.allocations();
#endif
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.counters["core_share"] = seconds / (double) state.iterations() / kxtest::kGuitarDISeconds;
    state.counters["allocs"] = (double) allocated; // 0 also when the probe is not built
    state.SetLabel (juce::String (rate / 1000.0, 1).toStdString() + " kHz stereo, " + (ultra ? "20 units (ultra)" : "12 units (normal)"));
}
} // namespace

BENCHMARK (BM_SpeakerStage)
    ->ArgsProduct ({ { 44100, 48000, 96000 }, { 0, 1 } })
    ->Unit (benchmark::kMillisecond)
    ->Iterations (1)
    ->Repetitions (5)
    ->ReportAggregatesOnly (false);

BENCHMARK_MAIN();
