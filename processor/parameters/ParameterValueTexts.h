#pragma once

// Value-to-text functions of the parameters that show their value in a form
// of their own.  Each takes the plain (already snapped) value and the
// host's maximum length, which they ignore: the whole text is always returned.
// They keep no state and may be called from any thread.

#include <juce_audio_processors/juce_audio_processors.h>

namespace MorvaneParameters
{
// "<37" left of centre, "37>" right of it, ">C<" in the centre.
juce::String panValueText (float value, int maximumLength);

// "45 deg".
juce::String degreesText (float value, int maximumLength);

// The microphone position is shown from the other edge of the speaker: 0.2 reads 0.8.
juce::String complementText (float value, int maximumLength);

// Balance between the two cabinets, "70/30" for a value of 30.
juce::String cabinetMixText (float value, int maximumLength);

// "OFF" at the lowest setting of the range it was given, the number elsewhere.
struct OffAtRangeStartText
{
    explicit OffAtRangeStartText (juce::NormalisableRange<float> rangeToUse) : range (std::move (rangeToUse)) {}

    juce::String operator() (float value, int maximumLength) const;

    juce::NormalisableRange<float> range;
};
} // namespace MorvaneParameters
