// What opening the editor costs the player: construction at the stored width
// (2560 or 1280) on the stored screen, put on the screen and drawn once (the
// stored screen's pictures load before it shows; the other screens load on
// picture tasks, not waited for). And a resize between the two widths: the
// header strips and the shown screen lay out again, rescale their pictures and
// are drawn. And the render timer's work after each (renderPicturesForSize): the
// message thread starts the renders for the new size and never waits for them.
//
// Besides wall-clock and message-thread time, each case counts the CPU time of
// the whole process (every thread: the picture tasks too) per open or resize,
// "process_cpu_ms": on a loaded machine the wall-clock time mostly shows how
// long the picture tasks wait for a processor, the CPU times show the work.
//
// Needs an X display (xvfb-run) at least 2027 pixels high, or the editor opens
// narrower than 2560 (it keeps within 0.9 of the display's height): run it with
// -screen 0 3840x2160x24. Runs in a folder of its own below $TMPDIR (or /tmp);
// the user's own settings are never touched.

#include "benchmarks/ProductEditorSetup.h"
#include "modules/KX_core/state/StateAndPresetManager.h"

#include <algorithm>
#include <memory>

namespace
{
using kxbench::BenchEditor;
using kxbench::cpuMs;

kxbench::ProductSetup& setup()
{
    static auto* s = new kxbench::ProductSetup ("kx-editor-open");
    return *s;
}

void settle()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}

/** Builds the editor at the stored width, shows it and draws it once. */
std::unique_ptr<BenchEditor> open (MorvaneAudioProcessor& processor)
{
    auto editor = std::make_unique<BenchEditor> (processor);
    editor->stopTimer();
    editor->addToDesktop (0);
    editor->setVisible (true);
    benchmark::DoNotOptimize (editor->createComponentSnapshot (editor->getLocalBounds()));
    return editor;
}

void openEditor (benchmark::State& state)
{
    auto& s = setup();
    const int width = (int) state.range (0);
    double processCpu = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        s.processor->stateManager->lastUIWidth = width;
        s.processor->currentSection.store ((int) state.range (1));
        state.ResumeTiming();

        const double cpuBefore = cpuMs (CLOCK_PROCESS_CPUTIME_ID);
        auto editor = open (*s.processor);
        const double cpuOpen = cpuMs (CLOCK_PROCESS_CPUTIME_ID) - cpuBefore;

        state.PauseTiming();
        processCpu += cpuOpen;
        const bool atStoredWidth = editor->getWidth() == width;
        editor.reset(); // waits for the background picture tasks
        settle();
        if (! atStoredWidth)
        {
            // The timer stays paused: a skipped benchmark may neither pause nor resume it.
            state.SkipWithError ("the editor did not open at the stored width (is the display at least 2027 high?)");
            return;
        }
        state.ResumeTiming();
    }
    state.counters["width"] = width;
    state.counters["process_cpu_ms"] = benchmark::Counter (processCpu, benchmark::Counter::kAvgIterations);
}

void resizeEditor (benchmark::State& state)
{
    auto& s = setup();
    s.processor->stateManager->lastUIWidth = 2560;
    s.processor->currentSection.store (1);
    auto editor = open (*s.processor);
    settle();
    bool small = false;
    double processCpu = 0.0;
    for (auto _ : state)
    {
        small = ! small;
        const int width = small ? 1280 : 2560;
        const double cpuBefore = cpuMs (CLOCK_PROCESS_CPUTIME_ID);
        editor->setSize (width, (int) ((float) width * MorvaneAudioProcessorEditor::heightPerWidth));
        benchmark::DoNotOptimize (editor->createComponentSnapshot (editor->getLocalBounds()));
        const double cpuResize = cpuMs (CLOCK_PROCESS_CPUTIME_ID) - cpuBefore;
        state.PauseTiming();
        processCpu += cpuResize;
        settle();
        state.ResumeTiming();
    }
    state.counters["process_cpu_ms"] = benchmark::Counter (processCpu, benchmark::Counter::kAvgIterations);
    editor.reset();
}

/** The render timer's work once a size has stayed put, on the message thread:
    after the opening (the window's first size, argument 0) and after a resize from
    1350 to 1750 wide (argument 1), on the pre-amp screen. The renders themselves
    run on picture tasks; "longest_ms" is the longest time the message thread spent
    in one call. */
void renderPicturesForSize (benchmark::State& state)
{
    auto& s = setup();
    const bool afterResize = state.range (0) != 0;
    double longest = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        s.processor->stateManager->lastUIWidth = 1350;
        s.processor->currentSection.store (1);
        auto editor = open (*s.processor);
        if (afterResize)
        {
            editor->finishPictureRenders();
            settle();
            editor->setSize (1750, (int) (1750.0f * MorvaneAudioProcessorEditor::heightPerWidth));
        }
        state.ResumeTiming();

        const double before = juce::Time::getMillisecondCounterHiRes();
        editor->finishPictureRenders();
        longest = std::max (longest, juce::Time::getMillisecondCounterHiRes() - before);

        state.PauseTiming();
        editor.reset(); // waits for the background picture tasks
        settle();
        state.ResumeTiming();
    }
    state.counters["longest_ms"] = longest;
}
} // namespace

// Arguments: the stored width and the stored screen (1 pre-amp, 2 cabinet).
EDITOR_BENCHMARK (openEditor)->Iterations (3)->Args ({ 2560, 1 })->Args ({ 1280, 1 })->Args ({ 2560, 2 })->Args ({ 1280, 2 });
EDITOR_BENCHMARK (resizeEditor)->Iterations (6);
EDITOR_BENCHMARK (renderPicturesForSize)->Iterations (4)->Arg (0)->Arg (1);

BENCHMARK_MAIN();
