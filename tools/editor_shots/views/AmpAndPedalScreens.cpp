// The screens that show the amp head and the overdrive pedals, each where the
// editor shows it (below an empty header band, in a bare editor window of the
// product's proportions): the stomp screen (also with the amp switched off) and the
// pre-amp screen (also with both developer panels shown). The EQ and effects
// screens are in EffectsAndEQ.cpp.

#include "../EditorShots.h"

#include <editor/screens/MorvanePreampSection.h>
#include <editor/screens/MorvaneStompSection.h>
#include <processor/MorvaneAudioProcessor.h>

#include <memory>

namespace
{
constexpr int editorHeight = 1824; // 2560 x 0.7125

class ScreenHost : public juce::AudioProcessorEditor
{
public:
    ScreenHost (juce::AudioProcessor& p, std::unique_ptr<MorvaneScreenSection> s)
        : juce::AudioProcessorEditor (p), screen (std::move (s))
    {
        screen->editorReference = { editorshots::referenceWidth, 66 };
        screen->loadImages (true);
        addAndMakeVisible (*screen);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    void resized() override
    {
        // The editor's scale protocol: full-size pictures from the reference width up.
        const double scale = getWidth() / (double) editorshots::referenceWidth;
        screen->hiDpi = scale >= 1.0;
        screen->setHiDpi (screen->hiDpi);
        screen->hiDpiChanged();
        screen->scale = scale;
        screen->setScale (true, scale);
        screen->scaleChanged();

        const auto h = (float) getHeight();
        screen->setFloatBounds (0.0f, 0.15f * h, (float) getWidth(), 0.85f * h);

        // The small heads render their resampled face on picture tasks: wait for it.
        if (auto* head = screen->getAmpHead())
            head->waitForPictureRenders();
    }

    std::unique_ptr<MorvaneScreenSection> screen;
};

void setPlain (editorshots::Shot& shot, const char* id, float value)
{
    auto* p = shot.parameters().getParameter (id);
    p->setValueNotifyingHost (p->convertTo0to1 (value));
}

template <typename Screen>
std::unique_ptr<juce::Component> hostScreen (editorshots::Shot& shot)
{
    return std::make_unique<ScreenHost> (shot.processor(), std::make_unique<Screen> (shot.parameters(), nullptr));
}

/** Shows a knob's value popup as a drag would. */
void showValueLabel (KXPopupLabelKnob& knob)
{
    knob.valueLabel->setVisible (true);
    knob.updateValueLabel();
    knob.positionValueLabel();
}
} // namespace

// Both pedals on, the drive channel selected, the VAZ-1's Drive popup open.
EDITOR_SHOT (stomp_screen, 2560, editorHeight)
{
    setPlain (shot, "OVD1-On", 1);
    setPlain (shot, "Saffrel-Sky-On", 1);
    setPlain (shot, "Amp-Channel-Switch", 1);
    shot.afterLayout = [] (juce::Component& view) {
        auto& stomp = dynamic_cast<MorvaneStompSection&> (*dynamic_cast<ScreenHost&> (view).screen);
        showValueLabel (*stomp.vaz1.knobFor ("OVD1-Drive"));
    };
    return hostScreen<MorvaneStompSection> (shot);
}

// The amp switched off: the small head under its dark overlay, the unlit face shown.
EDITOR_SHOT (stomp_screen_amp_off, 2560, editorHeight)
{
    setPlain (shot, "Amp-Power", 0);
    shot.afterLayout = [] (juce::Component& view) { dynamic_cast<ScreenHost&> (view).screen->setAmpSectionEnabled (false); };
    return hostScreen<MorvaneStompSection> (shot);
}

EDITOR_SHOT (preamp_screen, 2560, editorHeight)
{
    setPlain (shot, "Amp-Channel-Switch", 1);
    shot.afterLayout = [] (juce::Component& view) {
        auto& preamp = dynamic_cast<MorvanePreampSection&> (*dynamic_cast<ScreenHost&> (view).screen);
        showValueLabel (preamp.ampPanel.channels[1].gain);
    };
    return hostScreen<MorvanePreampSection> (shot);
}

// Both developer panels shown over the head, as the "FLT DEV" and "AMP DEV" toggles show them.
EDITOR_SHOT (preamp_screen_developer_panels, 2560, editorHeight)
{
    shot.afterLayout = [] (juce::Component& view) {
        auto& preamp = dynamic_cast<MorvanePreampSection&> (*dynamic_cast<ScreenHost&> (view).screen);
        preamp.developerPanels.testFilters.setVisible (true);
        preamp.developerPanels.ampTest.setVisible (true);
        preamp.layoutComponents();
    };
    return hostScreen<MorvanePreampSection> (shot);
}
