// The Laguerre root finder.

#include "dsp/framework/filters/PolynomialRoots.h"

#include "dsp/framework/tests/filters_TestFilters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <complex>
#include <limits>
#include <random>
#include <vector>

namespace kxdsp
{
namespace
{
// Coefficients run from the lowest power up, so { 6, -5, 1 } means 6 - 5x + x^2. The roots are
// compared position by position, which makes their order part of the contract.
struct RootCase
{
    const char* name;
    std::vector<double> coefficients;
    std::vector<std::complex<double>> roots; // in the order written
};

TEST (PolynomialRoots, WorkedExamplesInOrder)
{
    // The table fixes the order: roots at zero come first, a conjugate pair comes before the real
    // root of the cubic, and of two real roots left in a quadratic the larger leads, as in 0, 0,
    // 2, 1 for the quartic.
    const std::vector<RootCase> cases {
        { "x^2 * 5", { 0, 0, 5 }, { { 0, 0 }, { 0, 0 } } },
        { "(x - 3)(x - 2)", { 6, -5, 1 }, { { 3, 0 }, { 2, 0 } } },
        { "x^2 + 1", { 1, 0, 1 }, { { 0, -1 }, { 0, 1 } } },
        { "(x^2 + 1)(x - 2)", { -2, 1, -2, 1 }, { { 0, -1 }, { 0, 1 }, { 2, 0 } } },
        { "x^2 (x - 1)(x - 2)", { 0, 0, 2, -3, 1 }, { { 0, 0 }, { 0, 0 }, { 2, 0 }, { 1, 0 } } },
        { "linear", { 3, 2 }, { { -1.5, 0 } } },
    };

    for (const auto& c : cases)
    {
        // The finder overwrites the coefficients it is given, so it works on a copy and the table
        // stays intact.
        auto a = c.coefficients;
        const int n = static_cast<int> (a.size()) - 1;
        // Each root takes two doubles, real part then imaginary part. The 99.0 filling makes a
        // slot that was never written fail the comparison.
        std::vector<double> roots (static_cast<std::size_t> (2 * n), 99.0);
        ASSERT_EQ (findPolynomialRoots (a.data(), roots.data(), n), static_cast<int> (c.roots.size())) << c.name;
        for (std::size_t k = 0; k < c.roots.size(); ++k)
        {
            EXPECT_NEAR (roots[2 * k], c.roots[k].real(), 1e-12) << c.name << " root " << k;
            EXPECT_NEAR (roots[2 * k + 1], c.roots[k].imag(), 1e-12) << c.name << " root " << k;
            // An exact zero lets a caller tell real roots from complex ones with a plain
            // comparison, with no tolerance; the random test below depends on this.
            if (c.roots[k].imag() == 0.0)
            {
                EXPECT_EQ (roots[2 * k + 1], 0.0) << c.name << ": a real root has an exact zero imaginary part";
            }
        }
    }
}

TEST (PolynomialRoots, CubicWithImaginaryPairGivesExactConjugates)
{
    double a[] = { -2, 1, -2, 1 };
    double roots[6];
    findPolynomialRoots (a, roots, 3);
    // Exact equality matters because the two members of a pair can then be matched without a
    // tolerance when they are combined into one real quadratic.
    EXPECT_EQ (roots[0], roots[2]);
    EXPECT_EQ (roots[1], -roots[3]);
    EXPECT_LT (roots[1], 0.0) << "the first root of the pair lies below the real axis";
    EXPECT_EQ (a[3], 1.0) << "the leading coefficient survives the deflation";
    EXPECT_NE (a[0], -2.0) << "entries below it are scratch";
}

TEST (PolynomialRoots, NothingToSolveWritesNothing)
{
    double roots[4] = { 7, 7, 7, 7 };
    double constant[] = { 5 };
    EXPECT_EQ (findPolynomialRoots (constant, roots, 0), 0);
    // The stated degree is 2 but the x^2 coefficient is zero, so there is no leading coefficient
    // to divide by; the call reports zero roots and leaves the output alone.
    double zeroTop[] = { 5, 0, 0 };
    EXPECT_EQ (findPolynomialRoots (zeroTop, roots, 2), 0);
    for (double r : roots)
        EXPECT_EQ (r, 7.0);
}

// Ordered comparisons with NaN are false, so the search cannot meet a convergence test and has to
// stop by its iteration limit. The return value is the only sign of failure, since the output
// keeps its old contents.
TEST (PolynomialRoots, NaNCoefficientExhaustsTheBudgetAndWritesNoRoot)
{
    std::vector<double> a { 1, 2, 3, std::numeric_limits<double>::quiet_NaN(), 5, 6, 7, 8, 9, 10 };
    std::vector<double> roots (18, 42.0);
    EXPECT_EQ (findPolynomialRoots (a.data(), roots.data(), 9), 0);
    for (double r : roots)
        EXPECT_EQ (r, 42.0);
}

// x^3 + 1 has p'(0) = p''(0) = 0, so the search cannot start at 0 and restarts.  The restart
// points come from the root finder's own generator: the C library's rand() (whose sequence
// differs between platforms, and which takes a lock) neither feeds nor is consumed by it, and
// the same polynomial always gives the same roots.
TEST (PolynomialRoots, RestartsDoNotDependOnTheCLibraryGenerator)
{
    // Each call builds a fresh coefficient array, because the finder would otherwise start from
    // the scratch values of the previous run.
    auto solve = [] {
        double a[] = { 1, 0, 0, 1 };
        std::vector<double> roots (6);
        EXPECT_EQ (findPolynomialRoots (a, roots.data(), 3), 3);
        return roots;
    };

    std::srand (7);
    const auto first = solve();
    // If the finder drew nothing, this is the first number after the seed 7. Any draw inside
    // solve() would have made it a later one, which the comparison after the last reseeding
    // detects.
    const int next = std::rand();
    std::srand (7);
    (void) std::rand();
    (void) std::rand();
    // The C generator now stands at a different position than before the first solve, so equal
    // results show that the finder does not read from it.
    EXPECT_EQ (solve(), first);
    std::srand (7);
    EXPECT_EQ (std::rand(), next) << "the root finder draws nothing from rand()";

    std::vector<std::complex<double>> found;
    for (int k = 0; k < 3; ++k)
        found.emplace_back (first[static_cast<std::size_t> (2 * k)], first[static_cast<std::size_t> (2 * k + 1)]);
    // Checking that r^3 + 1 vanishes avoids assuming which of the three roots is found first.
    for (const auto& r : found)
        EXPECT_NEAR (std::abs (r * r * r + 1.0), 0.0, 1e-12) << r;
}

// Random polynomials up to the framework's highest order: every root is found, conjugates are
// adjacent and exact, and the roots rebuild the polynomial.  No assertion depends on where a
// restart lands.
TEST (PolynomialRoots, RandomPolynomialsAreSolvedCompletely)
{
    std::mt19937 rng (1234);
    for (int trial = 0; trial < 300; ++trial)
    {
        // Degrees cycle through 3 to 9: trial 0 gives 3, trial 6 gives 9 and trial 7 starts again
        // at 3.
        const int degree = 3 + trial % 7;
        const auto expected = test::randomRootSet (rng, degree, trial % 2 == 0);
        auto a = test::polynomialFromRoots (expected, 1.0 + trial % 5);
        // Kept for the rebuild check below, as the solver destroys a.
        const auto original = a;
        std::vector<double> roots (static_cast<std::size_t> (2 * degree));
        ASSERT_EQ (findPolynomialRoots (a.data(), roots.data(), degree), degree) << "trial " << trial;

        std::vector<std::complex<double>> found;
        for (int k = 0; k < degree; ++k)
            found.emplace_back (roots[static_cast<std::size_t> (2 * k)], roots[static_cast<std::size_t> (2 * k + 1)]);
        for (int k = 0; k < degree; ++k)
        {
            if (found[static_cast<std::size_t> (k)].imag() == 0.0)
                continue;
            // A complex root in the last place would have no partner, and this assertion stops the
            // test before the next line reads past the end.
            ASSERT_LT (k + 1, degree);
            EXPECT_EQ (found[static_cast<std::size_t> (k + 1)], std::conj (found[static_cast<std::size_t> (k)])) << "trial " << trial;
            // Steps over the partner just checked; otherwise it would be taken for the first
            // member of a new pair.
            ++k;
        }

        // Roots determine a polynomial only up to a factor, so the original leading coefficient
        // restores the scale.
        const auto rebuilt = test::polynomialFromRoots (found, original.back());
        double scale = 0.0;
        for (double v : original)
            scale = std::max (scale, std::fabs (v));
        // The bound is relative to the largest coefficient, so coefficients much smaller than that
        // are held less tightly.
        for (std::size_t k = 0; k < original.size(); ++k)
            EXPECT_NEAR (rebuilt[k], original[k], 1e-8 * scale) << "trial " << trial << " coefficient " << k;
    }
}

} // namespace
} // namespace kxdsp
