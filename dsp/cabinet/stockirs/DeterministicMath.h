#pragma once

// Elementary functions built from +, -, *, / and floor only (each exactly
// rounded by IEEE 754), so that the stock IR grids come out the same, byte for
// byte, on every x86-64 machine whatever its C library: the C library's sin,
// cos and exp are allowed to differ in the last bit between versions, and a
// last-bit difference can flip a 24-bit sample.  Accuracy is a few units in
// the last place over the ranges the generator uses (|x| < 1e4 for sin/cos,
// x > -700 for exp, |x| < 20 for the Bessel functions).

#include <cmath>

namespace kxirgen::det
{
constexpr double pi = 3.14159265358979323846;
constexpr double twoPi = 6.28318530717958647692;
constexpr double halfPi = 1.57079632679489661923;
constexpr double ln2 = 0.693147180559945309417;
constexpr double ln10 = 2.30258509299404568402;

/** sin on [-pi/2, pi/2]: Taylor series to x^23 (remainder below 1e-18). */
inline double sinKernel (double x)
{
    const double x2 = x * x;
    double sum = 0.0;
    // Horner from the x^23 term down; term n is (-1)^n x^(2n+1) / (2n+1)!
    for (int n = 11; n >= 1; --n)
        sum = -(sum + 1.0) * x2 / (double) ((2 * n) * (2 * n + 1));
    return x * (1.0 + sum);
}

inline double sin (double x)
{
    const double k = std::floor (x / twoPi + 0.5);
    double r = x - k * twoPi; // -pi .. pi
    if (r > halfPi)
        r = pi - r;
    else if (r < -halfPi)
        r = -pi - r;
    return sinKernel (r);
}

inline double cos (double x) { return sin (x + halfPi); }

/** e^x: x = k ln2 + r with |r| <= ln2 / 2, Taylor series of e^r to r^20. */
inline double exp (double x)
{
    if (x < -700.0)
        return 0.0;
    const double k = std::floor (x / ln2 + 0.5);
    const double r = x - k * ln2;
    double sum = 1.0;
    for (int n = 20; n >= 1; --n)
        sum = 1.0 + sum * r / (double) n;
    return std::ldexp (sum, (int) k);
}

/** 10^(dB / 20): a level in decibels as an amplitude factor. */
inline double dbToGain (double dB) { return exp (dB / 20.0 * ln10); }

/** Bessel function J0 by its power series. */
inline double besselJ0 (double x)
{
    const double q = -(x * x) / 4.0;
    double term = 1.0, sum = 1.0;
    for (int m = 1; m <= 40; ++m)
    {
        term = term * q / (double) (m * m);
        sum += term;
    }
    return sum;
}

/** Bessel function J1 by its power series. */
inline double besselJ1 (double x)
{
    const double q = -(x * x) / 4.0;
    double term = x / 2.0, sum = x / 2.0;
    for (int m = 1; m <= 40; ++m)
    {
        term = term * q / (double) (m * (m + 1));
        sum += term;
    }
    return sum;
}
} // namespace kxirgen::det
