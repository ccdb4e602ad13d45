#pragma once

// What the benchmarks of the product editor share: the editor on a display with
// room for the 2560-wide reference size while it is resized (its opening width
// still comes from the real display: the constructor asks before the override is
// in force), and the product processor in a benchmark home of its own, made once
// per program with JUCE's GUI started. Include the kx_editor library.

#include "benchmarks/BenchmarkHome.h"
#include "editor/MorvaneAudioProcessorEditor.h"

#include <memory>

namespace kxbench
{
class BenchEditor : public MorvaneAudioProcessorEditor
{
public:
    using MorvaneAudioProcessorEditor::MorvaneAudioProcessorEditor;
    DisplayInfo getCurrentDisplay() const override { return { 1.0, { 0, 0, 5120, 4000 } }; }
};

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
