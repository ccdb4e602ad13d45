// The product editor on each of its five screens, as the window shows it.

#include "../EditorShots.h"

#include <editor/MorvaneAudioProcessorEditor.h>

namespace
{
/** The editor on a display tall enough for the reference size. */
class ShotEditor : public MorvaneAudioProcessorEditor
{
public:
    explicit ShotEditor (MorvaneAudioProcessor& p) : MorvaneAudioProcessorEditor (p, { 1.0, { 0, 0, 5120, 4000 } })
    {
        pictureRenderDelayMs = 0; // one picture at the size it is given: rendered for it at once
    }
};

std::unique_ptr<juce::Component> editorOn (editorshots::Shot& shot, int screen)
{
    auto& processor = dynamic_cast<MorvaneAudioProcessor&> (shot.processor());
    processor.currentSection.store (screen);
    auto editor = std::make_unique<ShotEditor> (processor);
    editor->stopTimer(); // no focus grab or display checks while the picture is taken

    // The amp head renders its pictures for a new scale on tasks of its own (a small
    // one hides meanwhile): the picture is taken once they are in place.
    shot.afterLayout = [] (juce::Component& view) {
        auto& e = dynamic_cast<MorvaneAudioProcessorEditor&> (view);
        e.waitForPictureRenders();
        const auto headHidden = [&e] {
            for (auto* screen : e.sections)
                if (auto* head = screen->getAmpHead(); screen->isVisible() && head != nullptr && ! head->isVisible())
                    return true;
            return false;
        };
        for (int wait = 0; wait < 400 && headHidden(); ++wait)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (25);
    };
    return editor;
}

/** The editor with a mono input into a stereo output (the pan knob shows) and the
    amp on channel 1 (its Lo EQ legend beside the bright legend). */
std::unique_ptr<juce::Component> editorWithPanOnChannel1 (editorshots::Shot& shot, int screen)
{
    auto& processor = dynamic_cast<MorvaneAudioProcessor&> (shot.processor());
    auto layout = processor.getBusesLayout();
    layout.inputBuses.getReference (0) = juce::AudioChannelSet::mono();
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::stereo();
    processor.setBusesLayout (layout);
    auto* channel = processor.parameters.getParameter ("Amp-Channel-Switch");
    channel->setValueNotifyingHost (channel->convertTo0to1 (0.0f));
    return editorOn (shot, screen);
}

constexpr int designHeight = 1824; // 0.7125 x 2560
} // namespace

EDITOR_SHOT (editor_stomp, editorshots::referenceWidth, designHeight) { return editorOn (shot, SectionIndex::stomp); }
EDITOR_SHOT (editor_preamp, editorshots::referenceWidth, designHeight) { return editorOn (shot, SectionIndex::preamp); }
EDITOR_SHOT (editor_cab, editorshots::referenceWidth, designHeight) { return editorOn (shot, SectionIndex::cab); }
EDITOR_SHOT (editor_eq, editorshots::referenceWidth, designHeight) { return editorOn (shot, SectionIndex::eq); }
EDITOR_SHOT (editor_fx, editorshots::referenceWidth, designHeight) { return editorOn (shot, SectionIndex::fx); }
EDITOR_SHOT (editor_preamp_pan_channel1, editorshots::referenceWidth, designHeight)
{
    return editorWithPanOnChannel1 (shot, SectionIndex::preamp);
}
EDITOR_SHOT (editor_stomp_pan_channel1, editorshots::referenceWidth, designHeight)
{
    return editorWithPanOnChannel1 (shot, SectionIndex::stomp);
}
// The tuner as the product editor opens it (0.7 of the editor's width) over the
// pre-amp screen, showing an A.
EDITOR_SHOT (editor_preamp_tuner, editorshots::referenceWidth, designHeight)
{
    auto editor = editorOn (shot, SectionIndex::preamp);
    shot.afterLayout = [waitForHead = shot.afterLayout] (juce::Component& view) {
        waitForHead (view);
        auto& e = dynamic_cast<MorvaneAudioProcessorEditor&> (view);
        e.tunerButton.onClick();
        e.tunerPopupWindow.getTunerComponent().showPitch (2.0f * 440.0f); // the detector reports an octave up
    };
    return editor;
}
