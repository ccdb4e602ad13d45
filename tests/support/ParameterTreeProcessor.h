#pragma once

// A processor that owns nothing but a parameter tree ("PARAMETERS"), for tests
// of code that reads parameters through juce::AudioProcessorValueTreeState.

#include <juce_audio_processors/juce_audio_processors.h>

namespace kxtest
{
class ParameterTreeProcessor : public juce::AudioProcessor
{
public:
    explicit ParameterTreeProcessor (juce::AudioProcessorValueTreeState::ParameterLayout layout)
        : parameters (*this, &undoManager, "PARAMETERS", std::move (layout))
    {
    }

    const juce::String getName() const override { return "ParameterTree"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    /** Sets a parameter's plain value as a host would, through its normalised form. */
    void setPlain (const juce::String& id, float plainValue)
    {
        if (auto* p = parameters.getParameter (id))
            p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
    }

    juce::UndoManager undoManager;
    juce::AudioProcessorValueTreeState parameters;
};
} // namespace kxtest
