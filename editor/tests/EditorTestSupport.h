#pragma once

// Shared helpers of the editor's tests: the product processor, a stand-in editor
// that hosts a strip or screen at an editor width, and mouse events.

#include "processor/MorvaneAudioProcessor.h"

#include "modules/KX_core/gui/FloatPrecision.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace edtest
{
inline std::unique_ptr<MorvaneAudioProcessor> makeProcessor (juce::AudioProcessor::WrapperType wrapper
                                                             = juce::AudioProcessor::wrapperType_Standalone)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (wrapper);
    auto processor = std::make_unique<MorvaneAudioProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return processor;
}

/** An editor of a given size that holds one strip or screen, so that the section
    finds the editor's width and its own place in it. */
class HostEditor : public juce::AudioProcessorEditor
{
public:
    HostEditor (juce::AudioProcessor& p, int width) : juce::AudioProcessorEditor (p)
    {
        setSize (width, (int) (width * 0.7125f));
    }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    /** Adds the section and places it at a float rectangle of the editor. */
    template <typename Section>
    void place (Section& section, float x, float y, float w, float h)
    {
        section.editorReference = { 2560, 66 };
        addAndMakeVisible (section);
        section.setFloatBounds (x, y, w, h);
    }
};

inline juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<float> position, juce::ModifierKeys mods,
                                    juce::Point<float> downPosition, int clicks = 1)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (source, position, mods, juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c,
                             now, downPosition, now, clicks, position != downPosition);
}

const juce::ModifierKeys leftButton (juce::ModifierKeys::leftButtonModifier);

/** Press and release at the centre of a component, with modifiers. */
inline void click (juce::Component& c, juce::ModifierKeys mods = {})
{
    const auto centre = c.getLocalBounds().getCentre().toFloat();
    const auto down = mods.withFlags (juce::ModifierKeys::leftButtonModifier);
    c.mouseDown (mouseEvent (c, centre, down, centre));
    c.mouseUp (mouseEvent (c, centre, mods, centre));
}

/** Restores kx::metaKeyQuery (the macOS Control key on Linux) when it ends. */
struct ScopedMetaKey
{
    explicit ScopedMetaKey (bool down) : previous (kx::metaKeyQuery) { kx::metaKeyQuery = [down] { return down; }; }
    ~ScopedMetaKey() { kx::metaKeyQuery = previous; }
    std::function<bool()> previous;
};

inline juce::Colour pixel (juce::Component& c, int x, int y)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f).getPixelAt (x, y);
}
} // namespace edtest
