/*
 * Vets tables of curve points and fits the straight lines that carry a curve past both ends of its
 * spline. create copies a table only after isValidTable accepts it; the constructor moves its
 * vectors into the spline, then reads the end points back from there.
 */
#include "dsp/framework/tubes/SplineInterpolation.h"

#include <cmath>

namespace kxdsp
{

bool TabulatedCurve::isValidTable (const double* x, const double* y, std::size_t count) noexcept
{
    if (x == nullptr || y == nullptr || count < 3 || count > 0xffffffffu)
        return false;
    const double step = x[1] - x[0];
    // The negated comparison also refuses a NaN step.
    if (! (step > 0.0) || ! std::isfinite (step))
        return false;
    for (std::size_t i = 0; i < count; ++i)
    {
        if (! std::isfinite (x[i]) || ! std::isfinite (y[i]))
            return false;
        // evaluateInside finds segments from the first step alone, so later steps must match it:
        // 0.1 allows about 1e-7 of deviation.
        if (i > 0 && ! (std::abs ((x[i] - x[i - 1]) - step) <= 1.0e-6 * step))
            return false;
    }
    return true;
}

std::unique_ptr<TabulatedCurve> TabulatedCurve::create (const double* x, const double* y, std::size_t count)
{
    if (! isValidTable (x, y, count))
        return nullptr;
    return std::make_unique<TabulatedCurve> (std::vector<double> (x, x + count), std::vector<double> (y, y + count));
}

TabulatedCurve::TabulatedCurve (std::vector<double>&& xs, std::vector<double>&& ys) : spline (std::move (xs), std::move (ys))
{
    const unsigned n = spline.getCount();
    if (n < 2)
        return;
    const double* x = spline.getX();
    const double* y = spline.getY();
    // Secants through the first two and the last two points.
    leftSlope = (y[0] - y[1]) / (x[0] - x[1]);
    // Points (0, 1) and (1, 3) give slope 2 and intercept 1.
    leftIntercept = -(y[0] * x[1] - y[1] * x[0]) / (x[0] - x[1]);
    rightSlope = (y[n - 2] - y[n - 1]) / (x[n - 2] - x[n - 1]);
    rightIntercept = -(y[n - 2] * x[n - 1] - y[n - 1] * x[n - 2]) / (x[n - 2] - x[n - 1]);
    firstX = x[0];
    lastX = x[n - 1];
}

} // namespace kxdsp
