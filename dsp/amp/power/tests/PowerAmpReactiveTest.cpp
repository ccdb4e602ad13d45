/*
 * Checks the reactive power-amp filter in its variants 0 and 2, from the control laws through the
 * analog polynomials to the digital filter made from them. makeReactive writes six controls and
 * recomputes with the last one; the tests then read the filter's public coefficient arrays, lowest
 * power of s first. Helpers turn those arrays into poles, zeros and decibels for comparison with
 * tables. The later tests fix which writes may change coefficients, what out-of-range controls do,
 * when listeners are called and what a new sample rate touches.
 */
#include "dsp/amp/power/tests/PowerAmpTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

using namespace kx::amp;
using namespace kx::amp::testing;
using P = QRTMorvane100PowerAmpReactive;

namespace
{
// The coefficients run from about 1e38 down to 1e-8, so no absolute tolerance could suit them all.
constexpr double coefficientTolerance = 1e-9; // relative

// At the amp's default controls (Presence, Depth, ModFeedback 0.5, Feedback 0) with load model 1.
const double referenceV0Den[10] = { 4.0180345610e33, 1.7307760363e31, 2.9980158764e28, 2.9919198358e25, 1.5336079636e22,
                                    3.0417705872e18, 1.6065190640e14, 1.0162523049e8,  1.6191761435e1,  4.5554413502e-8 };
// The negative s^7 entry is intended: this numerator has a zero pair in the right half-plane,
// listed as (7.334e5, 7.834e5) Hz in the root table below. Only the denominator has to keep its
// roots on the left.
const double referenceV0Num[10] = { 7.3231504207e34, 2.0054118736e32, 3.2943137095e29, 3.4519066470e26, 1.6420486804e23,
                                    2.0871955995e19, 4.5185381023e14, -8.9929822932e7, 9.6127615039e0,  4.5554413502e-8 };
// Variant 2 has order 8, so its s^9 entries are exactly 0 in both polynomials. Its DC gain is
// 3.5282744504e37 / 1.5910737100e38 = 0.221754.
const double referenceV2Den[10] = { 1.5910737100e38, 4.2715415448e35, 7.0116178722e32, 7.2720312872e29, 3.4110725379e26,
                                    4.4105661111e22, 1.1100537888e18, 3.9388901182e12, 1.9436549761e4,  0.0 };
const double referenceV2Num[10] = { 3.5282744504e37, 4.9389467014e35, 8.5659176748e32, 7.5054612358e29, 3.9093579618e26,
                                    6.7932502633e22, 3.6321190980e18, 1.4203884086e13, 7.0106209392e4,  0.0 };

// Compares the ratio of actual to expected with 1, which makes the tolerance relative. An expected
// 0 cannot be divided by, so there the actual value must be exactly 0; a tiny remainder would
// raise the polynomial's degree and add a far-off root.
void expectCoefficients (const double* actual, const double* expected, const char* what)
{
    for (int k = 0; k < 10; ++k)
    {
        if (expected[k] == 0.0)
            EXPECT_EQ (actual[k], 0.0) << what << " s^" << k;
        else
            EXPECT_NEAR (actual[k] / expected[k], 1.0, coefficientTolerance) << what << " s^" << k << ": " << actual[k];
    }
}

} // namespace

TEST (PowerAmpReactiveLaws, ControlLawsAtTheirEndsAndKnee)
{
    // The three points lie on 10000 (1 - p) + 1: the resistance falls as presence rises and ends
    // at 1, not at 0.
    EXPECT_EQ (P::presenceResistance (0.0f), 10001.0);
    EXPECT_EQ (P::presenceResistance (0.5f), 5001.0);
    EXPECT_EQ (P::presenceResistance (1.0f), 1.0);

    EXPECT_EQ (P::depthResistance (0.0f), 1.0);
    EXPECT_NEAR (P::depthResistance (0.5f), 142201.0057, 5e-5);
    // The middle value comes from the single-precision constant 0.18f, which is slightly above
    // 0.18; times 790000 that gives the extra 0.0057 in the line above. Computing it with a double
    // 0.18 would miss this exact comparison.
    EXPECT_EQ (P::depthResistance (0.5f), static_cast<double> (0.18f) * 790000.0 + 1.0);
    EXPECT_EQ (P::depthResistance (1.0f), 790001.0);

    // A switch and not a slope: below 0.5 the factor is 1.414, from 0.5 up it is 1. NaN falls on
    // the side of 1.
    EXPECT_EQ (P::feedbackFactor (0.0f), 1.414);
    EXPECT_EQ (P::feedbackFactor (0.4999f), 1.414);
    EXPECT_EQ (P::feedbackFactor (0.5f), 1.0);
    EXPECT_EQ (P::feedbackFactor (std::numeric_limits<float>::quiet_NaN()), 1.0);

    // The points lie on 20000 + 38000 x, for example 20000 + 19000 = 39000 at half travel.
    EXPECT_EQ (P::feedbackResistance (0.0f), 20000.0);
    EXPECT_EQ (P::feedbackResistance (0.5f), 39000.0);
    EXPECT_EQ (P::feedbackResistance (1.0f), 58000.0);

    // The product is taken in single precision and widened afterwards. 40.0f * 0.1f rounds to 4
    // there, while the same product in double precision would keep the error of 0.1f and give
    // about 4.00000006.
    EXPECT_EQ (P::levelResistance (0.1f), static_cast<double> (40.0f * 0.1f));
    EXPECT_EQ (P::levelResistance (0.5f), 20.0);
}

TEST (PowerAmpReactiveLaws, LoadModelSelection)
{
    struct Case { float p5; int model; };
    // Five bands of width 0.2, each including its lower edge: 0.1999 is still model 0 and 0.2
    // already model 1. The top edge 1.0 belongs to model 4, and positions outside 0..1 take the
    // nearest end instead of a model -1 or 5.
    const Case cases[] = { { 0.0f, 0 }, { 0.1999f, 0 }, { 0.2f, 1 }, { 0.3f, 1 }, { 0.4f, 2 }, { 0.5f, 2 },
                           { 0.6f, 3 }, { 0.79f, 3 }, { 0.8f, 4 }, { 1.0f, 4 }, { -0.1f, 0 }, { 1.1f, 4 } };
    for (const auto& c : cases)
        EXPECT_EQ (P::loadModelFor (c.p5), c.model) << "p5 = " << c.p5;
}

TEST (PowerAmpReactive, FreshFilterUsesLoadModel2WithAllParametersAtHalf)
{
    for (int variant : { 0, 2 })
    {
        // No parameter is written here, so the coefficients must already have been computed by the
        // constructor.
        P fresh (variant, 48000.0f);
        EXPECT_EQ (fresh.getVariant(), variant);
        for (int i = 0; i < P::numParameters; ++i)
            EXPECT_EQ (fresh.getParameter (i), 0.5f) << i;

        // The helper's own defaults are feedback 0 and load model 0.3, unlike those of a new
        // filter, so both are set to 0.5 here. The arithmetic then has the same inputs on both
        // sides and the arrays must match exactly.
        ReactiveSettings s;
        s.feedback = 0.5f;
        s.loadModel = 0.5f;
        const auto explicitModel2 = makeReactive (variant, s, 48000.0f);
        EXPECT_EQ (fresh.analogDenominator, explicitModel2->analogDenominator) << "variant " << variant;
        EXPECT_EQ (fresh.analogNumerator, explicitModel2->analogNumerator) << "variant " << variant;
        // The digital denominator is scaled so that its first coefficient is 1.
        EXPECT_NEAR (fresh.digitalDenominator[0], 1.0, 1e-15);
        EXPECT_TRUE (std::isfinite (fresh.digitalNumerator[9]));
    }
}

TEST (PowerAmpReactive, ReferenceCoefficientsAtDefaultsWithLoadModel1)
{
    // Empty braces take the defaults of ReactiveSettings: load model position 0.3, which selects
    // model 1, and feedback 0, which selects the factor 1.414.
    const auto v0 = makeReactive (0, {});
    const auto v2 = makeReactive (2, {});
    expectCoefficients (v0->analogDenominator.data(), referenceV0Den, "variant 0 denominator");
    expectCoefficients (v0->analogNumerator.data(), referenceV0Num, "variant 0 numerator");
    expectCoefficients (v2->analogDenominator.data(), referenceV2Den, "variant 2 denominator");
    expectCoefficients (v2->analogNumerator.data(), referenceV2Num, "variant 2 numerator");
}

TEST (PowerAmpReactive, GainsAtDcAndMagnitudesAtDefaults)
{
    struct Case { float loadModel; double gain0, gain2; };
    // Each position lies in the middle of its band, so the rows are load models 1 to 4. Models 2
    // and 4 share the same DC gain although their poles differ.
    const Case cases[] = { { 0.3f, 18.2257, 0.221754 }, { 0.5f, 18.3005, 0.215444 }, { 0.7f, 18.2506, 0.219652 },
                           { 0.9f, 18.3005, 0.215444 } };
    for (const auto& c : cases)
    {
        ReactiveSettings s;
        s.loadModel = c.loadModel;
        // Six significant digits.
        EXPECT_NEAR (dcGain (*makeReactive (0, s)), c.gain0, 5e-6 * c.gain0) << "load model p5 = " << c.loadModel;
        EXPECT_NEAR (dcGain (*makeReactive (2, s)), c.gain2, 5e-6 * c.gain2) << "load model p5 = " << c.loadModel;
    }

    const auto v0 = makeReactive (0, {});
    const auto v2 = makeReactive (2, {});
    struct Magnitude { double hz, v0Db, v2Db; };
    // The table has two decimals, and the tolerance of 0.005 dB used below is half a unit of the
    // last one.
    const Magnitude magnitudes[] = { { 20.0, 24.87, -7.74 }, { 100.0, 18.04, 7.76 }, { 1000.0, 19.58, 1.41 },
                                     { 10000.0, 10.29, 10.00 } };
    for (const auto& m : magnitudes)
    {
        EXPECT_NEAR (analogMagnitudeDb (*v0, m.hz), m.v0Db, 0.005) << m.hz << " Hz, variant 0";
        EXPECT_NEAR (analogMagnitudeDb (*v2, m.hz), m.v2Db, 0.005) << m.hz << " Hz, variant 2";
    }
    // The digital filter follows the prototype well below Nyquist (bilinear warping aside).
    EXPECT_NEAR (digitalMagnitudeDb (*v0, 100.0), 18.04, 0.01);
    // The bilinear transform stretches frequency by tan(x) / x with x = pi f / fs. At 100 Hz and
    // 44.1 kHz x is 0.0071 and the error about 2e-5; at 10 kHz it would exceed 20 per cent, so
    // only a low frequency can be compared with the prototype.
    EXPECT_NEAR (digitalMagnitudeDb (*v2, 100.0), 7.76, 0.01);
}

TEST (PowerAmpReactive, PolesAndZerosAtDefaultsForEveryLoudspeakerLoad)
{
    struct Case
    {
        float loadModel;
        std::vector<RootSpec> poles0, zeros0, poles2, zeros2; // Hz
    };
    // A complex entry counts twice, so variant 0 has nine poles and nine zeros in each row and
    // variant 2 eight of each. Four roots belong to the load and appear both as variant 0 zeros
    // and as variant 2 poles: for 0.3 these are the pair (-32.08, 112.0), -188.1 and -5815. The
    // zeros at -165.1, -1064 and -3.504e7 stay the same for all four loads.
    const Case cases[] = {
        { 0.3f,
          { { -78.81, 0 }, { -76.22, 119.4 }, { -216.5, 0 }, { -604.3, 0 }, { -1988, 0 }, { -4.607e5, 0 }, { -5.488e5, 0 }, { -5.556e7, 0 } },
          { { -32.08, 112.0 }, { -165.1, 0 }, { -188.1, 0 }, { -1064, 0 }, { -5815, 0 }, { 7.334e5, 7.834e5 }, { -3.504e7, 0 } },
          { { -32.08, 112.0 }, { -175.7, 0 }, { -188.1, 0 }, { -1066, 0 }, { -5815, 0 }, { -3.760e4, 0 }, { -3.221e7, 0 } },
          { { -13.11, 0 }, { -175.7, 0 }, { -90.74, 180.2 }, { -1066, 0 }, { -1712, 0 }, { -3.760e4, 0 }, { -3.220e7, 0 } } },
        { 0.5f,
          { { -89.68, 0 }, { -62.59, 137.1 }, { -205.3, 0 }, { -646.7, 0 }, { -2444, 0 }, { -2.787e5, 0 }, { -7.549e5, 0 }, { -5.706e7, 0 } },
          { { -32.33, 135.6 }, { -157.1, 0 }, { -165.1, 0 }, { -1064, 0 }, { -6713, 0 }, { 7.334e5, 7.834e5 }, { -3.504e7, 0 } },
          { { -32.33, 135.6 }, { -157.1, 0 }, { -175.7, 0 }, { -1066, 0 }, { -6713, 0 }, { -3.760e4, 0 }, { -3.221e7, 0 } },
          { { -18.23, 0 }, { -175.7, 0 }, { -91.47, 179.0 }, { -1066, 0 }, { -2007, 0 }, { -3.760e4, 0 }, { -3.220e7, 0 } } },
        { 0.7f,
          { { -27.75, 0 }, { -11.90, 117.9 }, { -187.0, 0 }, { -839.6, 0 }, { -2185, 0 }, { -4.931e5, 2.715e5 }, { -5.372e7, 0 } },
          { { -33.75, 0 }, { -4.655, 118.2 }, { -165.1, 0 }, { -1064, 0 }, { -1.239e4, 0 }, { 7.334e5, 7.834e5 }, { -3.504e7, 0 } },
          { { -33.75, 0 }, { -4.655, 118.2 }, { -175.7, 0 }, { -1066, 0 }, { -1.239e4, 0 }, { -3.760e4, 0 }, { -3.221e7, 0 } },
          { { -12.50, 0 }, { -30.21, 121.8 }, { -175.7, 0 }, { -1066, 0 }, { -1496, 0 }, { -3.760e4, 0 }, { -3.220e7, 0 } } },
        { 0.9f,
          { { -78.84, 0 }, { -41.95, 135.6 }, { -193.1, 0 }, { -890.3, 0 }, { -1210, 0 }, { -2.565e5, 0 }, { -7.809e5, 0 }, { -5.738e7, 0 } },
          { { -108.6, 0 }, { -27.25, 136.3 }, { -165.1, 0 }, { -1064, 0 }, { -4675, 0 }, { 7.334e5, 7.834e5 }, { -3.504e7, 0 } },
          { { -108.6, 0 }, { -27.25, 136.3 }, { -175.7, 0 }, { -1066, 0 }, { -4675, 0 }, { -3.760e4, 0 }, { -3.221e7, 0 } },
          { { -23.25, 0 }, { -67.66, 155.3 }, { -175.7, 0 }, { -1066, 0 }, { -1110, 0 }, { -3.760e4, 0 }, { -3.220e7, 0 } } },
    };

    // Tables give four significant digits.
    constexpr double rootTolerance = 1e-3;
    for (const auto& c : cases)
    {
        ReactiveSettings s;
        s.loadModel = c.loadModel;
        const auto v0 = makeReactive (0, s);
        const auto v2 = makeReactive (2, s);
        const int model = P::loadModelFor (c.loadModel);
        // rootsMatch writes the reason only when it fails. The message is streamed after the call,
        // so one string can serve all four checks.
        std::string why;
        EXPECT_TRUE (rootsMatch (rootsOf (v0->analogDenominator.data()), c.poles0, twoPi, rootTolerance, why))
            << "load model " << model << ", variant 0 poles: " << why;
        EXPECT_TRUE (rootsMatch (rootsOf (v0->analogNumerator.data()), c.zeros0, twoPi, rootTolerance, why))
            << "load model " << model << ", variant 0 zeros: " << why;
        EXPECT_TRUE (rootsMatch (rootsOf (v2->analogDenominator.data()), c.poles2, twoPi, rootTolerance, why))
            << "load model " << model << ", variant 2 poles: " << why;
        EXPECT_TRUE (rootsMatch (rootsOf (v2->analogNumerator.data()), c.zeros2, twoPi, rootTolerance, why))
            << "load model " << model << ", variant 2 zeros: " << why;
    }
}

TEST (PowerAmpReactive, EveryPoleInTheLeftHalfPlaneOverTheControlGrid)
{
    const float positions[] = { 0.0f, 0.5f, 1.0f };
    // Load model 0 with four levels, then the four loudspeaker loads (which ignore the level).
    struct Load { float loadModel, level; };
    const Load loads[] = { { 0.0f, 0.0f }, { 0.0f, 0.05f }, { 0.0f, 0.5f }, { 0.0f, 1.0f },
                           { 0.3f, 0.5f }, { 0.5f, 0.5f }, { 0.7f, 0.5f }, { 0.9f, 0.5f } };
    int checked = 0;
    for (const auto& load : loads)
        for (float presence : positions)
            for (float depth : positions)
                for (float trim : positions)
                    for (float feedback : { 0.0f, 1.0f })
                        for (int variant : { 0, 2 })
                        {
                            // The braces follow the field order of ReactiveSettings: presence,
                            // depth, feedback, level, feedbackTrim, loadModel. That is not the
                            // order of the loops.
                            ReactiveSettings s { presence, depth, feedback, load.level, trim, load.loadModel };
                            const auto f = makeReactive (variant, s);
                            const auto poles = rootsOf (f->analogDenominator.data());
                            // A level of 0 leaves the plain resistive load: four orders fewer.
                            const int order = (variant == 0 ? 9 : 8) - (load.loadModel == 0.0f && load.level == 0.0f ? 4 : 0);
                            // Stops at a wrong count, since the root that was not found could be
                            // the unstable one. rootsOf drops only leading coefficients that are
                            // exactly 0, so this also proves that the vanished orders leave no
                            // residue.
                            ASSERT_EQ (static_cast<int> (poles.size()), order);
                            for (const auto& p : poles)
                                EXPECT_LT (p.real(), 0.0) << "variant " << variant << ", load " << load.loadModel
                                                          << ", level " << load.level << ", presence " << presence
                                                          << ", depth " << depth << ", trim " << trim << ", feedback " << feedback;
                            ++checked;
                        }
    // Guards against a loop that runs too few times: 8 loads, 27 positions of three controls, 2
    // feedback settings and 2 variants make 864 filters.
    EXPECT_EQ (checked, 8 * 27 * 2 * 2);

    // The slowest variant-0 pole of load model 1 moves toward the axis with all four controls at 0.
    const auto slow = makeReactive (0, { 0.0f, 0.0f, 0.0f, 0.5f, 0.0f, 0.3f });
    double nearest = -1e300;
    for (const auto& p : rootsOf (slow->analogDenominator.data()))
        nearest = std::max (nearest, p.real() / twoPi);
    EXPECT_NEAR (nearest, -21.79, 0.01);
}

TEST (PowerAmpReactive, HighestCoefficientsMatchForVariant0AndVanishForVariant2)
{
    for (float loadModel : { 0.0f, 0.3f, 0.5f, 0.7f, 0.9f })
        for (float feedback : { 0.0f, 1.0f })
        {
            ReactiveSettings s;
            s.loadModel = loadModel;
            s.feedback = feedback;
            // A level of 0 would drop four orders under load model 0 and make the s^9 coefficient
            // of variant 0 vanish, so a small level is used instead.
            s.level = 0.1f;
            const auto v0 = makeReactive (0, s);
            const auto v2 = makeReactive (2, s);
            EXPECT_EQ (v0->analogDenominator[9], v0->analogNumerator[9]) << "p5 " << loadModel << ", feedback " << feedback;
            EXPECT_NE (v0->analogDenominator[9], 0.0);
            EXPECT_EQ (v2->analogDenominator[9], 0.0);
            EXPECT_EQ (v2->analogNumerator[9], 0.0);
            EXPECT_NE (v2->analogDenominator[8], 0.0);
            EXPECT_NE (v2->analogNumerator[8], 0.0);
        }
}

TEST (PowerAmpReactive, LevelChangesNothingUnderLoudspeakerLoads)
{
    for (float loadModel : { 0.3f, 0.5f, 0.7f, 0.9f })
        for (int variant : { 0, 2 })
        {
            ReactiveSettings s;
            s.loadModel = loadModel;
            auto f = makeReactive (variant, s);
            // Copies, not references: the next write recomputes the filter's own arrays in place.
            const auto den = f->analogDenominator;
            const auto num = f->analogNumerator;
            // The last argument asks for a recomputation. With false the comparison below would
            // hold whatever the level does.
            f->setParameter (P::level, 0.05f, true);
            EXPECT_EQ (f->analogDenominator, den) << "p5 " << loadModel;
            EXPECT_EQ (f->analogNumerator, num) << "p5 " << loadModel;
        }
}

TEST (PowerAmpReactive, UnusedParametersAndConstantBlockLeaveTheCoefficients)
{
    auto f = makeReactive (0, {});
    const auto den = f->analogDenominator;
    const auto num = f->analogNumerator;
    for (int i = 6; i < P::numParameters; ++i)
        f->setParameter (i, 123.0f, true);
    // The constant block is overwritten with nonsense and the computation is called directly, so a
    // coefficient that depended on it would change.
    f->constants.fill (0.001);
    f->computeCoefficients();
    EXPECT_EQ (f->analogDenominator, den);
    EXPECT_EQ (f->analogNumerator, num);

    // Shows that the comparison can fail: the other variant at the same settings gives a different
    // denominator.
    const auto other = makeReactive (2, {});
    EXPECT_NE (other->analogDenominator, den);
}

// Presence, depth, level and feedback trim outside 0..1 gave negative resistances and poles in
// the right half-plane, so the amp's output ran away for good; they now act as the nearest end.
TEST (PowerAmpReactive, OutOfRangeControlsKeepTheFilterStable)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const int controls[] = { P::presence, P::depth, P::level, P::feedbackTrim };
    struct Value { float value, end; };
    // NaN acts as the lower end, like a negative value.
    const Value values[] = { { -1.0f, 0.0f }, { -0.01f, 0.0f }, { nan, 0.0f }, { 1.5f, 1.0f }, { 2.0f, 1.0f } };
    // Load model 0 has to be included, because the level has no effect under the loudspeaker
    // loads.
    for (float loadModel : { 0.0f, 0.3f })
        for (int variant : { 0, 2 })
            for (int control : controls)
                for (const auto& v : values)
                {
                    P f (variant, 44100.0f), end (variant, 44100.0f);
                    for (auto* g : { &f, &end })
                        g->setParameter (P::loadModel, loadModel, true);
                    f.setParameter (control, v.value, true);
                    end.setParameter (control, v.end, true);
                    EXPECT_EQ (f.analogDenominator, end.analogDenominator) << "control " << control << " = " << v.value;
                    EXPECT_EQ (f.analogNumerator, end.analogNumerator) << "control " << control << " = " << v.value;
                    for (const auto& p : rootsOf (f.analogDenominator.data()))
                        EXPECT_LT (p.real(), 0.0) << "control " << control << " = " << v.value << ", variant " << variant;
                }
}

TEST (PowerAmpReactive, EveryRecomputationTellsTheListeners)
{
    // The counter is declared before the filter and so outlives it; the filter holds only a
    // pointer to it.
    struct Counter : P::CoefficentsChangeListener
    {
        int calls = 0, order = 0;
        const double* analogDenominator = nullptr;
        void coefficientsChanged (kxdsp::BaseIIRFilter<double>*, const double* aDen, const double*, const double*,
                                  const double*, int filterOrder) override
        {
            ++calls;
            order = filterOrder;
            analogDenominator = aDen;
        }
    } counter;

    P f (2, 44100.0f);
    f.getListeners().add (&counter);
    f.setParameter (P::presence, 0.3f, true);
    f.setParameter (P::level, 0.3f, true); // no change of coefficients, still a notification
    f.setParameter (P::depth, 0.3f, false);
    // Three writes but two calls: the depth write passes false, so it neither recomputes nor
    // notifies.
    EXPECT_EQ (counter.calls, 2);
    // Listeners are told the nominal order 9 even for variant 2, whose s^9 coefficient is 0.
    EXPECT_EQ (counter.order, 9);
    // The listener gets a pointer into the filter's own array, so what it points at changes with
    // the next recomputation.
    EXPECT_EQ (counter.analogDenominator, f.analogDenominator.data());
}

TEST (PowerAmpReactive, SampleRateChangeRedigitisesOnly)
{
    auto f = makeReactive (0, {});
    const auto analog = f->analogDenominator;
    const auto digital = f->digitalDenominator;
    // Setting the rate the filter already has must give the same digital coefficients to the last
    // bit.
    f->setSampleRate (44100.0f);
    EXPECT_EQ (f->digitalDenominator, digital);
    f->setSampleRate (96000.0f);
    // The prototype depends on the controls alone, so a new rate repeats only the step from analog
    // to digital.
    EXPECT_EQ (f->analogDenominator, analog);
    EXPECT_NE (f->digitalDenominator, digital);
    EXPECT_NEAR (digitalMagnitudeDb (*f, 1000.0), analogMagnitudeDb (*f, 1000.0), 0.01);
}
