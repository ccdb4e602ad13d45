#pragma once

// Helpers shared by the pedal tests: sine signals and harmonic amplitudes.

#include <cmath>
#include <vector>

namespace pedaltest
{
constexpr double pi = 3.14159265358979323846;

inline std::vector<double> sine (double hz, double amplitude, double fs, int numSamples)
{
    std::vector<double> x ((size_t) numSamples);
    for (int n = 0; n < numSamples; ++n)
        x[(size_t) n] = amplitude * std::sin (2.0 * pi * hz * n / fs);
    return x;
}

/** Amplitude of harmonic k of f in y[start, start + length) (a whole number of periods). */
template <typename Sample>
double harmonic (const std::vector<Sample>& y, int start, int length, double f, int k, double fs)
{
    double re = 0.0, im = 0.0;
    for (int n = 0; n < length; ++n)
    {
        const double phase = 2.0 * pi * f * k * (start + n) / fs;
        re += y[(size_t) (start + n)] * std::cos (phase);
        im += y[(size_t) (start + n)] * std::sin (phase);
    }
    return 2.0 * std::hypot (re, im) / length;
}

/** Odd harmonics 3 to 9 relative to the fundamental (amplitude ratio). */
template <typename Sample>
double oddHarmonicRatio (const std::vector<Sample>& y, int start, int length, double f, double fs)
{
    double odd = 0.0;
    for (int k = 3; k <= 9; k += 2)
        odd += std::pow (harmonic (y, start, length, f, k, fs), 2.0);
    return std::sqrt (odd) / harmonic (y, start, length, f, 1, fs);
}

template <typename Sample>
double peak (const std::vector<Sample>& y, int start = 0)
{
    double p = 0.0;
    for (size_t i = (size_t) start; i < y.size(); ++i)
        p = std::max (p, (double) std::abs (y[i]));
    return p;
}
} // namespace pedaltest
