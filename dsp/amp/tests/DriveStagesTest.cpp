#include "dsp/amp/DriveStages.h"
#include "dsp/amp/QRTMorvane100Impl.h"
#include "dsp/amp/tests/TriodeNetworkChecks.h"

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

    // Runs a 4 V sine at 220 Hz through the chain, hard enough for grid current and
    // cut-off; afterEach (sample index) runs after every sample.
    template <typename AfterEach>
    void driveHard (QRTMorvane100DriveStages& s, int channel, int samples, AfterEach&& afterEach)
    {
        for (int i = 0; i < samples; ++i)
        {
            runChain (s, channel, 4.0 * std::sin (2.0 * M_PI * 220.0 * i / 44100.0));
            afterEach (i);
        }
    }
} // namespace

TEST (DriveStages, SilenceConvergesInOneIterationToTheFollowerOperatingPoint)
{
    struct Case { int channel; double expected; };
    const Case cases[] = { { 1, kDrive1RestVoltage }, { 2, kDrive2RestVoltage } };
    for (const auto& c : cases)
    {
        auto s = makeDrive (c.channel);
        for (int i = 0; i < 2000; ++i)
        {
            const double y = runChain (s, c.channel, 0.0);
            ASSERT_EQ (s.counters.lastIterations, 1) << "drive " << c.channel << " sample " << i;
            ASSERT_NEAR (y, c.expected, 1e-3) << "drive " << c.channel << " sample " << i;
        }
        EXPECT_EQ (s.counters.failures, 0u);
    }
}

TEST (DriveStages, AcceptedSolutionsKeepKirchhoffsCurrentLawAtEveryNode)
{
    // Every lane of both channels, driven hard so that grid current and cut-off
    // appear: at every node the currents of all elements and both triodes balance.
    for (int channel = 1; channel <= 2; ++channel)
    {
        auto s = makeDrive (channel);
        driveHard (s, channel, 600, [&] (int i) {
            for (int lane = 0; lane < kDriveLanes && i % 7 == 0; ++lane)
            {
                // previousInputs: the inputs of the sample just accepted.
                const auto b = test::kirchhoffImbalance<QRTMorvane100DriveStages, DriveCellCircuit> (s, lane, s.previousInputs[lane]);
                EXPECT_LT (b.eliminated, 1e-9) << "drive " << channel << " lane " << lane << " sample " << i;
                EXPECT_LT (b.solved, 1e-5) << "drive " << channel << " lane " << lane << " sample " << i;
            }
        });
        EXPECT_EQ (s.counters.failures, 0u);
    }
}

TEST (DriveStages, JacobianMatchesFiniteDifferencesAndTheStructuredSolveIsExact)
{
    for (int channel = 1; channel <= 2; ++channel)
    {
        auto s = makeDrive (channel);
        driveHard (s, channel, 300, [] (int) {});
        ASSERT_TRUE (s.hasSolverStructure()) << "drive " << channel;
        s.inputs[0] = 3.1;

        for (int lane = 0; lane < kDriveLanes; ++lane)
        {
            double x[5];
            for (int k = 0; k < 5; ++k)
                x[k] = s.nodeVoltages[QRTMorvane100DriveStages::solvedNode[k]][lane] + 0.37 * (k + 1) * (lane % 2 ? -1 : 1);
            const std::string what = "drive " + std::to_string (channel) + " lane " + std::to_string (lane);
            test::expectJacobianMatchesDifferences (s, lane, x, what);
            double F[5], J[5][5];
            s.residualAt (lane, x, F, J);
            test::expectStructuredSolveMatchesElimination<QRTMorvane100DriveStages> (J, F, what);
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
    EXPECT_EQ (s.counters.failures, 1u);
    EXPECT_EQ (s.laneOutput (2), before);
    // The next sample restarts from the operating point and converges.
    EXPECT_TRUE (s.process (0.0));
    EXPECT_NEAR (s.laneOutput (2), kDrive1RestVoltage, 0.5);
}

TEST (DriveStages, ResetReturnsToOperatingPoint)
{
    auto s = makeDrive (2);
    for (int i = 0; i < 300; ++i)
        runChain (s, 2, std::sin (2.0 * M_PI * 100.0 * i / 44100.0));
    s.reset();
    EXPECT_EQ (s.inputs[1], 0.0);
    EXPECT_EQ (s.nodeVoltages[nCathodeB][3], kDrive2RestVoltage);
    for (auto& c : s.capacitorCurrents)
        for (int l = 0; l < kDriveLanes; ++l)
            EXPECT_EQ (c[l], 0.0);
    EXPECT_TRUE (s.process (0.0));
    EXPECT_EQ (s.counters.lastIterations, 1);
}

TEST (DriveStages, AvxAndSse2PathsGiveTheSameSamples)
{
    // Where the processor has AVX the four lanes run in one register; the results
    // must be those of the two-register path to the last bit.
    allowWideVectors (true);
    if (! wideVectorsInUse())
        GTEST_SKIP() << "no AVX here: only the SSE2 path runs";
    for (int channel = 1; channel <= 2; ++channel)
    {
        auto wide = makeDrive (channel), narrow = makeDrive (channel);
        for (int i = 0; i < 2000; ++i)
        {
            const double x = 3.0 * std::sin (2.0 * M_PI * 220.0 * i / 44100.0) * std::sin (2.0 * M_PI * 3.0 * i / 44100.0);
            allowWideVectors (true);
            const double a = runChain (wide, channel, x);
            allowWideVectors (false);
            const double b = runChain (narrow, channel, x);
            ASSERT_EQ (a, b) << "drive " << channel << " sample " << i;
            ASSERT_EQ (wide.counters.iterations, narrow.counters.iterations) << "drive " << channel << " sample " << i;
        }
    }
    allowWideVectors (true);
}
