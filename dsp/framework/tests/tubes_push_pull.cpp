/*
 * Checks the push-pull output stage: its DC blocker coefficients, its construction values, the
 * operating point update and the sample loop. An input sample becomes one grid voltage per side,
 * each side looks up its plate voltage on a curve, and a one-pole high-pass filters the difference
 * of the two plates. The order that matters is loading the curves, calling updateOperatingPoint,
 * then calling process or reset, because the update stores the resting difference as the blocker's
 * previous input. The filter test recomputes its expected samples from the loaded curves, which
 * ties process to quiescentDifference and to the curve lookup.
 */
#include "dsp/framework/tubes/PowerTubeCurves.h"
#include "dsp/framework/tubes/PushPullStages.h"
#include "dsp/framework/tests/TubeTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace kxdsp;
using kxdsp::testing::nearRelative;

namespace
{
// The amp's 6L6 stage (pair 1, bias -50 V) with its curves loaded.
struct LoadedStages
{
    // Declared before stages because members are initialised in declaration order and the stages
    // constructor is given circuit.data().
    std::array<double, 22> circuit = powerAmpCircuitBlock();
    ParametricPushPullPentodeCoupledStages stages;

    LoadedStages (PowerTube tube = PowerTube::sixL6, double rate = 44100.0)
        : stages (circuit.data(), static_cast<int> (tube), tube == PowerTube::sixL6 ? -50.0 : -42.0, rate)
    {
        // EXPECT rather than ASSERT, since ASSERT returns from the enclosing function, which a
        // constructor does not permit. The update has to follow the load: without curves it skips
        // the pair and the blocker stays at zero.
        EXPECT_TRUE (loadPowerTubeCurves (stages, powerTubeCurves (tube)));
        stages.updateOperatingPoint();
    }

    double plateA (double v) { return stages.getSelectedPair().getSideA().getPlateVoltageCurve()->evaluate (v); }
    double plateB (double v) { return stages.getSelectedPair().getSideB().getPlateVoltageCurve()->evaluate (v); }
};
} // namespace

// The expected coefficients follow 1 / (1 + 2*pi*fc / rate). At 44100 Hz and fc = 10 Hz that is 1
// / (1 + 0.00142476) = 0.9985773; a higher rate moves the value closer to 1.
TEST (PushPullStages, DcBlockerCoefficientsFollowTheRateAtTenHertz)
{
    const auto circuit = powerAmpCircuitBlock();
    ParametricPushPullPentodeCoupledStages stages (circuit.data(), 1, -50.0, 44100.0);
    struct Case
    {
        double rate, coefficient;
    };
    for (const Case& c : { Case { 44100.0, 0.9985772684758796 }, Case { 96000.0, 0.9993459296185657 },
                           Case { 192000.0, 0.9996728578222783 } })
    {
        // The new rate has to reach every pair and both of its sides, not just the selected pair,
        // or a later change of selection would filter with an old coefficient.
        stages.setSampleRate (c.rate);
        EXPECT_EQ (stages.sampleRate, c.rate);
        for (int pair = 0; pair < ParametricPushPullPentodeCoupledStages::numPairs; ++pair)
        {
            const auto& p = stages.getPair (pair);
            EXPECT_TRUE (nearRelative (p.getCoefficient(), c.coefficient, 1e-12)) << c.rate << " pair " << pair;
            EXPECT_EQ (p.getCutoffFrequency(), 10.0);
            EXPECT_EQ (p.getSideA().getSampleRate(), c.rate);
            EXPECT_EQ (p.getSideB().getSampleRate(), c.rate);
        }
    }
    // Construction already uses the construction rate.
    ParametricPushPullPentodeCoupledStages at96 (circuit.data(), 0, -42.0, 96000.0);
    EXPECT_TRUE (nearRelative (at96.getPair (3).getCoefficient(), 0.9993459296185657, 1e-12));
}

TEST (PushPullStages, ConstructionBuildsSevenUnmatchedPairs)
{
    const auto circuit = powerAmpCircuitBlock();
    ParametricPushPullPentodeCoupledStages stages (circuit.data(), 1, -50.0, 44100.0);
    EXPECT_EQ (stages.bias, -50.0);
    EXPECT_EQ (stages.selectedPair, 1);
    EXPECT_EQ (stages.sideBScale, -1.06);
    EXPECT_EQ (stages.offsetA, 0.0);
    EXPECT_EQ (stages.offsetB, 0.0);
    EXPECT_EQ (stages.commonOffset, 0.0);
    const std::array<double, 7> corrections { 0, 0, -12, 8, 0, 0, 0 };
    EXPECT_EQ (stages.pairCorrection, corrections);

    for (int pair = 0; pair < 7; ++pair)
    {
        const auto& p = stages.getPair (pair);
        const auto& a = p.getSideA();
        const auto& b = p.getSideB();
        // The ratio 1.025 / 0.975 is about 1.051, as when one side is raised and the other lowered
        // by 2.5 %. This mismatch is why the quiescent plate voltages of the two sides must
        // differ.
        EXPECT_TRUE (nearRelative (a.getModels().plateResistance / b.getModels().plateResistance, 1.025 / 0.975, 1e-14));
        EXPECT_TRUE (nearRelative (a.getModels().plate->getMu() / b.getModels().plate->getMu(), 1.025 / 0.975, 1e-14));
        EXPECT_NE (a.getQuiescentPoint().Vp, b.getQuiescentPoint().Vp) << pair;
        EXPECT_EQ (a.getPlateVoltageCurve(), nullptr);
        // No curves yet: the blocker stays at rest.
        EXPECT_EQ (p.state.previousInput, 0.0);
        EXPECT_EQ (p.resetState.previousInput, 0.0);
    }

    // The selected pair is kept inside the set.
    ParametricPushPullPentodeCoupledStages high (circuit.data(), 12, -50.0, 44100.0);
    EXPECT_EQ (high.selectedPair, 6);
    ParametricPushPullPentodeCoupledStages low (circuit.data(), -3, -50.0, 44100.0);
    EXPECT_EQ (low.selectedPair, 0);
}

TEST (PushPullStages, WithoutCurvesThePairIsSkippedAndProcessGivesSilence)
{
    const auto circuit = powerAmpCircuitBlock();
    ParametricPushPullPentodeCoupledStages stages (circuit.data(), 1, -50.0, 44100.0);
    stages.updateOperatingPoint();
    EXPECT_EQ (stages.getPair (1).state.previousInput, 0.0);
    // Non-zero samples show that process overwrites the block with zeros instead of leaving it
    // untouched.
    std::vector<double> block { 0.5, -1.0, 2.0 };
    stages.process (block.data(), static_cast<int> (block.size()));
    for (double v : block)
        EXPECT_EQ (v, 0.0);
    // A null block with a positive count and a valid block with a count of zero must both return
    // without touching memory.
    stages.process (nullptr, 4);
    stages.process (block.data(), 0);

    // Curve C alone (no curve B) is not enough for the operating point.
    const auto& curves = powerTubeCurves (PowerTube::sixL6);
    auto& pair = stages.getSelectedPair();
    pair.getSideA().loadCurveC (curves.push.plateVoltage.x.data(), curves.push.plateVoltage.y.data(),
                                curves.push.plateVoltage.size());
    pair.getSideB().loadCurveC (curves.pull.plateVoltage.x.data(), curves.pull.plateVoltage.y.data(),
                                curves.pull.plateVoltage.size());
    stages.updateOperatingPoint();
    EXPECT_EQ (pair.state.previousInput, 0.0);
}

TEST (PushPullStages, SilenceGivesExactlyZeroAfterTheOperatingPointUpdate)
{
    for (auto tube : { PowerTube::sixL6, PowerTube::el34 })
    {
        LoadedStages s (tube);
        const double q = s.stages.quiescentDifference (s.stages.selectedPair);
        // Exact equality matters here. The blocker computes a * (d - previousInput +
        // previousOutput), so silence gives exactly 0 only if d equals the stored difference bit
        // for bit. Forming the grid voltages in a different order in process and in
        // quiescentDifference could leave a rounding residue.
        EXPECT_EQ (s.stages.getSelectedPair().state.previousInput, q);
        EXPECT_EQ (s.stages.getSelectedPair().resetState.previousInput, q);
        EXPECT_EQ (s.stages.getSelectedPair().state.previousOutput, 0.0);

        std::vector<double> block (256, 0.0);
        s.stages.process (block.data(), 256);
        for (double v : block)
            ASSERT_EQ (v, 0.0);

        // Also after a bias trim with non-zero offsets.
        s.stages.bias = -47.3;
        s.stages.offsetA = 0.7;
        s.stages.offsetB = -1.1;
        s.stages.commonOffset = 0.3;
        s.stages.updateOperatingPoint();
        s.stages.process (block.data(), 256);
        for (double v : block)
            ASSERT_EQ (v, 0.0);
    }
}

TEST (PushPullStages, ProcessIsTheTenHertzHighPassOfTheCurveDifference)
{
    LoadedStages s;
    const double a = s.stages.getSelectedPair().getCoefficient();
    const double q = s.stages.quiescentDifference (1);

    std::vector<double> block (400);
    // Side A's grid swings roughly between -80 V and -15 V. The 5 V step starts at sample 201,
    // inside the second call, and makes the high-pass respond to a shift in level.
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = 30.0 * std::sin (0.05 * static_cast<double> (i)) + (i > 200 ? 5.0 : 0.0);
    // process works in place, so the reference loop needs its own copy of the input.
    const auto input = block;
    s.stages.process (block.data(), 150); // two calls: the state carries over
    s.stages.process (block.data() + 150, 250);

    // The reference starts from q, where the operating point update left the blocker. Starting
    // from 0 would push the whole resting difference into the first sample.
    double previousInput = q, previousOutput = 0.0;
    for (std::size_t i = 0; i < input.size(); ++i)
    {
        const double x = input[i];
        // For x = 10, side A sits at -40 V and side B at -50 - 10.6 = -60.6 V. Pair 1 has a
        // correction of 0, so the bias enters unchanged.
        const double d = s.plateA (-50.0 + x) - s.plateB (-50.0 - 1.06 * x);
        const double y = a * (d - previousInput + previousOutput);
        previousInput = d;
        previousOutput = y;
        ASSERT_TRUE (nearRelative (block[i], y, 1e-12, 1e-12)) << "sample " << i;
    }
}

TEST (PushPullStages, ResetRestoresTheStateOfTheLastOperatingPointUpdate)
{
    LoadedStages s;
    std::vector<double> block (64, 3.0);
    s.stages.process (block.data(), 64);
    const auto& pair = s.stages.getSelectedPair();
    // Confirms that the block moved the state; otherwise the checks after reset could pass even if
    // reset did nothing.
    EXPECT_NE (pair.state.previousOutput, 0.0);
    s.stages.reset();
    EXPECT_EQ (pair.state.previousInput, s.stages.quiescentDifference (1));
    EXPECT_EQ (pair.state.previousOutput, 0.0);
    EXPECT_EQ (pair.getSideA().getOutputState()[0], pair.getSideA().getQuiescentPoint().Vp);

    // A constant drive decays with the blocker's time constant.
    std::vector<double> step (44100, 1.0);
    s.stages.process (step.data(), 44100);
    // A 1 V step changes the plate difference by about -17.694 V, and the blocker scales the first
    // sample by its coefficient, which gives about -17.669.
    EXPECT_TRUE (nearRelative (step[0], 0.9985772684758796 * -17.694, 1e-3));
    // tau is about 701.9 samples, so index 701 is read. There the decay is a^701 = 0.3686 against
    // exp(-1) = 0.3679, inside the 5e-3 tolerance. After the full second about 1e-26 is left.
    const double tau = 1.0 / (2.0 * 3.141592653589793 * 10.0) * 44100.0; // samples
    EXPECT_TRUE (nearRelative (step[static_cast<std::size_t> (tau)], step[0] * std::exp (-1.0), 5e-3));
    EXPECT_LT (std::abs (step.back()), 1e-9);
}

TEST (PushPullStages, SymmetricDriveGivesASmallEvenComponent)
{
    LoadedStages s;
    const double q = s.stages.quiescentDifference (1);
    for (double x : { 1.0, 5.0, 15.0 })
    {
        // Both values are deviations from rest. Two identical sides driven by x and -x would give
        // an odd function, whose half sum is zero; the unequal sides and the factor 1.06 leave an
        // even part, which must stay below 20 % of the odd part.
        const double up = s.plateA (-50.0 + x) - s.plateB (-50.0 - 1.06 * x) - q;
        const double down = s.plateA (-50.0 - x) - s.plateB (-50.0 + 1.06 * x) - q;
        const double even = 0.5 * (up + down);
        EXPECT_NE (even, 0.0) << x;
        EXPECT_LT (std::abs (even), 0.2 * std::abs (0.5 * (up - down))) << x;
    }
}

TEST (PushPullStages, OtherSelectedPairsUseTheirOwnCorrection)
{
    // Pair 3 is biased 8 V hotter than the set's bias.
    const auto circuit = powerAmpCircuitBlock();
    ParametricPushPullPentodeCoupledStages stages (circuit.data(), 3, -50.0, 44100.0);
    const auto& curves = powerTubeCurves (PowerTube::sixL6);
    EXPECT_TRUE (loadPowerTubeCurves (stages, curves));
    stages.updateOperatingPoint();
    const auto& pair = stages.getPair (3);
    // Both sides rest at -50 + 8 = -42 V, because the correction of pair 3 is added to the common
    // bias.
    const double expected = pair.getSideA().getPlateVoltageCurve()->evaluate (-42.0)
                            - pair.getSideB().getPlateVoltageCurve()->evaluate (-42.0);
    EXPECT_EQ (stages.quiescentDifference (3), expected);
    EXPECT_EQ (pair.state.previousInput, expected);
    // The update acts on the selected pair, so pair 1 keeps the zero state of its construction.
    EXPECT_EQ (stages.getPair (1).state.previousInput, 0.0);
}
