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

using TextFunction = std::function<juce::String (float, int)>;

juce::NormalisableRange<float> steppedRange (float start, float end, float step, float skew = 1.0f)
{
    return { start, end, step, skew, false };
}

// Normalised 0 is the maximum and 1 the minimum, so hosts and controls that
// work on the normalised value see the direction reversed; plain values are
// unchanged.  Plain values snap to the step through the interval.
juce::NormalisableRange<float> invertedRange (float start, float end, float step)
{
    juce::NormalisableRange<float> range {
        start,
        end,
        [] (float rangeStart, float rangeEnd, float normalised) { return rangeEnd + (rangeStart - rangeEnd) * normalised; },
        [] (float rangeStart, float rangeEnd, float value) { return (value - rangeEnd) / (rangeStart - rangeEnd); }
    };
    range.interval = step;
    return range;
}

// Value texts by their kind in the table; the gate's needs the gate's range.
TextFunction valueTextFor (const ids::Row& row, const juce::NormalisableRange<float>& range)
{
    switch (row.valueText)
    {
        case ids::ValueText::pan: return panValueText;
        case ids::ValueText::offAtRangeStart: return OffAtRangeStartText { range };
        case ids::ValueText::degrees: return degreesText;
        case ids::ValueText::complement: return complementText;
        case ids::ValueText::cabinetMix: return cabinetMixText;
        case ids::ValueText::plain: break;
    }
    return {};
}

// A parameter without a display name of its own is named by its ID: a float
// with the hyphens turned into blanks, a bool as it is.
std::unique_ptr<juce::RangedAudioParameter> makeParameter (const ids::Row& row)
{
    juce::String name (row.displayName);

    switch (row.kind)
    {
        case ids::Kind::floating:
        {
            if (name.isEmpty())
                name = row.id.getParamID().replaceCharacter ('-', ' ');

            auto range = row.isInverted() ? invertedRange (row.start, row.end, row.step) : steppedRange (row.start, row.end, row.step, row.skew);
            auto attributes = juce::AudioParameterFloatAttributes();
            if (auto text = valueTextFor (row, range))
                attributes = attributes.withStringFromValueFunction (std::move (text));

            return std::make_unique<juce::AudioParameterFloat> (row.id, name, std::move (range), row.defaultValue, attributes);
        }

        case ids::Kind::boolean:
        {
            if (name.isEmpty())
                name = row.id.getParamID();

            const auto attributes = juce::AudioParameterBoolAttributes().withAutomatable (row.automatable);
            return std::make_unique<juce::AudioParameterBool> (row.id, name, row.defaultValue != 0.0f, attributes);
        }

        case ids::Kind::choice:
            return std::make_unique<juce::AudioParameterChoice> (row.id, name, *row.choices, (int) row.defaultValue);
    }

    return {};
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> list;
    list.reserve ((size_t) numParameters);

    for (const auto& row : ids::rows())
        list.push_back (makeParameter (row));

    jassert (list.size() == (size_t) numParameters);
    return { list.begin(), list.end() };
}
} // namespace MorvaneParameters
