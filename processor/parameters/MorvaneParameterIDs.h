#pragma once

// Identifiers of the product's 89 parameters, their display names, the lists
// of the choice parameters and the names of the host-addressable widgets.
// Every saved state and preset stores parameters under these ID texts, so the
// texts never change.

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace MorvaneParameterIDs
{
inline constexpr int versionHint = 1;

inline const juce::ParameterID inputVolume { "Input-Volume", versionHint };
inline const juce::ParameterID outputVolume { "Output-Volume", versionHint };
inline const juce::ParameterID pan { "Pan", versionHint };
inline const juce::ParameterID saffrelSkyOn { "Saffrel-Sky-On", versionHint };
inline const juce::ParameterID saffrelSkyLevel { "Saffrel-Sky-Level", versionHint };
inline const juce::ParameterID saffrelSkyDrive { "Saffrel-Sky-Drive", versionHint };
inline const juce::ParameterID saffrelSkyWhite { "Saffrel-Sky-White", versionHint };
inline const juce::ParameterID saffrelSkyBlue { "Saffrel-Sky-Blue", versionHint };
inline const juce::ParameterID ovd1On { "OVD1-On", versionHint };
inline const juce::ParameterID ovd1Level { "OVD1-Level", versionHint };
inline const juce::ParameterID ovd1Drive { "OVD1-Drive", versionHint };
inline const juce::ParameterID ovd1Tone { "OVD1-Tone", versionHint };
inline const juce::ParameterID ampPower { "Amp-Power", versionHint };
inline const juce::ParameterID ampMaster { "Amp-Master", versionHint };
inline const juce::ParameterID gateThreshold { "Gate-Threshold", versionHint };
inline const juce::ParameterID ampChannelSwitch { "Amp-Channel-Switch", versionHint };
inline const juce::ParameterID channel1Presence { "Channel-1-Presence", versionHint };
inline const juce::ParameterID channel1Depth { "Channel-1-Depth", versionHint };
inline const juce::ParameterID channel1FeedSwitch { "Channel-1-Feed-Switch", versionHint };
inline const juce::ParameterID channel1Gain { "Channel-1-Gain", versionHint };
inline const juce::ParameterID channel1Volume { "Channel-1-Volume", versionHint };
inline const juce::ParameterID channel1Bass { "Channel-1-Bass", versionHint };
inline const juce::ParameterID channel1Middle { "Channel-1-Middle", versionHint };
inline const juce::ParameterID channel1Treble { "Channel-1-Treble", versionHint };
inline const juce::ParameterID channel1LoEQSwitch { "Channel-1-Lo-EQ-Switch", versionHint };
inline const juce::ParameterID channel1BrightSwitch { "Channel-1-Bright-Switch", versionHint };
inline const juce::ParameterID channel1TubeModel { "Channel-1-Tube-Model", versionHint };
inline const juce::ParameterID channel2Presence { "Channel-2-Presence", versionHint };
inline const juce::ParameterID channel2Depth { "Channel-2-Depth", versionHint };
inline const juce::ParameterID channel2FeedSwitch { "Channel-2-Feed-Switch", versionHint };
inline const juce::ParameterID channel2Gain { "Channel-2-Gain", versionHint };
inline const juce::ParameterID channel2Volume { "Channel-2-Volume", versionHint };
inline const juce::ParameterID channel2Bass { "Channel-2-Bass", versionHint };
inline const juce::ParameterID channel2Middle { "Channel-2-Middle", versionHint };
inline const juce::ParameterID channel2Treble { "Channel-2-Treble", versionHint };
inline const juce::ParameterID channel2M45Switch { "Channel-2-M45-Switch", versionHint };
inline const juce::ParameterID channel2BrightSwitch { "Channel-2-Bright-Switch", versionHint };
inline const juce::ParameterID channel2TubeModel { "Channel-2-Tube-Model", versionHint };
inline const juce::ParameterID channel3Presence { "Channel-3-Presence", versionHint };
inline const juce::ParameterID channel3Depth { "Channel-3-Depth", versionHint };
inline const juce::ParameterID channel3FeedSwitch { "Channel-3-Feed-Switch", versionHint };
inline const juce::ParameterID channel3Gain { "Channel-3-Gain", versionHint };
inline const juce::ParameterID channel3Volume { "Channel-3-Volume", versionHint };
inline const juce::ParameterID channel3Bass { "Channel-3-Bass", versionHint };
inline const juce::ParameterID channel3Middle { "Channel-3-Middle", versionHint };
inline const juce::ParameterID channel3Treble { "Channel-3-Treble", versionHint };
inline const juce::ParameterID channel3M45Switch { "Channel-3-M45-Switch", versionHint };
inline const juce::ParameterID channel3BrightSwitch { "Channel-3-Bright-Switch", versionHint };
inline const juce::ParameterID channel3TubeModel { "Channel-3-Tube-Model", versionHint };
inline const juce::ParameterID speakerLeftEnable { "Speaker-Left-Enable", versionHint };
inline const juce::ParameterID speakerLeftPolarity { "Speaker-Left-Polarity", versionHint };
inline const juce::ParameterID speakerLeftMicrophone { "Speaker-Left-Microphone", versionHint };
inline const juce::ParameterID speakerLeftMicXPosition { "Speaker-Left-Mic-X-Position", versionHint };
inline const juce::ParameterID speakerLeftMicDistance { "Speaker-Left-Mic-Distance", versionHint };
inline const juce::ParameterID speakerLeftMicAngle { "Speaker-Left-Mic-Angle", versionHint };
inline const juce::ParameterID speakerLeftExternalIR { "Speaker-Left-External-IR", versionHint };
inline const juce::ParameterID speakerRightEnable { "Speaker-Right-Enable", versionHint };
inline const juce::ParameterID speakerRightPolarity { "Speaker-Right-Polarity", versionHint };
inline const juce::ParameterID speakerRightMicrophone { "Speaker-Right-Microphone", versionHint };
inline const juce::ParameterID speakerRightMicXPosition { "Speaker-Right-Mic-X-Position", versionHint };
inline const juce::ParameterID speakerRightMicDistance { "Speaker-Right-Mic-Distance", versionHint };
inline const juce::ParameterID speakerRightMicAngle { "Speaker-Right-Mic-Angle", versionHint };
inline const juce::ParameterID speakerRightExternalIR { "Speaker-Right-External-IR", versionHint };
inline const juce::ParameterID speakerMix { "Speaker-Mix", versionHint };
inline const juce::ParameterID zoltEnable { "ZOLT-Enable", versionHint };
inline const juce::ParameterID zoltAmount { "ZOLT-Amount", versionHint };
inline const juce::ParameterID eqOn { "EQ-On", versionHint };
inline const juce::ParameterID eq31Hz { "EQ-31-Hz", versionHint };
inline const juce::ParameterID eq63Hz { "EQ-63-Hz", versionHint };
inline const juce::ParameterID eq125Hz { "EQ-125-Hz", versionHint };
inline const juce::ParameterID eq250Hz { "EQ-250-Hz", versionHint };
inline const juce::ParameterID eq500Hz { "EQ-500-Hz", versionHint };
inline const juce::ParameterID eq1kHz { "EQ-1kHz", versionHint };
inline const juce::ParameterID eq2kHz { "EQ-2kHz", versionHint };
inline const juce::ParameterID eq4kHz { "EQ-4kHz", versionHint };
inline const juce::ParameterID eq8kHz { "EQ-8kHz", versionHint };
inline const juce::ParameterID eq16kHz { "EQ-16kHz", versionHint };
inline const juce::ParameterID delayOn { "Delay-On", versionHint };
inline const juce::ParameterID delayMix { "Delay-Mix", versionHint };
inline const juce::ParameterID delayNote { "Delay-Note", versionHint };
inline const juce::ParameterID delayTime { "Delay-Time", versionHint };
inline const juce::ParameterID delayFeedback { "Delay-Feedback", versionHint };
inline const juce::ParameterID delaySync { "Delay-Sync", versionHint };
inline const juce::ParameterID delayPingPong { "Delay-Ping-Pong", versionHint };
inline const juce::ParameterID reverbOn { "Reverb-On", versionHint };
inline const juce::ParameterID reverbMix { "Reverb-Mix", versionHint };
inline const juce::ParameterID reverbSize { "Reverb-Size", versionHint };
inline const juce::ParameterID reverbLowCut { "Reverb-Low-Cut", versionHint };
inline const juce::ParameterID reverbPreDelay { "Reverb-Pre-Delay", versionHint };

struct NamedParameterID
{
    juce::ParameterID id;
    juce::String displayName; // empty where the parameter set names it itself
};

// All identifiers with their display names, in the shared table's order
// (which is not the processor's parameter order).
inline const std::vector<NamedParameterID>& table()
{
    static const std::vector<NamedParameterID> entries {
        { inputVolume, "Input Volume" },
        { outputVolume, "Output Volume" },
        { pan, "Pan" },
        { saffrelSkyOn, "Saffrel Sky On" },
        { saffrelSkyLevel, "Saffrel Sky Level" },
        { saffrelSkyDrive, "Saffrel Sky Drive" },
        { saffrelSkyWhite, "Saffrel Sky White" },
        { saffrelSkyBlue, "Saffrel Sky Blue" },
        { ovd1On, "OVD1 On" },
        { ovd1Level, "OVD1 Level" },
        { ovd1Drive, "OVD1 Drive" },
        { ovd1Tone, "OVD1 Tone" },
        { ampPower, "Amp Power" },
        { ampMaster, "Amp Master Volume" },
        { gateThreshold, {} },
        { ampChannelSwitch, "Amp Channel Switch" },
        { channel1Presence, "Ch 1 Presence" },
        { channel1Depth, "Ch 1 Depth" },
        { channel1FeedSwitch, "Ch 1 Feed Switch" },
        { channel1Gain, "Ch 1 Gain" },
        { channel1Volume, "Ch 1 Volume" },
        { channel1Bass, "Ch 1 Bass" },
        { channel1Middle, "Ch 1 Middle" },
        { channel1Treble, "Ch 1 Treble" },
        { channel1LoEQSwitch, "Ch 1 Lo EQ Switch" },
        { channel1BrightSwitch, "Ch 1 Bright Switch" },
        { channel1TubeModel, "Ch 1 Tube Model" },
        { channel2Presence, "Ch 2 Presence" },
        { channel2Depth, "Ch 2 Depth" },
        { channel2FeedSwitch, "Ch 2 Feed Switch" },
        { channel2Gain, "Ch 2 Gain" },
        { channel2Volume, "Ch 2 Volume" },
        { channel2Bass, "Ch 2 Bass" },
        { channel2Middle, "Ch 2 Middle" },
        { channel2Treble, "Ch 2 Treble" },
        { channel2M45Switch, "Ch 2 M45 Switch" },
        { channel2BrightSwitch, "Ch 2 Bright Switch" },
        { channel2TubeModel, "Ch 2 Tube Model" },
        { channel3Presence, "Ch 3 Presence" },
        { channel3Depth, "Ch 3 Depth" },
        { channel3FeedSwitch, "Ch 3 Feed Switch" },
        { channel3Gain, "Ch 3 Gain" },
        { channel3Volume, "Ch 3 Volume" },
        { channel3Bass, "Ch 3 Bass" },
        { channel3Middle, "Ch 3 Middle" },
        { channel3Treble, "Ch 3 Treble" },
        { channel3M45Switch, "Ch 3 M45 Switch" },
        { channel3BrightSwitch, "Ch 3 Bright Switch" },
        { channel3TubeModel, "Ch 3 Tube Model" },
        { speakerLeftEnable, "Spk L Enable" },
        { speakerLeftPolarity, "Spk L Polarity" },
        { speakerLeftMicrophone, "Spk L Microphone" },
        { speakerLeftMicXPosition, "Spk L Mic X Position" },
        { speakerLeftMicDistance, "Spk L Mic Distance" },
        { speakerLeftMicAngle, "Spk L Mic Angle" },
        { speakerLeftExternalIR, {} },
        { speakerRightEnable, "Spk R Enable" },
        { speakerRightPolarity, "Spk R Polarity" },
        { speakerRightMicrophone, "Spk R Microphone" },
        { speakerRightMicXPosition, "Spk R Mic X Position" },
        { speakerRightMicDistance, "Spk R Mic Distance" },
        { speakerRightMicAngle, "Spk R Mic Angle" },
        { speakerRightExternalIR, {} },
        { speakerMix, "Speaker Mix" },
        { zoltEnable, "ZOLT Enable" },
        { zoltAmount, "ZOLT Amount" },
        { eqOn, "EQ On" },
        { eq31Hz, "EQ 31 Hz" },
        { eq63Hz, "EQ 63 Hz" },
        { eq125Hz, "EQ 125 Hz" },
        { eq250Hz, "EQ 250 Hz" },
        { eq500Hz, "EQ 500 Hz" },
        { eq1kHz, "EQ 1 kHz" },
        { eq2kHz, "EQ 2 kHz" },
        { eq4kHz, "EQ 4 kHz" },
        { eq8kHz, "EQ 8 kHz" },
        { eq16kHz, "EQ 16 kHz" },
        { delayOn, "Delay On" },
        { delayMix, "Delay Mix" },
        { delayNote, "Delay Note" },
        { delayTime, "Delay Time" },
        { delayFeedback, "Delay Feedback" },
        { delaySync, "Delay Sync" },
        { delayPingPong, "Delay Ping-Pong" },
        { reverbOn, "Reverb On" },
        { reverbMix, "Reverb Mix" },
        { reverbSize, "Reverb Size" },
        { reverbLowCut, "Reverb Low Cut" },
        { reverbPreDelay, "Reverb Pre-Delay" },
    };
    return entries;
}

// The display name paired with an ID text (exact, case-sensitive match);
// empty when the table pairs none or the ID is unknown.
inline juce::String displayNameFor (const juce::String& paramID)
{
    for (const auto& entry : table())
        if (entry.id.getParamID() == paramID)
            return entry.displayName;

    return {};
}
} // namespace MorvaneParameterIDs

// Entries of the choice parameters, index 0 first.
inline const juce::StringArray ampChannelChoices { "Channel 1", "Channel 2", "Channel 3" };
inline const juce::StringArray tubeModelChoices { "6L6", "EL34" };
inline const juce::StringArray brightSwitchChoices { "I", "OFF", "II" };

// Five microphones of the modern cabinet (0 to 4), the same five of the
// vintage cabinet (5 to 9) and the player's own impulse response (10).
inline const juce::StringArray microphoneChoices {
    "Modern: Dynamic 57", "Modern: Tube 67", "Modern: Dynamic 7A", "Modern: Ribbon 121", "Modern: Dynamic R20",
    "Vintage: Dynamic 57", "Vintage: Tube 67", "Vintage: Dynamic 7A", "Vintage: Ribbon 121", "Vintage: Dynamic R20",
    "External IR"
};

inline const juce::StringArray delayNoteChoices {
    "1/16", "1/16D", "1/8T", "1/8", "1/8D", "1/4T", "1/4", "1/4D", "1/2T", "1/2", "1/2D", "1/1T", "1/1"
};

// Component names of the widgets a host can address.  Entries 0 to 48 name
// the widget of the parameter with the same index; the cabinet names 49 to 51
// get an "L_" or "R_" prefix from their cabinet panel.
inline constexpr int numControlNames = 78;
inline constexpr const char* controlNameTable[numControlNames] {
    "Input Volume",
    "Output Volume",
    "Stereo Pan",
    "Gate Knob",
    "Saffrel Sky Power Button",
    "Saffrel Sky Level Slider",
    "Saffrel Sky Drive Slider",
    "Saffrel Sky White Slider",
    "Saffrel Sky Blue Slider",
    "VAZ-1 Power Button",
    "VAZ-1 Level Slider",
    "VAZ-1 Drive Slider",
    "VAZ-1 Tone Slider",
    "Amp Power Button",
    "Amp Master Knob",
    "Amp Channel Switch",
    "Channel 1 Presence Knob",
    "Channel 1 Depth Knob",
    "Channel 1 Feedback Switch",
    "Channel 1 Gain Knob",
    "Channel 1 Volume Knob",
    "Channel 1 Bass Knob",
    "Channel 1 Middle Knob",
    "Channel 1 Treble Knob",
    "Channel 1 Lo Eq Switch",
    "Channel 1 Bright Switch",
    "Channel 1 Tube Model Switch",
    "Channel 2 Presence Knob",
    "Channel 2 Depth Knob",
    "Channel 2 Feedback Switch",
    "Channel 2 Gain Knob",
    "Channel 2 Volume Knob",
    "Channel 2 Bass Knob",
    "Channel 2 Middle Knob",
    "Channel 2 Treble Knob",
    "Channel 2 M45 Switch",
    "Channel 2 Bright Switch",
    "Channel 2 Tube Model Switch",
    "Channel 3 Presence Knob",
    "Channel 3 Depth Knob",
    "Channel 3 Feedback Switch",
    "Channel 3 Gain Knob",
    "Channel 3 Volume Knob",
    "Channel 3 Bass Knob",
    "Channel 3 Middle Knob",
    "Channel 3 Treble Knob",
    "Channel 3 M45 Switch",
    "Channel 3 Bright Switch",
    "Channel 3 Tube Model Switch",
    "Cab On",
    "Polarity Switch",
    "Mic Angle knob",
    "Cab Mix",
    "ZOLT On/off Switch",
    "Speaker Dynamics Amount knob",
    "EQ on",
    "31 Hz Fader",
    "63 Hz Fader",
    "125 Hz Fader",
    "250 Hz Fader",
    "500 Hz Fader",
    "1 kHz Fader",
    "2 kHz Fader",
    "4 kHz Fader",
    "8 kHz Fader",
    "16 kHz Fader",
    "Delay Power Button",
    "Delay Mix Knob",
    "Delay Time Knob",
    "Delay Note Knob",
    "Delay Feedback Knob",
    "Delay Sync Button",
    "Delay Ping Pong Button",
    "Reverb Power Button",
    "Reverb Mix Knob",
    "Reverb Size Knob",
    "Reverb Low Cut Knob",
    "Reverb Pre-Delay Knob",
};
