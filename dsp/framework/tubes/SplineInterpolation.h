#pragma once

// Natural cubic splines over equally spaced abscissae, and TabulatedCurve: such
// a spline continued outside its table by the secant lines of the first and the
// last segment.  The power stage evaluates its tube curves through
// TabulatedCurve once or twice per sample.

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace kxdsp
{

struct ProgressionType
{
    enum Value
    {
        arbitrary = 0,
        geometric = 1,
        arithmetic = 2 // equally spaced abscissae
    };
};

template <typename T>
class Interpolator
{
public:
    Interpolator (std::vector<T>&& xs, std::vector<T>&& ys) : x (std::move (xs)), y (std::move (ys))
    {
        count = static_cast<unsigned> (x.size() < y.size() ? x.size() : y.size());
    }
    virtual ~Interpolator() = default;

    const T* getX() const noexcept { return x.data(); }
    const T* getY() const noexcept { return y.data(); }
    unsigned getCount() const noexcept { return count; }

protected:
    std::vector<T> x, y;
    unsigned count = 0;
};

template <typename T, int Order>
class AbstractSplineInterpolator : public Interpolator<T>
{
public:
    static constexpr int coefficientsPerSegment = Order + 1;

    AbstractSplineInterpolator (std::vector<T>&& xs, std::vector<T>&& ys)
        : Interpolator<T> (std::move (xs), std::move (ys)),
          coefficients (static_cast<std::size_t> (this->count) * coefficientsPerSegment, T (0))
    {
    }

    // Segment i (from x[i] to x[i+1]) uses entries (Order+1)*i onward, lowest
    // power first, in the normalised variable t = (v - x[i])/(x[i+1] - x[i]).
    const T* getCoefficients() const noexcept { return coefficients.data(); }

protected:
    std::vector<T> coefficients;
};

template <typename T, int Order, ProgressionType::Value progression>
class SplineInterpolator : public AbstractSplineInterpolator<T, Order>
{
    static_assert (progression == ProgressionType::arithmetic, "only equally spaced abscissae are supported");

public:
    SplineInterpolator (std::vector<T>&& xs, std::vector<T>&& ys)
        : AbstractSplineInterpolator<T, Order> (std::move (xs), std::move (ys))
    {
        inverseStep = this->count >= 2 ? T (1) / (this->x[1] - this->x[0]) : T (0);
    }

    T getInverseStep() const noexcept { return inverseStep; }

    // Value of the spline inside the table, x[0] < v < x[count-1].  The
    // segment comes from the equal spacing (no search); a not-a-number v uses
    // segment 0.
    T evaluateInside (T v) const noexcept
    {
        const T* xs = this->x.data();
        const T position = (v - xs[0]) * inverseStep;
        unsigned i = position >= T (1) ? static_cast<unsigned> (position) : 0u;
        // Rounding can put a point just below the last abscissa into the slot
        // of the last point, which has no segment.
        const unsigned lastSegment = this->count - 2;
        if (i > lastSegment)
            i = lastSegment;
        const T t = (v - xs[i]) * inverseStep;
        const T* c = this->coefficients.data() + static_cast<std::size_t> (i) * (Order + 1);
        T result = c[Order];
        for (int k = Order - 1; k >= 0; --k)
            result = result * t + c[k];
        return result;
    }

protected:
    T inverseStep = 0;
    int firstIndex = 0;
    int endOffset = 0;
};

template <typename T, ProgressionType::Value progression>
class CubicInterpolator : public SplineInterpolator<T, 3, progression>
{
public:
    // Takes the tables over.  At least 3 points, x strictly increasing with a
    // constant step (see TabulatedCurve::isValidTable).
    CubicInterpolator (std::vector<T>&& xs, std::vector<T>&& ys)
        : SplineInterpolator<T, 3, progression> (std::move (xs), std::move (ys))
    {
        computeNaturalSpline();
    }

private:
    void computeNaturalSpline()
    {
        const unsigned n = this->count;
        if (n < 3)
            return;
        const T* x = this->x.data();
        const T* y = this->y.data();
        std::vector<T> P (n, T (0)), U (n, T (0)), M (n, T (0));

        for (unsigned i = 1; i + 1 < n; ++i)
        {
            const T sig = (x[i] - x[i - 1]) / (x[i + 1] - x[i - 1]);
            const T p = sig * P[i - 1] + T (2);
            P[i] = (sig - T (1)) / p;
            U[i] = (T (6) * ((y[i + 1] - y[i]) / (x[i + 1] - x[i]) - (y[i] - y[i - 1]) / (x[i] - x[i - 1]))
                        / (x[i + 1] - x[i - 1])
                    - sig * U[i - 1])
                   / p;
        }
        // Natural ends: M[0] = M[n-1] = 0.
        for (unsigned i = n - 2; i > 0; --i)
            M[i] = P[i] * M[i + 1] + U[i];
        M[0] = P[0] * M[1] + U[0];

        T* c = this->coefficients.data();
        for (unsigned i = 0; i + 1 < n; ++i)
        {
            const T h = x[i + 1] - x[i];
            const T h2 = h * h;
            c[4 * i + 0] = y[i];
            c[4 * i + 1] = (y[i + 1] - y[i]) - h2 * (M[i] / T (3) + M[i + 1] / T (6));
            c[4 * i + 2] = h2 * M[i] / T (2);
            c[4 * i + 3] = h2 * (M[i + 1] - M[i]) / T (6);
        }
    }
};

//==============================================================================
class TabulatedCurve
{
public:
    using Spline = CubicInterpolator<double, ProgressionType::arithmetic>;

    // Checks the table that a curve needs: at least 3 finite points, x strictly
    // increasing with one constant step (within 1e-6 of the step, so that grids
    // built by repeated addition qualify).
    static bool isValidTable (const double* x, const double* y, std::size_t count) noexcept;

    // Copies the table; returns null when isValidTable refuses it.
    static std::unique_ptr<TabulatedCurve> create (const double* x, const double* y, std::size_t count);

    // Takes the table over; the caller guarantees isValidTable.
    TabulatedCurve (std::vector<double>&& x, std::vector<double>&& y);

    double evaluate (double v) const noexcept
    {
        if (v <= firstX)
            return leftSlope * v + leftIntercept;
        if (v >= lastX)
            return rightSlope * v + rightIntercept;
        return spline.evaluateInside (v);
    }

    const Spline& getSpline() const noexcept { return spline; }
    double getLeftSlope() const noexcept { return leftSlope; }
    double getRightSlope() const noexcept { return rightSlope; }

private:
    double leftSlope = 0, leftIntercept = 0, rightSlope = 0, rightIntercept = 0;
    double firstX = 0, lastX = 0;
    Spline spline;
};

} // namespace kxdsp
