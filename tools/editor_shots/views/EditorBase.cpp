// The bare editor base: header tools, preset bar, tooltip bar, the menu, and the
// veil under an open popup. No screens yet: the product editor adds them.

#include "../EditorShots.h"

#include <modules/KX_core/editor/KastolEditorBase.h>
#include <processor/MorvaneAudioProcessor.h>

namespace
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

std::unique_ptr<juce::Component> makeEditor (editorshots::Shot& shot, std::function<void (BareEditor&)> open)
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
} // namespace

EDITOR_SHOT (editor_base, 2560, 1824)
{
    return makeEditor (shot, [] (BareEditor& e) { kx::showTooltip (&e.tooltipBar, TooltipId::recordButton); });
}

EDITOR_SHOT (editor_base_menu, 2560, 1824)
{
    return makeEditor (shot, [] (BareEditor& e) {
        e.openMenu();
        e.burgerMenu.preferencesEntry.setState (juce::Button::buttonOver);
    });
}

EDITOR_SHOT (editor_base_preferences, 2560, 1824)
{
    return makeEditor (shot, [] (BareEditor& e) { e.openPreferencesWindow(); });
}

EDITOR_SHOT (editor_base_metronome_shell, 2560, 1824)
{
    return makeEditor (shot, [] (BareEditor& e) { e.metronomeButton.onClick(); });
}

EDITOR_SHOT (editor_base_save_recording, 2560, 1824)
{
    return makeEditor (shot, [] (BareEditor& e) {
        e.startRecordingButton.onClick();
        e.stopRecordingButton.onClick();
    });
}

EDITOR_SHOT (editor_base_about, 2560, 1824)
{
    return makeEditor (shot, [] (BareEditor& e) { e.openAboutWindow(); });
}

EDITOR_SHOT (editor_base_tuner_shell, 2560, 1824)
{
    return makeEditor (shot, [] (BareEditor& e) { e.tunerButton.onClick(); });
}
