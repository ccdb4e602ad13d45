#include "dsp/amp/AmpLaws.h"

namespace kx::amp
{

namespace
{
    // Piecewise-linear table over five points; values outside the abscissae
    // extend the first or last segment.
    struct FivePointTable
    {
        float x[5];
        float y[5];

        float operator() (float r) const noexcept
        {
            int lo = 0, hi = 4;
            while (hi - lo > 1)
            {
                const int mid = (lo + hi) / 2;
                if (x[mid] > r)
                    hi = mid;
                else
                    lo = mid;
            }
            return y[lo] + (y[lo + 1] - y[lo]) * (r - x[lo]) / (x[lo + 1] - x[lo]);
        }
    };

    // Depth high-pass cutoff, Hz, at control values 0, 0.75 and 1.
    constexpr double depthControlPoints[3] = { 0.0, 0.75, 1.0 };
    constexpr double depthCutoffPointsHz[3] = { 20.0, 50.0, 80.0 };

    // Power-amp level (parameter 3 of the reactive filters) and makeup gain over the preamp level.
    constexpr FivePointTable el34Level { { 0.0f, 0.2f, 0.5f, 0.71f, 1.0f }, { 0.5f, 0.15f, 0.1f, 0.05f, 0.02f } };
    constexpr FivePointTable el34Makeup { { 0.0f, 0.2f, 0.5f, 0.72f, 1.0f }, { 1.0f, 1.1f, 1.4f, 1.75f, 1.9f } };
    constexpr FivePointTable level6L6 { { 0.0f, 0.35f, 0.5f, 0.71f, 1.0f }, { 1.0f, 1.0f, 0.2f, 0.08f, 0.05f } };
} // namespace

double depthCutoff (double v) noexcept
{
    // Below 0 the end segment would reach a zero or negative cutoff.
    if (! (v >= 0.0))
        v = 0.0;
    if (v > 1.0)
        v = 1.0;
    const double* xs = depthControlPoints;
    const double* ys = depthCutoffPointsHz;
    if (v == xs[0])
        return ys[0];
    if (v == xs[2])
        return ys[2];
    const int lo = xs[1] > v ? 0 : 1;
    return ys[lo] + (ys[lo + 1] - ys[lo]) * (v - xs[lo]) / (xs[lo + 1] - xs[lo]);
}

PowerAmpLevel powerAmpLevelFor (float r, bool el34) noexcept
{
    // A NaN level (from a NaN volume or master) would make the makeup gain NaN.
    if (! (r == r))
        r = 0.0f;
    if (el34)
    {
        if (r == 0.0f)
            return { static_cast<double> (el34Level.y[0]), static_cast<double> (el34Makeup.y[0]) };
        if (r == 1.0f)
            return { static_cast<double> (el34Level.y[4]), static_cast<double> (el34Makeup.y[4]) };
        return { static_cast<double> (el34Level (r)), static_cast<double> (el34Makeup (r)) };
    }
    if (r == 0.0f)
        return { static_cast<double> (level6L6.y[0]), 1.0 };
    if (r == 1.0f)
        return { static_cast<double> (level6L6.y[4]), 1.0 };
    return { static_cast<double> (level6L6 (r)), 1.0 };
}

} // namespace kx::amp
