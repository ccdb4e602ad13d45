#pragma once

#include <juce_core/juce_core.h>

// Fundamental-frequency estimator after McLeod and Wyvill's "A smarter way to find
// pitch" (2005): normalised square difference function, key maxima of its positive
// lobes, parabolic interpolation, and the first peak within 0.93 of the highest.
//
// The tuner analyses every second input sample but keeps the device rate here, so
// every pitch it returns is one octave above the played note (twice the played
// frequency); the tuner display only uses the note within the octave.
class PitchDetector
{
public:
    static constexpr int defaultBufferSize = 2048;
    static constexpr float lowestPitch = 42.0f;     // on the detector's scale (21 Hz played)

    explicit PitchDetector (int bufferSize = defaultBufferSize);

    // The device rate, truncated to whole hertz.  Rates <= 0 are ignored.
    void setSampleRate (double deviceRate);
    float getSampleRate() const noexcept        { return sampleRate; }
    int getBufferSize() const noexcept          { return bufferSize; }

    // Analyses bufferSize samples; returns the pitch on the detector's scale or -1.
    float getPitch (const float* samples);

    void findKeyMaxima();

    const juce::Array<float>& getNsdf() const noexcept { return nsdf; }

private:
    struct TurningPoint
    {
        float lag = 0.0f;
        float value = 0.0f;
    };

    TurningPoint parabolicInterpolation (int lag) const noexcept;

    int bufferSize;
    float sampleRate = 44100.0f;
    juce::Array<float> nsdf;
    juce::Array<int> keyMaxima;
    juce::Array<float> periodEstimates;
    juce::Array<float> amplitudeEstimates;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PitchDetector)
};
