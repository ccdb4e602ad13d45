#pragma once

// Bilinear transform without frequency prewarping: an analog prototype B(s)/A(s)
// is mapped with s = c (1 - z^-1)/(1 + z^-1), c = 2 fs.  Analog arrays hold the
// coefficient of s^k at index k, digital arrays that of z^-k; both results are
// divided by the transformed denominator's constant term d0 = sum A_k c^k.

namespace kxdsp
{

/** Highest order the transform accepts (its working arrays hold 18 coefficients). */
constexpr int maxBilinearOrder = 17;

/** Digitises order + 1 coefficients per array.  Every analog coefficient is read before any
    digital one is written, so the output arrays may alias the inputs.  c = fs + fs is doubled in
    single precision.  A zero d0 gives non-finite coefficients; an order outside 0..17 writes
    nothing.  Allocates nothing. */
void bilinearTransform (const double* analogDenominator, const double* analogNumerator,
                        double* digitalDenominator, double* digitalNumerator,
                        int order, float sampleRate) noexcept;

/** The same transform for a fixed order: bilinearTransform<3> (aDen, aNum, dDen, dNum, fs). */
template <int Order>
inline void bilinearTransform (const double* analogDenominator, const double* analogNumerator,
                               double* digitalDenominator, double* digitalNumerator, float sampleRate) noexcept
{
    static_assert (Order >= 0 && Order <= maxBilinearOrder, "bilinear transform order out of range");
    bilinearTransform (analogDenominator, analogNumerator, digitalDenominator, digitalNumerator, Order, sampleRate);
}

} // namespace kxdsp
