#pragma once

// What the render tool reports of a result besides its loudness, so that a
// preset's character can be checked against its name without listening:
//  - the nonlinear share: the part of the output's energy (100 Hz to 5 kHz)
//    that no linear filter of the input explains (1 - coherence, weighted by
//    the output's spectrum; Welch averages of 4096-point Hann windows, half
//    overlapping).  EQ, cabinet and other filters leave it near 0 (very
//    negative dB); distortion raises it towards 0 dB.  Time effects (delay,
//    reverb) raise it too, since they smear the input beyond one window.
//  - the spectral centroid of the output in Hz: how bright it is.

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <vector>

namespace kxrender
{
struct Character
{
    double nonlinearDb = 0.0;
    double centroidHz = 0.0;
};

inline Character characterOf (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output, double sampleRate)
{
    constexpr int order = 12, size = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<float> x ((size_t) (2 * size)), y ((size_t) (2 * size));
    std::vector<double> sxx (size / 2), syy (size / 2), sxyRe (size / 2), sxyIm (size / 2);

    const int n = std::min (input.getNumSamples(), output.getNumSamples());
    const auto* in = input.getReadPointer (0);
    const auto* out = output.getReadPointer (0);
    for (int start = (int) sampleRate / 2; start + size <= n; start += size / 2)
    {
        std::fill (x.begin(), x.end(), 0.0f);
        std::fill (y.begin(), y.end(), 0.0f);
        for (int i = 0; i < size; ++i)
        {
            const float w = 0.5f - 0.5f * std::cos (2.0f * juce::MathConstants<float>::pi * (float) i / size);
            x[(size_t) i] = w * in[start + i];
            y[(size_t) i] = w * out[start + i];
        }
        fft.performRealOnlyForwardTransform (x.data());
        fft.performRealOnlyForwardTransform (y.data());
        for (int k = 0; k < size / 2; ++k)
        {
            const double xr = x[(size_t) (2 * k)], xi = x[(size_t) (2 * k + 1)];
            const double yr = y[(size_t) (2 * k)], yi = y[(size_t) (2 * k + 1)];
            sxx[(size_t) k] += xr * xr + xi * xi;
            syy[(size_t) k] += yr * yr + yi * yi;
            sxyRe[(size_t) k] += xr * yr + xi * yi;
            sxyIm[(size_t) k] += xr * yi - xi * yr;
        }
    }

    double unexplained = 0.0, band = 0.0, weighted = 0.0, all = 0.0;
    for (int k = 1; k < size / 2; ++k)
    {
        const double hz = k * sampleRate / size;
        weighted += hz * syy[(size_t) k];
        all += syy[(size_t) k];
        if (hz < 100.0 || hz > 5000.0 || sxx[(size_t) k] <= 0.0 || syy[(size_t) k] <= 0.0)
            continue;
        const double coherence = (sxyRe[(size_t) k] * sxyRe[(size_t) k] + sxyIm[(size_t) k] * sxyIm[(size_t) k])
                               / (sxx[(size_t) k] * syy[(size_t) k]);
        unexplained += (1.0 - coherence) * syy[(size_t) k];
        band += syy[(size_t) k];
    }
    Character c;
    c.nonlinearDb = band > 0.0 ? 10.0 * std::log10 (std::max (1.0e-30, unexplained / band)) : 0.0;
    c.centroidHz = all > 0.0 ? weighted / all : 0.0;
    return c;
}
} // namespace kxrender
