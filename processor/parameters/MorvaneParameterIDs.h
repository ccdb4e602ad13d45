#pragma once

// The product's 89 parameters in one table: identifier, display name, kind,
// range, step, skew, default and value text, in creation order (which is the
// processor's parameter index). Everything else is derived from it: the named
// identifiers below, the parameter layout (MorvaneParameters.cpp), the
// display-name lookup and the identifier table in its shared order. Every
// saved state and preset stores parameters under these ID texts, and hosts
// address them by index, so neither the texts nor the order ever change.
//
// Also here: the lists of the choice parameters and the names of the
// host-addressable widgets.

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <vector>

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

// The parameter table, in creation order. Each row is one of
//   FLOAT  (name, ID, display name, start, end, step, skew, default, value text)
//   BOOL   (name, ID, display name, default, automation)
//   CHOICE (name, ID, display name, choices, default index)
// An empty display name means that the layout names the parameter itself (a
// float by its ID with the hyphens turned into blanks, a bool by its ID). The
// skew "inverted" marks a range whose normalised 0 is its maximum. Value texts
// other than "plain" are the functions of ParameterValueTexts.h.
#define KX_MORVANE_PARAMETER_TABLE(FLOAT, BOOL, CHOICE) \
    FLOAT  (inputVolume,              "Input-Volume",                "Input Volume",         -24,  12,  0.1,  0.71,     0,     plain) \
    FLOAT  (outputVolume,             "Output-Volume",               "Output Volume",        -12,   6,  0.1,  0.71,     0,     plain) \
    FLOAT  (pan,                      "Pan",                         "Pan",                 -100, 100,  1,    inverted, 0,     pan) \
    FLOAT  (gateThreshold,            "Gate-Threshold",              "",                    -127,  20,  0.5,  1,      -53.5,   offAtRangeStart) \
    BOOL   (saffrelSkyOn,             "Saffrel-Sky-On",              "Saffrel Sky On",       false, automatable) \
    FLOAT  (saffrelSkyLevel,          "Saffrel-Sky-Level",           "Saffrel Sky Level",      1,  11,  0.1,  1,        6,     plain) \
    FLOAT  (saffrelSkyDrive,          "Saffrel-Sky-Drive",           "Saffrel Sky Drive",      1,  11,  0.1,  1,        1,     plain) \
    FLOAT  (saffrelSkyWhite,          "Saffrel-Sky-White",           "Saffrel Sky White",      0,  10,  0.1,  1,        5,     plain) \
    FLOAT  (saffrelSkyBlue,           "Saffrel-Sky-Blue",            "Saffrel Sky Blue",       0,  10,  0.1,  1,        5,     plain) \
    BOOL   (ovd1On,                   "OVD1-On",                     "OVD1 On",              false, automatable) \
    FLOAT  (ovd1Level,                "OVD1-Level",                  "OVD1 Level",             1,  11,  0.1,  1,        6,     plain) \
    FLOAT  (ovd1Drive,                "OVD1-Drive",                  "OVD1 Drive",             1,  11,  0.1,  1,        1,     plain) \
    FLOAT  (ovd1Tone,                 "OVD1-Tone",                   "OVD1 Tone",              0,  10,  0.1,  1,        5,     plain) \
    BOOL   (ampPower,                 "Amp-Power",                   "Amp Power",            true, automatable) \
    FLOAT  (ampMaster,                "Amp-Master",                  "Amp Master Volume",    -10,  10,  0.1,  1,        0,     plain) \
    CHOICE (ampChannelSwitch,         "Amp-Channel-Switch",          "Amp Channel Switch",   ampChannelChoices, 1) \
    FLOAT  (channel1Presence,         "Channel-1-Presence",          "Ch 1 Presence",        -10,  10,  0.1,  1,        0,     plain) \
    FLOAT  (channel1Depth,            "Channel-1-Depth",             "Ch 1 Depth",           -10,  10,  0.1,  1,        0,     plain) \
    BOOL   (channel1FeedSwitch,       "Channel-1-Feed-Switch",       "Ch 1 Feed Switch",     false, automatable) \
    FLOAT  (channel1Gain,             "Channel-1-Gain",              "Ch 1 Gain",              1,  11,  0.1,  1,        6,     plain) \
    FLOAT  (channel1Volume,           "Channel-1-Volume",            "Ch 1 Volume",            0,  10,  0.1,  1,        5,     plain) \
    FLOAT  (channel1Bass,             "Channel-1-Bass",              "Ch 1 Bass",            -10,  10,  0.1,  1,        0,     plain) \
    FLOAT  (channel1Middle,           "Channel-1-Middle",            "Ch 1 Middle",          -10,  10,  0.1,  1,        0,     plain) \
    FLOAT  (channel1Treble,           "Channel-1-Treble",            "Ch 1 Treble",          -10,  10,  0.1,  1,        0,     plain) \
    BOOL   (channel1LoEQSwitch,       "Channel-1-Lo-EQ-Switch",      "Ch 1 Lo EQ Switch",    false, automatable) \
    CHOICE (channel1BrightSwitch,     "Channel-1-Bright-Switch",     "Ch 1 Bright Switch",   brightSwitchChoices, 0) \
    CHOICE (channel1TubeModel,        "Channel-1-Tube-Model",        "Ch 1 Tube Model",      tubeModelChoices, 0) \
    FLOAT  (channel2Presence,         "Channel-2-Presence",          "Ch 2 Presence",        -10,  10,  0.1,  1,        0,     plain) \
    FLOAT  (channel2Depth,            "Channel-2-Depth",             "Ch 2 Depth",           -10,  10,  0.1,  1,        0,     plain) \
    BOOL   (channel2FeedSwitch,       "Channel-2-Feed-Switch",       "Ch 2 Feed Switch",     false, automatable) \
    FLOAT  (channel2Gain,             "Channel-2-Gain",              "Ch 2 Gain",              1,  11,  0.1,  1,        6,     plain) \
    FLOAT  (channel2Volume,           "Channel-2-Volume",            "Ch 2 Volume",            0,  10,  0.1,  1,        5,     plain) \
    FLOAT  (channel2Bass,             "Channel-2-Bass",              "Ch 2 Bass",            -10,  10,  0.1,  1,        0,     plain) \
    FLOAT  (channel2Middle,           "Channel-2-Middle",            "Ch 2 Middle",          -10,  10,  0.1,  1,        0,     plain) \
    FLOAT  (channel2Treble,           "Channel-2-Treble",            "Ch 2 Treble",          -10,  10,  0.1,  1,        0,     plain) \
    BOOL   (channel2M45Switch,        "Channel-2-M45-Switch",        "Ch 2 M45 Switch",      false, automatable) \
    CHOICE (channel2BrightSwitch,     "Channel-2-Bright-Switch",     "Ch 2 Bright Switch",   brightSwitchChoices, 0) \
    CHOICE (channel2TubeModel,        "Channel-2-Tube-Model",        "Ch 2 Tube Model",      tubeModelChoices, 1) \
    FLOAT  (channel3Presence,         "Channel-3-Presence",          "Ch 3 Presence",        -10,  10,  0.1,  1,        0,     plain) \
    FLOAT  (channel3Depth,            "Channel-3-Depth",             "Ch 3 Depth",           -10,  10,  0.1,  1,        0,     plain) \
    BOOL   (channel3FeedSwitch,       "Channel-3-Feed-Switch",       "Ch 3 Feed Switch",     false, automatable) \
    FLOAT  (channel3Gain,             "Channel-3-Gain",              "Ch 3 Gain",              1,  11,  0.1,  1,        6,     plain) \
    FLOAT  (channel3Volume,           "Channel-3-Volume",            "Ch 3 Volume",            0,  10,  0.1,  1,        5,     plain) \
    FLOAT  (channel3Bass,             "Channel-3-Bass",              "Ch 3 Bass",            -10,  10,  0.1,  1,        0,     plain) \
    FLOAT  (channel3Middle,           "Channel-3-Middle",            "Ch 3 Middle",          -10,  10,  0.1,  1,        0,     plain) \
    FLOAT  (channel3Treble,           "Channel-3-Treble",            "Ch 3 Treble",          -10,  10,  0.1,  1,        0,     plain) \
    BOOL   (channel3M45Switch,        "Channel-3-M45-Switch",        "Ch 3 M45 Switch",      false, automatable) \
    CHOICE (channel3BrightSwitch,     "Channel-3-Bright-Switch",     "Ch 3 Bright Switch",   brightSwitchChoices, 0) \
    CHOICE (channel3TubeModel,        "Channel-3-Tube-Model",        "Ch 3 Tube Model",      tubeModelChoices, 1) \
    BOOL   (speakerLeftEnable,        "Speaker-Left-Enable",         "Spk L Enable",         true, automatable) \
    BOOL   (speakerLeftPolarity,      "Speaker-Left-Polarity",       "Spk L Polarity",       false, automatable) \
    CHOICE (speakerLeftMicrophone,    "Speaker-Left-Microphone",     "Spk L Microphone",     microphoneChoices, 1) \
    FLOAT  (speakerLeftMicXPosition,  "Speaker-Left-Mic-X-Position", "Spk L Mic X Position",   0,   1,  0.01, 1,        0.2,   complement) \
    FLOAT  (speakerLeftMicDistance,   "Speaker-Left-Mic-Distance",   "Spk L Mic Distance",     0,   1,  0.01, 1,        0.2,   plain) \
    FLOAT  (speakerLeftMicAngle,      "Speaker-Left-Mic-Angle",      "Spk L Mic Angle",        0,  45,  1,    1,        0,     degrees) \
    BOOL   (speakerLeftExternalIR,    "Speaker-Left-External-IR",    "",                     false, notAutomatable) \
    BOOL   (speakerRightEnable,       "Speaker-Right-Enable",        "Spk R Enable",         true, automatable) \
    BOOL   (speakerRightPolarity,     "Speaker-Right-Polarity",      "Spk R Polarity",       false, automatable) \
    CHOICE (speakerRightMicrophone,   "Speaker-Right-Microphone",    "Spk R Microphone",     microphoneChoices, 2) \
    FLOAT  (speakerRightMicXPosition, "Speaker-Right-Mic-X-Position","Spk R Mic X Position",   0,   1,  0.01, 1,        0.2,   complement) \
    FLOAT  (speakerRightMicDistance,  "Speaker-Right-Mic-Distance",  "Spk R Mic Distance",     0,   1,  0.01, 1,        0.2,   plain) \
    FLOAT  (speakerRightMicAngle,     "Speaker-Right-Mic-Angle",     "Spk R Mic Angle",        0,  45,  1,    1,        0,     degrees) \
    BOOL   (speakerRightExternalIR,   "Speaker-Right-External-IR",   "",                     false, notAutomatable) \
    FLOAT  (speakerMix,               "Speaker-Mix",                 "Speaker Mix",            0, 100,  1,    inverted, 50,    cabinetMix) \
    BOOL   (zoltEnable,               "ZOLT-Enable",                 "ZOLT Enable",          true, automatable) \
    FLOAT  (zoltAmount,               "ZOLT-Amount",                 "ZOLT Amount",            0, 150,  1,    1,      100,     plain) \
    BOOL   (eqOn,                     "EQ-On",                       "EQ On",                true, automatable) \
    FLOAT  (eq31Hz,                   "EQ-31-Hz",                    "EQ 31 Hz",             -12,  12,  0.1,  1,        0,     plain) \
    FLOAT  (eq63Hz,                   "EQ-63-Hz",                    "EQ 63 Hz",             -12,  12,  0.1,  1,        0,     plain) \
    FLOAT  (eq125Hz,                  "EQ-125-Hz",                   "EQ 125 Hz",            -12,  12,  0.1,  1,        0,     plain) \
    FLOAT  (eq250Hz,                  "EQ-250-Hz",                   "EQ 250 Hz",            -12,  12,  0.1,  1,        0,     plain) \
    FLOAT  (eq500Hz,                  "EQ-500-Hz",                   "EQ 500 Hz",            -12,  12,  0.1,  1,        0,     plain) \
    FLOAT  (eq1kHz,                   "EQ-1kHz",                     "EQ 1 kHz",             -12,  12,  0.1,  1,        0,     plain) \
    FLOAT  (eq2kHz,                   "EQ-2kHz",                     "EQ 2 kHz",             -12,  12,  0.1,  1,        0,     plain) \
    FLOAT  (eq4kHz,                   "EQ-4kHz",                     "EQ 4 kHz",             -12,  12,  0.1,  1,        0,     plain) \
    FLOAT  (eq8kHz,                   "EQ-8kHz",                     "EQ 8 kHz",             -12,  12,  0.1,  1,        0,     plain) \
    FLOAT  (eq16kHz,                  "EQ-16kHz",                    "EQ 16 kHz",            -12,  12,  0.1,  1,        0,     plain) \
    BOOL   (delayOn,                  "Delay-On",                    "Delay On",             false, automatable) \
    FLOAT  (delayMix,                 "Delay-Mix",                   "Delay Mix",              0, 100,  1,    1,       50,     plain) \
    CHOICE (delayNote,                "Delay-Note",                  "Delay Note",           delayNoteChoices, 4) \
    FLOAT  (delayTime,                "Delay-Time",                  "Delay Time",            30, 910,  5,    1,      330,     plain) \
    FLOAT  (delayFeedback,            "Delay-Feedback",              "Delay Feedback",         0, 100,  1,    1,       50,     plain) \
    BOOL   (delaySync,                "Delay-Sync",                  "Delay Sync",           false, automatable) \
    BOOL   (delayPingPong,            "Delay-Ping-Pong",             "Delay Ping-Pong",      false, automatable) \
    BOOL   (reverbOn,                 "Reverb-On",                   "Reverb On",            false, automatable) \
    FLOAT  (reverbMix,                "Reverb-Mix",                  "Reverb Mix",             0, 100,  1,    1,       50,     plain) \
    FLOAT  (reverbSize,               "Reverb-Size",                 "Reverb Size",            1,  10,  0.1,  1,        5.5,   plain) \
    FLOAT  (reverbLowCut,             "Reverb-Low-Cut",              "Reverb Low Cut",        50, 500,  1,    1,       50,     plain) \
    FLOAT  (reverbPreDelay,           "Reverb-Pre-Delay",            "Reverb Pre-Delay",       0,  65,  1,    1,        0,     plain)

namespace MorvaneParameterIDs
{
inline constexpr int versionHint = 1;

// One named identifier per row: MorvaneParameterIDs::inputVolume ...
#define KX_PARAMETER_ID(name, idText, ...) inline const juce::ParameterID name { idText, versionHint };
KX_MORVANE_PARAMETER_TABLE (KX_PARAMETER_ID, KX_PARAMETER_ID, KX_PARAMETER_ID)
#undef KX_PARAMETER_ID

enum class Kind
{
    floating,
    boolean,
    choice
};

// The text a parameter shows for its value: the framework's own, or one of
// the functions of ParameterValueTexts.h.
enum class ValueText
{
    plain,
    pan,
    offAtRangeStart,
    degrees,
    complement,
    cabinetMix
};

// The skew of a range whose normalised 0 is its maximum and 1 its minimum.
inline constexpr float invertedSkew = -1.0f;

struct Row
{
    const juce::ParameterID& id;
    const char* displayName; // empty where the layout names the parameter itself
    Kind kind;
    float start = 0.0f, end = 1.0f, step = 0.0f, skew = 1.0f; // floats only
    float defaultValue = 0.0f;  // plain value, 0 or 1 for a bool, index for a choice
    ValueText valueText = ValueText::plain;
    const juce::StringArray* choices = nullptr;
    bool automatable = true;

    bool isInverted() const noexcept { return skew == invertedSkew; }
};

// Every parameter in creation order: row i is the parameter of index i.
inline const std::vector<Row>& rows()
{
    constexpr auto inverted = invertedSkew;
    constexpr auto automatable = true, notAutomatable = false;
    using T = ValueText;
    (void) inverted;
    (void) automatable;
    (void) notAutomatable;

#define KX_FLOAT_ROW(name, idText, display, start, end, step, skew, defaultValue, text) \
    Row { name, display, Kind::floating, start, end, step, skew, defaultValue, T::text },
#define KX_BOOL_ROW(name, idText, display, defaultValue, automation) \
    Row { name, display, Kind::boolean, 0, 1, 1, 1, defaultValue ? 1.0f : 0.0f, T::plain, nullptr, automation },
#define KX_CHOICE_ROW(name, idText, display, choiceList, defaultIndex) \
    Row { name, display, Kind::choice, 0, (float) (choiceList.size() - 1), 1, 1, defaultIndex, T::plain, &choiceList },

    static const std::vector<Row> table { KX_MORVANE_PARAMETER_TABLE (KX_FLOAT_ROW, KX_BOOL_ROW, KX_CHOICE_ROW) };

#undef KX_FLOAT_ROW
#undef KX_BOOL_ROW
#undef KX_CHOICE_ROW
    return table;
}

#define KX_COUNT_ROW(...) +1
inline constexpr int numParameters = 0 KX_MORVANE_PARAMETER_TABLE (KX_COUNT_ROW, KX_COUNT_ROW, KX_COUNT_ROW);
#undef KX_COUNT_ROW
static_assert (numParameters == 89);

// The display name paired with an ID text (exact, case-sensitive match);
// empty when the table pairs none or the ID is unknown.
inline juce::String displayNameFor (const juce::String& paramID)
{
    for (const auto& row : rows())
        if (row.id.getParamID() == paramID)
            return row.displayName;

    return {};
}

struct NamedParameterID
{
    juce::ParameterID id;
    juce::String displayName; // empty where the parameter set names it itself
};

// All identifiers with their display names in the order of the maker's
// shared identifier table, which lists "Gate-Threshold" after "Amp-Master"
// rather than fourth.
inline const std::vector<NamedParameterID>& table()
{
    static const std::vector<NamedParameterID> entries = []
    {
        std::vector<NamedParameterID> result;
        for (const auto& row : rows())
        {
            if (&row.id == &gateThreshold)
                continue;

            result.push_back ({ row.id, row.displayName });
            if (&row.id == &ampMaster)
                result.push_back ({ gateThreshold, displayNameFor (gateThreshold.getParamID()) });
        }
        return result;
    }();
    return entries;
}
} // namespace MorvaneParameterIDs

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
