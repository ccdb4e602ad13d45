// The filter factorizer: cascades built from roots, state hand-over and crossfades.

#include "dsp/framework/tests/filters_TestFilters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace kxdsp
{
namespace
{
using test::polynomialFromRoots;
using test::ScriptedFilter;
using Complex = std::complex<double>;

// The order N appears twice because the wrapper sizes its root and coefficient tables by it while
// the filter type needs it for its own polynomials, so one alias keeps both equal. The tests below
// share one rhythm: build a rig, publish new polynomials or a new rate, run one sample (or settle)
// so that the wrapper adopts them, and only then inspect sections, pointers or output. Inspecting
// before that sample shows the old cascade.
template <int N>
using Wrapper = FilterFactorizerWrapper<double, ParametricIIRFilter<double, N, 2>, N>;

/** A wrapper over a scripted filter, with the filter reachable for scripting changes. */
template <int N>
struct Rig
{
    // Both polynomials are listed in ascending powers of s, so { 6, 11, 6, 1 } means s^3 + 6s^2 +
    // 11s + 6. The first factorisation has already happened when this constructor returns; tests
    // read the section count straight away.
    Rig (float rate, const std::vector<double>& numerator, const std::vector<double>& denominator)
    {
        auto owned = std::make_unique<ScriptedFilter<N>> (rate, numerator, denominator);
        // The raw pointer has to be taken before the move on the next line, because owned is null
        // afterwards. The wrapper owns the filter, so this pointer is good only while the wrapper
        // lives.
        filter = owned.get();
        wrapper = std::make_unique<Wrapper<N>> (std::move (owned));
    }

    /** Publishes new polynomials through a parameter change, as a circuit law would. */
    void change (const std::vector<double>& numerator, const std::vector<double>& denominator)
    {
        // The polynomials must be in place before setParameter, since that call is what makes the
        // wrapper look at them. The counter gives 1, 2, 3 and so on, so two successive changes
        // never pass the same parameter value.
        filter->setNext (numerator, denominator);
        wrapper->setParameter (0, static_cast<float> (++changes));
    }

    // Looks the section up in the current cascade at each call, so after a change has been adopted
    // the section must be fetched again. The index k has to be below currentSectionCount; nothing
    // here checks it.
    TBaseFilter<double>& section (int k) { return *wrapper->currentSections[static_cast<std::size_t> (k)]; }

    ScriptedFilter<N>* filter = nullptr;
    std::unique_ptr<Wrapper<N>> wrapper;
    int changes = 0;
};

// Compares one section's analog polynomials with expected ones in ascending powers. Both vectors
// need order + 1 entries, with zeros written out for missing numerator terms, because only the
// denominator's length is checked before indexing. The tolerance is relative above 1 and absolute
// below it: 6e-9 for a coefficient of 6, 1e-9 for 0.5 or 0.
void expectSection (TBaseFilter<double>& s, std::vector<double> numerator, std::vector<double> denominator, const char* what)
{
    // A wrong length leaves this helper at once, before the loop could read past the vectors, but
    // the calling test carries on.
    ASSERT_EQ (s.order + 1, static_cast<int> (denominator.size())) << what;
    for (int k = 0; k <= s.order; ++k)
    {
        EXPECT_NEAR (s.analogDenominator[k], denominator[static_cast<std::size_t> (k)], 1e-9 * std::max (1.0, std::fabs (denominator[static_cast<std::size_t> (k)])))
            << what << " denominator " << k;
        EXPECT_NEAR (s.analogNumerator[k], numerator[static_cast<std::size_t> (k)], 1e-9 * std::max (1.0, std::fabs (numerator[static_cast<std::size_t> (k)])))
            << what << " numerator " << k;
    }
}

// Magnitude of a real polynomial at a complex point, by Horner's rule from the highest power down.
// For c = { 1, 1, 1 } and s = i the running value goes 1, 1 + i, i, so the result is 1. Phase is
// lost, so comparisons made with it cover magnitude only.
double analogValue (const double* c, int order, Complex s, bool dummy = false)
{
    (void) dummy;
    Complex v = 0.0;
    for (int k = order; k >= 0; --k)
        v = v * s + c[k];
    return std::abs (v);
}

//==============================================================================
TEST (FilterFactorizer, ConstantPolynomialsRunAsAGain)
{
    // With no roots on either side there is nothing to build, and only the ratio 3 / 2 = 1.5 is
    // left to apply. Hence zero sections and 2.0 in, 3.0 out, the same through the sample and the
    // block path.
    Rig<4> rig (48000.0f, { 3.0 }, { 2.0 });
    EXPECT_EQ (rig.wrapper->currentSectionCount, 0);
    EXPECT_DOUBLE_EQ (rig.wrapper->processSample (2.0), 3.0);

    const double in[3] = { 1.0, -2.0, 0.5 };
    double out[3];
    rig.wrapper->processBlock (in, out, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ (out[i], in[i] * 1.5);
    rig.wrapper->processBlock (in, out, 0); // nothing to do
}

TEST (FilterFactorizer, ConstructionSetsDefaultsAndATenMillisecondRamp)
{
    Rig<6> rig (44100.0f, { 1.0 }, { 1.0, 1.0e-3 });
    const auto& w = *rig.wrapper;
    // Ten milliseconds at 44100 Hz are 441 samples. The remaining values are the defaults other
    // tests rely on when they leave a setting alone, above all the threshold of 1000, which lets
    // moderate root movements pass without a crossfade.
    EXPECT_EQ (w.crossfadeLength, 441);
    EXPECT_EQ (w.crossfadeSampleRate, 44100.0f);
    EXPECT_EQ (w.rootAssignmentMode, 1);
    EXPECT_EQ (w.rootSortOrder, 0);
    EXPECT_EQ (w.sectionUpdateMode, 0);
    EXPECT_EQ (w.crossfadeShape, 1);
    EXPECT_EQ (w.magnitudeChangeThreshold, 1000.0);
    EXPECT_FALSE (w.crossfadeActive);
    // Equal pointers mean that no published change is waiting. Construction has to end in this
    // state, or the first sample would factorise again.
    EXPECT_EQ (w.pendingCoefficients, w.currentCoefficients);
    EXPECT_EQ (w.failedFactorisations, 0u);
}

TEST (FilterFactorizer, SecondOrderLowPassIsOneBiquadMatchingTheDirectForm)
{
    Rig<2> rig (10.0f, { 1.0 }, { 1.0, 1.0, 1.0 });
    ASSERT_EQ (rig.wrapper->currentSectionCount, 1);
    expectSection (rig.section (0), { 1, 0, 0 }, { 1, 1, 1 }, "biquad");

    // The same filter run without factorisation serves as the reference. A single biquad has the
    // same coefficients as the direct form, so the outputs may differ by rounding alone.
    ScriptedFilter<2> direct (10.0f, { 1.0 }, { 1.0, 1.0, 1.0 });
    for (int i = 0; i < 64; ++i)
    {
        // An impulse first, then a sine: the first excites the full natural response, the second
        // keeps the histories busy with changing values.
        const double x = i == 0 ? 1.0 : std::sin (0.3 * i);
        EXPECT_NEAR (rig.wrapper->processSample (x), direct.processSample (x), 1e-12) << i;
    }
}

TEST (FilterFactorizer, ThreeRealPolesBecomeUnitDcGainSections)
{
    // 6 / ((s + 1)(s + 2)(s + 3))
    Rig<3> rig (48000.0f, { 6.0 }, { 6.0, 11.0, 6.0, 1.0 });
    // Each section is scaled to gain 1 at zero frequency by making its numerator equal its pole
    // magnitude: 1 / (s + 1), 2 / (s + 2), 3 / (s + 3). The product of the numerators, 6, is the
    // original numerator, so no extra gain is needed.
    ASSERT_EQ (rig.wrapper->currentSectionCount, 3);
    expectSection (rig.section (0), { 1, 0 }, { 1, 1 }, "pole -1");
    expectSection (rig.section (1), { 2, 0 }, { 2, 1 }, "pole -2");
    expectSection (rig.section (2), { 3, 0 }, { 3, 1 }, "pole -3");
    // Zeros take the first N slots of the magnitude table and poles follow, so with N = 3 the
    // poles start at index 3, here in ascending order.
    EXPECT_NEAR (rig.wrapper->rootMagnitudes[3], 1.0, 1e-12);
    EXPECT_NEAR (rig.wrapper->rootMagnitudes[4], 2.0, 1e-12);
    EXPECT_NEAR (rig.wrapper->rootMagnitudes[5], 3.0, 1e-12);
}

TEST (FilterFactorizer, FirstFreePoleRulePairsZerosAsInTheWorkedExamples)
{
    // Zeros -1 and -5, poles -0.5 +- 0.5i and -3: the real zeros share the complex pole pair.
    {
        Rig<3> rig (48000.0f, polynomialFromRoots ({ -1.0, -5.0 }, 1.0),
                    polynomialFromRoots ({ Complex (-0.5, 0.5), Complex (-0.5, -0.5), -3.0 }, 1.0));
        ASSERT_EQ (rig.wrapper->currentSectionCount, 2);
        auto& first = rig.section (0);
        // The scale is read from the section itself, so the check fixes the ratio 5 : 6 : 1 of the
        // numerator but not how the overall gain is shared between the sections.
        const double scale = first.analogNumerator[2];
        expectSection (first, { 5 * scale, 6 * scale, scale }, { 0.5, 1, 1 }, "(s^2 + 6s + 5) / (s^2 + s + 0.5)");
        auto& second = rig.section (1);
        EXPECT_EQ (second.order, 1);
        EXPECT_EQ (second.analogNumerator[1], 0.0);
        expectSection (second, { second.analogNumerator[0], 0 }, { 3, 1 }, "1 / (s + 3)");
    }
    // Zeros -2 +- i, poles -1, -4, -6: the zero pair takes the two smallest real poles.
    {
        Rig<3> rig (48000.0f, polynomialFromRoots ({ Complex (-2, 1), Complex (-2, -1) }, 1.0),
                    polynomialFromRoots ({ -1.0, -4.0, -6.0 }, 1.0));
        // A conjugate zero pair cannot be divided between real first-order sections, so two real
        // poles have to share a section: (s + 1)(s + 4) = s^2 + 5s + 4. That leaves two sections
        // where three real poles alone would give three.
        ASSERT_EQ (rig.wrapper->currentSectionCount, 2);
        auto& first = rig.section (0);
        const double scale = first.analogNumerator[2];
        expectSection (first, { 5 * scale, 4 * scale, scale }, { 4, 5, 1 }, "(s^2 + 4s + 5) / (s^2 + 5s + 4)");
        expectSection (rig.section (1), { rig.section (1).analogNumerator[0], 0 }, { 6, 1 }, "1 / (s + 6)");
    }
}

TEST (FilterFactorizer, AssignmentAndSortModesChangeTheCascade)
{
    // One real zero -1, poles -0.5 +- 0.5i and -3.  The first-free-pole rule leaves the zero open
    // at the complex pair and then gives it the first free pole (the pair); the first-matching-pole
    // rule looks for a real pole.
    const auto numerator = polynomialFromRoots ({ -1.0 }, 1.0);
    const auto denominator = polynomialFromRoots ({ Complex (-0.5, 0.5), Complex (-0.5, -0.5), -3.0 }, 1.0);
    Rig<3> rig (48000.0f, numerator, denominator);
    ASSERT_EQ (rig.wrapper->currentSectionCount, 2);
    // The entry for zero 0 holds the index of its pole in sorted order. The complex pair has
    // magnitude 0.71 and comes first as poles 0 and 1; the real pole at -3 is pole 2.
    EXPECT_EQ (rig.wrapper->assignment[0], 0);
    EXPECT_NE (rig.section (0).analogNumerator[1], 0.0) << "the zero sits in the second-order section";

    rig.wrapper->rootAssignmentMode = 0;
    rig.wrapper->setSampleRate (48000.0f); // republishes: the next sample refactorises
    rig.wrapper->processSample (0.0);
    EXPECT_EQ (rig.wrapper->assignment[0], 2);
    // The earlier pairing is kept beside the new one. Going from 0 to 2 counts as a change of
    // structure and starts a crossfade even though no root has moved.
    EXPECT_EQ (rig.wrapper->previousAssignment[0], 0);
    EXPECT_TRUE (rig.wrapper->crossfadeActive) << "a new pairing crossfades";
    EXPECT_EQ (rig.section (0).order, 2);
    // A section without a zero has no s term in its numerator, so this coefficient shows where the
    // zero is without depending on the gain scaling.
    EXPECT_EQ (rig.section (0).analogNumerator[1], 0.0);
    EXPECT_NE (rig.section (1).analogNumerator[1], 0.0) << "the zero moved to the first-order section";

    // Descending magnitudes put the largest pole first.
    Rig<3> descending (48000.0f, { 6.0 }, { 6.0, 11.0, 6.0, 1.0 });
    // Setting the sort order alone leaves the existing cascade as it is; the rate call publishes
    // the coefficients again and the sample adopts them under the new order.
    descending.wrapper->rootSortOrder = 1;
    descending.wrapper->setSampleRate (48000.0f);
    descending.wrapper->processSample (0.0);
    // There is no zero whose pairing could change, and comparing the slots 1, 2, 3 with 3, 2, 1
    // gives a difference of at most 2, far below the default threshold of 1000.
    EXPECT_FALSE (descending.wrapper->crossfadeActive);
    expectSection (descending.section (0), { 3, 0 }, { 3, 1 }, "pole -3 first");
    expectSection (descending.section (2), { 1, 0 }, { 1, 1 }, "pole -1 last");
}

TEST (FilterFactorizer, NegativeGainIsCarriedByTheFirstSectionAlone)
{
    Rig<3> rig (48000.0f, { -6.0 }, { 6.0, 11.0, 6.0, 1.0 });
    ASSERT_EQ (rig.wrapper->currentSectionCount, 3);
    // The gain at zero frequency is -6 / 6 = -1. The first section takes the sign, and the other
    // two keep the numerators 2 and 3 they have for a positive gain.
    EXPECT_NEAR (rig.section (0).analogNumerator[0], -1.0, 1e-12);
    EXPECT_NEAR (rig.section (1).analogNumerator[0], 2.0, 1e-12);
    EXPECT_NEAR (rig.section (2).analogNumerator[0], 3.0, 1e-12);
}

TEST (FilterFactorizer, CascadeKeepsTheOverallGainOfTheFilter)
{
    // Zeros and poles of mixed kinds, gain 7: the cascade's analog response equals the filter's.
    const auto numerator = polynomialFromRoots ({ Complex (-300, 2000), Complex (-300, -2000), -50.0 }, 7.0);
    const auto denominator = polynomialFromRoots ({ Complex (-800, 900), Complex (-800, -900), -100.0, -20000.0 }, 1.0);
    Rig<4> rig (48000.0f, numerator, denominator);
    // Zero checks the static gain, 100 and 3000 lie among the roots, and 1e5 lies above all of
    // them, where a wrong leading coefficient would show.
    for (double w : { 0.0, 100.0, 3000.0, 1.0e5 })
    {
        // Sections in series multiply, so the product of their magnitudes must equal the magnitude
        // of the unfactored ratio, however the gain is divided among them.
        double cascade = 1.0;
        for (int k = 0; k < rig.wrapper->currentSectionCount; ++k)
        {
            auto& s = rig.section (k);
            cascade *= analogValue (s.analogNumerator.get(), s.order, Complex (0, w))
                     / analogValue (s.analogDenominator.get(), s.order, Complex (0, w));
        }
        const double expected = analogValue (numerator.data(), 3, Complex (0, w)) / analogValue (denominator.data(), 4, Complex (0, w));
        // The tolerance scales with the expected value, since the response falls far below 1 at
        // high frequency and an absolute limit would accept almost anything there.
        EXPECT_NEAR (cascade, expected, 1e-9 * expected) << "omega " << w;
    }
}

//==============================================================================
TEST (FilterFactorizer, UnchangedCoefficientsPublishNothing)
{
    Rig<2> rig (48000.0f, { 1.0 }, { 1.0, 1.0e-3, 1.0e-7 });
    // The parameter value does change here, but the polynomials it leads to are identical. The
    // wrapper must compare coefficients rather than count parameter calls, or every such call
    // would cost a factorisation.
    rig.filter->setNext ({ 1.0 }, { 1.0, 1.0e-3, 1.0e-7 });
    rig.wrapper->setParameter (0, 0.9f);
    EXPECT_EQ (rig.wrapper->pendingCoefficients, rig.wrapper->currentCoefficients);
}

TEST (FilterFactorizer, OnlyTheLastOfTwoChangesIsApplied)
{
    Rig<2> rig (48000.0f, { 1.0 }, { 1.0, 1.0e-3, 1.0e-7 });
    // No sample runs between the two changes, so the second overwrites the first while it is still
    // waiting. The set with the numerator 2 is never adopted.
    rig.change ({ 2.0 }, { 1.0, 2.0e-3, 1.0e-7 });
    rig.change ({ 3.0 }, { 1.0, 3.0e-3, 1.0e-7 });
    rig.wrapper->processSample (0.0);

    EXPECT_EQ (rig.wrapper->pendingCoefficients, rig.wrapper->currentCoefficients);
    EXPECT_EQ (rig.wrapper->currentCoefficients[0], 3.0);
    // The coefficient buffer holds the N + 1 numerator entries first, then the denominator. With N
    // = 2 the denominator starts at index 3, so 3 + 1 is its s term.
    EXPECT_EQ (rig.wrapper->currentCoefficients[3 + 1], 3.0e-3);
    // The spare buffer must stay distinct from the current one, otherwise writing the next change
    // would alter the coefficients in use.
    EXPECT_NE (rig.wrapper->spareCoefficients, rig.wrapper->currentCoefficients);
}

TEST (FilterFactorizer, SmallChangeWithTheSameStructureHandsOverEachSectionsState)
{
    Rig<4> rig (48000.0f, { 1.0 }, polynomialFromRoots ({ Complex (-500, 2000), Complex (-500, -2000), -300.0, -9000.0 }, 1.0));
    // A step input fills the histories with nonzero values, so a hand-over that cleared them would
    // be noticed.
    for (int i = 0; i < 200; ++i)
        rig.wrapper->processSample (1.0);

    std::vector<std::vector<double>> histories;
    for (int k = 0; k < rig.wrapper->currentSectionCount; ++k)
        histories.push_back ({ rig.section (k).inputHistory[1], rig.section (k).inputHistory[2],
                               rig.section (k).outputHistory[1], rig.section (k).outputHistory[2] });

    // The pair's magnitude moves by about 2.4 and the small real pole by 5, both below the
    // threshold of 1000, and the order of pole kinds stays real, pair, real. That allows state to
    // pass from section to section without a crossfade.
    rig.change ({ 1.0 }, polynomialFromRoots ({ Complex (-510, 2000), Complex (-510, -2000), -305.0, -9000.0 }, 1.0));
    rig.wrapper->processBlock (nullptr, nullptr, 0); // no samples: nothing adopted yet
    const double* previous = rig.wrapper->currentCoefficients;
    const double before = rig.wrapper->processSample (1.0);
    EXPECT_NE (rig.wrapper->currentCoefficients, previous);
    EXPECT_FALSE (rig.wrapper->crossfadeActive);
    (void) before;

    // The sample just processed shifted the histories by one: entry 2 now holds the old entry 1.
    for (int k = 0; k < rig.wrapper->currentSectionCount; ++k)
    {
        EXPECT_EQ (rig.section (k).inputHistory[2], histories[static_cast<std::size_t> (k)][0]) << "section " << k;
        EXPECT_EQ (rig.section (k).outputHistory[2], histories[static_cast<std::size_t> (k)][2]) << "section " << k;
    }
}

TEST (FilterFactorizer, ChangeOfExactlyTheThresholdStartsACrossfade)
{
    const auto oldDen = polynomialFromRoots ({ -1.0, -10.0 }, 1.0);
    const auto newDen = polynomialFromRoots ({ -3.0, -10.0 }, 1.0);
    // The pole moves from -1 to -3, a magnitude change of exactly 2. A threshold of 2 must trigger
    // and the next larger double must not, which fixes the comparison as greater than or equal.
    for (double threshold : { 2.0, std::nextafter (2.0, 3.0) })
    {
        Rig<2> rig (100.0f, { 1.0 }, oldDen);
        rig.wrapper->magnitudeChangeThreshold = threshold;
        // Ten milliseconds at 100 Hz would be a one-sample ramp, already over when the flag is
        // read after the first sample. A longer ramp keeps the crossfade visible.
        rig.wrapper->crossfadeLength = 100;
        rig.change ({ 1.0 }, newDen);
        rig.wrapper->processSample (1.0);
        EXPECT_EQ (rig.wrapper->crossfadeActive, threshold == 2.0) << "threshold " << threshold;
    }

    Rig<2> never (100.0f, { 1.0 }, oldDen);
    // A threshold of zero would make any change crossfade, so this shows that shape 0 takes
    // precedence over the threshold.
    never.wrapper->magnitudeChangeThreshold = 0.0;
    never.wrapper->crossfadeShape = 0;
    never.change ({ 1.0 }, newDen);
    never.wrapper->processSample (1.0);
    EXPECT_FALSE (never.wrapper->crossfadeActive) << "crossfade shape 0 never crossfades";
}

TEST (FilterFactorizer, VanishingZeroChangesThePairingAndCrossfades)
{
    Rig<2> rig (48000.0f, { 1.0, 1.0e-3 }, { 1.0, 1.0e-3, 1.0e-7 });
    // The old numerator has a zero at -1000 and the new one has none, while the poles stay put.
    // The pairing entry therefore becomes -1, meaning no pole, and that alone starts the
    // crossfade.
    rig.change ({ 1.0 }, { 1.0, 1.0e-3, 1.0e-7 });
    rig.wrapper->processSample (1.0);
    EXPECT_TRUE (rig.wrapper->crossfadeActive);
    EXPECT_EQ (rig.wrapper->assignment[0], -1);
}

/** Crossfade weights seen from outside: the output is old * (1 - w) + new * w, where old is a
    twin that never changed and new a fresh filter with the new coefficients (crossfades start
    the new cascade from silence in state transfer mode 2). */
std::vector<double> measuredWeights (int shape, int ramp, int samples)
{
    const std::vector<double> num { 1.0 }, oldDen { 1.0, 1.0e-3 }, newDen { 1.0, 1.0e-4 };
    Rig<1> rig (48000.0f, num, oldDen), oldTwin (48000.0f, num, oldDen), newTwin (48000.0f, num, newDen);
    // The twins get the same settings as the rig, so that the only differences left are the
    // coefficients and the signal history.
    for (auto* r : { &rig, &oldTwin, &newTwin })
    {
        r->wrapper->crossfadeShape = shape;
        r->wrapper->sectionUpdateMode = 2;
        r->wrapper->magnitudeChangeThreshold = 0.0;
        r->wrapper->crossfadeLength = ramp;
    }
    // The new twin is left out of the warm-up on purpose: it must start from empty histories, just
    // as the rig's incoming cascade does.
    for (int i = 0; i < 50; ++i)
    {
        rig.wrapper->processSample (1.0);
        oldTwin.wrapper->processSample (1.0);
    }

    rig.change (num, newDen);
    std::vector<double> weights;
    for (int i = 0; i < samples; ++i)
    {
        const double x = 1.0 + 0.1 * i;
        const double y = rig.wrapper->processSample (x);
        const double yOld = oldTwin.wrapper->processSample (x);
        const double yNew = newTwin.wrapper->processSample (x);
        // Solves y = yOld (1 - w) + yNew w for w: outputs of 0.6 old, 0.2 new and 0.5 measured
        // give 0.25. The two twins must differ at every sample, which their time constants of 1 ms
        // and 0.1 ms and their different histories bring about.
        weights.push_back ((y - yOld) / (yNew - yOld));
    }
    return weights;
}

TEST (FilterFactorizer, LinearCrossfadeWeightsRunFromZeroOverTheRamp)
{
    // The first sample still has weight 0, the fifth has 4 / 8 = 0.5 and the last of the ramp 7 /
    // 8. Full weight is reached one sample after the ramp.
    const int ramp = 8;
    const auto w = measuredWeights (1, ramp, ramp + 3);
    for (int i = 0; i < ramp; ++i)
        EXPECT_NEAR (w[static_cast<std::size_t> (i)], static_cast<double> (i) / ramp, 1e-9) << "sample " << i;
    for (int i = ramp; i < ramp + 3; ++i)
        EXPECT_NEAR (w[static_cast<std::size_t> (i)], 1.0, 1e-9) << "after the ramp, sample " << i;
}

TEST (FilterFactorizer, CurvedCrossfadeWeightIsOneTenthHalfWay)
{
    const auto w = measuredWeights (2, 8, 8);
    // Both values fit w = f / (9 - 8f), where f is the position in the ramp: f = 0.5 gives 0.5 / 5
    // = 0.1 and f = 0.25 gives 0.25 / 7. The curve starts slowly and makes most of its change near
    // the end.
    EXPECT_NEAR (w[4], 0.1, 1e-9);
    EXPECT_NEAR (w[2], 0.25 / (9.0 - 2.0), 1e-9);
}

TEST (FilterFactorizer, SShapedCrossfadeStartsAndEndsFlat)
{
    const int ramp = 30;
    const auto w = measuredWeights (3, ramp, ramp + 2);
    // Includes the sample at index ramp, where f = 1 and the formula gives exactly full weight, so
    // the join between ramp and steady running is covered. The curve's slope is zero at both ends.
    for (int i = 0; i <= ramp; ++i)
    {
        const double f = static_cast<double> (i) / ramp;
        EXPECT_NEAR (w[static_cast<std::size_t> (i)], f * f * (3.0 - 2.0 * f), 1e-9) << "sample " << i;
    }
    // The last fifteenth of the ramp makes about 1 % of the change (the curved shape: 39 %).
    EXPECT_LT (1.0 - w[static_cast<std::size_t> (ramp - 2)], 0.015);
}

TEST (FilterFactorizer, ChangeDuringACrossfadeWaitsUntilItEnds)
{
    Rig<1> rig (48000.0f, { 1.0 }, { 1.0, 1.0e-3 });
    rig.wrapper->magnitudeChangeThreshold = 0.0;
    rig.wrapper->crossfadeLength = 4;
    rig.change ({ 1.0 }, { 1.0, 2.0e-3 });
    // This sample adopts the change and is also the first of the four ramp samples, which is why
    // the loop below needs only three more.
    rig.wrapper->processSample (1.0);
    ASSERT_TRUE (rig.wrapper->crossfadeActive);

    rig.change ({ 1.0 }, { 1.0, 3.0e-3 });
    // The later change has to stay pending for the whole ramp, because both cascades are already
    // in use. It is taken by the first sample after the ramp, not by the one that ends it.
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NE (rig.wrapper->pendingCoefficients, rig.wrapper->currentCoefficients) << i;
        rig.wrapper->processSample (1.0);
    }
    EXPECT_FALSE (rig.wrapper->crossfadeActive);
    rig.wrapper->processSample (1.0);
    EXPECT_EQ (rig.wrapper->pendingCoefficients, rig.wrapper->currentCoefficients);
    EXPECT_EQ (rig.wrapper->currentCoefficients[2 + 1], 3.0e-3);
    EXPECT_TRUE (rig.wrapper->crossfadeActive) << "the waiting change crossfades in turn";
}

TEST (FilterFactorizer, SettleTakesTheNewestCoefficientsAtOnceAndEndsACrossfade)
{
    Rig<1> rig (48000.0f, { 1.0 }, { 1.0, 1.0e-3 });
    rig.wrapper->magnitudeChangeThreshold = 0.0; // every change would crossfade
    rig.wrapper->crossfadeLength = 100;
    rig.change ({ 1.0 }, { 1.0, 2.0e-3 });
    // Takes the waiting coefficients without processing a sample and without a ramp, so the next
    // sample finds nothing to adopt and starts no crossfade despite the zero threshold.
    rig.wrapper->settle();
    EXPECT_EQ (rig.wrapper->pendingCoefficients, rig.wrapper->currentCoefficients);
    EXPECT_EQ (rig.wrapper->currentCoefficients[2 + 1], 2.0e-3);
    rig.wrapper->processSample (1.0);
    EXPECT_FALSE (rig.wrapper->crossfadeActive);

    // A running crossfade ends, and a change that waited for it is taken too.
    rig.change ({ 1.0 }, { 1.0, 3.0e-3 });
    rig.wrapper->processSample (1.0);
    ASSERT_TRUE (rig.wrapper->crossfadeActive);
    rig.change ({ 1.0 }, { 1.0, 4.0e-3 });
    // Two things are open here, a ramp towards 3e-3 and a waiting 4e-3. One call must clear both
    // and leave the ramp position at zero for the next crossfade.
    rig.wrapper->settle();
    EXPECT_FALSE (rig.wrapper->crossfadeActive);
    EXPECT_EQ (rig.wrapper->crossfadePosition, 0.0);
    EXPECT_EQ (rig.wrapper->currentCoefficients[2 + 1], 4.0e-3);

    // From then on the output is that of a cascade built with those coefficients and
    // fed the same signal.
    Rig<1> twin (48000.0f, { 1.0 }, { 1.0, 4.0e-3 });
    // Zeros fed to a fresh cascade leave its histories at zero, the state that reset brings the
    // rig to, so equal input must then give equal output.
    for (int i = 0; i < 2000; ++i)
        twin.wrapper->processSample (0.0);
    rig.wrapper->reset();
    for (int i = 0; i < 5; ++i)
        EXPECT_DOUBLE_EQ (rig.wrapper->processSample (1.0 + i), twin.wrapper->processSample (1.0 + i)) << "sample " << i;
}

TEST (FilterFactorizer, BlockProcessingMatchesSampleProcessingThroughACrossfade)
{
    Rig<4> blockRig (48000.0f, { 1.0 }, polynomialFromRoots ({ Complex (-500, 2000), Complex (-500, -2000), -300.0, -9000.0 }, 1.0));
    Rig<4> sampleRig (48000.0f, { 1.0 }, polynomialFromRoots ({ Complex (-500, 2000), Complex (-500, -2000), -300.0, -9000.0 }, 1.0));
    for (auto* r : { &blockRig, &sampleRig })
    {
        // The middle poles move from a magnitude of about 2062 to 800 and 1200, well over this
        // threshold. The ramp of 40 is shorter than the 64-sample block, so in round 1 the switch
        // back to steady running falls inside a block.
        r->wrapper->magnitudeChangeThreshold = 2.0;
        r->wrapper->sectionUpdateMode = 2;
        r->wrapper->crossfadeShape = 2;
        r->wrapper->crossfadeLength = 40;
    }

    std::vector<double> buffer (64);
    for (int round = 0; round < 3; ++round)
    {
        if (round == 1)
        {
            const auto den = polynomialFromRoots ({ -800.0, -1200.0, -300.0, -9000.0 }, 1.0);
            blockRig.change ({ 1.0 }, den);
            sampleRig.change ({ 1.0 }, den);
        }
        for (std::size_t i = 0; i < buffer.size(); ++i)
            buffer[i] = std::sin (0.05 * static_cast<double> (i + 64 * static_cast<std::size_t> (round)));
        // The block runs in place and overwrites its input, so the sample-by-sample rig needs this
        // copy.
        const auto input = buffer;
        blockRig.wrapper->processBlock (buffer.data(), buffer.data(), static_cast<int> (buffer.size()));
        for (std::size_t i = 0; i < buffer.size(); ++i)
            EXPECT_NEAR (buffer[i], sampleRig.wrapper->processSample (input[i]), 1e-12) << "round " << round << " sample " << i;
    }
}

TEST (FilterFactorizer, SteadyBlocksEqualSampleBySampleToTheBit)
{
    // First- and second-order sections in one cascade, run over blocks of several lengths
    // (in place) and sample by sample.
    const auto den = polynomialFromRoots ({ Complex (-500, 2000), Complex (-500, -2000), -300.0, -9000.0, Complex (-40, 90), Complex (-40, -90), -7.0 }, 1.0);
    const auto num = polynomialFromRoots ({ -20.0, Complex (-100, 400), Complex (-100, -400) }, 3.0);
    Rig<7> blockRig (48000.0f, num, den), sampleRig (48000.0f, num, den);
    // Two complex pole pairs and three real poles give five sections. The count also shows that
    // the complex zero pair went to a pole pair; on two real poles it would have merged them and
    // left four.
    ASSERT_EQ (blockRig.wrapper->currentSectionCount, 5);
    int start = 0;
    // The lengths include a single sample and both neighbours of 32, so block handling that works
    // in groups has to deal with remainders. The running start index keeps the signal continuous
    // from one block to the next.
    for (int length : { 100, 1, 31, 32, 33, 257 })
    {
        std::vector<double> buffer (static_cast<std::size_t> (length));
        for (int i = 0; i < length; ++i)
            buffer[static_cast<std::size_t> (i)] = std::sin (0.05 * (start + i)) + (start + i == 0 ? 1.0 : 0.0);
        const auto input = buffer;
        blockRig.wrapper->processBlock (buffer.data(), buffer.data(), length);
        // Exact equality is asked for, not a tolerance: the block path must do the same arithmetic
        // in the same order as the sample path. Histories carry over, so one mismatch would
        // spread, and the test stops at the first.
        for (int i = 0; i < length; ++i)
            ASSERT_EQ (buffer[static_cast<std::size_t> (i)], sampleRig.wrapper->processSample (input[static_cast<std::size_t> (i)]))
                << "block of " << length << ", sample " << i;
        start += length;
    }
}

//==============================================================================
TEST (FilterFactorizer, ConjugatePairSplitIntoTwoRealPolesSplitsTheBiquadState)
{
    Rig<2> rig (48000.0f, { 1.0 }, polynomialFromRoots ({ Complex (-1000, 100), Complex (-1000, -100) }, 1.0));
    for (int i = 0; i < 30; ++i)
        rig.wrapper->processSample (std::sin (0.2 * i) + 0.5);
    ASSERT_EQ (rig.wrapper->currentSectionCount, 1);
    auto& old = rig.section (0);
    // The values are copied before the change, because the hand-over may write to this same
    // section.
    const double x1 = old.inputHistory[1], x2 = old.inputHistory[2], y1 = old.outputHistory[1], y2 = old.outputHistory[2];

    // The pair has a magnitude of about 1005 and the new poles 950 and 1050, so each root moves by
    // about 50 and no crossfade starts. One biquad becomes two first-order sections, and the
    // signal w between them, which never existed before, has to be worked out from the old
    // histories.
    rig.change ({ 1.0 }, polynomialFromRoots ({ -950.0, -1050.0 }, 1.0));
    rig.wrapper->processSample (0.0); // adopts the change, then shifts the handed-over values to entry 2
    ASSERT_FALSE (rig.wrapper->crossfadeActive);
    ASSERT_EQ (rig.wrapper->currentSectionCount, 2);
    auto& a = rig.section (0);
    auto& b = rig.section (1);

    // a took the old input history, b the old output history, and w sits between them.
    EXPECT_EQ (a.inputHistory[2], x1);
    EXPECT_EQ (b.outputHistory[2], y1);
    const double w1 = a.outputHistory[2];
    EXPECT_EQ (b.inputHistory[2], w1);

    // Both direct form I equations held at the hand-over sample.
    const double* ba = a.digitalNumerator.get();
    const double* aa = a.digitalDenominator.get();
    const double* bb = b.digitalNumerator.get();
    const double* ab = b.digitalDenominator.get();
    // a: w1 = b0a x1 + b1a x2 - a1a w2 and b: y1 = b0b w1 + b1b w2 - a1b y2; w2 has been shifted
    // out, so take it from a's equation and check b's.
    const double w2FromA = (ba[0] * x1 + ba[1] * x2 - w1) / aa[1];
    // With w2 recovered from the first section, the second must reproduce the old output y1. A
    // wrong intermediate state would fail here and would be heard as a step at the change.
    EXPECT_NEAR (bb[0] * w1 + bb[1] * w2FromA - ab[1] * y2, y1, 1e-9 * std::max (1.0, std::fabs (y1)));
}

TEST (FilterFactorizer, TwoRealPolesMergedIntoAPairTakeTheOuterHistories)
{
    Rig<2> rig (48000.0f, { 1.0 }, polynomialFromRoots ({ -950.0, -1050.0 }, 1.0));
    for (int i = 0; i < 30; ++i)
        rig.wrapper->processSample (std::sin (0.2 * i) + 0.5);
    ASSERT_EQ (rig.wrapper->currentSectionCount, 2);
    // In a series of two sections, the input of the first and the output of the last are those of
    // the whole. A biquad replacing both needs just these; the signal between them is dropped.
    const double x1 = rig.section (0).inputHistory[1];
    const double y1 = rig.section (1).outputHistory[1];

    rig.change ({ 1.0 }, polynomialFromRoots ({ Complex (-1000, 100), Complex (-1000, -100) }, 1.0));
    rig.wrapper->processSample (0.0);
    ASSERT_EQ (rig.wrapper->currentSectionCount, 1);
    EXPECT_EQ (rig.section (0).inputHistory[2], x1);
    EXPECT_EQ (rig.section (0).outputHistory[2], y1);
}

TEST (FilterFactorizer, ReorderedSectionsEachKeepTheStateOfTheirOrder)
{
    // Old: real pole (small) then a pair (large); new: pair (small) then real pole (large).
    Rig<3> rig (48000.0f, { 1.0 }, polynomialFromRoots ({ -100.0, Complex (-300, 300), Complex (-300, -300) }, 1.0));
    for (int i = 0; i < 30; ++i)
        rig.wrapper->processSample (std::sin (0.2 * i) + 0.5);
    ASSERT_EQ (rig.section (0).order, 1);
    ASSERT_EQ (rig.section (1).order, 2);
    const double first = rig.section (0).outputHistory[1];
    const double second = rig.section (1).outputHistory[1];

    // Sorted by magnitude, the new pair (42) would come before the real pole (500), whereas the
    // old order was real pole (100), then pair (424). Pairing by position would hand first-order
    // state to a biquad, so the sections are matched by order instead.
    rig.change ({ 1.0 }, polynomialFromRoots ({ -500.0, Complex (-30, 30), Complex (-30, -30) }, 1.0));
    rig.wrapper->processSample (0.0);
    ASSERT_FALSE (rig.wrapper->crossfadeActive);
    ASSERT_EQ (rig.wrapper->currentSectionCount, 2);
    EXPECT_EQ (rig.section (0).order, 1) << "the hand-over restores the old order of section kinds";
    EXPECT_EQ (rig.section (1).order, 2);
    EXPECT_EQ (rig.section (0).outputHistory[2], first);
    EXPECT_EQ (rig.section (1).outputHistory[2], second);
}

//==============================================================================
TEST (FilterFactorizer, RampKeepsItsDurationAcrossRateChanges)
{
    Rig<9> rig (44100.0f, { 1.0 }, { 1.0, 1.0e-3 });
    EXPECT_EQ (rig.wrapper->crossfadeLength, 441);
    // The rate is the one already in use, yet the coefficients must be published again. Tests that
    // change a sort or assignment mode depend on this to force a new factorisation.
    rig.wrapper->setSampleRate (44100.0f);
    EXPECT_EQ (rig.wrapper->crossfadeLength, 441);
    EXPECT_NE (rig.wrapper->pendingCoefficients, rig.wrapper->currentCoefficients) << "a rate change always refactorises";
    rig.wrapper->processSample (0.0);
    EXPECT_EQ (rig.wrapper->pendingCoefficients, rig.wrapper->currentCoefficients);

    rig.wrapper->setSampleRate (48000.0f);
    // The length scales with the rate: 441 * 48000 / 44100 = 480, still ten milliseconds.
    EXPECT_EQ (rig.wrapper->crossfadeLength, 480);
    EXPECT_EQ (rig.filter->getSampleRate(), 48000.0f);

    Rig<9> power (44100.0f, { 1.0 }, { 1.0, 1.0e-3 });
    // A ramp set by hand keeps its time as well. 150 ms are 6615 samples at 44100 Hz and 7200 at
    // 48000 Hz, so the wrapper rescales the present length instead of returning to its default.
    power.wrapper->crossfadeLength = static_cast<int> (std::ceil (44100.0f * 150.0f / 1000.0f));
    EXPECT_EQ (power.wrapper->crossfadeLength, 6615);
    power.wrapper->setSampleRate (48000.0f);
    EXPECT_EQ (power.wrapper->crossfadeLength, 7200);
}

TEST (FilterFactorizer, RatesThatAreNotPositiveAndFiniteAreRefused)
{
    Rig<2> rig (48000.0f, { 1.0 }, { 1.0, 1.0e-3, 1.0e-7 });
    const auto digital = rig.filter->digitalDenominator;
    // NaN needs its own case because every ordered comparison with it is false, so a test for
    // values at or below zero would let it through.
    for (float bad : { 0.0f, -44100.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        // The rate is offered both through the wrapper and to the filter directly, as each has to
        // refuse it without help from the other.
        rig.wrapper->setSampleRate (bad);
        rig.filter->setSampleRate (bad);
        EXPECT_EQ (rig.filter->getSampleRate(), 48000.0f) << bad;
        EXPECT_EQ (rig.wrapper->crossfadeLength, 480) << bad;
        EXPECT_EQ (rig.wrapper->pendingCoefficients, rig.wrapper->currentCoefficients) << bad;
    }
    EXPECT_EQ (rig.filter->digitalDenominator, digital);
    EXPECT_TRUE (std::isfinite (rig.wrapper->processSample (1.0)));
}

TEST (FilterFactorizer, SectionsAreDigitisedAtTheNewRate)
{
    Rig<2> rig (44100.0f, { 1.0 }, { 1.0, 1.0e-3, 1.0e-7 });
    rig.wrapper->setSampleRate (96000.0f);
    // The sections keep their old digital coefficients until this sample adopts the new rate. The
    // reset then clears the histories so that both filters start their impulse response from rest.
    rig.wrapper->processSample (0.0);
    rig.wrapper->reset();

    ScriptedFilter<2> direct (96000.0f, { 1.0 }, { 1.0, 1.0e-3, 1.0e-7 });
    for (int i = 0; i < 32; ++i)
        EXPECT_NEAR (rig.wrapper->processSample (i == 0 ? 1.0 : 0.0), direct.processSample (i == 0 ? 1.0 : 0.0), 1e-12) << i;
}

//==============================================================================
// When the roots cannot be found the wrapper keeps the cascade it has, instead of building
// sections from root entries that were never written, and counts the event.
TEST (FilterFactorizer, KeepsThePreviousCascadeWhenRootsAreNotFound)
{
    Rig<4> rig (48000.0f, { 1.0 }, polynomialFromRoots ({ -300.0, -900.0, -5000.0, -20000.0 }, 1.0));
    Rig<4> reference (48000.0f, { 1.0 }, polynomialFromRoots ({ -300.0, -900.0, -5000.0, -20000.0 }, 1.0));
    // Kept for comparison after the failed change: the cascade must still consist of the very same
    // sections, not of equal ones built again.
    const auto sections = rig.wrapper->currentSections;

    auto broken = polynomialFromRoots ({ -300.0, -900.0, -5000.0, -20000.0 }, 1.0);
    broken[2] = std::numeric_limits<double>::quiet_NaN();
    rig.change ({ 1.0 }, broken);
    for (int i = 0; i < 100; ++i)
    {
        const double x = std::sin (0.1 * i);
        const double y = rig.wrapper->processSample (x);
        ASSERT_TRUE (std::isfinite (y)) << i;
        // Exact equality with an untouched twin shows that the failed attempt altered neither
        // coefficients nor histories.
        EXPECT_EQ (y, reference.wrapper->processSample (x)) << i;
    }
    EXPECT_EQ (rig.wrapper->failedFactorisations, 1u) << "counted once, not retried every sample";
    EXPECT_EQ (rig.wrapper->currentSections, sections);
    EXPECT_FALSE (rig.wrapper->crossfadeActive);

    // A good change afterwards is factorised as usual.
    rig.change ({ 1.0 }, polynomialFromRoots ({ -310.0, -900.0, -5000.0, -20000.0 }, 1.0));
    rig.wrapper->processSample (0.0);
    // The counter adds up failures, so a later success leaves it at 1 and does not clear it.
    EXPECT_EQ (rig.wrapper->failedFactorisations, 1u);
    EXPECT_EQ (rig.wrapper->pendingCoefficients, rig.wrapper->currentCoefficients);
}

TEST (FilterFactorizer, UnsolvableFilterAtConstructionIsSilentAndCounted)
{
    Rig<3> rig (48000.0f, { 1.0 }, { 1.0, std::numeric_limits<double>::infinity(), 1.0, 1.0 });
    EXPECT_EQ (rig.wrapper->failedFactorisations, 1u);
    // Zero sections also occur for a plain gain, as in the constant case, where output still
    // passes. The silence checked next therefore has to come from the gain, not from the count.
    EXPECT_EQ (rig.wrapper->currentSectionCount, 0);
    EXPECT_EQ (rig.wrapper->processSample (1.0), 0.0);
}

} // namespace
} // namespace kxdsp
