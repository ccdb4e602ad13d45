/*
 * Builds an overdrive pedal's panel from a Description; the two pedals at the end supply only
 * their tables. Knobs, value labels, knob attachments and the description's knob entries are
 * parallel lists: one index means the same knob in all of them. The constructor fills the first
 * two before it runs the construction protocol, because the overrides walk them. Afterwards a
 * change of the foot switch passes through footSwitchChanged to the lamp and then to the owner's
 * callback.
 */
#include "editor/OverdrivePedals.h"

#include "editor/PanelLayout.h"

// d is moved from, so everything after reads description, which the class declares before
// footSwitch and which is therefore initialised first. Virtual calls made during this constructor
// stop at this class: an override added in one of the two pedals would not be reached.
MorvaneOverdrivePedalSubSection::MorvaneOverdrivePedalSubSection (juce::AudioProcessorValueTreeState& state, juce::Label* bar,
                                                                  Description d)
    : MorvaneSection (state, bar, true),
      description (std::move (d)),
      footSwitch (description.footSwitchName)
{
    referenceSize = { 590, 1248 }; // the pedal pictures
    for (const auto& k : description.knobs)
    {
        knobs.push_back (std::make_unique<PedalKnob> (k.componentName));
        valueLabels.push_back (std::make_unique<MorvaneSliderValueLabel>());
    }

    runConstructionProtocol();

    // JUCE sends no click when a toggle state stays the same, so the lamp's first state is read
    // from the switch here.
    lamp.isOn = footSwitch.getToggleState();
    lamp.repaint();
}

MorvaneOverdrivePedalSubSection::~MorvaneOverdrivePedalSubSection()
{
    // Has to happen in this destructor: the picture hand-over writes to knobPicture and the knobs,
    // which are gone by the time the base class's destructor runs.
    abandonImageTasks();
}

PedalKnob* MorvaneOverdrivePedalSubSection::knobFor (const juce::String& parameterID)
{
    for (size_t i = 0; i < knobs.size(); ++i)
        if (parameterID == description.knobs[i].parameterID)
            return knobs[i].get();
    return nullptr;
}

void MorvaneOverdrivePedalSubSection::addComponents()
{
    addAndMakeVisible (lamp);
    addAndMakeVisible (footSwitch);
    footSwitch.onClick = [this] { footSwitchChanged(); };
    addAndMakeVisible (footSwitchArea);
    for (auto& knob : knobs)
        addAndMakeVisible (*knob);
    // The labels start hidden, and being added last they lie in front of the knobs.
    for (auto& label : valueLabels)
        addChildComponent (*label);
}

void MorvaneOverdrivePedalSubSection::attachLabels()
{
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        auto* knob = knobs[i].get();
        knob->valueLabel = valueLabels[i].get();
        // The popup shows the parameter's own text (the attachment gives the knob it).
        valueLabels[i]->valueToText = [knob] (float value, int) { return knob->getTextFromValue (value); };
    }
}

void MorvaneOverdrivePedalSubSection::attachParameters()
{
    // The attachments are declared after the controls in the class, so they are destroyed first,
    // while the controls they listen to still exist.
    attachButton (footSwitchAttachment, footSwitch, description.onParameterID);
    knobAttachments.resize (knobs.size());
    for (size_t i = 0; i < knobs.size(); ++i)
        attachSlider (knobAttachments[i], *knobs[i], description.knobs[i].parameterID);
}

void MorvaneOverdrivePedalSubSection::initialiseTooltips()
{
    footSwitch.tooltipBar = tooltipBar;
    footSwitch.tooltipId = description.footSwitchTooltip;
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        knobs[i]->tooltipBar = tooltipBar;
        knobs[i]->tooltipId = description.knobs[i].tooltip;
    }
}

void MorvaneOverdrivePedalSubSection::footSwitchChanged()
{
    // The attachment has written the parameter already.
    lamp.isOn = footSwitch.getToggleState();
    lamp.repaint();
    if (onPowerButtonClicked != nullptr)
        onPowerButtonClicked();
}

void MorvaneOverdrivePedalSubSection::loadImages (bool wait)
{
    imagesLoaded = true;
    startBackgroundImageTask (description.picture, wait);
    startPictureHandOver ([] { return loadImageAsset ("pedal_knob"); },
                          [this] (juce::Image picture) {
                              knobPicture = std::move (picture);
                              for (auto& knob : knobs)
                                  knob->setFilmstrip (knobPicture);
                          },
                          wait);
    loadPictures ({ { &lamp, &lamp }, { &footSwitch, &footSwitch } }, wait);
}

void MorvaneOverdrivePedalSubSection::layoutComponents()
{
    const juce::String panel (description.layoutPanel);
    auto place = [this, &panel] (FloatPrecisionPositioner& child, const char* id) {
        const auto r = kx::layout::control (panel, id);
        placeInDesign (child, r.getX(), r.getY(), r.getWidth(), r.getHeight());
    };
    // The foot switch must have its place before footSwitchArea takes its bounds from it further
    // down.
    place (footSwitch, "footswitch");
    place (lamp, "lamp");
    for (size_t i = 0; i < knobs.size(); ++i)
        place (*knobs[i], description.knobs[i].layoutId);

    // Ten pixels more on every side, whatever the scale.
    footSwitchArea.setBounds (footSwitch.getBounds().expanded (10));

    // Value labels float above their knobs, sized from a knob's height (122 of 1248).
    const float kh = (122.0f / 1248.0f) * localFloatBounds.getHeight();
    // With a panel 1248 high, kh is 122 and v is 42.7: labels measure about 102.5 x 42.7 with a
    // gap of 36.3, or -196.7 for the one below its knob.
    const float v = 0.35f * kh;
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        auto& label = *valueLabels[i];
        label.labelSize = { 2.4f * v, v };
        // The null test comes first, as the VAZ-1 names no such knob. The juce::String makes this
        // a comparison of text; two plain char pointers would compare addresses.
        const bool below = description.knobWithLabelBelow != nullptr
                           && juce::String (description.knobWithLabelBelow) == description.knobs[i].layoutId;
        label.verticalGap = below ? -(kh + 1.75f * v) : 0.85f * v;
    }
}

//==============================================================================
Morvane808SubSection::Morvane808SubSection (juce::AudioProcessorValueTreeState& state, juce::Label* bar)
    : MorvaneOverdrivePedalSubSection (state, bar,
                                       { "ovd_1_pedal", "pedal_vaz1", "VAZ-1 Power Button", "OVD1-On", vaz1OnOff,
                                         { { "VAZ-1 Level Slider", "OVD1-Level", vaz1Level, "level" },
                                           { "VAZ-1 Tone Slider", "OVD1-Tone", vaz1Tone, "tone" },
                                           { "VAZ-1 Drive Slider", "OVD1-Drive", vaz1Drive, "drive" } },
                                         nullptr })
{
}

// The closing "blue" is matched against the layout ids, not the parameter IDs, and so picks the
// fourth knob.
MorvaneSaffrelSubSection::MorvaneSaffrelSubSection (juce::AudioProcessorValueTreeState& state, juce::Label* bar)
    : MorvaneOverdrivePedalSubSection (state, bar,
                                       { "saffral_sky_pedal", "pedal_saffrel", "Saffrel Sky Power Button", "Saffrel-Sky-On",
                                         saffrelSkyOnOff,
                                         { { "Saffrel Sky Level Slider", "Saffrel-Sky-Level", saffrelSkyLevel, "level" },
                                           { "Saffrel Sky White Slider", "Saffrel-Sky-White", saffrelSkyWhite, "white" },
                                           { "Saffrel Sky Drive Slider", "Saffrel-Sky-Drive", saffrelSkyDrive, "drive" },
                                           { "Saffrel Sky Blue Slider", "Saffrel-Sky-Blue", saffrelSkyBlue, "blue" } },
                                         "blue" })
{
}
