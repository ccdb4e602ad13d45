#include "dsp/amp/DriveStages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace kx::amp;

namespace
{
    // A drive block as the amp builds it, with the default "Drive M45" setting
    // (2.8 kohm and 680 nF at the second triode).
    QRTMorvane100DriveStages makeDrive (int channel, float rate = 44100.0f)
    {
        QRTMorvane100DriveStages s (rate, channel == 1 ? drive1LaneOutputNodes : drive2LaneOutputNodes);
        loadDriveChannel (s, channel);
        s.setComponent (0, cathodeResistorB, 2.8e3);
        s.setComponent (1, cathodeResistorA, 2.8e3);
        s.setComponent (0, cathodeCapacitorB, 680e-9);
        s.setComponent (1, cathodeCapacitorA, 680e-9);
        return s;
    }

    int cellsOf (int channel) { return channel == 1 ? 3 : 4; }

    double runChain (QRTMorvane100DriveStages& s, int channel, double x)
    {
        s.process (x);
        const int n = cellsOf (channel);
        for (int k = 0; k + 1 < n; ++k)
            s.inputs[k + 1] = s.laneOutput (k);
        return s.laneOutput (n - 1);
    }

    // Dense Gaussian elimination with partial pivoting, for comparison.
    void denseSolve (double (&J)[kDriveSolved][kDriveSolved], double (&F)[kDriveSolved], double (&d)[kDriveSolved])
    {
        constexpr int n = kDriveSolved;
        for (int c = 0; c < n; ++c)
        {
            int piv = c;
            for (int r = c + 1; r < n; ++r)
                if (std::abs (J[r][c]) > std::abs (J[piv][c]))
                    piv = r;
            std::swap (J[c], J[piv]);
            std::swap (F[c], F[piv]);
            for (int r = c + 1; r < n; ++r)
            {
                const double f = J[r][c] / J[c][c];
                for (int k = c; k < n; ++k)
                    J[r][k] -= f * J[c][k];
                F[r] -= f * F[c];
            }
        }
        for (int r = n - 1; r >= 0; --r)
        {
            double acc = F[r];
            for (int k = r + 1; k < n; ++k)
                acc -= J[r][k] * d[k];
            d[r] = acc / J[r][r];
        }
    }
} // namespace

TEST (DriveStages, SilenceConvergesInOneIterationToTheFollowerOperatingPoint)
{
    struct Case { int channel; double expected; };
    const Case cases[] = { { 1, 176.91936186687238 }, { 2, 176.91936186683816 } };
    for (const auto& c : cases)
    {
        auto s = makeDrive (c.channel);
        for (int i = 0; i < 2000; ++i)
        {
            const double y = runChain (s, c.channel, 0.0);
            ASSERT_EQ (s.lastIterations, 1) << "drive " << c.channel << " sample " << i;
            ASSERT_NEAR (y, c.expected, 1e-3) << "drive " << c.channel << " sample " << i;
        }
        EXPECT_EQ (s.failureCount, 0u);
    }
}

TEST (DriveStages, JacobianMatchesFiniteDifferencesOfTheResidual)
{
    for (int channel = 1; channel <= 2; ++channel)
    {
        auto s = makeDrive (channel);
        // Drive the chain hard so that histories, grid currents and cut-off all appear.
        for (int i = 0; i < 300; ++i)
            runChain (s, channel, 4.0 * std::sin (2.0 * M_PI * 220.0 * i / 44100.0));
        s.inputs[0] = 3.1;

        for (int lane = 0; lane < kDriveLanes; ++lane)
        {
            double U[kDriveSolved];
            for (int k = 0; k < kDriveSolved; ++k)
                U[k] = s.nodeVoltages[driveSolvedNode[k]][lane] + 0.37 * (k + 1) * (lane % 2 ? -1 : 1);

            double F[kDriveSolved], J[kDriveSolved][kDriveSolved];
            s.cellResidualScalar (lane, U, F, J);
            for (int col = 0; col < kDriveSolved; ++col)
            {
                const double h = 1e-6 * std::max (1.0, std::abs (U[col]));
                double Up[kDriveSolved], Um[kDriveSolved];
                std::copy (U, U + kDriveSolved, Up);
                std::copy (U, U + kDriveSolved, Um);
                Up[col] += h;
                Um[col] -= h;
                double Fp[kDriveSolved], Fm[kDriveSolved], Jx[kDriveSolved][kDriveSolved];
                s.cellResidualScalar (lane, Up, Fp, Jx);
                s.cellResidualScalar (lane, Um, Fm, Jx);
                for (int row = 0; row < kDriveSolved; ++row)
                {
                    const double fd = (Fp[row] - Fm[row]) / (2.0 * h);
                    const double scale = std::abs (J[row][row]) + 1e-12;
                    EXPECT_NEAR (J[row][col], fd, 1e-6 * scale + 2e-10)
                        << "drive " << channel << " lane " << lane << " dF" << row << "/dU" << col;
                }
            }

            // The structured solve equals a dense solve.
            double J1[kDriveSolved][kDriveSolved], J2[kDriveSolved][kDriveSolved], F1[kDriveSolved], F2[kDriveSolved];
            double d1[kDriveSolved], d2[kDriveSolved];
            std::copy (&J[0][0], &J[0][0] + kDriveSolved * kDriveSolved, &J1[0][0]);
            std::copy (&J[0][0], &J[0][0] + kDriveSolved * kDriveSolved, &J2[0][0]);
            std::copy (F, F + kDriveSolved, F1);
            std::copy (F, F + kDriveSolved, F2);
            QRTMorvane100DriveStages::solveCell (J1, F1, d1);
            denseSolve (J2, F2, d2);
            for (int k = 0; k < kDriveSolved; ++k)
                EXPECT_NEAR (d1[k], d2[k], 1e-9 * (std::abs (d2[k]) + 1e-6)) << "drive " << channel << " lane " << lane << " d" << k;
        }
    }
}

TEST (DriveStages, ConductanceRuleAndCapacitorClearedWhenSetToZero)
{
    auto s = makeDrive (1);
    s.setComponent (0, dividerLowerResistor, 1.0e8);
    EXPECT_EQ (s.getComponent (0, dividerLowerResistor), 1.0e-8);
    s.setComponent (0, dividerLowerResistor, 999.0e6);
    EXPECT_EQ (s.getComponent (0, dividerLowerResistor), 0.0);

    for (int i = 0; i < 200; ++i)
        runChain (s, 1, std::sin (2.0 * M_PI * 440.0 * i / 44100.0));
    const int slot = 8; // cathodeCapacitorB
    ASSERT_NE (s.capacitorCurrents[slot][0], 0.0);
    s.setComponent (0, cathodeCapacitorB, 0.0);
    EXPECT_EQ (s.capacitorCurrents[slot][0], 0.0);
}

TEST (DriveStages, RemovedCathodeCapacitorLeavesNoNyquistOscillation)
{
    // Switching "Drive M45" on while playing removes the second triode's
    // bypass capacitor; its stored current must not keep alternating.
    auto s = makeDrive (2);
    for (int i = 0; i < 400; ++i)
        runChain (s, 2, 0.5 * std::sin (2.0 * M_PI * 330.0 * i / 44100.0));
    s.setComponent (0, cathodeCapacitorB, 0.0);
    s.setComponent (1, cathodeCapacitorA, 0.0);
    s.setComponent (0, cathodeResistorB, 5.6e3);
    s.setComponent (1, cathodeResistorA, 5.6e3);
    for (int i = 0; i < 4000; ++i)
        runChain (s, 2, 0.0);
    // With the input silent the output drifts smoothly to its new operating
    // point: its second difference shows no half-rate alternation.
    const double a = runChain (s, 2, 0.0);
    const double b = runChain (s, 2, 0.0);
    const double c = runChain (s, 2, 0.0);
    EXPECT_EQ (s.capacitorCurrents[8][0], 0.0);
    EXPECT_NEAR (a - 2.0 * b + c, 0.0, 1e-4);
}

TEST (DriveStages, NewtonFailureHandsOnLastAcceptedOutputAndIsCounted)
{
    auto s = makeDrive (1);
    for (int i = 0; i < 100; ++i)
        runChain (s, 1, 0.2 * std::sin (2.0 * M_PI * 440.0 * i / 44100.0));
    const double before = s.laneOutput (2);
    EXPECT_FALSE (s.process (std::nan ("")));
    EXPECT_EQ (s.failureCount, 1u);
    EXPECT_EQ (s.laneOutput (2), before);
    // The next sample restarts from the operating point and converges.
    EXPECT_TRUE (s.process (0.0));
    EXPECT_NEAR (s.laneOutput (2), 176.91936186687238, 0.5);
}

TEST (DriveStages, ResetReturnsToOperatingPoint)
{
    auto s = makeDrive (2);
    for (int i = 0; i < 300; ++i)
        runChain (s, 2, std::sin (2.0 * M_PI * 100.0 * i / 44100.0));
    s.reset();
    EXPECT_EQ (s.inputs[1], 0.0);
    EXPECT_EQ (s.nodeVoltages[nCathodeB][3], 176.91936186683816);
    for (auto& c : s.capacitorCurrents)
        for (int l = 0; l < kDriveLanes; ++l)
            EXPECT_EQ (c[l], 0.0);
    EXPECT_TRUE (s.process (0.0));
    EXPECT_EQ (s.lastIterations, 1);
}
