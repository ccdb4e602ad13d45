/*
 * Carries parameter values from the tree's atomics into a stage. connect stores the pointers, the
 * refreshing methods copy the live value into cachedValue, and the conversions work from that
 * copy, either normalised or in the parameter's own units for a ControlGlide. The output gain ramp
 * is separate: it is static and keeps its state in the caller's trim variable.
 */
#include "dsp/stages/base/ParameterConnectedProcessor.h"

#include <cmath>

void ParameterConnectedProcessor::connect (ConnectedParameter& parameter, const juce::String& parameterID)
{
    parameter.rawValue = valueTreeState.getRawParameterValue (parameterID);
    parameter.rangedParameter = valueTreeState.getParameter (parameterID);
    parameter.parameterID = parameterID;
    jassert (parameter.rawValue != nullptr); // every ID the stages use exists in the parameter set
    parameter.cachedValue = parameter.rawValue != nullptr ? parameter.rawValue->load() : 0.0f;
}

float ParameterConnectedProcessor::readNormalised (ConnectedParameter& parameter) const
{
    // A record that was never connected keeps its cached value, and the conversion then returns 0
    // for want of a range.
    if (parameter.rawValue != nullptr)
        parameter.cachedValue = parameter.rawValue->load();
    return cachedNormalised (parameter);
}

float ParameterConnectedProcessor::cachedNormalised (const ConnectedParameter& parameter) const
{
    // A NaN live value is still forwarded, but as the bottom of the range, so
    // it never reaches a DSP law.
    return normalisedOf (parameter, parameter.cachedValue);
}

float ParameterConnectedProcessor::normalisedOf (const ConnectedParameter& parameter, float plainValue) const
{
    // The NaN has to be caught before jlimit: its comparisons are all false, so jlimit would hand
    // it back unchanged.
    if (parameter.rangedParameter == nullptr || std::isnan (plainValue))
        return 0.0f;
    return juce::jlimit (0.0f, 1.0f, parameter.rangedParameter->getNormalisableRange().convertTo0to1 (plainValue));
}

bool ParameterConnectedProcessor::retargetIfChanged (ConnectedParameter& parameter, ControlGlide& glide) const
{
    // Refreshing comes first because cachedInRange reads the cache. A live NaN returns true on
    // each call but only sets the same target, range.start, again.
    if (! refreshIfChanged (parameter))
        return false;
    glide.setTarget (cachedInRange (parameter));
    return true;
}

void ParameterConnectedProcessor::jumpToLive (ConnectedParameter& parameter, ControlGlide& glide) const
{
    if (parameter.rawValue != nullptr)
        parameter.cachedValue = parameter.rawValue->load();
    glide.jumpTo (cachedInRange (parameter));
}

float ParameterConnectedProcessor::cachedInRange (const ConnectedParameter& parameter) const
{
    if (parameter.rangedParameter == nullptr)
        return 0.0f;

    const auto& range = parameter.rangedParameter->getNormalisableRange();
    if (std::isnan (parameter.cachedValue))
        return range.start;
    return juce::jlimit (range.start, range.end, parameter.cachedValue);
}

bool ParameterConnectedProcessor::refreshIfChanged (ConnectedParameter& parameter) noexcept
{
    // The null test must stay on the left, since hasChanged dereferences rawValue.
    if (parameter.rawValue == nullptr || ! parameter.hasChanged())
        return false;
    parameter.cachedValue = parameter.rawValue->load (std::memory_order_relaxed);
    return true;
}

float ParameterConnectedProcessor::trimToGain (float trimDb) noexcept
{
    // At -100 dB the formula would still give 0.00001; the cut-off makes it exact silence.
    return trimDb > -100.0f ? std::pow (10.0f, 0.05f * trimDb) : 0.0f;
}

void ParameterConnectedProcessor::applyOutputGainRamp (juce::dsp::AudioBlock<float> block, float& previousTrimDb, float newTrimDb) noexcept
{
    // Both gains are taken before previousTrimDb, a reference, is overwritten below.
    const auto newGain = trimToGain (newTrimDb);
    const auto oldGain = trimToGain (previousTrimDb);
    const auto numSamples = block.getNumSamples();
    previousTrimDb = newTrimDb;

    if (numSamples == 0)
        return;

    // Gains are compared, not trims, so two different trims that both mean silence take the
    // constant path.
    if (oldGain != newGain)
    {
        const auto step = (newGain - oldGain) / (float) numSamples;
        for (size_t channel = 0; channel < block.getNumChannels(); ++channel)
        {
            auto* samples = block.getChannelPointer (channel);
            // Each channel starts again from oldGain, so all get the same ramp.
            auto gain = oldGain;
            for (size_t i = 0; i < numSamples; ++i)
            {
                samples[i] *= gain;
                gain += step;
            }
        }
        return;
    }

    if (newGain == 1.0f)
        return;

    for (size_t channel = 0; channel < block.getNumChannels(); ++channel)
        juce::FloatVectorOperations::multiply (block.getChannelPointer (channel), newGain, (int) numSamples);
}
