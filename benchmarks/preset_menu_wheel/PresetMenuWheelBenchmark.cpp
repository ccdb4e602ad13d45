// What one notch of the mouse wheel costs in the preset list's menu when the
// presets folder holds 10,000 presets: the list is opened, "My Presets" is
// opened by resting the pointer on it, and so is its first entry while that is
// a sub-menu, down to the menu that lists presets; then the wheel turns there,
// one notch at a time, alternately down and up, each notch timed with the
// repaint it causes. The window stands still for as long as a notch takes. The
// editor is 1280 wide and 896 or 450 high: the menus open inside it.
//
// Needs an X display (xvfb-run). Runs in a folder of its own below $TMPDIR (or
// /tmp); the user's own presets are never touched.

#include "benchmarks/BenchmarkHome.h"
#include "benchmarks/PresetBarOnScreen.h"
#include "modules/KX_core/ids/KXIdentifiers.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace
{
constexpr int presetCount = 10000;

void fillPresetsFolder()
{
    const auto folder = presetsFolder();
    folder.deleteRecursively();
    folder.createDirectory();
    for (int i = 0; i < presetCount; ++i)
        folder.getChildFile ("Preset " + juce::String (i).paddedLeft ('0', 5) + ".xml").create();
}

void settle (int milliseconds = 5)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

/** One bar on an editor on the screen, over the filled folder, its menu open down
    to the list of presets. */
struct Setup : kxbench::PresetBarOnScreen
{
    Setup()
    {
        kxbench::makeBenchmarkHome ("kx-preset-wheel");
        fillPresetsFolder();
        show();
    }

    /** The editor at this height, its list open down to a menu of presets. */
    void openTheListOfPresets (int height)
    {
        juce::PopupMenu::dismissAllActiveMenus();
        settle (100);
        editor->setSize (1280, height);
        editor->toFront (true); // a menu closes at once while no window of ours has the focus
        settle (100);

        bar->presetList.grabKeyboardFocus();
        bar->presetList.showPopup();
        settle (200);
        hoverNewestMenuItem (3); // "My Presets"
        myPresetsItems = newestMenuItems();
        // Down to a menu of presets: the first entry, while it is a sub-menu.
        for (int level = 0; level < 4 && firstEntryOpensASubMenu(); ++level)
            hoverNewestMenuItem (0);
        listItems = newestMenuItems();
    }

    ~Setup()
    {
        juce::PopupMenu::dismissAllActiveMenus();
        settle();
        close();
        presetsFolder().getParentDirectory().getParentDirectory().getParentDirectory().getParentDirectory().deleteRecursively();
    }

    /** The newest menu window: menus open inside the editor. */
    juce::Component* newestMenu() const
    {
        const int n = editor->getNumChildComponents();
        auto* last = n > 0 ? editor->getChildComponent (n - 1) : nullptr;
        return last != bar ? last : nullptr;
    }

    int newestMenuItems() const { return newestMenu() != nullptr ? newestMenu()->getNumChildComponents() : 0; }

    bool firstEntryOpensASubMenu() const
    {
        auto* menu = newestMenu();
        const int before = editor->getNumChildComponents();
        if (menu == nullptr || menu->getNumChildComponents() == 0)
            return false;
        const_cast<Setup*> (this)->hoverNewestMenuItem (0);
        const bool opened = editor->getNumChildComponents() > before;
        return opened;
    }

    /** Rests the pointer on item `index` of the newest menu window until its
        sub-menu (if any) opens. */
    void hoverNewestMenuItem (int index)
    {
        auto* menu = newestMenu();
        if (menu == nullptr || index >= menu->getNumChildComponents())
            return;
        const auto target = menu->getChildComponent (index)->getScreenBounds().getCentre().toFloat();
        juce::Desktop::getInstance().getMainMouseSource().setScreenPosition (target);
        settle (400);
    }

    int myPresetsItems = 0, listItems = 0;
};

Setup& setup()
{
    static auto* s = new Setup();
    return *s;
}

/** One notch of the wheel over the list of presets, with the repaint it causes,
    in an editor of the height given (a short one makes even a short menu scroll). */
void wheelNotchInThePresetList (benchmark::State& state)
{
    auto& s = setup();
    s.openTheListOfPresets ((int) state.range (0));
    auto* menu = s.newestMenu();
    auto* peer = s.editor->getPeer();
    if (menu == nullptr || peer == nullptr)
    {
        state.SkipWithError ("the preset list's menu did not open");
        return;
    }

    const auto where = s.editor->getLocalPoint (menu, menu->getLocalBounds().getCentre()).toFloat();
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 50.0f / 256.0f; // one notch, as the X11 peer reports it
    const auto firstItemBefore = menu->getChildComponent (0)->getY();
    bool down = true, scrolled = false;
    for (auto _ : state)
    {
        wheel.deltaY = down ? -std::abs (wheel.deltaY) : std::abs (wheel.deltaY);
        down = ! down;
        peer->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, where, juce::Time::currentTimeMillis(), wheel);
        peer->performAnyPendingRepaintsNow();
        scrolled = scrolled || menu->getChildComponent (0)->getY() != firstItemBefore;
    }
    state.counters["user_presets"] = (double) s.processor->manager->getUserPresetNames().size();
    state.counters["my_presets_items"] = s.myPresetsItems;
    state.counters["list_items"] = s.listItems;
    state.counters["scrolls"] = scrolled ? 1 : 0;
}
} // namespace

// Ten notches per repetition, five repetitions: mean, median, min of the repetitions.
BENCHMARK (wheelNotchInThePresetList)->Arg (896)->Arg (450)->Unit (benchmark::kMillisecond)->Iterations (10)->Repetitions (5)
    ->ReportAggregatesOnly (true)->UseRealTime()
    ->ComputeStatistics ("min", [] (const std::vector<double>& v) { return *std::min_element (v.begin(), v.end()); });

BENCHMARK_MAIN();
