// What a click on a screen button costs the player, at 2021 wide: from the click to
// the new screen drawn, through the component paint path of the program's window
// (a document window, its content filling black, the editor in it) into a picture
// the window's size, over the editor's area, as the window's repaint does.
//
// - switchScreenFirstVisit: the editor opened at 2021 on the pre-amp screen, its
//   background work done (every screen's pictures loaded and the copies of the
//   screens not shown rendered ahead, waited for, untimed), then each other screen
//   shown once for the first time. The time runs until the screen is complete.
// - switchScreenRepeatVisit/<screen>: every screen shown once at 2021, then the
//   screen of the argument shown again and again (from the screen left of it in the
//   buttons' row, untimed): nothing about it has changed since its last visit.
//
// Each case counts the message thread's CPU time and that of the whole process
// (every thread, the picture tasks too) per switch beside the wall-clock time.
//
// Needs an X display (xvfb-run) at least 1440 pixels high (the editor opens within
// 0.9 of the display's height); the window stays off the desktop. Runs in a folder
// of its own below $TMPDIR (or /tmp); the user's own settings are never touched.

#include "benchmarks/ProductEditorSetup.h"
#include "editor/cabinet/PictureTasks.h"
#include "modules/KX_core/state/StateAndPresetManager.h"

#include <array>
#include <memory>

namespace
{
constexpr int width = 2021;

using kxbench::BenchEditor;
using kxbench::cpuMs;

kxbench::ProductSetup& setup()
{
    static auto* s = new kxbench::ProductSetup ("kx-screen-switch");
    return *s;
}

/** The shown screen has all it needs: its amp head is back from its re-render and
    nothing is left to render for it. */
bool screenComplete (MorvaneAudioProcessorEditor& e)
{
    for (auto* screen : e.sections)
        if (screen->isVisible())
            if (auto* head = screen->getAmpHead(); head != nullptr && ! head->isVisible())
                return false;
    return ! e.picturesAwaitRender() && cabinet::PictureTasks::loadsInFlight() == 0;
}

/** Waits for every picture task of the editor and hands their results over. */
void finishBackgroundWork (MorvaneAudioProcessorEditor& e)
{
    for (int look = 0; look < 400; ++look)
    {
        e.waitForPictureRenders();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        if (screenComplete (e) && look >= 2)
            return;
    }
}

/** The program's window around the editor: a document window (its background
    filled, as every resizable window's is) whose content fills black where the
    editor leaves room, as the standalone program's window does. It stays off the
    desktop: the benchmark paints it itself. */
struct Window
{
    struct Content : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
        void resized() override
        {
            if (editor != nullptr)
                editor->setTopLeftPosition (0, 0);
        }
        juce::Component* editor = nullptr;
    };

    explicit Window (MorvaneAudioProcessor& processor)
    {
        processor.stateManager->lastUIWidth = width;
        processor.currentSection.store (SectionIndex::preamp);
        editor = std::make_unique<BenchEditor> (processor);
        editor->stopTimer();
        content.editor = editor.get();
        content.addAndMakeVisible (*editor);
        window.setContentNonOwned (&content, false);
        content.setSize (editor->getWidth(), editor->getHeight());
        window.setSize (editor->getWidth(), editor->getHeight());
        window.setVisible (true);
        picture = juce::Image (juce::Image::RGB, window.getWidth(), window.getHeight(), true);
        finishBackgroundWork (*editor);
    }

    ~Window() { window.clearContentComponent(); }

    /** What the window's repaint does once the click has made the editor dirty: the
        window and everything in it painted into its picture, over the editor's area. */
    void draw()
    {
        juce::Graphics g (picture);
        g.reduceClipRegion (window.getLocalArea (editor.get(), editor->getLocalBounds()));
        window.paintEntireComponent (g, true);
    }

    juce::DocumentWindow window { "screen switch", juce::Colours::darkgrey, 0, false };
    Content content;
    std::unique_ptr<BenchEditor> editor;
    juce::Image picture;
};

/** A click on the screen's button, then the window drawn until the screen is complete. */
void switchTo (Window& w, int screen)
{
    auto& e = *w.editor;
    e.inOutNav.onSectionButtonClicked (screen);
    for (;;)
    {
        w.draw();
        if (screenComplete (e))
            return;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
}

struct Counters
{
    double messageThread = 0.0, process = 0.0;
    int switches = 0, editorWidth = 0;

    /** The editor's width is the one it opened at: narrower where the display is low. */
    void report (benchmark::State& state) const
    {
        state.counters["width"] = editorWidth;
        state.counters["message_thread_cpu_ms"] = messageThread / juce::jmax (1, switches);
        state.counters["process_cpu_ms"] = process / juce::jmax (1, switches);
    }
};

/** Times one switch; the iteration is the switch. */
void timedSwitch (benchmark::State& state, Window& w, int screen, Counters& counters)
{
    const double threadBefore = cpuMs (CLOCK_THREAD_CPUTIME_ID), processBefore = cpuMs (CLOCK_PROCESS_CPUTIME_ID);
    switchTo (w, screen);
    const double threadAfter = cpuMs (CLOCK_THREAD_CPUTIME_ID), processAfter = cpuMs (CLOCK_PROCESS_CPUTIME_ID);
    state.PauseTiming();
    counters.editorWidth = w.editor->getWidth();
    counters.messageThread += threadAfter - threadBefore;
    counters.process += processAfter - processBefore;
    ++counters.switches;
    state.ResumeTiming();
}

constexpr std::array<int, 4> otherScreens { SectionIndex::stomp, SectionIndex::cab, SectionIndex::eq, SectionIndex::fx };

void switchScreenFirstVisit (benchmark::State& state)
{
    auto& s = setup();
    Counters counters;
    std::unique_ptr<Window> window;
    size_t next = otherScreens.size();
    for (auto _ : state)
    {
        if (next == otherScreens.size())
        {
            state.PauseTiming();
            window.reset();
            window = std::make_unique<Window> (*s.processor);
            next = 0;
            state.ResumeTiming();
        }
        timedSwitch (state, *window, otherScreens[next++], counters);
    }
    counters.report (state);
    window.reset();
}

void switchScreenRepeatVisit (benchmark::State& state)
{
    auto& s = setup();
    Window window (*s.processor);
    for (const int screen : { SectionIndex::stomp, SectionIndex::cab, SectionIndex::eq, SectionIndex::fx, SectionIndex::preamp })
    {
        switchTo (window, screen);
        finishBackgroundWork (*window.editor);
    }

    // From the screen before it in the buttons' row (untimed) to the screen of the argument.
    const int screen = (int) state.range (0);
    Counters counters;
    for (auto _ : state)
    {
        state.PauseTiming();
        switchTo (window, (screen + SectionIndex::count - 1) % SectionIndex::count);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        state.ResumeTiming();
        timedSwitch (state, window, screen, counters);
    }
    counters.report (state);
    state.counters["screen"] = screen;
}
} // namespace

EDITOR_BENCHMARK (switchScreenFirstVisit)->Iterations (4);
// Argument: the screen switched to (0 stomp, 1 pre-amp, 2 cabinet, 3 EQ, 4 effects).
EDITOR_BENCHMARK (switchScreenRepeatVisit)->Iterations (10)->DenseRange (0, SectionIndex::count - 1);

BENCHMARK_MAIN();
