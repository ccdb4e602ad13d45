/*
 * Runs the two clean triode stages sample by sample, alone or chained so that stage 1's output is
 * stage 2's input, and checks both what they put out and how their solver got there. Some tests
 * read outputs and the iteration and failure counters; others set inputs directly and evaluate the
 * residual and Jacobian at a chosen point, or read the stored capacitor currents. The stages carry
 * node voltages and capacitor currents from one sample to the next, so each test builds its own
 * stages.
 */
#include "dsp/amp/CleanStages.h"
#include "dsp/amp/QRTMorvane100Impl.h"
#include "dsp/amp/tests/TriodeNetworkChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace kx::amp;

namespace
{
    double sine (int i, double amp, double hz) { return amp * std::sin (2.0 * M_PI * hz * i / 44100.0); }

    // A point near the accepted solution, off by a few tenths of a volt per node.
    template <typename Stage>
    void nearSolution (const Stage& s, double (&x)[5])
    {
        // The offsets come out as +0.21, -0.42, +0.63, -0.84 and +1.05 V, so no two nodes move
        // alike.
        for (int v = 0; v < 5; ++v)
            x[v] = s.nodeVoltage (Stage::solvedNode[v]) + 0.21 * (v + 1) * (v % 2 ? -1.0 : 1.0);
    }
} // namespace

TEST (CleanStages, SilenceConvergesInOneIterationToTheOperatingPoint)
{
    CleanStage1 s1;
    CleanStage2 s2;
    for (int i = 0; i < 2000; ++i)
    {
        const double a = s1.process (0.0);
        const double b = s2.process (a);
        // One iteration on every sample means that the stored starting voltages already solve the
        // circuit; a second one would show drift away from them.
        ASSERT_EQ (s1.counters.lastIterations, 1) << "sample " << i;
        ASSERT_EQ (s2.counters.lastIterations, 1) << "sample " << i;
        ASSERT_NEAR (a, 0.0, 1e-9) << "sample " << i;
        // Stage 2 rests at a DC voltage, not at zero, so silence is judged against
        // kCleanRestVoltage.
        ASSERT_NEAR (b, kCleanRestVoltage, 1e-4) << "sample " << i;
    }
}

TEST (CleanStages, AcceptedSolutionsKeepKirchhoffsCurrentLawAtEveryNode)
{
    // The eliminated nodes follow from the solved ones: at every node of the
    // networks, driven hard through grid current and cut-off, the currents of all
    // elements and both triodes balance, exactly at the eliminated nodes and to
    // within the Newton tolerance's reach (microvolts) at the solved ones.
    CleanStage1 s1;
    CleanStage2 s2;
    // With a nonzero bright capacitor its branch carries current and takes part in the balance.
    s1.setCapacitance (CleanStage1::brightCapacitance, 250e-12);
    for (int i = 0; i < 600; ++i)
    {
        const double x = sine (i, 4.0, 330.0);
        const double a = s1.process (x);
        s2.process (a);
        // Every sample is processed but only each seventh is checked: a 330 Hz cycle lasts about
        // 134 samples, so some 19 points per cycle are looked at.
        if (i % 7 != 0)
            continue;
        // The input is a terminal, not a stored node, so the check must be given the very value
        // just solved for: x for stage 1, a for stage 2.
        const auto b1 = test::kirchhoffImbalance<CleanStage1, CleanStage1Circuit> (s1, 0, x);
        const auto b2 = test::kirchhoffImbalance<CleanStage2, CleanStage2Circuit> (s2, 0, a);
        ASSERT_LT (b1.eliminated, 1e-9) << "stage 1, sample " << i;
        ASSERT_LT (b2.eliminated, 1e-9) << "stage 2, sample " << i;
        ASSERT_LT (b1.solved, 1e-5) << "stage 1, sample " << i;
        ASSERT_LT (b2.solved, 1e-5) << "stage 2, sample " << i;
    }
    EXPECT_EQ (s1.counters.failures + s2.counters.failures, 0u);
}

TEST (CleanStages, JacobianMatchesFiniteDifferencesAndTheStructuredSolveIsExact)
{
    CleanStage1 s1;
    CleanStage2 s2;
    s1.setCapacitance (CleanStage1::brightCapacitance, 250e-12);
    for (int i = 0; i < 500; ++i)
        s2.process (s1.process (sine (i, 3.0, 330.0)));
    // Asserted first because the comparison below calls the structured solve directly.
    ASSERT_TRUE (s1.hasSolverStructure());
    ASSERT_TRUE (s2.hasSolverStructure());

    // residualAt takes no input argument, so the input is placed in the stage beforehand.
    s1.inputs[0] = 2.5;
    s2.inputs[0] = 1.5;
    double x1[5], x2[5], F[5], J[5][5];
    nearSolution (s1, x1);
    nearSolution (s2, x2);
    test::expectJacobianMatchesDifferences (s1, 0, x1, "stage 1");
    test::expectJacobianMatchesDifferences (s2, 0, x2, "stage 2");
    // Evaluated at the displaced point, F gives the solve a right-hand side that is not that of a
    // converged solution. F and J are then reused for stage 2.
    s1.residualAt (0, x1, F, J);
    test::expectStructuredSolveMatchesElimination<CleanStage1> (J, F, "stage 1");
    s2.residualAt (0, x2, F, J);
    test::expectStructuredSolveMatchesElimination<CleanStage2> (J, F, "stage 2");
}

TEST (CleanStages, NewtonFailureHandsOnLastAcceptedOutputAndIsCounted)
{
    CleanStage1 s1;
    CleanStage2 s2;
    double last1 = 0, last2 = 0;
    // The nested assignment keeps both stages' outputs; after the loop they belong to sample 99.
    for (int i = 0; i < 100; ++i)
        last2 = s2.process (last1 = s1.process (sine (i, 0.5, 440.0)));
    EXPECT_EQ (s1.process (std::nan ("")), last1);
    // A failing stage 1 still hands on a finite voltage, so stage 2 needs a NaN of its own to
    // fail.
    EXPECT_EQ (s2.process (std::nan ("")), last2);
    EXPECT_EQ (s1.counters.failures, 1u);
    EXPECT_EQ (s2.counters.failures, 1u);
    // Back at the operating point with empty histories.
    EXPECT_EQ (s2.previousInputs[0], 0.0);
    for (const auto& h : s2.capacitorCurrents)
        EXPECT_EQ (h[0], 0.0);
    EXPECT_NEAR (s2.process (0.0), kCleanRestVoltage, 1e-3);
    EXPECT_EQ (s2.counters.lastIterations, 1);
}

TEST (CleanStages, BrightCapacitorSetToZeroLosesItsCurrent)
{
    CleanStage1 s1;
    s1.setCapacitance (CleanStage1::brightCapacitance, 100e-12);
    for (int i = 0; i < 300; ++i)
        s1.process (sine (i, 0.5, 3000.0));
    // Without a current here, the zero expected after the change would prove nothing.
    ASSERT_NE (s1.capacitorCurrents[CleanStage1::brightCapacitance][0], 0.0);
    s1.setCapacitance (CleanStage1::brightCapacitance, 0.0);
    EXPECT_EQ (s1.capacitorCurrents[CleanStage1::brightCapacitance][0], 0.0);
    // With a companion conductance of 2 C fs, zero capacitance makes each new current the negative
    // of the last, so a leftover would alternate for ever instead of fading. Hence several samples
    // are checked, not one.
    for (int i = 0; i < 5; ++i)
    {
        s1.process (0.0);
        EXPECT_EQ (s1.capacitorCurrents[CleanStage1::brightCapacitance][0], 0.0);
    }
}

TEST (CleanStages, ResetRestoresOperatingPoint)
{
    CleanStage2 s2;
    for (int i = 0; i < 300; ++i)
        s2.process (sine (i, 2.0, 100.0));
    s2.reset();
    EXPECT_EQ (s2.nodeVoltage (5), s2.initialNodeVoltages[5][0]);
    EXPECT_EQ (s2.previousInputs[0], 0.0);
    EXPECT_NEAR (s2.process (0.0), kCleanRestVoltage, 1e-3);
    EXPECT_EQ (s2.counters.lastIterations, 1);
}

TEST (CleanStages, SideBySideGivesTheSamplesOfOneAfterTheOther)
{
    // Stage 2 one sample behind stage 1, both in one iteration, against the two solved
    // one after the other: the same voltages and iteration counts, also through a
    // sample that fails (a NaN input) and the restart after it.
    CleanStage1 a1, b1;
    CleanStage2 a2, b2;
    std::vector<double> x;
    for (int i = 0; i < 3000; ++i)
        x.push_back (sine (i, 4.0, 220.0) + sine (i, 1.0, 3100.0));
    // Stage 1 fails at this sample and repeats its output of sample 1499, so stage 2 gets a finite
    // input; that is why the last check asks for one failure at least, not two.
    x[1500] = std::nan ("");

    std::vector<double> sequential;
    for (double v : x)
        sequential.push_back (a2.process (a1.process (v)));

    std::vector<double> sideBySide;
    // Stage 1 solves sample 0 alone to get its lead. In the pass n = 0 it then takes x[1] while
    // stage 2 takes stage 1's output for x[0].
    double a = b1.process (x[0]);
    for (std::size_t n = 0; n + 1 < x.size(); ++n)
    {
        b1.inputs[0] = x[n + 1];
        b2.inputs[0] = a;
        solveSideBySide (b1, b2);
        // Read only after the joint solve: stage 2 has just used the output for sample n, and this
        // one, for n + 1, is its next input.
        a = b1.nodeVoltage (b1.outputNode);
        sideBySide.push_back (b2.nodeVoltage (b2.outputNode));
    }
    // The loop yields 2999 outputs of stage 2; this last solve, with stage 1 already finished,
    // gives the 3000th.
    sideBySide.push_back (b2.process (a));

    for (std::size_t n = 0; n < x.size(); ++n)
        ASSERT_EQ (sideBySide[n], sequential[n]) << "sample " << n;
    EXPECT_EQ (b1.counters.iterations, a1.counters.iterations);
    EXPECT_EQ (b2.counters.iterations, a2.counters.iterations);
    EXPECT_EQ (b1.counters.failures, a1.counters.failures);
    EXPECT_EQ (b2.counters.failures, a2.counters.failures);
    EXPECT_GE (a1.counters.failures + a2.counters.failures, 1u);
}
