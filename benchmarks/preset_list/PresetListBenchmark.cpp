// What opening the preset list costs the player: each open rescans the presets
// folder (so files added or removed on the disk show), rebuilds the menu and
// shows it. 2,000 user presets: 200 directly in the presets folder, the rest
// in 20 category folders, a third of them two folders deeper. Also timed on
// their own: the scan, the menu rebuild, and opening one category's sub-menu.
//
// Needs an X display (xvfb-run). Runs in a folder of its own below $TMPDIR (or
// /tmp); the user's own presets are never touched.

#include "benchmarks/BenchmarkHome.h"
#include "benchmarks/PresetBarOnScreen.h"
#include "modules/KX_core/ids/KXIdentifiers.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <vector>
#include <string>

namespace
{
constexpr int presetCount = 2000;

void fillPresetsFolder()
{
    const auto folder = presetsFolder();
    folder.deleteRecursively();
    folder.createDirectory();
    for (int i = 0; i < presetCount; ++i)
    {
        auto place = folder;
        if (i % 10 != 0)
        {
            place = folder.getChildFile ("Category " + juce::String (i % 20));
            if (i % 3 == 0)
                place = place.getChildFile ("Band " + juce::String (i % 7)).getChildFile ("Live");
        }
        place.createDirectory();
        place.getChildFile ("Preset " + juce::String (i) + ".xml").create();
    }
}

/** One bar on an editor on the screen, over the filled folder. */
struct Setup : kxbench::PresetBarOnScreen
{
    Setup()
    {
        kxbench::makeBenchmarkHome ("kx-preset-list");
        fillPresetsFolder();
        show();
    }

    ~Setup()
    {
        close();
        presetsFolder().getParentDirectory().getParentDirectory().getParentDirectory().getParentDirectory().deleteRecursively();
    }
};

Setup& setup()
{
    static auto* s = new Setup();
    return *s;
}

void settle()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}

void openPresetList (benchmark::State& state)
{
    auto& s = setup();
    for (auto _ : state)
    {
        s.bar->presetList.showPopup(); // rescan, rebuild, show the menu window
        state.PauseTiming();
        s.bar->presetList.hidePopup();
        settle();
        state.ResumeTiming();
    }
    state.counters["user_presets"] = (double) s.processor->manager->getUserPresetNames().size();
    state.counters["menu_items"] = (double) s.bar->presetList.getNumItems();
}

void scanPresetsFolder (benchmark::State& state)
{
    auto& s = setup();
    for (auto _ : state)
        s.processor->manager->scanPresetFolder(); // includes the bar's menu rebuild
}

void rebuildMenu (benchmark::State& state)
{
    auto& s = setup();
    for (auto _ : state)
        s.bar->rebuildPresetList (false);
}

/** The "My Presets" sub-menu (20 folders and 200 presets), as a hover opens it. */
void openMyPresetsMenu (benchmark::State& state)
{
    auto& s = setup();
    const juce::PopupMenu* category = nullptr;
    for (juce::PopupMenu::MenuItemIterator it (*s.bar->presetList.getRootMenu()); it.next();)
        if (it.getItem().text == PresetList::myPresetsCategory)
            category = it.getItem().subMenu.get();
    if (category == nullptr)
    {
        state.SkipWithError ("no \"My Presets\" in the menu");
        return;
    }

    int items = 0;
    for (auto _ : state)
    {
        auto menu = *category;
        menu.setLookAndFeel (&s.editor->lookAndFeel);
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&s.bar->presetList).withMaximumNumColumns (3));
        state.PauseTiming();
        items = menu.getNumItems();
        juce::PopupMenu::dismissAllActiveMenus();
        settle();
        state.ResumeTiming();
    }
    state.counters["items"] = items;
}
} // namespace

// Ten opens per repetition, five repetitions: mean, median, min of the repetitions.
#define PRESET_LIST_BENCHMARK(fn)                                                                                     \
    BENCHMARK (fn)->Unit (benchmark::kMillisecond)->Iterations (10)->Repetitions (5)->ReportAggregatesOnly (true)  \
        ->UseRealTime()->ComputeStatistics ("min", [] (const std::vector<double>& v) { return *std::min_element (v.begin(), v.end()); })

PRESET_LIST_BENCHMARK (openPresetList);
PRESET_LIST_BENCHMARK (scanPresetsFolder);
PRESET_LIST_BENCHMARK (rebuildMenu);
PRESET_LIST_BENCHMARK (openMyPresetsMenu);

BENCHMARK_MAIN();
