// Properties of the factorizer over random stable filters of the orders the amp uses.

#include "dsp/framework/tests/filters_TestFilters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace kxdsp
{
namespace
{
using test::polynomialFromRoots;
using test::randomRootSet;
using test::ScriptedFilter;

constexpr float sampleRate = 48000.0f;

struct RandomFilter
{
    std::vector<double> numerator, denominator;
};

/** A random stable filter of order N with a numerator of random degree, at unit DC gain; root
    magnitudes between 2 pi lowHz and 2 pi highHz. */
template <int N>
RandomFilter makeRandomFilter (std::mt19937& rng, double poleScale = 1.0, double lowHz = 40.0, double highHz = 8000.0)
{
    std::uniform_int_distribution<int> degree (0, N);
    const auto poles = randomRootSet (rng, N, true, lowHz, highHz);
    const auto zeros = randomRootSet (rng, degree (rng), false, lowHz, highHz);
    std::vector<std::complex<double>> scaled;
    for (const auto& p : poles)
        scaled.push_back (p * poleScale);
    RandomFilter f { polynomialFromRoots (zeros, 1.0), polynomialFromRoots (scaled, 1.0) };
    const double gain = f.denominator[0] / f.numerator[0];
    for (double& c : f.numerator)
        c *= gain;
    return f;
}

template <int N>
using Wrapper = FilterFactorizerWrapper<double, ParametricIIRFilter<double, N, 2>, N>;

// The direct form of order 6 or 9 is itself inaccurate when poles crowd near z = 1 (the reason
// the amp runs its filters factorised), so the time-domain comparison keeps the roots between
// 300 Hz and 10 kHz; the frequency-response comparison below covers low roots as well.
template <int N>
void cascadeMatchesDirectForm (unsigned seed)
{
    std::mt19937 rng (seed);
    std::normal_distribution<double> noise (0.0, 1.0);
    for (int trial = 0; trial < 20; ++trial)
    {
        const auto f = makeRandomFilter<N> (rng, 1.0, 300.0, 10000.0);
        Wrapper<N> cascade (std::make_unique<ScriptedFilter<N>> (sampleRate, f.numerator, f.denominator));
        ScriptedFilter<N> direct (sampleRate, f.numerator, f.denominator);
        ASSERT_EQ (cascade.failedFactorisations, 0u);

        std::vector<double> expected, actual;
        for (int i = 0; i < 4096; ++i)
        {
            const double x = noise (rng);
            expected.push_back (direct.processSample (x));
            actual.push_back (cascade.processSample (x));
        }

        double peak = 0.0, worst = 0.0;
        for (std::size_t i = 0; i < expected.size(); ++i)
        {
            peak = std::max (peak, std::fabs (expected[i]));
            worst = std::max (worst, std::fabs (expected[i] - actual[i]));
        }
        // The bound is the direct form's own rounding at order 9 (its coefficients lose about
        // six digits to cancellation); the response test below pins the cascade to 1e-9.
        EXPECT_LE (worst, 1e-5 * peak) << "order " << N << " trial " << trial;
    }
}

TEST (FactorizerProperties, CascadeMatchesTheDirectFormOrder4) { cascadeMatchesDirectForm<4> (4); }
TEST (FactorizerProperties, CascadeMatchesTheDirectFormOrder6) { cascadeMatchesDirectForm<6> (6); }
TEST (FactorizerProperties, CascadeMatchesTheDirectFormOrder9) { cascadeMatchesDirectForm<9> (9); }

std::complex<double> evaluate (const double* c, int order, std::complex<double> x)
{
    std::complex<double> v = 0.0;
    for (int k = order; k >= 0; --k)
        v = v * x + c[k];
    return v;
}

/** The cascade's digital response equals the analog prototype at s = c (1 - z^-1)/(1 + z^-1),
    evaluated directly, for roots from 40 Hz up. */
template <int N>
void cascadeResponseIsTheBilinearImageOfTheFilter (unsigned seed)
{
    std::mt19937 rng (seed);
    const double c = 2.0 * sampleRate;
    for (int trial = 0; trial < 20; ++trial)
    {
        const auto f = makeRandomFilter<N> (rng);
        Wrapper<N> cascade (std::make_unique<ScriptedFilter<N>> (sampleRate, f.numerator, f.denominator));
        for (double hz : { 10.0, 100.0, 1000.0, 5000.0, 15000.0 })
        {
            const auto zInv = std::polar (1.0, -6.283185307179586 * hz / sampleRate);
            std::complex<double> response = 1.0;
            for (int k = 0; k < cascade.currentSectionCount; ++k)
            {
                const auto& s = *cascade.currentSections[static_cast<std::size_t> (k)];
                response *= evaluate (s.digitalNumerator.get(), s.order, zInv) / evaluate (s.digitalDenominator.get(), s.order, zInv);
            }
            const auto s = c * (1.0 - zInv) / (1.0 + zInv);
            const auto expected = evaluate (f.numerator.data(), static_cast<int> (f.numerator.size()) - 1, s)
                                / evaluate (f.denominator.data(), N, s);
            EXPECT_NEAR (std::abs (response - expected), 0.0, 1e-9 * std::abs (expected)) << "order " << N << " trial " << trial << " at " << hz << " Hz";
        }
    }
}

TEST (FactorizerProperties, CascadeResponseIsTheBilinearImageOrder4) { cascadeResponseIsTheBilinearImageOfTheFilter<4> (14); }
TEST (FactorizerProperties, CascadeResponseIsTheBilinearImageOrder6) { cascadeResponseIsTheBilinearImageOfTheFilter<6> (16); }
TEST (FactorizerProperties, CascadeResponseIsTheBilinearImageOrder9) { cascadeResponseIsTheBilinearImageOfTheFilter<9> (19); }

/** Largest sample-to-sample step of a 200 Hz sine through the filter before a small change of
    every pole, and the step right at the change. */
template <int N>
std::pair<double, double> stepsAroundAChange (std::mt19937& rng, int sectionUpdateMode)
{
    const unsigned seed = static_cast<unsigned> (rng());
    std::mt19937 before (seed), after (seed);
    const auto f = makeRandomFilter<N> (before);
    const auto g = makeRandomFilter<N> (after, 1.005); // same roots, poles 0.5 % further out

    auto owned = std::make_unique<ScriptedFilter<N>> (sampleRate, f.numerator, f.denominator);
    auto* filter = owned.get();
    Wrapper<N> wrapper (std::move (owned));
    wrapper.sectionUpdateMode = sectionUpdateMode;

    const double omega = 6.283185307179586 * 200.0 / sampleRate;
    double previous = 0.0, typical = 0.0;
    int n = 0;
    for (; n < 4800; ++n)
    {
        const double y = wrapper.processSample (std::sin (omega * n));
        if (n > 2400)
            typical = std::max (typical, std::fabs (y - previous));
        previous = y;
    }

    filter->setNext (g.numerator, g.denominator);
    wrapper.setParameter (0, 0.25f);
    const double y = wrapper.processSample (std::sin (omega * n));
    EXPECT_FALSE (wrapper.crossfadeActive);
    return { typical, std::fabs (y - previous) };
}

template <int N>
void stateTransferKeepsTheOutputContinuous (unsigned seed)
{
    std::mt19937 rng (seed);
    for (int trial = 0; trial < 10; ++trial)
    {
        const auto [typical, jump] = stepsAroundAChange<N> (rng, 0);
        EXPECT_LE (jump, 1.5 * typical) << "order " << N << " trial " << trial;
    }
}

TEST (FactorizerProperties, StateTransferKeepsTheOutputContinuousOrder4) { stateTransferKeepsTheOutputContinuous<4> (40); }
TEST (FactorizerProperties, StateTransferKeepsTheOutputContinuousOrder6) { stateTransferKeepsTheOutputContinuous<6> (60); }
TEST (FactorizerProperties, StateTransferKeepsTheOutputContinuousOrder9) { stateTransferKeepsTheOutputContinuous<9> (90); }

TEST (FactorizerProperties, WithoutStateTransferTheSameChangeJumps)
{
    std::mt19937 rng (91);
    const auto [typical, jump] = stepsAroundAChange<6> (rng, 1);
    EXPECT_GT (jump, 10.0 * typical) << "the continuity measure must see a restart from silence";
}

} // namespace
} // namespace kxdsp
