// The amp head, each overdrive pedal and the two developer panels, each alone at
// its own design size.

#include "../EditorShots.h"

#include <editor/MorvaneAmpSubSection.h>
#include <editor/OverdrivePedals.h>
#include <editor/screens/MorvaneAmpTestSubSection.h>
#include <editor/screens/MorvaneTestFiltersSubsection.h>

namespace
{
void setPlain (editorshots::Shot& shot, const char* id, float value)
{
    auto* p = shot.parameters().getParameter (id);
    p->setValueNotifyingHost (p->convertTo0to1 (value));
}

/** Shows a knob's value popup as a drag would. */
void showValueLabel (KXPopupLabelKnob& knob)
{
    knob.valueLabel->setVisible (true);
    knob.updateValueLabel();
    knob.positionValueLabel();
}
} // namespace

EDITOR_SHOT (amp_head, 2553, 1256)
{
    shot.afterLayout = [] (juce::Component& view) { showValueLabel (dynamic_cast<MorvaneAmpSubSection&> (view).gateKnob); };
    return std::make_unique<MorvaneAmpSubSection> (shot.parameters(), nullptr, false);
}

// Channel 3 selected, 6L6 tubes, bright II, M45 and feedback HI lit, gain up, the amp
// off (the unlit face), a volume knob's popup below its knob.
EDITOR_SHOT (amp_head_channel3_off, 2553, 1256)
{
    setPlain (shot, "Amp-Channel-Switch", 2);
    setPlain (shot, "Channel-3-Tube-Model", 0);
    setPlain (shot, "Channel-3-Bright-Switch", 2);
    setPlain (shot, "Channel-3-M45-Switch", 1);
    setPlain (shot, "Channel-3-Feed-Switch", 1);
    setPlain (shot, "Channel-3-Gain", 11);
    setPlain (shot, "Amp-Power", 0);
    shot.afterLayout = [] (juce::Component& view) { showValueLabel (dynamic_cast<MorvaneAmpSubSection&> (view).channels[2].volume); };
    return std::make_unique<MorvaneAmpSubSection> (shot.parameters(), nullptr, false);
}

EDITOR_SHOT (vaz1_pedal, 590, 1248)
{
    setPlain (shot, "OVD1-Drive", 8.5f);
    shot.afterLayout = [] (juce::Component& view) {
        showValueLabel (*dynamic_cast<Morvane808SubSection&> (view).knobFor ("OVD1-Drive"));
    };
    return std::make_unique<Morvane808SubSection> (shot.parameters(), nullptr);
}

// On (the lamp lit), with the Blue knob's popup below its knob.
EDITOR_SHOT (saffrel_sky_pedal, 590, 1248)
{
    setPlain (shot, "Saffrel-Sky-On", 1);
    shot.afterLayout = [] (juce::Component& view) {
        showValueLabel (*dynamic_cast<MorvaneSaffrelSubSection&> (view).knobFor ("Saffrel-Sky-Blue"));
    };
    return std::make_unique<MorvaneSaffrelSubSection> (shot.parameters(), nullptr);
}

// The two developer panels at the size the pre-amp screen gives them.
EDITOR_SHOT (filters_developer_panel, 1394, 450)
{
    return std::make_unique<MorvaneTestFiltersSubsection> (shot.parameters(), nullptr);
}

EDITOR_SHOT (amp_developer_panel, 2509, 388)
{
    shot.afterLayout = [] (juce::Component& view) {
        auto& panel = dynamic_cast<MorvaneAmpTestSubSection&> (view);
        panel.zoltOn.setToggleState (true, juce::dontSendNotification);
        dynamic_cast<juce::Slider*> (panel.control ("Mod Gain 1"))->setValue (7.0);
    };
    return std::make_unique<MorvaneAmpTestSubSection> (shot.parameters(), nullptr);
}
