/*
 * Checks the tabulated curve: a cubic spline between evenly spaced points, a straight continuation
 * beyond both ends, and the refusal of unusable tables. makeTable samples a known function,
 * curveOf hands the points to TabulatedCurve::create, and evaluate is compared with that function
 * or with the end secants. create reports a refused table by returning null, so a caller has to
 * test the pointer before evaluating.
 */
#include "dsp/framework/tubes/SplineInterpolation.h"
#include "dsp/framework/tests/TubeTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace kxdsp;
using kxdsp::testing::nearRelative;

namespace
{
// A table on a 0.1 grid built by repeated addition, like the tube curves.
struct Table
{
    std::vector<double> x, y;
};

template <typename Function>
Table makeTable (double first, unsigned count, Function&& f)
{
    Table t;
    double x = first;
    for (unsigned i = 0; i < count; ++i)
    {
        t.x.push_back (x);
        t.y.push_back (f (x));
        // Rounding errors add up over the steps, so a late abscissa can differ slightly from first
        // + i * 0.1. The spline has to cope with such grids.
        x += 0.1;
    }
    return t;
}

std::unique_ptr<TabulatedCurve> curveOf (const Table& t)
{
    return TabulatedCurve::create (t.x.data(), t.y.data(), t.x.size());
}
} // namespace

TEST (TabulatedCurve, ReturnsTheTabulatedOrdinateAtEveryAbscissa)
{
    const auto table = makeTable (-30.0, 301, [] (double x) { return 473.0 / (1.0 + std::exp (0.3 * x)) + std::sin (x); });
    const auto curve = curveOf (table);
    ASSERT_NE (curve, nullptr);
    for (std::size_t i = 0; i < table.x.size(); ++i)
        EXPECT_TRUE (nearRelative (curve->evaluate (table.x[i]), table.y[i], 1e-12, 1e-11)) << "point " << i;
}

TEST (TabulatedCurve, NaturalSplineHasZeroCurvatureAtBothEnds)
{
    // The second derivative of this cubic is 6x, or 23.4 at the last point 3.9, so a zero there
    // comes from the natural end condition and not from the sampled function.
    const auto table = makeTable (0.0, 40, [] (double x) { return x * x * x - 2.0 * x; });
    const auto curve = curveOf (table);
    const auto& spline = curve->getSpline();
    const double* c = spline.getCoefficients();
    const unsigned n = spline.getCount();
    EXPECT_EQ (c[2], 0.0); // M[0] = 0
    // Each slot holds four coefficients in powers of t, which runs from 0 to 1 across a segment.
    // With 40 points the last segment is number 38, at offset 152; slot 39 belongs to the last
    // point.
    const double* last = c + 4 * (n - 2);
    EXPECT_NEAR (2.0 * last[2] + 6.0 * last[3], 0.0, 1e-9); // second derivative at t = 1
    // The slot of the last point stays zero.
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ (c[4 * (n - 1) + static_cast<unsigned> (k)], 0.0);
}

TEST (TabulatedCurve, StraightLineTableIsReproducedEverywhere)
{
    const auto table = makeTable (-5.0, 101, [] (double x) { return 3.0 - 0.25 * x; });
    const auto curve = curveOf (table);
    // The table covers -5 to 5, so this range exercises both extensions as well as the spline.
    for (double v = -40.0; v <= 40.0; v += 0.173)
        EXPECT_TRUE (nearRelative (curve->evaluate (v), 3.0 - 0.25 * v, 1e-12, 1e-12)) << v;
}

TEST (TabulatedCurve, EndsContinueAlongTheSecantsOfTheEndSegmentsWithoutLimit)
{
    const auto table = makeTable (1.0, 51, [] (double x) { return std::sqrt (x); });
    const auto curve = curveOf (table);
    // Over 1.0 to 1.1 the secant slope of the root is 0.48809, while the tangent at 1.0 is 0.5, so
    // the check tells the two apart. At d = 1e6 the left extension must reach about -488087,
    // without any clamp.
    const double leftSlope = (table.y[1] - table.y[0]) / (table.x[1] - table.x[0]);
    const double rightSlope = (table.y[50] - table.y[49]) / (table.x[50] - table.x[49]);
    EXPECT_TRUE (nearRelative (curve->getLeftSlope(), leftSlope, 1e-12));
    EXPECT_TRUE (nearRelative (curve->getRightSlope(), rightSlope, 1e-12));
    for (double d : { 0.0, 0.05, 3.0, 1.0e6 })
    {
        EXPECT_TRUE (nearRelative (curve->evaluate (table.x[0] - d), table.y[0] - leftSlope * d, 1e-12, 1e-12)) << d;
        EXPECT_TRUE (nearRelative (curve->evaluate (table.x[50] + d), table.y[50] + rightSlope * d, 1e-12, 1e-12)) << d;
    }
}

TEST (TabulatedCurve, InterpolatesASmoothFunctionCloselyBetweenPoints)
{
    const auto table = makeTable (-3.0, 61, [] (double x) { return std::sin (x); });
    const auto curve = curveOf (table);
    // Stays 0.5 inside the table, because the natural ends force zero curvature where the sine has
    // about 0.14. That error shrinks to roughly 0.27 of itself with each point inward.
    for (double v = -2.5; v <= 2.5; v += 0.0371)
        EXPECT_NEAR (curve->evaluate (v), std::sin (v), 2e-5) << v;
}

TEST (TabulatedCurve, NotANumberEvaluatesSegmentZeroWithNotANumber)
{
    const auto table = makeTable (0.0, 10, [] (double x) { return x * x; });
    const auto curve = curveOf (table);
    // The table is finite, so a NaN result can come only from the input, which has to pass through
    // the polynomial.
    EXPECT_TRUE (std::isnan (curve->evaluate (std::numeric_limits<double>::quiet_NaN())));
}

// A point a rounding error below the last abscissa once landed in the slot of
// the last point, which holds no segment, and evaluated to 0 (the grid of the
// EL34 push side's plate curve is one where this happens).
TEST (TabulatedCurve, PointJustBelowTheLastAbscissaStaysOnTheLastSegment)
{
    // The 3371 points run from -218 to about 119, and the last usable segment is number 3369.
    const auto table = makeTable (-218.0, 3371, [] (double x) { return 473.0 - 0.01 * x; });
    const auto curve = curveOf (table);
    double v = table.x.back();
    for (int i = 0; i < 64; ++i)
    {
        // One step near 119 is about 1.4e-14. The right values lie near 471.81, so a lookup in the
        // empty last slot would fail plainly.
        v = std::nextafter (v, -1e9);
        EXPECT_TRUE (nearRelative (curve->evaluate (v), 473.0 - 0.01 * v, 1e-9)) << "ulp step " << i;
    }
}

TEST (TabulatedCurve, RefusesTablesItCannotInterpolate)
{
    const double x2[] = { 0.0, 0.1 };
    const double y2[] = { 1.0, 2.0 };
    EXPECT_EQ (TabulatedCurve::create (x2, y2, 2), nullptr);

    // The first table has steps of 0.1, 0.2 and 0.1; the second is even but runs downwards.
    const double uneven[] = { 0.0, 0.1, 0.3, 0.4 };
    const double decreasing[] = { 0.4, 0.3, 0.2, 0.1 };
    const double withNaN[] = { 0.0, 0.1, std::numeric_limits<double>::quiet_NaN(), 0.3 };
    const double y4[] = { 1.0, 2.0, 3.0, 4.0 };
    EXPECT_EQ (TabulatedCurve::create (uneven, y4, 4), nullptr);
    EXPECT_EQ (TabulatedCurve::create (decreasing, y4, 4), nullptr);
    EXPECT_EQ (TabulatedCurve::create (withNaN, y4, 4), nullptr);
    // Here y4 serves as an even abscissa with step 1, which leaves the NaN ordinate as the reason
    // for refusal.
    EXPECT_EQ (TabulatedCurve::create (y4, withNaN, 4), nullptr);
    EXPECT_EQ (TabulatedCurve::create (nullptr, y4, 4), nullptr);

    // The last value is what 0.1 + 0.2 gives in doubles, so the steps differ in their last bits.
    // An exact evenness test would refuse grids built by repeated addition.
    const double even[] = { 0.0, 0.1, 0.2, 0.30000000000000004 };
    EXPECT_NE (TabulatedCurve::create (even, y4, 4), nullptr);
}
