// The product editor on each of its five screens, as the window shows it.

#include "../EditorShots.h"

#include <editor/MorvaneAudioProcessorEditor.h>

namespace
{
/** The editor on a display tall enough for the reference size. */
class ShotEditor : public MorvaneAudioProcessorEditor
{
public:
    explicit ShotEditor (MorvaneAudioProcessor& p) : MorvaneAudioProcessorEditor (p, { 1.0, { 0, 0, 5120, 4000 } }) {}
};

std::unique_ptr<juce::Component> editorOn (editorshots::Shot& shot, int screen)
{
    auto& processor = dynamic_cast<MorvaneAudioProcessor&> (shot.processor());
    processor.currentSection.store (screen);
    auto editor = std::make_unique<ShotEditor> (processor);
    editor->stopTimer(); // no focus grab or display checks while the picture is taken
    return editor;
}

constexpr int designHeight = 1824; // 0.7125 x 2560
} // namespace

EDITOR_SHOT (editor_stomp, editorshots::referenceWidth, designHeight) { return editorOn (shot, SectionIndex::stomp); }
EDITOR_SHOT (editor_preamp, editorshots::referenceWidth, designHeight) { return editorOn (shot, SectionIndex::preamp); }
EDITOR_SHOT (editor_cab, editorshots::referenceWidth, designHeight) { return editorOn (shot, SectionIndex::cab); }
EDITOR_SHOT (editor_eq, editorshots::referenceWidth, designHeight) { return editorOn (shot, SectionIndex::eq); }
EDITOR_SHOT (editor_fx, editorshots::referenceWidth, designHeight) { return editorOn (shot, SectionIndex::fx); }
