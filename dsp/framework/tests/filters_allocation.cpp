// Nothing on the per-sample or per-change path allocates.

#include "dsp/framework/tests/filters_TestFilters.h"
#include "tests/support/AllocationProbe.h"

#include <gtest/gtest.h>

#include <memory>

namespace kxdsp
{
namespace
{
using test::polynomialFromRoots;
using Complex = std::complex<double>;

// Stages a pole move, then publishes it and processes samples and blocks under a probe, and
// finally moves the poles back under a second one. The filter, the vectors and the polynomials are
// built before the first probe starts, so their allocations are not counted.
template <int N>
void runChangesWithoutAllocating()
{
    using Wrapper = FilterFactorizerWrapper<double, ParametricIIRFilter<double, N, 2>, N>;
    // A fixed seed per order makes each run use the same roots.
    std::mt19937 rng (static_cast<unsigned> (N));
    const auto poles = test::randomRootSet (rng, N, true);
    const auto zeros = test::randomRootSet (rng, N / 2, false);
    const auto numerator = polynomialFromRoots (zeros, 1.0);
    const auto denominator = polynomialFromRoots (poles, 1.0);
    std::vector<std::complex<double>> moved;
    // Scaling by a positive factor triples the pole frequencies but keeps their angles, so the
    // moved poles stay in the left half plane.
    for (const auto& p : poles)
        moved.push_back (p * 3.0);
    const auto movedDenominator = polynomialFromRoots (moved, 1.0);

    auto owned = std::make_unique<test::ScriptedFilter<N>> (48000.0f, numerator, denominator);
    // Ownership passes to the wrapper below; this raw pointer lets the test stage new polynomials
    // in the filter afterwards.
    auto* filter = owned.get();
    Wrapper wrapper (std::move (owned));
    wrapper.sectionUpdateMode = 2;
    wrapper.crossfadeShape = 2;
    wrapper.magnitudeChangeThreshold = 2.0;
    std::array<double, 64> block {};
    block[0] = 1.0;

    // The next polynomials are staged before the probe; the law then only copies them.
    filter->setNext (numerator, movedDenominator);
    {
        kxtest::AllocationProbe probe;
        wrapper.setParameter (0, 0.1f);             // publish
        wrapper.processSample (1.0);               // refactorise, crossfade starts
        for (int i = 0; i < 1000; ++i)
            wrapper.processSample (0.5);
        wrapper.processBlock (block.data(), block.data(), static_cast<int> (block.size()));
        wrapper.setSampleRate (96000.0f);          // publish at a new rate
        wrapper.processBlock (block.data(), block.data(), static_cast<int> (block.size()));
        wrapper.reset();
        EXPECT_EQ (probe.allocations(), 0) << "order " << N;
    }
    // Returns to the original poles, so a change is also exercised after the rate change and the
    // reset.
    filter->setNext (numerator, denominator);
    {
        kxtest::AllocationProbe probe;
        wrapper.setParameter (0, 0.2f);
        for (int i = 0; i < 2000; ++i)
            wrapper.processSample (0.5);
        EXPECT_EQ (probe.allocations(), 0) << "order " << N;
    }
}

TEST (RealTimeSafety, FactorizerChangesDoNotAllocate)
{
    // Order 9 is odd, so its pole set has at least one real pole besides any conjugate pairs.
    runChangesWithoutAllocating<4>();
    runChangesWithoutAllocating<6>();
    runChangesWithoutAllocating<9>();
}

TEST (RealTimeSafety, BiquadGainDoesNotAllocate)
{
    // The response (4 + s^2) / (1 + s^2) is 4 at s = 0 and tends to 1 at high frequencies, so the
    // expected 4 cannot be mistaken for the ratio of the leading terms.
    TBiquadraticFilter<double> s;
    s.analogNumerator[0] = 4.0;
    s.analogNumerator[2] = 1.0;
    s.analogDenominator[0] = 1.0;
    s.analogDenominator[2] = 1.0;
    kxtest::AllocationProbe probe;
    EXPECT_EQ (s.getGain(), 4.0);
    EXPECT_EQ (probe.allocations(), 0);
}

TEST (RealTimeSafety, FilterAndSmootherDoNotAllocate)
{
    // The single numerator entry is enough because setNext() fills the remaining powers with zero.
    auto owned = std::make_unique<test::ScriptedFilter<4, 4>> (44100.0f, std::vector<double> { 1.0 },
                                                                std::vector<double> { 1.0, 1.0e-3, 1.0e-7, 1.0e-11, 1.0e-15 });
    FilterParameterChangeSmoother<double, ParametricIIRFilter<double, 4, 4>> smoother (std::move (owned));
    std::array<double, 64> block {};
    // Starts after the filter, the smoother and the block exist, so only the parameter change, the
    // processing and the rate change are measured.
    kxtest::AllocationProbe probe;
    smoother.setTargetParameter (1, 0.9f);
    smoother.processBlock (block.data(), block.data(), static_cast<int> (block.size()));
    smoother.setSampleRate (96000.0f);
    smoother.processSample (1.0);
    EXPECT_EQ (probe.allocations(), 0);
}

} // namespace
} // namespace kxdsp
