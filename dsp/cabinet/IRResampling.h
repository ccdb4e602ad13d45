#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Converts the rate of every channel of source by ratio = source rate /
    target rate with one Lagrange interpolator per channel.  The destination
    gets the source's channel count and trunc (source length / ratio)
    samples, computed in double precision: 12,000 samples at 48 kHz become
    11,024 at 44.1 kHz, 22,049 at 88.2 kHz and 24,000 at 96 kHz.  The
    interpolator never reads past the source's end.  A ratio that is not a
    positive finite number leaves the destination empty. */
void resampleBuffer (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& destination, double ratio);
