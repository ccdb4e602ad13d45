#include "processor/parameters/ParameterValueTexts.h"

namespace MorvaneParameters
{
// Numbers are written with juce::String's float form: up to six significant
// digits, no trailing zeros.

juce::String panValueText (float value, int)
{
    if (value < 0.0f)
        return "<" + juce::String (-value);

    if (value > 0.0f)
        return juce::String (value) + ">";

    return ">C<";
}

juce::String degreesText (float value, int)
{
    return juce::String (value) + " deg";
}

juce::String complementText (float value, int)
{
    return juce::String (1.0f - value);
}

juce::String cabinetMixText (float value, int)
{
    // roundToIntAccurate adds 1.5e-8 so that an exact half goes up.
    const auto right = juce::roundToIntAccurate ((double) value);
    return juce::String (100 - right) + "/" + juce::String (right);
}

juce::String OffAtRangeStartText::operator() (float value, int) const
{
    if (value == range.start)
        return "OFF";

    return juce::String (value);
}
} // namespace MorvaneParameters
