/*
 * Substitutes s in both polynomials by a Horner-like pass using additions and multiplications
 * alone, then reverses and normalises them. Work stays in local arrays until the final loops, so
 * in-place calls work.
 */
#include "dsp/framework/filters/BilinearTransform.h"

namespace kxdsp
{

void bilinearTransform (const double* analogDenominator, const double* analogNumerator,
                        double* digitalDenominator, double* digitalNumerator,
                        int order, float sampleRate) noexcept
{
    if (order < 0 || order > maxBilinearOrder)
        return;

    const float twoFs = sampleRate + sampleRate;
    const double c = static_cast<double> (twoFs);

    // P holds (c (z^-1 - 1))^i; X and Y accumulate sum_k coef_k c^k (z^-1 - 1)^k (1 + z^-1)^(i - k).
    double x[maxBilinearOrder + 1];
    double y[maxBilinearOrder + 1];
    double p[maxBilinearOrder + 1];
    x[0] = analogDenominator[0];
    y[0] = analogNumerator[0];
    p[0] = 1.0;

    for (int i = 1; i <= order; ++i)
    {
        const double a = analogDenominator[i];
        const double b = analogNumerator[i];
        p[i] = p[i - 1] * c;
        x[i] = a * p[i] + x[i - 1];
        y[i] = b * p[i] + y[i - 1];

        // Runs downwards because each entry needs its lower neighbour from the previous pass; x
        // and y are thereby multiplied by (1 + z^-1) in place.
        for (int j = i - 1; j >= 1; --j)
        {
            p[j] = (p[j - 1] - p[j]) * c;
            x[j] = a * p[j] + (x[j - 1] + x[j]);
            y[j] = b * p[j] + (y[j - 1] + y[j]);
        }

        p[0] = p[0] * (-c);
        x[0] = a * p[0] + x[0];
        y[0] = b * p[0] + y[0];
    }

    // Reversing turns the expansion in (z^-1 - 1) into the one in (1 - z^-1).
    for (int j = 0, k = order; j < k; ++j, --k)
    {
        const double tx = x[j];
        x[j] = x[k];
        x[k] = tx;
        const double ty = y[j];
        y[j] = y[k];
        y[k] = ty;
    }

    // After the reversal x[0] is d0. For 1 / (1 + s) with c = 2, x is {3, -1} and y {1, 1}, giving
    // denominator {1, -1/3} and numerator {1/3, 1/3}.
    const double g = 1.0 / x[0];
    for (int k = 0; k <= order; ++k)
        digitalNumerator[k] = y[k] * g;
    digitalDenominator[0] = x[0] * g;
    for (int k = 1; k <= order; ++k)
        digitalDenominator[k] = x[k] * g;
}

} // namespace kxdsp
