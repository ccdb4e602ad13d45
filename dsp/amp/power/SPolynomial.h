#pragma once

// A polynomial in the Laplace variable s with real coefficients in ascending
// powers (element k is the coefficient of s^k), of degree 9 at most: the
// arithmetic that turns the power amp's network of impedances into the
// coefficients of its transfer function.  Fixed storage, no allocation.

#include <array>
#include <cassert>
#include <initializer_list>

namespace kx::amp
{

class SPolynomial
{
public:
    static constexpr int maxDegree = 9;

    SPolynomial() = default;

    /** Coefficients in ascending powers: { c0, c1, c2 } is c0 + c1 s + c2 s^2. */
    SPolynomial (std::initializer_list<double> ascending) noexcept
    {
        assert (ascending.size() >= 1 && static_cast<int> (ascending.size()) <= maxDegree + 1);
        int k = 0;
        for (double value : ascending)
            c[static_cast<std::size_t> (k++)] = value;
        degree = k - 1;
    }

    /** The nominal degree (the highest power that may be non-zero). */
    int getDegree() const noexcept { return degree; }

    double operator[] (int power) const noexcept { return c[static_cast<std::size_t> (power)]; }

    /** Writes the coefficients of s^0 .. s^9 (zero above the degree). */
    void copyTo (double* ascending) const noexcept
    {
        for (int k = 0; k <= maxDegree; ++k)
            ascending[k] = c[static_cast<std::size_t> (k)];
    }

    friend SPolynomial operator+ (const SPolynomial& a, const SPolynomial& b) noexcept
    {
        SPolynomial r;
        r.degree = a.degree > b.degree ? a.degree : b.degree;
        for (int k = 0; k <= r.degree; ++k)
            r.c[static_cast<std::size_t> (k)] = a.c[static_cast<std::size_t> (k)] + b.c[static_cast<std::size_t> (k)];
        return r;
    }

    friend SPolynomial operator* (const SPolynomial& a, const SPolynomial& b) noexcept
    {
        assert (a.degree + b.degree <= maxDegree);
        SPolynomial r;
        r.degree = a.degree + b.degree;
        for (int i = 0; i <= a.degree; ++i)
            for (int j = 0; j <= b.degree; ++j)
                r.c[static_cast<std::size_t> (i + j)] += a.c[static_cast<std::size_t> (i)] * b.c[static_cast<std::size_t> (j)];
        return r;
    }

    friend SPolynomial operator* (double factor, const SPolynomial& p) noexcept
    {
        SPolynomial r = p;
        for (int k = 0; k <= r.degree; ++k)
            r.c[static_cast<std::size_t> (k)] *= factor;
        return r;
    }

private:
    std::array<double, maxDegree + 1> c {};
    int degree = 0;
};

} // namespace kx::amp
