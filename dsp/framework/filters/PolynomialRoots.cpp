/*
 * Finds the roots of a real polynomial in place, working on a live window a[low..m] of the
 * caller's coefficients. Zeros at both ends are stripped first. While three or more roots remain,
 * a Laguerre loop that starts at z = 0 settles on one root, which is recorded and divided out, so
 * low rises and the window shrinks. What is left goes to the closed forms. The step budget and the
 * restart generator are shared by all roots of a call, while the tolerance and step count start
 * afresh for each root.
 */
#include "dsp/framework/filters/PolynomialRoots.h"

#include <cmath>
#include <cstdint>

namespace kxdsp
{
namespace
{
constexpr double initialTolerance = 5.960464477539062e-14; // 1e-6 * 2^-24
// About 48 steps bring the tolerance from its start to 1e-6, so an iteration that cannot settle
// exactly is accepted more and more readily.
constexpr double toleranceGrowth = 1.4142135;              // this literal, not sqrt(2)
constexpr int stepsPerStart = 1000;
constexpr int stepBudgetPerDegree = 1000;

/** Park-Miller minimal standard generator: values in [1, 2^31 - 2], like a C library rand(). */
struct RestartGenerator
{
    // Must stay non-zero, since a zero state would reproduce itself for good; the prime modulus
    // keeps it so from a seed of 1.
    std::uint32_t state = 1;

    double nextStart() noexcept
    {
        // The product needs 64 bits, as a state near 2^31 times 48271 overflows 32. The first call
        // gives state 48271 and a start of about -0.999955.
        state = static_cast<std::uint32_t> ((static_cast<std::uint64_t> (state) * 48271u) % 2147483647u);
        return (2.0 * static_cast<double> (state)) / 2147483647.0 - 1.0;
    }
};

struct Complex
{
    double re, im;
};

inline Complex mul (Complex a, Complex b) noexcept { return { a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re }; }
inline double norm (Complex a) noexcept { return a.re * a.re + a.im * a.im; }

// There is no guard for b = 0; the Laguerre step tests the norm of its denominator before calling
// this.
inline Complex divide (Complex a, Complex b) noexcept
{
    const double d = norm (b);
    return { (a.re * b.re + a.im * b.im) / d, (a.im * b.re - a.re * b.im) / d };
}

/** Horner evaluation of p, p' and p''/2 at z over a[low..top]. */
inline void evaluate (const double* a, int low, int top, Complex z, Complex& p, Complex& dp, Complex& halfDdp) noexcept
{
    p = { a[top], 0.0 };
    dp = { 0.0, 0.0 };
    halfDdp = { 0.0, 0.0 };
    for (int j = top - 1; j >= low; --j)
    {
        // The order matters: halfDdp needs the old dp and dp needs the old p, so the value itself
        // is updated last.
        const Complex h = mul (halfDdp, z);
        halfDdp = { h.re + dp.re, h.im + dp.im };
        const Complex d = mul (dp, z);
        dp = { d.re + p.re, d.im + p.im };
        const Complex v = mul (p, z);
        p = { v.re + a[j], v.im };
    }
}

inline Complex evaluateValue (const double* a, int low, int top, Complex z) noexcept
{
    Complex p { a[top], 0.0 };
    for (int j = top - 1; j >= low; --j)
    {
        const Complex v = mul (p, z);
        p = { v.re + a[j], v.im };
    }
    return p;
}

inline void writeRoot (double* roots, int& written, double re, double im) noexcept
{
    roots[2 * written] = re;
    roots[2 * written + 1] = im;
    ++written;
}
} // namespace

int findPolynomialRoots (double* a, double* roots, int n) noexcept
{
    if (n <= 0)
        return 0;

    int m = 0;
    for (int k = n; k >= 1; --k)
    {
        if (a[k] != 0.0) // a NaN counts as non-zero
        {
            m = k;
            break;
        }
    }
    if (m == 0)
        return 0;

    int written = 0;
    int low = 0;
    // Stops at a[m] at the latest, which is non-zero. For {0, 0, 3, 1} two zero roots are written
    // and low becomes 2.
    while (a[low] == 0.0)
    {
        writeRoot (roots, written, 0.0, 0.0);
        ++low;
    }

    long long budget = static_cast<long long> (stepBudgetPerDegree) * n;
    RestartGenerator generator;

    while (m - low >= 3)
    {
        const int d = m - low;
        const double dd = static_cast<double> (d);
        // The quotient is the product of the magnitudes of the remaining roots; the bound limits
        // how far z may wander before a restart.
        const double bound = std::fabs (a[low]) / std::fabs (a[m]) + 1.0;

        Complex z { 0.0, 0.0 };
        double eps = initialTolerance;
        int steps = 0;

        // The budget is not refilled here, so repeated restarts still come to an end.
        auto restart = [&] {
            z = { generator.nextStart(), 0.0 };
            steps = 0;
            eps = initialTolerance;
        };

        for (;;)
        {
            Complex p, dp, halfDdp;
            evaluate (a, low, m, z, p, dp, halfDdp);
            const Complex q = evaluateValue (a, low, m, { (1.0 + eps) * z.re, z.im });

            // Accepts z once the residual is no larger than the change caused by nudging z.re by
            // the relative amount eps. A NaN makes the comparison false, so the loop runs on until
            // the budget stops it.
            if (norm (p) <= norm ({ q.re - p.re, q.im - p.im }))
                break;

            if (budget < 1)
                return written;

            if (steps >= stepsPerStart)
            {
                restart();
                continue;
            }

            --budget;

            // H = (d - 1) ((d - 1) p'^2 - d p p'')
            const Complex dp2 = mul (dp, dp);
            const Complex ddp { 2.0 * halfDdp.re, 2.0 * halfDdp.im };
            const Complex ppp = mul (p, ddp);
            const Complex inner { (dd - 1.0) * dp2.re - dd * ppp.re, (dd - 1.0) * dp2.im - dd * ppp.im };
            const Complex h { (dd - 1.0) * inner.re, (dd - 1.0) * inner.im };

            const double magnitude = std::hypot (h.re, h.im);
            // Principal square root of H, with the sign of the imaginary part set afterwards. For
            // H = 3 - 4i the magnitude is 5, giving 2 and 1, hence 2 - i.
            Complex root { std::sqrt ((magnitude + h.re) / 2.0), std::sqrt ((magnitude - h.re) / 2.0) };
            if (h.im < 0.0)
                root.im = -root.im;

            // Picks the sign that gives the larger denominator, which avoids cancellation and
            // keeps the step small.
            const bool subtract = (dp.re * root.re + dp.im * root.im) < 0.0;
            const Complex denominator = subtract ? Complex { dp.re - root.re, dp.im - root.im }
                                                 : Complex { dp.re + root.re, dp.im + root.im };
            const double denominatorNorm = norm (denominator);
            // Written as a negated comparison so that a NaN restarts as well as a zero.
            if (! (denominatorNorm > 0.0))
            {
                restart();
                continue;
            }

            eps = eps * toleranceGrowth;
            // For {-6, 11, -6, 1} at z = 0, H is 52 and the denominator 11 + 7.211, so z moves to
            // about 0.988, close to the root 1.
            const Complex stepSize = divide ({ dd * p.re, dd * p.im }, denominator);
            z = { z.re - stepSize.re, z.im - stepSize.im };

            // Both sides are squares, so this tests whether z is further out than twice the bound.
            if (norm (z) > bound * 4.0 * bound)
                restart();
            else
                ++steps;
        }

        // An imaginary part that is tiny relative to z.re counts as rounding and is dropped;
        // otherwise z stands for a conjugate pair.
        if (z.im * z.im > std::sqrt (eps) * eps * (z.re * z.re))
        {
            writeRoot (roots, written, z.re, z.im);
            writeRoot (roots, written, z.re, -z.im);
            const double s = 2.0 * z.re;
            const double t = z.im * z.im + z.re * z.re;
            // Divides by x^2 - s x + t from the top down. The quotient ends up in a[low + 2..m],
            // which is why low moves by two.
            for (int j = m - 1; j >= low + 1; --j)
            {
                a[j] = a[j] + s * a[j + 1];
                a[j - 1] = a[j - 1] - t * a[j + 1];
            }
            low += 2;
        }
        else
        {
            writeRoot (roots, written, z.re, 0.0);
            const double r = z.re;
            // Synthetic division from the top. Removing the root 1 from {-6, 11, -6, 1} leaves 6,
            // -5, 1 above the remainder in a[low].
            for (int j = m - 1; j >= low; --j)
                a[j] = a[j] + r * a[j + 1];
            low += 1;
        }
    }

    // Zero when stripping used up all the roots, as for {0, 0, 1}; then nothing more is written.
    const int d = m - low;
    if (d == 1)
    {
        writeRoot (roots, written, -a[m - 1] / a[m], 0.0);
    }
    else if (d == 2)
    {
        const double A = a[m];
        const double B = a[m - 1];
        const double C = a[low];
        const double D = (-4.0 * A) * C + B * B;
        // With k = -1 / (2A), x^2 - 5x + 6 has D = 1 and k = -0.5, giving the roots 3 and 2.
        const double k = -0.5 / A;
        if (D >= 0.0)
        {
            const double root = std::sqrt (D);
            writeRoot (roots, written, (B - root) * k, 0.0);
            writeRoot (roots, written, (root + B) * k, 0.0);
        }
        else
        {
            const double im = k * std::sqrt (-D);
            writeRoot (roots, written, B * k, im);
            writeRoot (roots, written, B * k, -im);
        }
    }
    return written;
}

} // namespace kxdsp
