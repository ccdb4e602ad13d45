// The editor's header strips as the editor places them: the top bar, the in/out
// strip with its screen buttons and meters, and the stereo pan strip; once with a
// mono input into a stereo output (pan shown), once all stereo with the section
// switches, pedal dots and meter levels set.

#include "../EditorShots.h"

#include <editor/InOutNavSection.h>
#include <editor/StereoPanSection.h>
#include <editor/TopBarSection.h>
#include <processor/MorvaneAudioProcessor.h>

namespace
{
/** The header band of the editor: the strips at the editor's places. */
class HeaderFrame : public juce::AudioProcessorEditor
{
public:
    explicit HeaderFrame (editorshots::Shot& shot)
        : juce::AudioProcessorEditor (shot.processor()),
          topBar (shot.parameters(), nullptr),
          inOut (shot.parameters(), nullptr),
          pan (shot.parameters(), nullptr)
    {
        for (MorvaneSection* section : { static_cast<MorvaneSection*> (&topBar), static_cast<MorvaneSection*> (&inOut),
                                         static_cast<MorvaneSection*> (&pan) })
        {
            section->editorReference = { editorshots::referenceWidth, 66 };
            section->loadImages (true);
            addAndMakeVisible (*section);
        }
        addChildComponent (inOut.inputValueLabel);
        addChildComponent (inOut.outputValueLabel);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    void resized() override
    {
        const float W = (float) getWidth();
        const float H = 0.7125f * W;
        const double scale = W / (double) editorshots::referenceWidth;
        for (MorvaneSection* section : { static_cast<MorvaneSection*> (&topBar), static_cast<MorvaneSection*> (&inOut) })
        {
            section->hiDpi = scale >= 1.0;
            section->setHiDpi (section->hiDpi);
            section->scale = scale;
            section->setScale (true, scale);
            section->scaleChanged();
        }
        topBar.setFloatBounds (0.0f, 0.0f, W, 0.06f * H);
        inOut.setFloatBounds (0.0f, 0.09f * H, W, 0.08f * H);
        pan.setFloatBounds (MorvaneStereoPanSection::boundsInEditor (W, H, (float) topBar.getBottom(),
                                                                     (float) (inOut.getY() + inOut.outputCaption.getY())));
    }

    MorvaneTopBarSection topBar;
    MorvaneInOutNavSection inOut;
    MorvaneStereoPanSection pan;
};

constexpr int headerHeight = 330; // down to the in/out strip's bottom, (0.09 + 0.08) x 1824 = 310, and a little below
} // namespace

EDITOR_SHOT (header_mono_in_stereo_out, editorshots::referenceWidth, headerHeight)
{
    auto frame = std::make_unique<HeaderFrame> (shot);
    frame->inOut.outputIsStereo = true;
    frame->inOut.inputRightMeter.setVisible (false);
    frame->inOut.preampButton.setToggleState (true, juce::dontSendNotification);
    shot.afterLayout = [] (juce::Component& view) {
        auto& f = dynamic_cast<HeaderFrame&> (view);
        f.inOut.layoutComponents();
        f.inOut.outputSecondBackground.setVisible (true);
        f.inOut.pushLevels (0.25f, 0.0f, 0.5f, 0.5f);
    };
    return frame;
}

EDITOR_SHOT (header_stereo_switches_and_dots, editorshots::referenceWidth, headerHeight)
{
    auto frame = std::make_unique<HeaderFrame> (shot);
    auto& inOut = frame->inOut;
    frame->pan.setVisible (false);
    inOut.inputIsStereo = inOut.outputIsStereo = true;
    inOut.cabButton.setToggleState (true, juce::dontSendNotification);
    inOut.stompButton.saffrelSkyOn = inOut.stompButton.ovd1On = true;
    inOut.fxButton.delayOn = true;
    inOut.eqButton.sectionEnabled = false;
    inOut.cabButton.sectionEnabled = false;
    frame->topBar.notificationDot.setVisible (true);
    shot.afterLayout = [] (juce::Component& view) {
        auto& f = dynamic_cast<HeaderFrame&> (view);
        f.inOut.layoutComponents();
        f.inOut.inputSecondBackground.setVisible (true);
        f.inOut.outputSecondBackground.setVisible (true);
        // Levels of -20, -6, -1 dBFS and a clipped peak.
        f.inOut.pushLevels (0.1f, 0.5f, 0.89f, 1.2f);
    };
    return frame;
}
