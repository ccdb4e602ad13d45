#pragma once

// Helpers shared by the tube-model tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace kxdsp::testing
{

// Central difference of f at v with step h.
template <typename Function>
double centralDifference (Function&& f, double v, double h = 1.0e-5)
{
    return (f (v + h) - f (v - h)) / (2.0 * h);
}

// An analytic derivative against its central difference.  scale is the size
// of the function value nearby, so that rounding in the difference (about
// 1e-16*scale/h) is allowed for.
inline ::testing::AssertionResult derivativeMatches (double analytic, double numeric, double scale)
{
    const double tolerance = 2.0e-6 * std::max (std::abs (analytic), std::abs (numeric)) + 1.0e-9 * scale + 1.0e-300;
    if (std::abs (analytic - numeric) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "analytic " << analytic << " vs finite difference " << numeric
                                         << " (tolerance " << tolerance << ")";
}

// Relative comparison with a floor for values near zero.
inline ::testing::AssertionResult nearRelative (double actual, double expected, double relative, double absolute = 0.0)
{
    const double tolerance = relative * std::abs (expected) + absolute;
    if (std::abs (actual - expected) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "actual " << actual << " vs expected " << expected << " (tolerance "
                                         << tolerance << ")";
}

} // namespace kxdsp::testing
