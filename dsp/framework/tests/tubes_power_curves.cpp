/*
 * Checks the tabulated transfer curves of two power tube types, each with a push and a pull side.
 * The tables give plate voltage, screen current and grid current against drive voltage. Tests pin
 * their grids, end values and monotonic shape, then use them through interpolation and through a
 * coupled push-pull stage to compare differences with reference numbers. The closing tests show
 * that the shared tables keep one address per tube across threads and equal a fresh computation.
 */
#include "dsp/framework/tubes/PowerTubeCurves.h"
#include "dsp/framework/tests/TubeTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

using namespace kxdsp;
using kxdsp::testing::nearRelative;

namespace
{
// Any value other than sixL6 yields "EL34"; the result goes into failure messages only.
const char* nameOf (PowerTube tube)
{
    return tube == PowerTube::sixL6 ? "6L6" : "EL34";
}

// Push-pull difference before the DC blocker, relative to the quiescent point.
double driveChange (const PowerTubeCurves& curves, double bias, double drive)
{
    const auto push = TabulatedCurve::create (curves.push.plateVoltage.x.data(), curves.push.plateVoltage.y.data(),
                                              curves.push.plateVoltage.size());
    const auto pull = TabulatedCurve::create (curves.pull.plateVoltage.x.data(), curves.pull.plateVoltage.y.data(),
                                              curves.pull.plateVoltage.size());
    const double q = push->evaluate (bias) - pull->evaluate (bias);
    // The pull side receives the drive inverted and 1.06 times as large. At bias -50 and drive 10,
    // push is read at -40 and pull at -60.6. Subtracting q makes zero drive give exactly zero.
    return push->evaluate (bias + drive) - pull->evaluate (bias - 1.06 * drive) - q;
}

// Half a unit in the sixth significant digit of a value printed with six.
double halfUnitInSixthDigit (double v)
{
    // For 472.863 the floor of the logarithm is 2, so the result is 0.5 * 10^-3 = 0.0005. The
    // added 1e-12 leaves room for rounding in the comparison. The formula needs a non-zero value,
    // since the logarithm of 0 is minus infinity and only the 1e-12 would remain.
    return 0.5 * std::pow (10.0, std::floor (std::log10 (std::abs (v))) - 5.0) + 1e-12;
}
} // namespace

TEST (PowerTubeCurves, TablesHaveTheirGridsAndEndValues)
{
    struct Case
    {
        PowerTube tube;
        bool pushSide;
        double plateFirst;
        unsigned plateCount;
        double gridFirst;
        unsigned gridCount;
        double gridCurrentEnd, screenCurrentEnd, plateVoltageEnd;
    };
    // Start, count and end belong together at a step of 0.1: -269 + 3880 * 0.1 = 119 for the 6L6
    // push plate table, and -2.1 + 1111 * 0.1 = 109 for the pull grid table. Changing one number
    // means changing the others.
    const Case cases[] = {
        { PowerTube::sixL6, true, -269.0, 3881, -1.9, 1210, 0.0407278, 0.121567, 3.49875 },
        { PowerTube::sixL6, false, -294.0, 4031, -2.1, 1112, 0.0322775, 0.102794, 3.89233 },
        { PowerTube::el34, true, -218.0, 3371, -1.9, 1210, 0.0407299, 0.116078, 3.44096 },
        { PowerTube::el34, false, -239.0, 3481, -2.2, 1113, 0.032279, 0.0981791, 3.80494 },
    };
    for (const auto& c : cases)
    {
        const auto& curves = powerTubeCurves (c.tube);
        const auto& side = c.pushSide ? curves.push : curves.pull;
        const std::string name = std::string (nameOf (c.tube)) + (c.pushSide ? " push" : " pull");
        EXPECT_EQ (curves.restartedPoints, 0) << name;

        // The sizes are asserted, not just expected, because front() and back() below are
        // undefined on an empty table.
        ASSERT_EQ (side.plateVoltage.size(), c.plateCount) << name;
        ASSERT_EQ (side.screenCurrent.size(), c.plateCount) << name;
        ASSERT_EQ (side.gridCurrent.size(), c.gridCount) << name;
        EXPECT_EQ (side.plateVoltage.x.front(), c.plateFirst) << name;
        EXPECT_EQ (side.gridCurrent.x.front(), c.gridFirst) << name;
        // Push tables end at 119 and pull tables at 109; the two push cases are recognised by
        // their first value. The tolerance covers the rounding error built up over thousands of
        // additions.
        EXPECT_NEAR (side.plateVoltage.x.back(), c.plateFirst == -269.0 || c.plateFirst == -218.0 ? 119.0 : 109.0, 1e-8)
            << name;
        EXPECT_NEAR (side.gridCurrent.x.back(), side.plateVoltage.x.back(), 1e-8) << name;
        EXPECT_EQ (side.screenCurrent.x, side.plateVoltage.x) << name;

        // At the first point the tube is cut off, so the plate sits at the 473 V supply.
        EXPECT_NEAR (side.plateVoltage.y.front(), 473.0, 1e-6) << name;
        EXPECT_NEAR (side.screenCurrent.y.front(), 0.0, 1e-15) << name;
        EXPECT_NEAR (side.gridCurrent.y.front(), 0.0, 1e-6) << name;
        // The reference ends carry six significant digits, so they are compared to half a unit of
        // the last digit, here 5e-8 for 0.0407278.
        EXPECT_NEAR (side.gridCurrent.y.back(), c.gridCurrentEnd, halfUnitInSixthDigit (c.gridCurrentEnd)) << name;
        EXPECT_NEAR (side.screenCurrent.y.back(), c.screenCurrentEnd, halfUnitInSixthDigit (c.screenCurrentEnd)) << name;
        EXPECT_NEAR (side.plateVoltage.y.back(), c.plateVoltageEnd, halfUnitInSixthDigit (c.plateVoltageEnd)) << name;

        // The grid is built by repeated addition of 0.1.
        for (std::size_t i = 1; i < side.plateVoltage.x.size(); ++i)
            ASSERT_EQ (side.plateVoltage.x[i], side.plateVoltage.x[i - 1] + 0.1) << name << " point " << i;
        // Equality is exact on purpose: computing first + i * 0.1 instead would round differently
        // at some points and fail.
        for (std::size_t i = 1; i < side.gridCurrent.x.size(); ++i)
            ASSERT_EQ (side.gridCurrent.x[i], side.gridCurrent.x[i - 1] + 0.1) << name << " point " << i;
    }
}

TEST (PowerTubeCurves, PlateVoltageFallsAndCurrentsNeverFall)
{
    struct Case
    {
        PowerTube tube;
        bool pushSide;
        double screenCutoff; // first drive with screen current
    };
    // The screen starts to conduct near -473/mu. For the 6L6 push side mu is 8.9175 and 473/8.9175
    // is about 53.04, so -53.0 is the first grid point above the limit.
    const Case cases[] = {
        { PowerTube::sixL6, true, -53.0 },
        { PowerTube::sixL6, false, -55.7 },
        { PowerTube::el34, true, -41.9 },
        { PowerTube::el34, false, -44.0 },
    };
    for (const auto& c : cases)
    {
        const auto& curves = powerTubeCurves (c.tube);
        const auto& side = c.pushSide ? curves.push : curves.pull;
        const std::string name = std::string (nameOf (c.tube)) + (c.pushSide ? " push" : " pull");
        for (std::size_t i = 1; i < side.plateVoltage.y.size(); ++i)
        {
            // Plate voltage must fall strictly, even deep in cut-off, whereas currents may repeat,
            // since the screen current stays at zero over a long stretch.
            ASSERT_LT (side.plateVoltage.y[i], side.plateVoltage.y[i - 1]) << name << " point " << i;
            ASSERT_GE (side.screenCurrent.y[i], side.screenCurrent.y[i - 1]) << name << " point " << i;
        }
        for (std::size_t i = 1; i < side.gridCurrent.y.size(); ++i)
            ASSERT_GE (side.gridCurrent.y[i], side.gridCurrent.y[i - 1]) << name << " point " << i;

        std::size_t first = 0;
        // Comparing with 0.0 exactly works because the screen model returns a true zero below its
        // limit, not a tiny remainder. The size test stops the scan if no current flows at all,
        // and the assertion after it guards the index.
        while (first < side.screenCurrent.y.size() && side.screenCurrent.y[first] == 0.0)
            ++first;
        ASSERT_LT (first, side.screenCurrent.y.size()) << name;
        EXPECT_NEAR (side.screenCurrent.x[first], c.screenCutoff, 0.05) << name;
    }
}

TEST (PowerTubeCurves, QuiescentDifferencesAndConstantDriveChanges)
{
    const auto circuit = powerAmpCircuitBlock();
    struct Case
    {
        PowerTube tube;
        double bias, quiescent;
    };
    // The expected values agree with the sample rows further down: 378.421 - 360.076 = 18.345 at
    // -50 V for the 6L6, and 360.198 - 329.757 = 30.441 at -42 V for the EL34.
    for (const Case& c : { Case { PowerTube::sixL6, -50.0, 18.344855147867065 },
                           Case { PowerTube::el34, -42.0, 30.441237386427417 } })
    {
        ParametricPushPullPentodeCoupledStages stages (circuit.data(), static_cast<int> (c.tube), c.bias, 44100.0);
        // The curves are loaded before the operating point is updated, so the difference read
        // afterwards belongs to this tube and bias.
        ASSERT_TRUE (loadPowerTubeCurves (stages, powerTubeCurves (c.tube)));
        stages.updateOperatingPoint();
        EXPECT_TRUE (nearRelative (stages.quiescentDifference (stages.selectedPair), c.quiescent, 1e-12)) << nameOf (c.tube);
    }

    struct Drive
    {
        PowerTube tube;
        double bias, drive, change;
    };
    // The signs follow from the inversion: a positive drive lowers the push plate and raises the
    // pull plate, so the difference falls. From 20 to 40 V the change grows far less than twofold
    // as the push plate nears its lowest voltage.
    const Drive drives[] = {
        { PowerTube::sixL6, -50.0, 1.0, -17.694 },   { PowerTube::sixL6, -50.0, -1.0, 17.657 },
        { PowerTube::sixL6, -50.0, 10.0, -180.657 }, { PowerTube::sixL6, -50.0, 20.0, -360.404 },
        { PowerTube::sixL6, -50.0, 40.0, -475.863 }, { PowerTube::el34, -42.0, 1.0, -29.895 },
        { PowerTube::el34, -42.0, 10.0, -298.637 },
    };
    for (const auto& d : drives)
        EXPECT_NEAR (driveChange (powerTubeCurves (d.tube), d.bias, d.drive), d.change, 0.0005)
            << nameOf (d.tube) << " drive " << d.drive;

    // Drives of a few hundred volts stay within about 500 V of the quiescent point.
    for (double drive : { -400.0, -200.0, 200.0, 400.0 })
        for (auto tube : { PowerTube::sixL6, PowerTube::el34 })
            EXPECT_LT (std::abs (driveChange (powerTubeCurves (tube), tube == PowerTube::sixL6 ? -50.0 : -42.0, drive)), 520.0)
                << nameOf (tube) << " drive " << drive;
}

TEST (PowerTubeCurves, SampleRowsOfThePlateVoltageCurves)
{
    // Grid voltage, then 6L6 push, 6L6 pull, EL34 push, EL34 pull, in volts.
    const double rows[][5] = {
        { -100, 472.863, 472.644, 472.994, 472.979 }, { -80, 470.657, 468.418, 472.797, 472.46 },
        { -70, 463.79, 457.597, 471.788, 470.299 },   { -60, 440.351, 426.734, 466.011, 460.074 },
        { -55, 415.446, 398.024, 456.748, 445.793 },  { -50, 378.421, 360.076, 436.785, 418.341 },
        { -45, 329.202, 311.889, 397.401, 370.226 },  { -42, 293.454, 278.244, 360.198, 329.757 },
        { -40, 267.179, 254.047, 329.655, 298.238 },  { -38, 239.144, 228.626, 294.53, 263.032 },
        { -35, 194.41, 188.721, 233.625, 204.642 },   { -32.5, 155.708, 154.631, 177.785, 153.942 },
        { -30, 117.562, 121.057, 123.309, 107.372 },  { -27.5, 83.1824, 90.0585, 80.0629, 72.2928 },
        { -25, 56.7343, 64.4728, 53.4431, 50.6019 },  { -22.5, 39.732, 46.2419, 38.6842, 37.9501 },
        { -20, 29.6473, 34.5646, 30.0336, 30.1678 },  { -15, 19.4404, 22.3697, 20.6307, 21.3399 },
        { -10, 14.5325, 16.5631, 15.647, 16.496 },    { -5, 11.6602, 13.2298, 12.5559, 13.4285 },
        { 0, 9.76361, 11.0615, 10.4512, 11.3077 },    { 10, 8.18641, 9.195, 8.6747, 9.40763 },
        { 20, 7.16867, 7.97424, 7.52168, 8.13254 },   { 50, 5.33458, 5.80692, 5.45392, 5.83149 },
        { 100, 3.8445, 4.08977, 3.81259, 4.0116 },
    };
    // The order must match the columns of rows: table t is compared with column t + 1, because
    // column 0 holds the grid voltage.
    const TubeCurveTable* tables[] = {
        &powerTubeCurves (PowerTube::sixL6).push.plateVoltage, &powerTubeCurves (PowerTube::sixL6).pull.plateVoltage,
        &powerTubeCurves (PowerTube::el34).push.plateVoltage, &powerTubeCurves (PowerTube::el34).pull.plateVoltage,
    };
    const char* names[] = { "6L6 push", "6L6 pull", "EL34 push", "EL34 pull" };
    for (int t = 0; t < 4; ++t)
    {
        const auto curve = TabulatedCurve::create (tables[t]->x.data(), tables[t]->y.data(), tables[t]->size());
        for (const auto& row : rows)
            EXPECT_NEAR (curve->evaluate (row[0]), row[t + 1], halfUnitInSixthDigit (row[t + 1]))
                << names[t] << " at " << row[0] << " V";
        // Below the table the curve stays flat at the supply.
        EXPECT_NEAR (curve->evaluate (-1000.0), 473.0, 1e-3) << names[t];
    }
}

TEST (PowerTubeCurves, AreComputedOnceAndSharedAcrossThreads)
{
    // The vector has its full size before the threads start and each thread writes its own
    // element, so no lock is needed. Growing it while they run could move the elements.
    std::vector<const PowerTubeCurves*> seen (8, nullptr);
    std::vector<std::thread> threads;
    // i is captured by value because the loop changes it while the threads run. Even and odd
    // threads ask for different tubes, so first use of both can overlap.
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back ([&seen, i] { seen[i] = &powerTubeCurves (i % 2 == 0 ? PowerTube::sixL6 : PowerTube::el34); });
    // Joining comes before the reads below; otherwise they would race with the writes.
    for (auto& t : threads)
        t.join();
    for (std::size_t i = 0; i < seen.size(); ++i)
        EXPECT_EQ (seen[i], &powerTubeCurves (i % 2 == 0 ? PowerTube::sixL6 : PowerTube::el34));
    EXPECT_NE (&powerTubeCurves (PowerTube::sixL6), &powerTubeCurves (PowerTube::el34));
    EXPECT_EQ (powerTubeCurves (PowerTube::el34).tube, PowerTube::el34);
}

TEST (PowerTubeCurves, FreshComputationEqualsTheSharedTables)
{
    const auto fresh = computePowerTubeCurves (PowerTube::el34);
    const auto& shared = powerTubeCurves (PowerTube::el34);
    // Vectors are compared element by element with no tolerance, so the computation must be
    // repeatable to the last bit. One table of each kind is sampled, from the push side for plate
    // voltage and the pull side for the currents.
    EXPECT_EQ (fresh.push.plateVoltage.y, shared.push.plateVoltage.y);
    EXPECT_EQ (fresh.pull.screenCurrent.y, shared.pull.screenCurrent.y);
    EXPECT_EQ (fresh.pull.gridCurrent.y, shared.pull.gridCurrent.y);
}
