#pragma once

// What the benchmarks of the product editor share: the editor on a display with
// room for the 2560-wide reference size while it is resized (its opening width
// still comes from the real display: the constructor asks before the override is
// in force), the product processor in a benchmark home of its own, made once per
// program with JUCE's GUI started, the CPU clocks they read and how they report.
// Include the kx_editor library.

#include "benchmarks/BenchmarkHome.h"
#include "editor/MorvaneAudioProcessorEditor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <vector>

// Five repetitions: mean, median, min of the repetitions.
#define EDITOR_BENCHMARK(fn)                                                                                           \
    BENCHMARK (fn)->Unit (benchmark::kMillisecond)->Repetitions (5)->ReportAggregatesOnly (true)->UseRealTime()       \
        ->ComputeStatistics ("min", [] (const std::vector<double>& v) { return *std::min_element (v.begin(), v.end()); })

namespace kxbench
{
class BenchEditor : public MorvaneAudioProcessorEditor
{
public:
    using MorvaneAudioProcessorEditor::MorvaneAudioProcessorEditor;
    DisplayInfo getCurrentDisplay() const override { return { 1.0, { 0, 0, 5120, 4000 } }; }
};

/** CPU time so far of the calling thread (CLOCK_THREAD_CPUTIME_ID) or of the
    whole process (CLOCK_PROCESS_CPUTIME_ID), in ms. */
inline double cpuMs (clockid_t clock)
{
    timespec t {};
    clock_gettime (clock, &t);
    return 1.0e3 * (double) t.tv_sec + 1.0e-6 * (double) t.tv_nsec;
}

struct ProductSetup
{
    explicit ProductSetup (const char* homeName)
    {
        makeBenchmarkHome (homeName);
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
        processor = std::make_unique<MorvaneAudioProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    }

    juce::ScopedJuceInitialiser_GUI juceInit;
    std::unique_ptr<MorvaneAudioProcessor> processor;
};
} // namespace kxbench
