// What the user presets cost at start: the state manager scans the presets
// folder (every category subfolder, every file's creation time for the
// newest-first order) before the first window appears. Folders of 2,000 and
// 20,000 presets (a tenth of them in ten category folders), plus the same with
// a link to "/" inside, which the scan must not follow.
//
// Runs in a folder of its own below $TMPDIR (or /tmp); the user's own presets
// are never touched.

#include "benchmarks/BenchmarkHome.h"
#include "modules/KX_core/ids/KXIdentifiers.h"
#include "tools/fuzz_state/StateFuzzHarness.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace
{
void fillPresetsFolder (int count, bool withLinkToRoot)
{
    const auto folder = presetsFolder();
    folder.deleteRecursively();
    folder.createDirectory();
    for (int i = 0; i < count; ++i)
    {
        const auto sub = i % 10 == 0 ? folder.getChildFile ("Category " + juce::String (i / 10 % 10)) : folder;
        sub.createDirectory();
        sub.getChildFile ("Preset " + juce::String (i) + ".xml").create();
    }
    if (withLinkToRoot)
        juce::File ("/").createSymbolicLink (folder.getChildFile ("Category 0/everything"), false);
}

void presetFolderScan (benchmark::State& state)
{
    static const auto home = kxbench::makeBenchmarkHome ("kx-preset-scan");
    static auto* juceInit = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juceInit);
    static auto* processor = new kxfuzz::HarnessProcessor();

    const auto count = (int) state.range (0);
    fillPresetsFolder (count, state.range (1) != 0);

    for (auto _ : state)
    {
        processor->manager->scanPresetFolder();
        benchmark::DoNotOptimize (processor->manager->getUserPresetNames().size());
    }

    state.counters["presets"] = (double) processor->manager->getUserPresetNames().size();
    presetsFolder().deleteRecursively();
}
} // namespace

BENCHMARK (presetFolderScan)->ArgsProduct ({ { 2000, 20000 }, { 0, 1 } })->ArgNames ({ "presets", "link_to_root" })
    ->Unit (benchmark::kMillisecond)->Iterations (5)->Repetitions (3)->ReportAggregatesOnly (true)->UseRealTime();

BENCHMARK_MAIN();
