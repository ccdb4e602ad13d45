#pragma once

// The bare editor base as the shots show it (with the preset bar): no screens, a dark stand-in where
// they would be, and the header band. makeEditor builds it and runs `open` once it
// has its size and scale (open a popup, hover a button).

#include "../EditorShots.h"

#include <modules/KX_core/editor/KastolEditorBase.h>
#include <processor/MorvaneAudioProcessor.h>

namespace editorshots
{
class BareEditor : public KastolEditorBase
{
public:
    explicit BareEditor (MorvaneAudioProcessor& p) : KastolEditorBase (p, p.parameters, false, false)
    {
        aspectRatio = 0.7125f;
        initEditor();
        addPresetManager (p);
    }

    ~BareEditor() override { shutDownEditor(); }

    void prepareEditor() override { editorReference = { editorshots::referenceWidth, 66 }; }
    void afterLayoutSections() override { placePresetManager(); }

    // The pictures are shot at their design size whatever screen the tool runs on.
    DisplayInfo getCurrentDisplay() const override { return { 1.0, { 0, 0, 8192, 8192 } }; }

    // The screens would cover this; the header band is drawn to show where they end.
    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xFF1B1C1Eu));
        g.setColour (juce::Colour (0xFF27282Bu));
        g.fillRect (0.0f, 0.0f, (float) getWidth(), 0.06f * (float) getHeight());
        g.fillRect (0.0f, 0.9f * (float) getHeight(), (float) getWidth(), 0.1f * (float) getHeight());
    }

    // The base writes black, for the product's light bar; on this dark stand-in a light text reads.
    void setTooltipBarColour() override { tooltipBar.setColour (juce::Label::textColourId, juce::Colour (0xFFC8C8C8u)); }
};

inline std::unique_ptr<juce::Component> makeEditor (editorshots::Shot& shot, std::function<void (BareEditor&)> open)
{
    auto editor = std::make_unique<BareEditor> (dynamic_cast<MorvaneAudioProcessor&> (shot.processor()));
    shot.afterLayout = [open = std::move (open)] (juce::Component& view) {
        auto& e = dynamic_cast<BareEditor&> (view);
        e.updateDisplayScale();
        if (open != nullptr)
            open (e);
    };
    return editor;
}
} // namespace editorshots
