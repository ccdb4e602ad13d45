// The host control mapping: every host-controllable widget's name leads to the
// parameter that widget is bound to.

#include "editor/HostControlMapping.h"
#include "editor/tests/EditorTestSupport.h"

#include "processor/parameters/MorvaneParameterIDs.h"

#include <gtest/gtest.h>

namespace
{
// Each widget's component name with the parameter it binds, as the panels bind them.
const std::vector<std::pair<juce::String, juce::String>> boundParameters {
    { "Input Volume", "Input-Volume" }, { "Output Volume", "Output-Volume" }, { "Stereo Pan", "Pan" },
    { "Gate Knob", "Gate-Threshold" },
    { "Saffrel Sky Power Button", "Saffrel-Sky-On" }, { "Saffrel Sky Level Slider", "Saffrel-Sky-Level" },
    { "Saffrel Sky Drive Slider", "Saffrel-Sky-Drive" }, { "Saffrel Sky White Slider", "Saffrel-Sky-White" },
    { "Saffrel Sky Blue Slider", "Saffrel-Sky-Blue" },
    { "VAZ-1 Power Button", "OVD1-On" }, { "VAZ-1 Level Slider", "OVD1-Level" }, { "VAZ-1 Drive Slider", "OVD1-Drive" },
    { "VAZ-1 Tone Slider", "OVD1-Tone" },
    { "Amp Power Button", "Amp-Power" }, { "Amp Master Knob", "Amp-Master" }, { "Amp Channel Switch", "Amp-Channel-Switch" },
    { "Channel 1 Presence Knob", "Channel-1-Presence" }, { "Channel 1 Depth Knob", "Channel-1-Depth" },
    { "Channel 1 Feedback Switch", "Channel-1-Feed-Switch" }, { "Channel 1 Gain Knob", "Channel-1-Gain" },
    { "Channel 1 Volume Knob", "Channel-1-Volume" }, { "Channel 1 Bass Knob", "Channel-1-Bass" },
    { "Channel 1 Middle Knob", "Channel-1-Middle" }, { "Channel 1 Treble Knob", "Channel-1-Treble" },
    { "Channel 1 Lo Eq Switch", "Channel-1-Lo-EQ-Switch" }, { "Channel 1 Bright Switch", "Channel-1-Bright-Switch" },
    { "Channel 1 Tube Model Switch", "Channel-1-Tube-Model" },
    { "Channel 2 Presence Knob", "Channel-2-Presence" }, { "Channel 2 Depth Knob", "Channel-2-Depth" },
    { "Channel 2 Feedback Switch", "Channel-2-Feed-Switch" }, { "Channel 2 Gain Knob", "Channel-2-Gain" },
    { "Channel 2 Volume Knob", "Channel-2-Volume" }, { "Channel 2 Bass Knob", "Channel-2-Bass" },
    { "Channel 2 Middle Knob", "Channel-2-Middle" }, { "Channel 2 Treble Knob", "Channel-2-Treble" },
    { "Channel 2 M45 Switch", "Channel-2-M45-Switch" }, { "Channel 2 Bright Switch", "Channel-2-Bright-Switch" },
    { "Channel 2 Tube Model Switch", "Channel-2-Tube-Model" },
    { "Channel 3 Presence Knob", "Channel-3-Presence" }, { "Channel 3 Depth Knob", "Channel-3-Depth" },
    { "Channel 3 Feedback Switch", "Channel-3-Feed-Switch" }, { "Channel 3 Gain Knob", "Channel-3-Gain" },
    { "Channel 3 Volume Knob", "Channel-3-Volume" }, { "Channel 3 Bass Knob", "Channel-3-Bass" },
    { "Channel 3 Middle Knob", "Channel-3-Middle" }, { "Channel 3 Treble Knob", "Channel-3-Treble" },
    { "Channel 3 M45 Switch", "Channel-3-M45-Switch" }, { "Channel 3 Bright Switch", "Channel-3-Bright-Switch" },
    { "Channel 3 Tube Model Switch", "Channel-3-Tube-Model" },
    { "L_Cab On", "Speaker-Left-Enable" }, { "L_Polarity Switch", "Speaker-Left-Polarity" },
    { "L_Mic Angle knob", "Speaker-Left-Mic-Angle" },
    { "R_Cab On", "Speaker-Right-Enable" }, { "R_Polarity Switch", "Speaker-Right-Polarity" },
    { "R_Mic Angle knob", "Speaker-Right-Mic-Angle" },
    { "Cab Mix", "Speaker-Mix" }, { "ZOLT On/off Switch", "ZOLT-Enable" }, { "Speaker Dynamics Amount knob", "ZOLT-Amount" },
    { "EQ on", "EQ-On" }, { "31 Hz Fader", "EQ-31-Hz" }, { "63 Hz Fader", "EQ-63-Hz" }, { "125 Hz Fader", "EQ-125-Hz" },
    { "250 Hz Fader", "EQ-250-Hz" }, { "500 Hz Fader", "EQ-500-Hz" }, { "1 kHz Fader", "EQ-1kHz" },
    { "2 kHz Fader", "EQ-2kHz" }, { "4 kHz Fader", "EQ-4kHz" }, { "8 kHz Fader", "EQ-8kHz" }, { "16 kHz Fader", "EQ-16kHz" },
    { "Delay Power Button", "Delay-On" }, { "Delay Mix Knob", "Delay-Mix" }, { "Delay Time Knob", "Delay-Time" },
    { "Delay Note Knob", "Delay-Note" }, { "Delay Feedback Knob", "Delay-Feedback" }, { "Delay Sync Button", "Delay-Sync" },
    { "Delay Ping Pong Button", "Delay-Ping-Pong" },
    { "Reverb Power Button", "Reverb-On" }, { "Reverb Mix Knob", "Reverb-Mix" }, { "Reverb Size Knob", "Reverb-Size" },
    { "Reverb Low Cut Knob", "Reverb-Low-Cut" }, { "Reverb Pre-Delay Knob", "Reverb-Pre-Delay" },
};
} // namespace

// The link is checked in two stages: the name gives an index from kx::getControlParameterIndex,
// and the index is looked up in a real processor's parameter list, whose entry must carry the
// expected ID. A parameter inserted or moved in the processor without the mapping following it
// therefore fails here, even though the mapping still returns the same numbers.
TEST (HostControlMapping, EveryControlNameLeadsToTheParameterItsWidgetBinds)
{
    // Declared before the processor so that it is destroyed after it: JUCE's message manager has
    // to exist for as long as the processor does.
    const juce::ScopedJuceInitialiser_GUI gui;
    const auto processor = edtest::makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    const auto& parameters = processor->getParameters();
    // With 89 parameters the valid indices are 0 to 88. The size is asserted first because a
    // parameter added or removed can shift the indices behind it: one inserted at 60 would leave
    // "R_Mic Angle knob", mapped to 61, pointing at its former predecessor.
    ASSERT_EQ (parameters.size(), 89);

    // 81 names: the 78 entries, three cabinet ones twice (left and right).
    ASSERT_EQ (boundParameters.size(), 81u);
    // Copied into a set for lookup by name. The table holds the cabinet names without a side, so
    // the 81 bound names come down to 78 different ones here.
    std::set<juce::String> tableNames (std::begin (controlNameTable), std::end (controlNameTable));
    for (const auto& [name, parameterID] : boundParameters)
    {
        // "L_Cab On" and "R_Cab On" both become "Cab On", the form the table holds; a name without
        // a side prefix is looked up as it stands.
        const auto bare = name.startsWith ("L_") || name.startsWith ("R_") ? name.substring (2) : name;
        EXPECT_EQ (tableNames.count (bare), 1u) << name << " is no entry of controlNameTable";

        // The full name is passed, prefix included, since the side decides the parameter: "R_Cab
        // On" has to lead to Speaker-Right-Enable and not to the left one.
        const int index = kx::getControlParameterIndex (name);
        // An unknown name gives -1, which fails here before it is used as an index. Being an
        // assertion, it ends the test at the first such name, whereas a wrong ID below is reported
        // and the loop goes on.
        ASSERT_TRUE (juce::isPositiveAndBelow (index, parameters.size())) << name;
        // The list hands out the base parameter type, which has no paramID member, hence the cast.
        const auto* withID = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameters[index]);
        ASSERT_NE (withID, nullptr);
        EXPECT_EQ (withID->paramID, parameterID) << name << " maps to index " << index;
    }
}

// Pins literal indices and the names that must be refused with -1. No processor is needed, as the
// lookup takes nothing but the name.
TEST (HostControlMapping, NamesCompareExactlyAndCabinetNamesNeedTheirPrefix)
{
    // "Cab On" fails for want of a side and "L_Cab Mix" for having one, as the mix belongs to both
    // cabinets. "cab mix" differs from a valid name in case alone, while "Mic Angle Knob" has both
    // a capital K and no prefix. Indices 0 and 88 are the two ends of the parameter list.
    const std::vector<std::pair<juce::String, int>> cases {
        { "R_Cab On", 56 }, { "Cab On", -1 }, { "Cab Mix", 63 }, { "cab mix", -1 }, { "Input Volume", 0 },
        { "Reverb Pre-Delay Knob", 88 }, { "L_Cab Mix", -1 }, { "R_Mic Angle knob", 61 }, { "Mic Angle Knob", -1 },
        { "", -1 }, { "Tap Tempo Button", -1 },
    };
    for (const auto& [name, index] : cases)
        EXPECT_EQ (kx::getControlParameterIndex (name), index) << name;
}
