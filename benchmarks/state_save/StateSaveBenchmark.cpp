// What the running program pays, once a second on the message thread, to tell
// whether its state changed since it was last saved: the processor's state
// block written and put in the properties file's text form.  With the default
// state, and with both user-IR slots holding the longest IR the program takes
// (8192 samples; the state carries them as WAV files), the largest state it
// writes.
//
// Runs in a folder of its own below $TMPDIR (or /tmp).

#include "benchmarks/BenchmarkHome.h"
#include "modules/KX_core/state/StateBlock.h"
#include "processor/MorvaneAudioProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
MorvaneAudioProcessor& processor()
{
    static const auto home = kxbench::makeBenchmarkHome ("kx-state-save");
    static auto* juceInit = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juceInit);
    static auto* p = []
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
        auto* made = new MorvaneAudioProcessor();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        return made;
    }();
    return *p;
}

void loadLongUserIRs (MorvaneAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    auto state = kx::state::readBlock (block.getData(), block.getSize());
    if (! state)
        std::abort();

    juce::AudioBuffer<float> ir (1, 8192);
    juce::Random random (1);
    for (int i = 0; i < ir.getNumSamples(); ++i)
        ir.setSample (0, i, (random.nextFloat() - 0.5f) * std::exp (-(float) i / 1000.0f));
    const auto wav = kx::state::renderUserIRWav (ir, 48000.0);

    for (const auto* slot : { "0", "1" })
    {
        state.document->setAttribute (juce::String ("irNameID") + slot, "long.wav");
        state.document->setAttribute (juce::String ("irSampleRateID") + slot, 48000.0);
        state.document->setAttribute (juce::String ("irBufferID") + slot, kx::state::encodeMemoryBlockText (wav));
    }

    kx::state::writeBlock (*state.document, block);
    p.setStateInformation (block.getData(), (int) block.getSize());
}

void stateAsStored (benchmark::State& state)
{
    auto& p = processor();
    if (state.range (0) != 0)
        loadLongUserIRs (p);

    size_t bytes = 0;
    for (auto _ : state)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        auto text = block.toBase64Encoding();
        benchmark::DoNotOptimize (text.length());
        bytes = block.getSize();
    }
    state.counters["bytes"] = (double) bytes;
}
BENCHMARK (stateAsStored)->ArgName ("userIRs")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
