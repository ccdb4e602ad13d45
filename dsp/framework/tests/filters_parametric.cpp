// Parametric filters and the parameter-change smoother.

#include "dsp/framework/filters/ParametricIIRFilter.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kxdsp
{
namespace
{
/** A fourth-order law whose analog coefficients follow all four parameters. */
class LawFilter : public ParametricIIRFilter<double, 4, 4>
{
public:
    // The base constructor has already set every parameter to 0.5, so this first computation works
    // on valid values. The virtual call resolves to LawFilter's own override here, and
    // computeCount stands at 1 once construction ends. Tests therefore compare counts before and
    // after an action instead of using absolute numbers.
    explicit LawFilter (float rate) : ParametricIIRFilter<double, 4, 4> (rate) { computeCoefficients(); }

    void computeCoefficients() override
    {
        ++computeCount;
        // Parameter 0 moves only the s term and parameter 1 only the s^2 term. At the initial 0.5
        // the s coefficient is 1.5e-4; with parameter 0 at 0.9 it becomes 1.9e-4.
        analogDenominator = { 1.0, 1.0e-4 * (1.0 + parameters[0]), 1.0e-8 * (1.0 + parameters[1]), 1.0e-12, 1.0e-17 };
        analogNumerator = { 0.5 + parameters[2], 1.0e-4 * parameters[3], 0.0, 0.0, 0.0 };
        updateDigitalCoefficients();
    }

    // Records what the parameter array holds at the moment of the announcement. The -1 start value
    // lies outside the values used here, so reading 0.5 later proves that the hook ran, and ran
    // before the store.
    void parameterWillChange (int index, float) override { storedWhenAnnounced = parameters[static_cast<std::size_t> (index)]; }

    int computeCount = 0;
    float storedWhenAnnounced = -1.0f;
};

struct CountingListener : BaseIIRFilter<double>::CoefficentsChangeListener
{
    void coefficientsChanged (BaseIIRFilter<double>*, const double*, const double*, const double*, const double*, int) override { ++calls; }
    int calls = 0;
};

TEST (ParametricIIRFilter, NewFilterHasEveryParameterAtOneHalf)
{
    LawFilter filter (48000.0f);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (filter.getParameter (i), 0.5f);
}

TEST (ParametricIIRFilter, StoreWithoutRecomputeLeavesTheCoefficients)
{
    LawFilter filter (48000.0f);
    const auto analog = filter.analogDenominator;
    const auto digital = filter.digitalDenominator;

    filter.setParameter (0, 0.9f, false);
    EXPECT_EQ (filter.getParameter (0), 0.9f);
    EXPECT_EQ (filter.analogDenominator, analog);
    EXPECT_EQ (filter.digitalDenominator, digital);

    // The store above left the coefficients behind the parameters; this explicit call brings them
    // back in line, which is how several stores can share one recomputation.
    filter.computeCoefficients();
    EXPECT_NE (filter.analogDenominator, analog);
    EXPECT_NE (filter.digitalDenominator, digital);
}

TEST (ParametricIIRFilter, RecomputeAnnouncesTheChangeFirstAndTellsEachListenerOnce)
{
    LawFilter filter (48000.0f);
    CountingListener first, second;
    // The listeners join after construction, so the constructor's own computation is not in their
    // counts. The list takes plain pointers, and the listeners must outlive any further
    // recomputation.
    filter.getListeners().add (&first);
    filter.getListeners().add (&second);

    filter.setParameter (1, 0.2f, true);
    EXPECT_EQ (filter.storedWhenAnnounced, 0.5f) << "parameterWillChange sees the old value";
    EXPECT_EQ (filter.getParameter (1), 0.2f);
    EXPECT_EQ (first.calls, 1);
    EXPECT_EQ (second.calls, 1);
}

//==============================================================================
using Smoother = FilterParameterChangeSmoother<double, ParametricIIRFilter<double, 4, 4>>;

struct SmootherFixture
{
    explicit SmootherFixture (float rate, float startValue)
    {
        auto owned = std::make_unique<LawFilter> (rate);
        // Recomputing here makes the coefficients match startValue before the smoother takes over
        // the filter.
        owned->setParameter (0, startValue, true);
        // The raw pointer has to be taken before the move below, which empties owned. It gives the
        // tests a view into a filter that the smoother owns, so it must not be used after smoother
        // is gone.
        law = owned.get();
        smoother = std::make_unique<Smoother> (std::move (owned));
    }

    /** Runs samples until the smoother is idle; returns the 1-based sample numbers that
        recomputed the coefficients. */
    std::vector<int> runUntilIdle (int limit = 100000)
    {
        std::vector<int> updates;
        // Activity is checked before each sample, so an idle smoother yields an empty list, on
        // which front() and back() must not be called. The limit keeps a movement that never
        // settles from hanging the test.
        for (int n = 1; n <= limit && smoother->isActive(); ++n)
        {
            const int before = law->computeCount;
            smoother->processSample (0.0);
            if (law->computeCount != before)
                updates.push_back (n);
        }
        return updates;
    }

    LawFilter* law = nullptr;
    std::unique_ptr<Smoother> smoother;
};

TEST (FilterParameterChangeSmoother, FullRangeStepTakes688UpdatesAt44100)
{
    SmootherFixture f (44100.0f, 0.0f);
    f.smoother->setTargetParameter (0, 1.0f);
    const auto updates = f.runUntilIdle();

    ASSERT_EQ (updates.size(), 688u);
    EXPECT_EQ (updates.back(), 688) << "every sample updates at 44.1 kHz";
    EXPECT_FALSE (f.smoother->isActive());
    // The figures fit a distance that shrinks by one percent per update and a tolerance of 0.001:
    // 0.99^687 is about 0.001003, still outside, and 0.99^688 is about 0.000993, which ends the
    // movement.
    EXPECT_EQ (f.law->getParameter (0), 0.99900705f) << "the parameter stops within the tolerance, not on the target";
}

TEST (FilterParameterChangeSmoother, StepOfOneTenthTakes459Updates)
{
    SmootherFixture f (48000.0f, 0.0f);
    f.smoother->setTargetParameter (0, 0.1f);
    // The tolerance is absolute, so a smaller step needs fewer updates: 0.1 * 0.99^458 is about
    // 0.001002 and 0.1 * 0.99^459 about 0.000992.
    EXPECT_EQ (f.runUntilIdle().size(), 459u);
}

TEST (FilterParameterChangeSmoother, AtDoubleRateUpdatesFallOnOddSamples)
{
    SmootherFixture f (88200.0f, 0.0f);
    ASSERT_EQ (f.smoother->getUpdateInterval(), 2);
    f.smoother->setTargetParameter (0, 1.0f);
    const auto updates = f.runUntilIdle();

    ASSERT_EQ (updates.size(), 688u);
    EXPECT_EQ (updates[0], 1);
    EXPECT_EQ (updates[1], 3);
    // With one update every two samples, starting at sample 1, update number 688 falls on sample 2
    // * 688 - 1 = 1375.
    EXPECT_EQ (updates.back(), 1375);

    // The counter now stands at an odd value: the next movement waits one sample.
    ASSERT_EQ (f.smoother->getSampleCounter() % 2, 1u);
    f.smoother->setTargetParameter (0, 0.5f);
    EXPECT_EQ (f.runUntilIdle().front(), 2);
}

TEST (FilterParameterChangeSmoother, UpdateIntervalFollowsTheRate)
{
    const struct
    {
        float rate;
        int interval;
    } cases[] = { { 44100.0f, 1 }, { 48000.0f, 1 }, { 88200.0f, 2 }, { 96000.0f, 2 }, { 176400.0f, 4 }, { 192000.0f, 4 }, { 22050.0f, 1 } };

    // A single smoother goes through all the rates, ending on the lowest, so an interval left over
    // from an earlier rate would show. The expected values are the rate over 44100 as a whole
    // number, but at least 1: 192000 gives 4 and 22050 gives 1.
    SmootherFixture f (44100.0f, 0.5f);
    for (const auto& c : cases)
    {
        f.smoother->setSampleRate (c.rate);
        EXPECT_EQ (f.smoother->getUpdateInterval(), c.interval) << c.rate;
        EXPECT_EQ (f.smoother->getSampleRate(), c.rate);
    }
}

TEST (FilterParameterChangeSmoother, TargetEqualToCurrentValueCostsOneUpdate)
{
    SmootherFixture f (44100.0f, 0.25f);
    f.smoother->setTargetParameter (0, 0.25f);
    // Setting a target starts a movement even when there is no distance to cover; the first update
    // finds the value within the tolerance and ends it.
    EXPECT_EQ (f.runUntilIdle().size(), 1u);
}

TEST (FilterParameterChangeSmoother, IdleSmootherPassesSamplesToTheFilter)
{
    SmootherFixture f (48000.0f, 0.5f);
    LawFilter reference (48000.0f);
    reference.setParameter (0, 0.5f, true);
    // Taken after the fixture's setup, so any later increase would come from the idle smoother
    // itself.
    const int computed = f.law->computeCount;
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ (f.smoother->processSample (i == 0 ? 1.0 : 0.0), reference.processSample (i == 0 ? 1.0 : 0.0));
    EXPECT_EQ (f.law->computeCount, computed);
}

TEST (FilterParameterChangeSmoother, ResetClearsTheFilterButKeepsTheMovement)
{
    SmootherFixture f (44100.0f, 0.0f);
    f.smoother->setTargetParameter (0, 1.0f);
    // Ten updates bring the parameter to about 0.096 and fill the filter's histories, so the reset
    // has something to clear while the movement is far from done.
    for (int i = 0; i < 10; ++i)
        f.smoother->processSample (1.0);

    f.smoother->reset();
    EXPECT_TRUE (f.smoother->isActive());

    // After the reset the filter starts from silence: its first output is b0 x.
    const float parameterBefore = f.law->getParameter (0);
    const double y = f.smoother->processSample (1.0);
    EXPECT_GT (f.law->getParameter (0), parameterBefore);
    // The coefficient is read after the call, so it is the one left by this sample's own update.
    // With cleared histories and an input of 1, no other term contributes.
    EXPECT_DOUBLE_EQ (y, f.law->digitalNumerator[0]);
}

TEST (FilterParameterChangeSmoother, JumpToTargetsEndsTheMovementWithOneRecomputation)
{
    SmootherFixture f (44100.0f, 0.0f);
    f.smoother->setTargetParameter (0, 1.0f);
    const int before = f.law->computeCount;
    f.smoother->jumpToTargets();
    EXPECT_FALSE (f.smoother->isActive());
    // Exact equality is right here: the jump stores the target itself, unlike the gradual
    // movement, which stops just short of it.
    EXPECT_EQ (f.law->getParameter (0), 1.0f);
    EXPECT_EQ (f.law->computeCount, before + 1);
}

} // namespace
} // namespace kxdsp
