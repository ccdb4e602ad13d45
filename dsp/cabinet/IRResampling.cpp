/*
 * Resamples a whole buffer in one pass, channel by channel, into a destination that must not be
 * the source, since it is emptied before the source is read.
 */
#include "dsp/cabinet/IRResampling.h"

#include <cmath>
#include <limits>

void resampleBuffer (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& destination, double ratio)
{
    destination.setSize (0, 0);

    if (! (std::isfinite (ratio) && ratio > 0.0))
        return;

    const auto length = (double) source.getNumSamples() / ratio;
    // Written as a negation so NaN fails too; the upper bound keeps the int cast defined. 4096
    // samples at 48000/44100 give 3763.2, hence 3763.
    if (! (length >= 1.0 && length < (double) std::numeric_limits<int>::max()))
        return;

    const auto outLength = (int) length;
    destination.setSize (source.getNumChannels(), outLength);
    destination.clear();

    for (int ch = 0; ch < source.getNumChannels(); ++ch)
    {
        juce::LagrangeInterpolator interpolator;
        interpolator.reset();
        interpolator.process (ratio, source.getReadPointer (ch), destination.getWritePointer (ch), outLength,
                              source.getNumSamples(), 0);
    }
}
