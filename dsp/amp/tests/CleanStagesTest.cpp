#include "dsp/amp/CleanStages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace kx::amp;

namespace
{
    template <typename Stage>
    void checkJacobian (Stage& s, const char* name)
    {
        constexpr int n = Stage::numVars;
        double x[n];
        for (int v = 0; v < n; ++v)
            x[v] = s.work[Stage::newtonNodes[v]] + 0.21 * (v + 1) * (v % 2 ? -1.0 : 1.0);
        double F[n], J[n][n];
        s.residualAt (x, F, J);
        for (int col = 0; col < n; ++col)
        {
            const double h = 1e-6 * std::max (1.0, std::abs (x[col]));
            double xp[n], xm[n], Fp[n], Fm[n], Jx[n][n];
            for (int v = 0; v < n; ++v)
                xp[v] = xm[v] = x[v];
            xp[col] += h;
            xm[col] -= h;
            s.residualAt (xp, Fp, Jx);
            s.residualAt (xm, Fm, Jx);
            for (int row = 0; row < n; ++row)
            {
                const double fd = (Fp[row] - Fm[row]) / (2.0 * h);
                EXPECT_NEAR (J[row][col], fd, 1e-6 * std::abs (J[row][row]) + 1e-12) << name << " dF" << row << "/dx" << col;
            }
        }
    }

    double sine (int i, double amp, double hz) { return amp * std::sin (2.0 * M_PI * hz * i / 44100.0); }
} // namespace

TEST (CleanStages, SilenceConvergesInOneIterationToTheOperatingPoint)
{
    CleanStage1 s1;
    CleanStage2 s2;
    for (int i = 0; i < 2000; ++i)
    {
        const double a = s1.process (0.0);
        const double b = s2.process (a);
        ASSERT_EQ (s1.lastIterations, 1) << "sample " << i;
        ASSERT_EQ (s2.lastIterations, 1) << "sample " << i;
        ASSERT_NEAR (a, 0.0, 1e-9) << "sample " << i;
        ASSERT_NEAR (b, 195.8776, 1e-4) << "sample " << i;
    }
}

TEST (CleanStages, JacobianMatchesFiniteDifferencesOfTheResidual)
{
    CleanStage1 s1;
    CleanStage2 s2;
    s1.setCapacitance (CleanStage1::brightCapacitance, 250e-12);
    for (int i = 0; i < 500; ++i)
        s2.process (s1.process (sine (i, 3.0, 330.0)));
    s1.input = 2.5;
    s2.input = 1.5;
    checkJacobian (s1, "stage 1");
    checkJacobian (s2, "stage 2");
}

TEST (CleanStages, NewtonFailureHandsOnLastAcceptedOutputAndIsCounted)
{
    CleanStage1 s1;
    CleanStage2 s2;
    double last1 = 0, last2 = 0;
    for (int i = 0; i < 100; ++i)
        last2 = s2.process (last1 = s1.process (sine (i, 0.5, 440.0)));
    EXPECT_EQ (s1.process (std::nan ("")), last1);
    EXPECT_EQ (s2.process (std::nan ("")), last2);
    EXPECT_EQ (s1.failureCount, 1u);
    EXPECT_EQ (s2.failureCount, 1u);
    // Back at the operating point with empty histories.
    EXPECT_EQ (s2.previousInput, 0.0);
    for (double h : s2.capacitorCurrents)
        EXPECT_EQ (h, 0.0);
    EXPECT_NEAR (s2.process (0.0), 195.8776, 1e-3);
    EXPECT_EQ (s2.lastIterations, 1);
}

TEST (CleanStages, BrightCapacitorSetToZeroLosesItsCurrent)
{
    CleanStage1 s1;
    s1.setCapacitance (CleanStage1::brightCapacitance, 100e-12);
    for (int i = 0; i < 300; ++i)
        s1.process (sine (i, 0.5, 3000.0));
    ASSERT_NE (s1.capacitorCurrents[CleanStage1::brightCapacitance], 0.0);
    s1.setCapacitance (CleanStage1::brightCapacitance, 0.0);
    EXPECT_EQ (s1.capacitorCurrents[CleanStage1::brightCapacitance], 0.0);
    for (int i = 0; i < 5; ++i)
    {
        s1.process (0.0);
        EXPECT_EQ (s1.capacitorCurrents[CleanStage1::brightCapacitance], 0.0);
    }
}

TEST (CleanStages, ResetRestoresOperatingPoint)
{
    CleanStage2 s2;
    for (int i = 0; i < 300; ++i)
        s2.process (sine (i, 2.0, 100.0));
    s2.reset();
    EXPECT_EQ (s2.prev1[5], s2.initialNodeVoltages[5]);
    EXPECT_EQ (s2.previousInput, 0.0);
    EXPECT_NEAR (s2.process (0.0), 195.8776, 1e-3);
    EXPECT_EQ (s2.lastIterations, 1);
}
