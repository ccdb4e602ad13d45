// Real-time cost of the chain stages, each run as the processor runs it on the
// test guitar DI in device blocks of 256 samples (the amp stage on the
// oversampled block, 256 times the factor).
//
// Counters: core_pct = the thread's CPU time while processing / audio time, in
// per cent of one core (the CPU time, not the wall clock: the machine is shared);
// allocs = heap allocations while processing (needs the test build's probe,
// -1 without it).  Each benchmark runs 5 times; min and median are reported.

#include "dsp/stages/amp/AmpProcessor.h"
#include "dsp/stages/delay/DelayProcessor.h"
#include "dsp/stages/eq/EQProcessor.h"
#include "dsp/stages/eq/PreCabFiltersProcessor.h"
#include "dsp/stages/reverb/ReverbProcessor.h"
#include "processor/parameters/MorvaneParameters.h"
#include "tests/support/ParameterTreeProcessor.h"
#include "tests/support/signals/TestSignals.h"
#if KX_COUNT_ALLOCATIONS
    #include "tests/support/AllocationProbe.h"
#endif

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <memory>

namespace
{
constexpr double deviceRate = 48000.0;
constexpr int deviceBlock = 256;

struct Tree
{
    juce::ScopedJuceInitialiser_GUI juce;
    kxtest::ParameterTreeProcessor processor { MorvaneParameters::createParameterLayout() };
    void set (const char* id, float value) { processor.parameters.getRawParameterValue (id)->store (value); }
};

// The guitar DI at a rate, on numChannels copies.
juce::AudioBuffer<float> guitar (double rate, double seconds, int numChannels)
{
    const auto di = kxtest::guitarDI ((int) (seconds * rate), rate);
    juce::AudioBuffer<float> buffer (numChannels, (int) di.size());
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < (int) di.size(); ++i)
            buffer.setSample (c, i, (float) di[(size_t) i]);
    return buffer;
}

double threadSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

long allocationsSoFar()
{
#if KX_COUNT_ALLOCATIONS
    static kxtest::AllocationProbe sinceStart;
    return sinceStart.allocations();
#else
    return -1;
#endif
}

// Times `runBlock` over the whole input in blocks, once per iteration, on a fresh copy.
void measure (benchmark::State& state, const juce::AudioBuffer<float>& input, double rate, int block,
              const std::function<void (juce::dsp::AudioBlock<float>&)>& runBlock)
{
    juce::ScopedNoDenormals noDenormals;
    juce::AudioBuffer<float> work;
    double seconds = 0.0;
    long allocations = 0;
    for (auto _ : state)
    {
        work.makeCopyOf (input);
        juce::dsp::AudioBlock<float> whole (work);
        const long before = allocationsSoFar();
        const double start = threadSeconds();
        for (int i = 0; i < work.getNumSamples(); i += block)
        {
            auto part = whole.getSubBlock ((size_t) i, (size_t) std::min (block, work.getNumSamples() - i));
            runBlock (part);
        }
        seconds += threadSeconds() - start;
        allocations += allocationsSoFar() - before;
        benchmark::DoNotOptimize (work.getReadPointer (0));
    }
    const double runs = (double) state.iterations();
    state.counters["core_pct"] = 100.0 * seconds / runs / (input.getNumSamples() / rate);
    state.counters["allocs"] = allocationsSoFar() < 0 ? -1.0 : (double) allocations / runs;
}

// The processor's four amp stages (eight models) built and prepared at 2, 4, 8
// and 16 times 48 kHz, as at start-up.  The first run of a process also builds
// the power-tube tables that every model shares.
void BM_AmpStagesStartUp (benchmark::State& state)
{
    Tree tree;
    double seconds = 0.0;
    for (auto _ : state)
    {
        const double start = threadSeconds();
        std::vector<std::unique_ptr<AmpProcessor>> stages;
        for (int factor : { 2, 4, 8, 16 })
        {
            stages.push_back (std::make_unique<AmpProcessor> (tree.processor.parameters));
            stages.back()->prepare ({ deviceRate * factor, (juce::uint32) (deviceBlock * factor), 2 });
        }
        seconds += threadSeconds() - start;
        benchmark::DoNotOptimize (stages.data());
    }
    state.counters["cpu_ms"] = 1000.0 * seconds / (double) state.iterations();
}

void BM_AmpStage (benchmark::State& state)
{
    const int factor = (int) state.range (0), channel = (int) state.range (1);
    const double rate = deviceRate * factor;
    Tree tree;
    tree.set ("Amp-Channel-Switch", (float) channel);
    AmpProcessor stage (tree.processor.parameters);
    stage.prepare ({ rate, (juce::uint32) (deviceBlock * factor), 1 });
    const auto input = guitar (rate, 5.0, 1);
    measure (state, input, rate, deviceBlock * factor, [&] (auto& block) { stage.process (juce::dsp::ProcessContextReplacing<float> (block)); });
    state.SetLabel ((juce::String ("Channel ") + juce::String (channel + 1) + ", " + juce::String ((int) rate) + " Hz, one model").toStdString());
}

void BM_PreCabEQ (benchmark::State& state)
{
    Tree tree;
    PreCabFiltersProcessor stage (tree.processor.parameters);
    stage.prepare ({ deviceRate, deviceBlock, 2 });
    const auto input = guitar (deviceRate, 10.0, 2);
    measure (state, input, deviceRate, deviceBlock, [&] (auto& block) { stage.process (juce::dsp::ProcessContextReplacing<float> (block)); });
    state.SetLabel ("stereo, 48 kHz");
}

void BM_GraphicEQ (benchmark::State& state)
{
    Tree tree;
    int band = 0;
    for (auto* id : EQProcessor::bandParameterIDs)
        tree.set (id, (float) (band++ % 5) * 3.0f - 6.0f);
    EQProcessor stage (tree.processor.parameters);
    stage.spec = { deviceRate, deviceBlock, 2 };
    stage.pushAllParameters();
    const auto input = guitar (deviceRate, 10.0, 2);
    measure (state, input, deviceRate, deviceBlock, [&] (auto& block) { stage.process (juce::dsp::ProcessContextReplacing<float> (block)); });
    state.SetLabel ("stereo, 48 kHz, all bands set");
}

void BM_Reverb (benchmark::State& state)
{
    Tree tree;
    tree.set ("Reverb-Pre-Delay", 20.0f);
    ReverbProcessor stage (tree.processor.parameters);
    stage.isStereo = true;
    stage.monoSource = true;
    stage.prepareWithSpec ({ deviceRate, deviceBlock, 2 });
    const auto input = guitar (deviceRate, 10.0, 2);
    measure (state, input, deviceRate, deviceBlock, [&] (auto& block) { stage.processStep (block); });
    state.SetLabel ("stereo, 48 kHz");
}

// arg 0: delay in ms (6000 = the synced whole note at 40 BPM); arg 1: ping-pong
// (0 off, 1 on, 2 switched every half second: the lines that a switch leaves
// still ring while the others play, nearly all the time).
void BM_Delay (benchmark::State& state)
{
    const int ms = (int) state.range (0);
    const bool pingPong = state.range (1) == 1, switching = state.range (1) == 2;
    Tree tree;
    tree.set ("Delay-Feedback", 50.0f);
    tree.set ("Delay-Mix", 50.0f);
    tree.set ("Delay-Ping-Pong", pingPong ? 1.0f : 0.0f);
    DelayProcessor stage (tree.processor.parameters);
    if (ms > 910)
    {
        tree.set ("Delay-Sync", 1.0f);
        tree.set ("Delay-Note", 12.0f); // 1/1
        stage.setTempo (240000.0 / ms);
    }
    else
        tree.set ("Delay-Time", (float) ms);
    stage.inputIsDuplicatedMono = true;
    stage.pushAllParameters();
    auto& model = stage.getModel();
    model.prepareToPlay (deviceRate, deviceBlock);
    model.setMixNormalisation (0.5f);
    const auto input = guitar (deviceRate, 10.0, 2);
    auto* livePingPong = tree.processor.parameters.getRawParameterValue ("Delay-Ping-Pong");
    int blocksRun = 0;
    measure (state, input, deviceRate, deviceBlock, [&] (auto& block) {
        if (switching)
            livePingPong->store ((float) (blocksRun++ * deviceBlock / (int) (deviceRate / 2.0) % 2));
        stage.updateChangedParameters();
        model.process (block.getChannelPointer (0), block.getChannelPointer (1), (int) block.getNumSamples());
    });
    state.SetLabel ((juce::String (ms) + " ms, " + (switching ? "ping-pong switched" : (pingPong ? "ping-pong" : "stereo")) + ", 48 kHz").toStdString());
}

double minimum (const std::vector<double>& v) { return *std::min_element (v.begin(), v.end()); }
} // namespace

#define KX_STAGE_BENCHMARK(name) \
    BENCHMARK (name)->Unit (benchmark::kMillisecond)->Iterations (1)->Repetitions (5)->ReportAggregatesOnly (true)->ComputeStatistics ("min", minimum)

BENCHMARK (BM_AmpStagesStartUp)->Unit (benchmark::kMillisecond)->Iterations (1)->Repetitions (5)->ComputeStatistics ("min", minimum);
KX_STAGE_BENCHMARK (BM_AmpStage)->ArgsProduct ({ { 2, 4 }, { 0, 1, 2 } });
KX_STAGE_BENCHMARK (BM_PreCabEQ);
KX_STAGE_BENCHMARK (BM_GraphicEQ);
KX_STAGE_BENCHMARK (BM_Reverb);
KX_STAGE_BENCHMARK (BM_Delay)->Args ({ 30, 0 })->Args ({ 30, 1 })->Args ({ 30, 2 })->Args ({ 910, 0 })->Args ({ 6000, 0 });

BENCHMARK_MAIN();
