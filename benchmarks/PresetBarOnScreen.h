#pragma once

// The product's preset bar on a small editor on the screen, for the benchmarks
// of the preset list. Make the benchmark's home (BenchmarkHome.h) and fill its
// presets folder first, then call show().

#include "modules/KX_core/gui/LookAndFeels.h"
#include "processor/presets/PluginPresetManagerComponent.h"
#include "tools/fuzz_state/StateFuzzHarness.h"

#include <memory>

namespace kxbench
{
struct PresetBarOnScreen
{
    struct Editor final : juce::AudioProcessorEditor
    {
        explicit Editor (juce::AudioProcessor& p) : juce::AudioProcessorEditor (p)
        {
            setLookAndFeel (&lookAndFeel);
            setSize (1280, 896);
        }
        ~Editor() override { setLookAndFeel (nullptr); }
        BaseLookAndFeel lookAndFeel;
    };

    ~PresetBarOnScreen() { close(); }

    /** The processor over the presets folder as it is now, and its bar where the
        editor base puts it in a 1280-wide editor, on the screen. */
    void show()
    {
        processor = std::make_unique<kxfuzz::HarnessProcessor>();
        editor = std::make_unique<Editor> (*processor);
        barOwner = processor->manager->createPresetManagerComponent (*editor, 1);
        bar = dynamic_cast<PresetManagerComponent*> (barOwner.get());
        editor->addAndMakeVisible (*bar);
        bar->setFloatBounds (352.0f, 4.8f, 576.0f, 43.0f);
        editor->addToDesktop (0);
        editor->setVisible (true);
    }

    /** The bar, the editor and the processor go, in that order. */
    void close()
    {
        barOwner.reset();
        editor.reset();
        processor.reset();
    }

    juce::ScopedJuceInitialiser_GUI juceInit;
    std::unique_ptr<kxfuzz::HarnessProcessor> processor;
    std::unique_ptr<Editor> editor;
    std::unique_ptr<PresetBar> barOwner;
    PresetManagerComponent* bar = nullptr;
};
} // namespace kxbench
