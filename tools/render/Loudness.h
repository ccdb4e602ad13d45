#pragma once

// Integrated loudness (LUFS) of a stereo or mono signal, as ITU-R BS.1770-4
// measures it: K-weighting (a high shelf of +4 dB above about 1.7 kHz and a
// high-pass at about 38 Hz, designed for any rate from their analogue
// prototypes), mean square per 400 ms block with 75 % overlap, an absolute
// gate at -70 LUFS and a relative gate 10 dB below the mean of the blocks
// above it.  For comparing the levels of renders, not a certified meter.
// And the plain level (mean square) of a stretch of a buffer.

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <vector>

namespace kxrender
{
/** The level of all channels of `buffer` over [from, from + length), in dB. */
inline double levelDb (const juce::AudioBuffer<float>& buffer, int from, int length)
{
    double sum = 0.0;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        const auto* x = buffer.getReadPointer (ch);
        for (int i = from; i < from + length; ++i)
            sum += (double) x[i] * x[i];
    }
    return 10.0 * std::log10 (sum / (double) (length * buffer.getNumChannels()) + 1.0e-30);
}

inline double integratedLoudness (const juce::AudioBuffer<float>& audio, double sampleRate)
{
    struct Biquad
    {
        double b0, b1, b2, a1, a2, z1 = 0.0, z2 = 0.0;
        double process (double x)
        {
            const double y = b0 * x + z1;
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
            return y;
        }
    };

    // The two K-weighting stages, from their analogue definitions (the same
    // constants give the standard's 48 kHz coefficients).
    const auto shelf = [sampleRate]
    {
        const double f0 = 1681.974450955533, gainDb = 3.999843853973347, q = 0.7071752369554196;
        const double k = std::tan (juce::MathConstants<double>::pi * f0 / sampleRate);
        const double vh = std::pow (10.0, gainDb / 20.0), vb = std::pow (vh, 0.4996667741545416);
        const double a0 = 1.0 + k / q + k * k;
        return Biquad { (vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
                        2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0 };
    };
    const auto highPass = [sampleRate]
    {
        const double f0 = 38.13547087602444, q = 0.5003270373238773;
        const double k = std::tan (juce::MathConstants<double>::pi * f0 / sampleRate);
        const double a0 = 1.0 + k / q + k * k;
        return Biquad { 1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0 };
    };

    const int channels = std::min (audio.getNumChannels(), 2);
    const int n = audio.getNumSamples();
    std::vector<double> squares ((size_t) n, 0.0);
    for (int ch = 0; ch < channels; ++ch)
    {
        auto s = shelf();
        auto h = highPass();
        const auto* x = audio.getReadPointer (ch);
        for (int i = 0; i < n; ++i)
        {
            const double y = h.process (s.process ((double) x[i]));
            squares[(size_t) i] += y * y;
        }
    }

    const int blockLength = (int) std::lround (0.4 * sampleRate), hop = blockLength / 4;
    std::vector<double> blocks;
    for (int start = 0; start + blockLength <= n; start += hop)
    {
        double sum = 0.0;
        for (int i = start; i < start + blockLength; ++i)
            sum += squares[(size_t) i];
        blocks.push_back (sum / blockLength);
    }

    const auto lufs = [] (double meanSquare) { return -0.691 + 10.0 * std::log10 (meanSquare); };
    const auto gatedMean = [&blocks, &lufs] (double gate)
    {
        double sum = 0.0;
        int count = 0;
        for (double z : blocks)
            if (z > 0.0 && lufs (z) > gate)
            {
                sum += z;
                ++count;
            }
        return count > 0 ? sum / count : 0.0;
    };

    const double absolute = gatedMean (-70.0);
    if (absolute <= 0.0)
        return -std::numeric_limits<double>::infinity();
    const double relative = gatedMean (lufs (absolute) - 10.0);
    return relative > 0.0 ? lufs (relative) : -std::numeric_limits<double>::infinity();
}
} // namespace kxrender
