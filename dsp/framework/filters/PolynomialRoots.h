#pragma once

namespace kxdsp
{

/** All complex roots of a polynomial with real coefficients, by Laguerre iteration with
    deflation (degree 3 and more) and closed forms for the last one or two roots.

    coefficients: n + 1 entries, index = power.  Leading and trailing zeros are stripped (a zero
    constant term gives roots at 0).  When three or more roots remain, the entries below the
    leading coefficient are used as scratch; the leading coefficient keeps its value.
    roots: room for 2 n doubles, (real, imaginary) per root; real roots have an imaginary part of
    exactly 0 and complex roots come as adjacent exact conjugates.

    Returns the number of roots written.  It is less than the effective degree when the step
    budget of 1000 n ran out (for example on NaN coefficients); the entries beyond are untouched.
    Allocates nothing; restart points come from a generator private to each call, so the result
    depends on the coefficients alone. */
int findPolynomialRoots (double* coefficients, double* roots, int n) noexcept;

} // namespace kxdsp
