/*
 * Checks the current through an antiparallel diode pair and its slopes against both terminal
 * voltages, using closed forms, finite differences and the models' own combined evaluation. The
 * symmetric and asymmetric laws can be used on their own through a common interface, or together
 * inside one model that holds both. That model's getParameters() refers to the symmetric set,
 * while the asymmetric law keeps its own set with values derived from the inputs. Current is
 * positive when vb is above va, and the two slopes are exact negatives of each other.
 */
#include "dsp/framework/tubes/DiodeModels.h"
#include "dsp/framework/tests/TubeTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace kxdsp;
using kxdsp::testing::centralDifference;
using kxdsp::testing::derivativeMatches;
using kxdsp::testing::nearRelative;

namespace
{
// The overdrive pedal's silicon diodes.
constexpr double pedalIs = 2.2727884799999996e-08;
constexpr double pedalK = 15.538181274183916;
constexpr double pedalG = 1.92e-07;

struct Terminals
{
    double va, vb;
};

const Terminals diodePoints[] = {
    { 0.0, 0.0 },  { 0.0, 0.3 },  { 0.3, 0.0 },   { 0.0, 0.65 }, { 0.7, 0.0 }, { -1.2, 0.1 },
    { 2.0, 2.45 }, { 4.5, 4.4 },  { 0.0, -1.1 },  { 0.0, 1.5 },
};
} // namespace

TEST (DiodeModels, ThePedalExampleDerivesItsBackwardBranch)
{
    const ShockleyAntiparallelDiodesCurrentModel model (pedalIs, pedalK, pedalG);
    const auto& asym = model.asymmetric.getParameters();
    EXPECT_EQ (asym.gt, 1.5 * pedalG);
    EXPECT_TRUE (nearRelative (asym.gt, 2.88e-07, 1e-15));
    // The backward exponent factor is half of pedalK, so the backward branch needs twice the
    // voltage for the same exponential.
    EXPECT_EQ (asym.kr, 7.769090637091958);
    EXPECT_EQ (&model.getParameters(), &model.symmetric.getParameters());
    EXPECT_EQ (model.getParameters().Is, pedalIs);
}

TEST (DiodeModels, ZeroVoltageGivesZeroCurrentAndTheSmallSignalSlopes)
{
    const ShockleyAntiparallelDiodesCurrentModel model (pedalIs, pedalK, pedalG);
    double I, dVa, dVb;
    // Both terminals sit at 0.25 rather than 0, so the test also shows that a shared voltage
    // drives no current.
    model.symmetricCurrentAndDerivatives (I, dVa, dVb, 0.25, 0.25);
    EXPECT_EQ (I, 0.0);
    EXPECT_TRUE (nearRelative (dVb, 2.0 * (pedalIs * pedalK + pedalG), 1e-15));
    EXPECT_EQ (dVa, -dVb);

    model.asymmetricCurrentAndDerivatives (I, dVa, dVb, 0.25, 0.25);
    EXPECT_EQ (I, 0.0);
    // The forward branch contributes Is * k to the slope and the backward branch half as much,
    // which gives the factor 1.5.
    EXPECT_TRUE (nearRelative (dVb, 1.5 * pedalIs * pedalK + 1.5 * pedalG, 1e-15));
    EXPECT_EQ (dVa, -dVb);
}

TEST (DiodeModels, SymmetricPairIsOddAndAsymmetricPairConductsLessBackward)
{
    const ShockleySymmetricAntiparallelDiodesCurrentModel symmetric (pedalIs, pedalK, pedalG);
    const ShockleyAsymmetricAntiparallelDiodesCurrentModel asymmetric (pedalIs, pedalK, pedalG);
    for (double v : { 0.1, 0.4, 0.6, 0.9 })
    {
        EXPECT_EQ (symmetric.current (v, 0.0), -symmetric.current (0.0, v)) << v;
        EXPECT_EQ (symmetric.dCurrent_dVb (v, 0.0), symmetric.dCurrent_dVb (0.0, v)) << v;
        EXPECT_LT (std::abs (asymmetric.current (v, 0.0)), asymmetric.current (0.0, v)) << v;
    }
    // Far forward the single diode dominates; far backward the current grows
    // only with exp(k*|v|/2).
    EXPECT_TRUE (nearRelative (asymmetric.current (0.0, 1.2), pedalIs * std::exp (pedalK * 1.2), 1e-6));
    // The bound is looser than the forward one because the linear leakage weighs more here: about
    // 3.5e-7 against an exponential part of 2.5e-4, or 0.14 percent.
    EXPECT_TRUE (nearRelative (asymmetric.current (1.2, 0.0), -pedalIs * std::exp (pedalK * 0.6), 1e-2));
}

TEST (DiodeModels, DerivativesMatchFiniteDifferencesAndCurrentsBalance)
{
    const ShockleySymmetricAntiparallelDiodesCurrentModel symmetric (pedalIs, pedalK, pedalG);
    const ShockleyAsymmetricAntiparallelDiodesCurrentModel asymmetric (pedalIs, pedalK, pedalG);
    const DiodeCurrentModel* models[] = { &symmetric, &asymmetric };
    const char* names[] = { "symmetric", "asymmetric" };

    for (int m = 0; m < 2; ++m)
    {
        const auto& model = *models[m];
        for (const auto& t : diodePoints)
        {
            const std::string where = std::string (names[m]) + " at va " + std::to_string (t.va) + ", vb " + std::to_string (t.vb);
            const double I = model.current (t.va, t.vb);
            // Rounding error in a finite difference grows with the current, so the comparison is
            // given its size. The small addend keeps the scale above zero where the current is
            // exactly zero.
            const double scale = std::abs (I) + 1e-12;
            // One terminal moves while the other is held. With a step of 1e-6 the exponent changes
            // by only about 1.6e-5, so the curvature of the exponential hardly matters.
            const double nVa = centralDifference ([&] (double v) { return model.current (v, t.vb); }, t.va, 1e-6);
            const double nVb = centralDifference ([&] (double v) { return model.current (t.va, v); }, t.vb, 1e-6);
            const double dVa = model.dCurrent_dVa (t.va, t.vb);
            const double dVb = model.dCurrent_dVb (t.va, t.vb);
            EXPECT_TRUE (derivativeMatches (dVa, nVa, scale)) << where;
            EXPECT_TRUE (derivativeMatches (dVb, nVb, scale)) << where;
            EXPECT_EQ (dVa, -dVb) << where;

            // The single-exponential combined form agrees with the separate ones.
            double cI, cVa, cVb;
            model.currentAndDerivatives (cI, cVa, cVb, t.va, t.vb);
            EXPECT_TRUE (nearRelative (cI, I, 1e-12, 1e-20)) << where;
            EXPECT_TRUE (nearRelative (cVb, dVb, 1e-12)) << where;
            EXPECT_EQ (cVa, -cVb) << where;
        }
    }
}

TEST (DiodeModels, RewrittenParametersTakeEffectAtTheNextEvaluation)
{
    ShockleyAntiparallelDiodesCurrentModel model (pedalIs, pedalK, pedalG);
    double before, after, dVa, dVb;
    model.symmetricCurrentAndDerivatives (before, dVa, dVb, 0.0, 0.5);
    // The write goes through the reference straight into the set that the symmetric law reads,
    // with no setter call in between.
    model.getParameters().Is *= 2.0;
    model.getParameters().g = 0.0;
    model.symmetricCurrentAndDerivatives (after, dVa, dVb, 0.0, 0.5);
    // The leakage 2 * g * v, with v = 0.5, is taken out of the first current because g is now
    // zero; the exponential part that remains must double with Is.
    EXPECT_TRUE (nearRelative (after, 2.0 * (before - 2.0 * pedalG * 0.5), 1e-12));

    model.asymmetric.setParameters (pedalIs, 2.0 * pedalK, pedalG);
    // setParameters derives the backward values again from its arguments: half of 2 * pedalK is
    // pedalK.
    EXPECT_EQ (model.asymmetric.getParameters().kr, pedalK);
    EXPECT_EQ (model.asymmetric.getParameters().gt, 1.5 * pedalG);
}
