#pragma once

// Measures of a render's output that the render tool's tests judge it by.

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

namespace kxrender::measures
{
/** Each channel of `out` through a second-order design twice (four poles). */
inline juce::AudioBuffer<float> twiceThrough (const juce::AudioBuffer<float>& out, const juce::dsp::IIR::Coefficients<float>::Ptr& design)
{
    juce::AudioBuffer<float> filtered (out);
    for (int ch = 0; ch < filtered.getNumChannels(); ++ch)
        for (int pass = 0; pass < 2; ++pass)
        {
            juce::dsp::IIR::Filter<float> filter (design);
            auto* y = filtered.getWritePointer (ch);
            for (int i = 0; i < filtered.getNumSamples(); ++i)
                y[i] = filter.processSample (y[i]);
        }
    return filtered;
}

/** The largest difference between neighbouring samples of y over [from, to). */
inline float largestStep (const float* y, int from, int to)
{
    float step = 0.0f;
    for (int i = from + 1; i < to; ++i)
        step = std::max (step, std::abs (y[i] - y[i - 1]));
    return step;
}

/** The letters and digits of `text`, for a test's name. */
inline std::string lettersAndDigits (const std::string& text)
{
    std::string name;
    for (const char c : text)
        if (std::isalnum ((unsigned char) c))
            name += c;
    return name;
}
} // namespace kxrender::measures
