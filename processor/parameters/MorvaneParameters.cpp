#include "processor/parameters/MorvaneParameters.h"

#include "processor/parameters/ParameterValueTexts.h"

#include <memory>
#include <utility>
#include <vector>

namespace MorvaneParameters
{
namespace
{
namespace ids = MorvaneParameterIDs;

using ValueText = std::function<juce::String (float, int)>;

juce::NormalisableRange<float> steppedRange (float start, float end, float step, float skew = 1.0f)
{
    return { start, end, step, skew, false };
}

// Normalised 0 is the maximum and 1 the minimum, so hosts and controls that
// work on the normalised value see the direction reversed; plain values are
// unchanged.  Plain values snap to whole numbers through the interval.
juce::NormalisableRange<float> invertedRange (float start, float end)
{
    juce::NormalisableRange<float> range {
        start,
        end,
        [] (float rangeStart, float rangeEnd, float normalised) { return rangeEnd + (rangeStart - rangeEnd) * normalised; },
        [] (float rangeStart, float rangeEnd, float value) { return (value - rangeEnd) / (rangeStart - rangeEnd); }
    };
    range.interval = 1.0f;
    return range;
}

struct Automation
{
    bool automatable = true;
};
constexpr Automation notAutomatable { false };

// Appends parameters in the order they are added.  A float whose ID has no
// display name is named by its ID with the hyphens turned into blanks, a bool
// by its ID as it is.
class ParameterAdder
{
public:
    void floatParameter (const juce::ParameterID& id, juce::NormalisableRange<float> range, float defaultValue, ValueText valueText = {})
    {
        auto name = ids::displayNameFor (id.getParamID());

        if (name.isEmpty())
            name = id.getParamID().replaceCharacter ('-', ' ');

        auto attributes = juce::AudioParameterFloatAttributes();

        if (valueText != nullptr)
            attributes = attributes.withStringFromValueFunction (std::move (valueText));

        list.push_back (std::make_unique<juce::AudioParameterFloat> (id, name, std::move (range), defaultValue, attributes));
    }

    void boolParameter (const juce::ParameterID& id, bool defaultValue, Automation automation = {})
    {
        auto name = ids::displayNameFor (id.getParamID());

        if (name.isEmpty())
            name = id.getParamID();

        const auto attributes = juce::AudioParameterBoolAttributes().withAutomatable (automation.automatable);
        list.push_back (std::make_unique<juce::AudioParameterBool> (id, name, defaultValue, attributes));
    }

    void choiceParameter (const juce::ParameterID& id, const juce::StringArray& choices, int defaultIndex)
    {
        list.push_back (std::make_unique<juce::AudioParameterChoice> (id, ids::displayNameFor (id.getParamID()), choices, defaultIndex));
    }

    std::vector<std::unique_ptr<juce::RangedAudioParameter>> list;
};
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    const auto gateThresholdRange = steppedRange (-127.0f, 20.0f, 0.5f);
    const ValueText gateThresholdText = OffAtRangeStartText { gateThresholdRange };

    ParameterAdder add;
    add.list.reserve ((size_t) numParameters);

    add.floatParameter (ids::inputVolume, steppedRange (-24.0f, 12.0f, 0.1f, 0.71f), 0.0f);
    add.floatParameter (ids::outputVolume, steppedRange (-12.0f, 6.0f, 0.1f, 0.71f), 0.0f);
    add.floatParameter (ids::pan, invertedRange (-100.0f, 100.0f), 0.0f, panValueText);
    add.floatParameter (ids::gateThreshold, gateThresholdRange, -53.5f, gateThresholdText);
    add.boolParameter (ids::saffrelSkyOn, false);
    add.floatParameter (ids::saffrelSkyLevel, steppedRange (1.0f, 11.0f, 0.1f), 6.0f);
    add.floatParameter (ids::saffrelSkyDrive, steppedRange (1.0f, 11.0f, 0.1f), 1.0f);
    add.floatParameter (ids::saffrelSkyWhite, steppedRange (0.0f, 10.0f, 0.1f), 5.0f);
    add.floatParameter (ids::saffrelSkyBlue, steppedRange (0.0f, 10.0f, 0.1f), 5.0f);
    add.boolParameter (ids::ovd1On, false);
    add.floatParameter (ids::ovd1Level, steppedRange (1.0f, 11.0f, 0.1f), 6.0f);
    add.floatParameter (ids::ovd1Drive, steppedRange (1.0f, 11.0f, 0.1f), 1.0f);
    add.floatParameter (ids::ovd1Tone, steppedRange (0.0f, 10.0f, 0.1f), 5.0f);
    add.boolParameter (ids::ampPower, true);
    add.floatParameter (ids::ampMaster, steppedRange (-10.0f, 10.0f, 0.1f), 0.0f);
    add.choiceParameter (ids::ampChannelSwitch, ampChannelChoices, 1);
    add.floatParameter (ids::channel1Presence, steppedRange (-10.0f, 10.0f, 0.1f), 0.0f);
    add.floatParameter (ids::channel1Depth, steppedRange (-10.0f, 10.0f, 0.1f), 0.0f);
    add.boolParameter (ids::channel1FeedSwitch, false);
    add.floatParameter (ids::channel1Gain, steppedRange (1.0f, 11.0f, 0.1f), 6.0f);
    add.floatParameter (ids::channel1Volume, steppedRange (0.0f, 10.0f, 0.1f), 5.0f);
    add.floatParameter (ids::channel1Bass, steppedRange (-10.0f, 10.0f, 0.1f), 0.0f);
    add.floatParameter (ids::channel1Middle, steppedRange (-10.0f, 10.0f, 0.1f), 0.0f);
    add.floatParameter (ids::channel1Treble, steppedRange (-10.0f, 10.0f, 0.1f), 0.0f);
    add.boolParameter (ids::channel1LoEQSwitch, false);
    add.choiceParameter (ids::channel1BrightSwitch, brightSwitchChoices, 0);
    add.choiceParameter (ids::channel1TubeModel, tubeModelChoices, 0);
    add.floatParameter (ids::channel2Presence, steppedRange (-10.0f, 10.0f, 0.1f), 0.0f);
    add.floatParameter (ids::channel2Depth, steppedRange (-10.0f, 10.0f, 0.1f), 0.0f);
    add.boolParameter (ids::channel2FeedSwitch, false);
    add.floatParameter (ids::channel2Gain, steppedRange (1.0f, 11.0f, 0.1f), 6.0f);
    add.floatParameter (ids::channel2Volume, steppedRange (0.0f, 10.0f, 0.1f), 5.0f);
    add.floatParameter (ids::channel2Bass, steppedRange (-10.0f, 10.0f, 0.1f), 0.0f);
    add.floatParameter (ids::channel2Middle, steppedRange (-10.0f, 10.0f, 0.1f), 0.0f);
    add.floatParameter (ids::channel2Treble, steppedRange (-10.0f, 10.0f, 0.1f), 0.0f);
    add.boolParameter (ids::channel2M45Switch, false);
    add.choiceParameter (ids::channel2BrightSwitch, brightSwitchChoices, 0);
    add.choiceParameter (ids::channel2TubeModel, tubeModelChoices, 1);
    add.floatParameter (ids::channel3Presence, steppedRange (-10.0f, 10.0f, 0.1f), 0.0f);
    add.floatParameter (ids::channel3Depth, steppedRange (-10.0f, 10.0f, 0.1f), 0.0f);
    add.boolParameter (ids::channel3FeedSwitch, false);
    add.floatParameter (ids::channel3Gain, steppedRange (1.0f, 11.0f, 0.1f), 6.0f);
    add.floatParameter (ids::channel3Volume, steppedRange (0.0f, 10.0f, 0.1f), 5.0f);
    add.floatParameter (ids::channel3Bass, steppedRange (-10.0f, 10.0f, 0.1f), 0.0f);
    add.floatParameter (ids::channel3Middle, steppedRange (-10.0f, 10.0f, 0.1f), 0.0f);
    add.floatParameter (ids::channel3Treble, steppedRange (-10.0f, 10.0f, 0.1f), 0.0f);
    add.boolParameter (ids::channel3M45Switch, false);
    add.choiceParameter (ids::channel3BrightSwitch, brightSwitchChoices, 0);
    add.choiceParameter (ids::channel3TubeModel, tubeModelChoices, 1);
    add.boolParameter (ids::speakerLeftEnable, true);
    add.boolParameter (ids::speakerLeftPolarity, false);
    add.choiceParameter (ids::speakerLeftMicrophone, microphoneChoices, 1);
    add.floatParameter (ids::speakerLeftMicXPosition, steppedRange (0.0f, 1.0f, 0.01f), 0.2f, complementText);
    add.floatParameter (ids::speakerLeftMicDistance, steppedRange (0.0f, 1.0f, 0.01f), 0.2f);
    add.floatParameter (ids::speakerLeftMicAngle, steppedRange (0.0f, 45.0f, 1.0f), 0.0f, degreesText);
    add.boolParameter (ids::speakerLeftExternalIR, false, notAutomatable);
    add.boolParameter (ids::speakerRightEnable, true);
    add.boolParameter (ids::speakerRightPolarity, false);
    add.choiceParameter (ids::speakerRightMicrophone, microphoneChoices, 2);
    add.floatParameter (ids::speakerRightMicXPosition, steppedRange (0.0f, 1.0f, 0.01f), 0.2f, complementText);
    add.floatParameter (ids::speakerRightMicDistance, steppedRange (0.0f, 1.0f, 0.01f), 0.2f);
    add.floatParameter (ids::speakerRightMicAngle, steppedRange (0.0f, 45.0f, 1.0f), 0.0f, degreesText);
    add.boolParameter (ids::speakerRightExternalIR, false, notAutomatable);
    add.floatParameter (ids::speakerMix, invertedRange (0.0f, 100.0f), 50.0f, cabinetMixText);
    add.boolParameter (ids::zoltEnable, true);
    add.floatParameter (ids::zoltAmount, steppedRange (0.0f, 150.0f, 1.0f), 100.0f);
    add.boolParameter (ids::eqOn, true);
    add.floatParameter (ids::eq31Hz, steppedRange (-12.0f, 12.0f, 0.1f), 0.0f);
    add.floatParameter (ids::eq63Hz, steppedRange (-12.0f, 12.0f, 0.1f), 0.0f);
    add.floatParameter (ids::eq125Hz, steppedRange (-12.0f, 12.0f, 0.1f), 0.0f);
    add.floatParameter (ids::eq250Hz, steppedRange (-12.0f, 12.0f, 0.1f), 0.0f);
    add.floatParameter (ids::eq500Hz, steppedRange (-12.0f, 12.0f, 0.1f), 0.0f);
    add.floatParameter (ids::eq1kHz, steppedRange (-12.0f, 12.0f, 0.1f), 0.0f);
    add.floatParameter (ids::eq2kHz, steppedRange (-12.0f, 12.0f, 0.1f), 0.0f);
    add.floatParameter (ids::eq4kHz, steppedRange (-12.0f, 12.0f, 0.1f), 0.0f);
    add.floatParameter (ids::eq8kHz, steppedRange (-12.0f, 12.0f, 0.1f), 0.0f);
    add.floatParameter (ids::eq16kHz, steppedRange (-12.0f, 12.0f, 0.1f), 0.0f);
    add.boolParameter (ids::delayOn, false);
    add.floatParameter (ids::delayMix, steppedRange (0.0f, 100.0f, 1.0f), 50.0f);
    add.choiceParameter (ids::delayNote, delayNoteChoices, 4);
    add.floatParameter (ids::delayTime, steppedRange (30.0f, 910.0f, 5.0f), 330.0f);
    add.floatParameter (ids::delayFeedback, steppedRange (0.0f, 100.0f, 1.0f), 50.0f);
    add.boolParameter (ids::delaySync, false);
    add.boolParameter (ids::delayPingPong, false);
    add.boolParameter (ids::reverbOn, false);
    add.floatParameter (ids::reverbMix, steppedRange (0.0f, 100.0f, 1.0f), 50.0f);
    add.floatParameter (ids::reverbSize, steppedRange (1.0f, 10.0f, 0.1f), 5.5f);
    add.floatParameter (ids::reverbLowCut, steppedRange (50.0f, 500.0f, 1.0f), 50.0f);
    add.floatParameter (ids::reverbPreDelay, steppedRange (0.0f, 65.0f, 1.0f), 0.0f);
    jassert (add.list.size() == (size_t) numParameters);
    return { add.list.begin(), add.list.end() };
}
} // namespace MorvaneParameters
