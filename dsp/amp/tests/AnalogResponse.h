#pragma once

// |H(j 2 pi f)| in dB of an analog transfer function given by its coefficient
// arrays (element k the coefficient of s^k).

#include <cmath>
#include <complex>

namespace kx::amp::test
{
inline double analogMagnitudeDb (const double* denominator, const double* numerator, int order, double hz)
{
    const std::complex<double> s (0.0, 2.0 * M_PI * hz);
    std::complex<double> n = 0.0, d = 0.0;
    for (int k = order; k >= 0; --k)
    {
        n = n * s + numerator[k];
        d = d * s + denominator[k];
    }
    return 20.0 * std::log10 (std::abs (n / d));
}
} // namespace kx::amp::test
