// Real-time cost of the two overdrive pedal stages at the chain's oversampled
// rates (88.2 and 96 kHz: 2x of 44.1 and 48 kHz; 192 kHz: 4x of 48 kHz): 10 s
// of the test guitar DI through one stage on the product's parameter tree, one
// channel, in the blocks the processor hands it (256 device samples times the
// factor), with Drive at its default (knob 1) and at its maximum (knob 11).
//
// Counters: core_share = processing time (the thread's CPU time) / audio time
// (0.04 = 4 % of one core);
// iters_per_solve and failures of the VAZ-1's Newton solvers.

#include "dsp/stages/overdrive/DO808Processor.h"
#include "dsp/stages/overdrive/MaxonDO808XImpl.h"
#include "dsp/stages/overdrive/SaffrelProcessor.h"

#include "processor/parameters/MorvaneParameters.h"
#include "tests/support/ParameterTreeProcessor.h"
#include "tests/support/signals/TestSignals.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>

namespace
{
constexpr double kSeconds = 10.0;

// CPU time of this thread: on a shared machine the time the thread waits for a
// core is not the stage's cost.
double threadSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}

constexpr double kRates[] { 88200.0, 96000.0, 192000.0 };

struct Pedal
{
    const char* name;
    const char* driveId;
};
constexpr Pedal kPedals[] { { "VAZ-1", "OVD1-Drive" }, { "Saffrel Sky", "Saffrel-Sky-Drive" } };

template <typename Stage>
void runStage (benchmark::State& state, const Pedal& pedal)
{
    const double rate = kRates[state.range (0)];
    const float driveKnob = state.range (1) == 0 ? 1.0f : 11.0f;
    const int block = 256 * (rate > 100000.0 ? 4 : 2);

    juce::ScopedJuceInitialiser_GUI juceInit;
    kxtest::ParameterTreeProcessor tree { MorvaneParameters::createParameterLayout() };
    tree.setPlain (pedal.driveId, driveKnob);
    Stage stage (tree.parameters);
    stage.isStereo = false;
    stage.prepare ({ rate, (juce::uint32) block, 1 });

    const int length = (int) (kSeconds * rate);
    const auto di = kxtest::guitarDI (length, rate);
    juce::AudioBuffer<float> input (1, length), work (1, length);
    for (int i = 0; i < length; ++i)
        input.setSample (0, i, (float) di[(size_t) i]);

    double seconds = 0.0;
    for (auto _ : state)
    {
        work.makeCopyOf (input, true);
        juce::ScopedNoDenormals noDenormals;
        const double start = threadSeconds();
        juce::dsp::AudioBlock<float> whole (work);
        for (int i = 0; i < length; i += block)
        {
            auto sub = whole.getSubBlock ((size_t) i, (size_t) std::min (block, length - i));
            stage.process (juce::dsp::ProcessContextReplacing<float> (sub));
        }
        seconds += threadSeconds() - start;
        benchmark::DoNotOptimize (work.getReadPointer (0));
    }
    state.counters["core_share"] = seconds / (double) state.iterations() / kSeconds;

    if constexpr (std::is_same_v<Stage, DO808Processor>)
    {
        const auto& impl = stage.getModel (0).getImpl();
        const auto stats = impl.newtonStatistics();
        auto perSolve = [] (const kx::pedals::NewtonStatistics& s) { return (double) s.iterations / (double) s.solves; };
        state.counters["iters_per_solve"] = perSolve (stats);
        state.counters["iters_input"] = perSolve (impl.inputStats);
        state.counters["iters_clipper"] = perSolve (impl.clipperStats);
        state.counters["iters_output"] = perSolve (impl.outputStats);
        state.counters["failures"] = (double) stats.failures;
    }
    state.SetLabel (std::string (pedal.name) + " at " + std::to_string ((int) rate) + " Hz, Drive knob " + std::to_string ((int) driveKnob));
}

void BM_VAZ1 (benchmark::State& state) { runStage<DO808Processor> (state, kPedals[0]); }
void BM_SaffrelSky (benchmark::State& state) { runStage<SaffrelProcessor> (state, kPedals[1]); }

double minimum (const std::vector<double>& v) { return *std::min_element (v.begin(), v.end()); }
} // namespace

// Five repetitions of two renders each; the figures are the min and the median.
BENCHMARK (BM_VAZ1)->ArgsProduct ({ { 0, 1, 2 }, { 0, 1 } })->Iterations (2)->Repetitions (5)->ReportAggregatesOnly (true)
    ->ComputeStatistics ("min", minimum)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SaffrelSky)->ArgsProduct ({ { 0, 1, 2 }, { 0, 1 } })->Iterations (2)->Repetitions (5)->ReportAggregatesOnly (true)
    ->ComputeStatistics ("min", minimum)->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
