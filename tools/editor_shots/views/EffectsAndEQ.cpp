// The EQ and effects screens as the editor shows them (the whole editor canvas
// below the header), and the oversampling developer panel at the size the editor
// gives it.

#include "../EditorShots.h"

#include <editor/screens/MorvaneEQSection.h>
#include <editor/screens/MorvaneFXSection.h>
#include <editor/screens/MorvaneOversamplingTestSubsection.h>
#include <modules/KX_core/editor/DisplayScale.h>

namespace
{
void setPlain (editorshots::Shot& shot, const char* id, float value)
{
    auto* p = shot.parameters().getParameter (id);
    p->setValueNotifyingHost (p->convertTo0to1 (value));
}

/** An editor that holds one screen over its whole canvas and drives the display
    scale as the product editor does. */
template <typename Screen>
class ScreenFrame : public juce::AudioProcessorEditor
{
public:
    explicit ScreenFrame (editorshots::Shot& shot) : juce::AudioProcessorEditor (shot.processor()), screen (shot.parameters(), nullptr)
    {
        screen.editorReference = { editorshots::referenceWidth, 66 };
        addAndMakeVisible (screen);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xFF121212)); }

    void resized() override
    {
        const double scale = getWidth() / (double) editorshots::referenceWidth;
        screen.setFloatBounds (0.0f, 0.0f, (float) getWidth(), (float) getHeight());
        kx::applyDisplayScale (screen, scale >= 1.0, scale);
        screen.loadImages (true);
    }

    Screen screen;
};

constexpr int canvasHeight = 1824; // 0.7125 x 2560: the canvas from y = 66 down
} // namespace

// Bands at -12 ... +12 dB, the 1 kHz fader's value shown, the EQ switched off.
EDITOR_SHOT (eq_screen, editorshots::referenceWidth, canvasHeight)
{
    const float gains[] = { -12.0f, -8.0f, -4.0f, -1.5f, 0.0f, 3.5f, 6.0f, 9.0f, 12.0f, 2.0f };
    for (size_t i = 0; i < 10; ++i)
        setPlain (shot, MorvaneEQSubSection::bands[i].parameterID, gains[i]);
    setPlain (shot, "EQ-On", 0.0f);
    shot.afterLayout = [] (juce::Component& view) {
        auto& panel = dynamic_cast<ScreenFrame<MorvaneEQSection>&> (view).screen.eqPanel;
        auto& fader = *panel.faders[5];
        fader.valueLabel->setVisible (true);
        fader.updateValueLabel();
        fader.positionValueLabel();
    };
    return std::make_unique<ScreenFrame<MorvaneEQSection>> (shot);
}

EDITOR_SHOT (eq_screen_on, editorshots::referenceWidth, canvasHeight)
{
    setPlain (shot, "EQ-On", 1.0f);
    return std::make_unique<ScreenFrame<MorvaneEQSection>> (shot);
}

// 0.38 x 1824 high, 0.525 of that wide; MODE "3" with speaker dynamics on.
EDITOR_SHOT (oversampling_developer_panel, 364, 693)
{
    shot.afterLayout = [] (juce::Component& view) {
        auto& panel = dynamic_cast<MorvaneOversamplingTestSubsection&> (view);
        panel.updateVisibility();
        panel.speakerDynamics.setToggleState (true, juce::sendNotificationSync);
        panel.firstStageOrder.setToggleState (true, juce::sendNotificationSync);
    };
    return std::make_unique<MorvaneOversamplingTestSubsection> (shot.parameters(), nullptr);
}

EDITOR_SHOT (oversampling_developer_panel_global, 364, 693)
{
    shot.afterLayout = [] (juce::Component& view) {
        auto& panel = dynamic_cast<MorvaneOversamplingTestSubsection&> (view);
        panel.mode.setValue (2.0, juce::sendNotificationSync);
        panel.globalOrder.setValue (1.0, juce::sendNotificationSync);
    };
    return std::make_unique<MorvaneOversamplingTestSubsection> (shot.parameters(), nullptr);
}

// Delay on with Sync off and a typed-looking time; reverb off.
EDITOR_SHOT (effects_screen, editorshots::referenceWidth, canvasHeight)
{
    setPlain (shot, "Delay-On", 1.0f);
    setPlain (shot, "Delay-Time", 250.0f);
    setPlain (shot, "Delay-Ping-Pong", 1.0f);
    shot.afterLayout = [] (juce::Component& view) {
        auto& delay = dynamic_cast<ScreenFrame<MorvaneFXSection>&> (view).screen.delay;
        delay.mixValueLabel.setVisible (true);
        delay.mixKnob.updateValueLabel();
        delay.mixKnob.positionValueLabel();
    };
    return std::make_unique<ScreenFrame<MorvaneFXSection>> (shot);
}

// Sync on (the note display), reverb on with its lower-row value label, ping-pong
// greyed for a mono setup.
EDITOR_SHOT (effects_screen_sync_mono, editorshots::referenceWidth, canvasHeight)
{
    setPlain (shot, "Delay-Sync", 1.0f);
    setPlain (shot, "Delay-Note", 6.0f);
    setPlain (shot, "Reverb-On", 1.0f);
    setPlain (shot, "Reverb-Low-Cut", 120.0f);
    shot.afterLayout = [] (juce::Component& view) {
        auto& screen = dynamic_cast<ScreenFrame<MorvaneFXSection>&> (view).screen;
        screen.setDelayMonoMode (true);
        auto& lowCut = *screen.reverb.knobs[2];
        lowCut.valueLabel->setVisible (true);
        lowCut.updateValueLabel();
        lowCut.positionValueLabel();
    };
    return std::make_unique<ScreenFrame<MorvaneFXSection>> (shot);
}
