/*
 * Checks the solver that finds the steady voltages and currents of one pentode in its resistor
 * network, and the values the stage derives from them. A fixture builds the three current models,
 * hands their addresses to a stage and lets tests read the solved quiescent, cut-off and tied
 * cut-off points. Solutions are verified by putting them back into the node equations. Other tests
 * cover small-signal figures, sample-rate and reset handling, curve loading and how Newton's
 * method reports a non-finite start.
 */
#include "dsp/framework/tubes/PentodeStage.h"
#include "dsp/framework/tubes/PowerTubeCurves.h"
#include "dsp/framework/tubes/PushPullStages.h"
#include "dsp/framework/tests/TubeTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kxdsp;
using kxdsp::testing::nearRelative;

namespace
{
// One power tube of a given variant and side in the amplifier's circuit.
struct StageFixture
{
    // Declaration order matters, because members are initialised in it: the models come first,
    // then the set that points at them, then the stage that uses the set. A copied fixture would
    // have a set that still points into the original, so tests build each fixture in place.
    KorenPentodePlateCurrentModel plate;
    KorenPentodeScreenCurrentModel screen;
    ZoelzerPentodeGridCurrentModel grid;
    PentodeModelSet models;
    PushPullPentodeStage stage;

    StageFixture (int variant, PushPullSide side, const PentodeStageCircuit& circuit = powerAmpStageCircuit,
                  double rate = 44100.0)
        : plate (pushPullPlateParameters (variant, side)),
          screen (pushPullScreenParameters (variant, side)),
          grid (pushPullGridParameters (side)),
          models (makeModels (variant, side)),
          stage (models, rate, circuit)
    {
    }

    PentodeModelSet makeModels (int variant, PushPullSide side) const
    {
        const auto& row = pentodeTubeVariants[static_cast<std::size_t> (variant)];
        // The side factor scales the tube's own resistance and capacitances too. For the 6L6 push
        // side ra becomes 4700 * 1.025 = 4817.5.
        const double f = pushPullSideFactor (side);
        return { &grid, &screen, &plate, row.ra * f, row.Cgk * f, row.Cgp * f, row.furtherCapacitance * f };
    }
};

// Residuals of the four node equations at a solved point.
std::array<double, 4> residuals (const StageFixture& f, const OperatingPoint& p)
{
    const auto& c = f.stage.getCircuit();
    const double Ig1 = f.grid.current (p.Vg1, p.Vk, p.Vg2, p.Vp);
    const double Ig2 = f.screen.current (p.Vg1, p.Vk, p.Vg2, p.Vp);
    const double Ip = f.plate.current (p.Vg1, p.Vk, p.Vg2, p.Vp);
    // Each entry is resistor current minus tube current, in amperes, at the grid, cathode, screen
    // and plate. The cathode resistor carries the sum of the three tube currents, so its entry
    // subtracts them all. A solved point makes the four entries nearly zero.
    return { (p.x - p.Vg1) / c.Rg - Ig1, p.Vk / c.Rk - Ig1 - Ig2 - Ip, (c.Vs - p.Vg2) / c.Rs - Ig2, (c.Vb - p.Vp) / c.RL - Ip };
}
} // namespace

TEST (PentodeStage, QuiescentAndFullDrivePointsOfThe6L6PushSide)
{
    const StageFixture f (sixL6TubeVariant, PushPullSide::a);
    const auto& q = f.stage.getQuiescentPoint();
    EXPECT_EQ (q.x, -45.0);
    EXPECT_NEAR (q.Vp, 329.2025, 5e-5);
    // This agrees with the plate voltage above: (473 - 329.2025) / 2500 = 0.057519 A.
    EXPECT_NEAR (q.Ip, 0.05752, 5e-6);
    EXPECT_NEAR (q.Ig2, 0.00357, 5e-6);
    EXPECT_TRUE (f.stage.getQuiescentReport().converged);
    EXPECT_TRUE (f.stage.getQuiescentReport().finite);

    NewtonReport report;
    const auto full = f.stage.solveTransferPoint (0.0, &report);
    EXPECT_NEAR (full.Vp, 9.7636, 5e-5);
    EXPECT_TRUE (report.converged);
    EXPECT_LE (report.iterations, BasePentodeStage::maxNewtonSteps);

    // The solved points satisfy the node equations, and the stored currents
    // are those through the resistors.
    for (const auto& p : { q, full })
    {
        for (double r : residuals (f, p))
            EXPECT_NEAR (r, 0.0, 1e-9);
        // The tight tolerance holds because the stored currents come from the voltage drop over
        // each resistor; currents taken from the tube models would agree only to the solver's
        // accuracy.
        EXPECT_TRUE (nearRelative (p.Ip, (473.0 - p.Vp) / 2500.0, 1e-15));
        EXPECT_TRUE (nearRelative (p.Ig2, (473.0 - p.Vg2) / 1000.0, 1e-15));
        EXPECT_TRUE (nearRelative (p.Ig1, (p.x - p.Vg1) / 1500.0, 1e-15, 1e-300));
    }

    // The curve tables are these same solutions.
    const auto& curves = powerTubeCurves (PowerTube::sixL6);
    const auto plateCurve = TabulatedCurve::create (curves.push.plateVoltage.x.data(), curves.push.plateVoltage.y.data(),
                                                    curves.push.plateVoltage.size());
    ASSERT_NE (plateCurve, nullptr);
    // -45 lies 2240 steps of 0.1 above the table start of -269, apart from the rounding built up
    // by repeated addition, hence a small tolerance instead of equality.
    EXPECT_NEAR (plateCurve->evaluate (-45.0), q.Vp, 1e-9);
    EXPECT_NEAR (plateCurve->evaluate (0.0), full.Vp, 1e-9);
}

TEST (PentodeStage, CutOffPointsSitAtTheSupplyWithNoCurrent)
{
    for (int variant = 0; variant < numPentodeTubeVariants; ++variant)
    {
        for (auto side : { PushPullSide::a, PushPullSide::b })
        {
            const StageFixture f (variant, side);
            const auto& cut = f.stage.getCutoffPoint();
            const auto& tied = f.stage.getTiedCutoffPoint();
            EXPECT_EQ (cut.x, -999999999.0);
            EXPECT_NEAR (cut.Vp, 473.0, 1e-6) << variant;
            EXPECT_EQ (cut.Ip, 0.0);
            EXPECT_EQ (cut.Ig1, 0.0);
            EXPECT_EQ (cut.Ig2, 0.0);
            // With open ties (1e50) the tied cut-off point is the cut-off point.
            EXPECT_NEAR (tied.Vp, cut.Vp, 1e-9) << variant;
            EXPECT_NEAR (tied.Vk, cut.Vk, 1e-9) << variant;
            EXPECT_EQ (tied.Ip, 0.0);
            // So both conductances are -1/RL.
            EXPECT_TRUE (nearRelative (f.stage.getLoadConductance(), -0.0004, 1e-9)) << variant;
            // The slope is the quiescent current over Vq minus the cut-off voltage. On the 6L6
            // push side that is 0.057519 / (329.2025 - 473) = -0.0004, which is -1/2500.
            EXPECT_TRUE (nearRelative (f.stage.getTiedConductance(), -0.0004, 1e-9)) << variant;
        }
    }
}

TEST (PentodeStage, TiesPullTheTiedCutOffPointTowardsTheQuiescentPoint)
{
    auto circuit = powerAmpStageCircuit;
    circuit.Rpt = 2500.0; // plate tied to its quiescent voltage through RL's value
    circuit.Rkt = 1.0e50;
    const StageFixture f (sixL6TubeVariant, PushPullSide::a, circuit);
    const double Vq = f.stage.getQuiescentPoint().Vp;
    // Two equal resistors from Vb and from Vq: the plate settles half-way.
    EXPECT_NEAR (f.stage.getTiedCutoffPoint().Vp, 0.5 * (473.0 + Vq), 1e-6);
    EXPECT_NEAR (f.stage.getCutoffPoint().Vp, 473.0, 1e-6);
    // The tie halves the voltage distance and so doubles the slope: the plate settles near 401.1
    // V, and 0.057519 / (329.2 - 401.1) is about -0.0008.
    EXPECT_TRUE (nearRelative (f.stage.getTiedConductance(),
                               f.stage.getQuiescentPoint().Ip / (Vq - f.stage.getTiedCutoffPoint().Vp), 1e-12));
}

TEST (PentodeStage, SmallSignalFiguresOfThe6L6PushSide)
{
    StageFixture f (sixL6TubeVariant, PushPullSide::a);
    auto& s = f.stage;
    EXPECT_EQ (f.plate.getMu(), 8.917499999999999);
    EXPECT_EQ (f.models.plateResistance, 4817.5);
    // The figure matches mu RL / (RL + ra + (mu + 1) Rk) with Rk = 1: 8.9175 * 2500 / (2500 +
    // 4817.5 + 9.9175) = 3.0425.
    EXPECT_TRUE (nearRelative (s.getGain(), 3.042511225817281, 1e-13));
    EXPECT_TRUE (nearRelative (s.getInputCapacitance(), 1.2302077615510508e-11, 1e-13));
    EXPECT_TRUE (nearRelative (s.getPlateOutputResistance(), 1647.0391853610088, 1e-13));
    EXPECT_TRUE (nearRelative (s.getCathodeOutputResistance(), 0.9986465217793309, 1e-13));

    EXPECT_EQ (s.getOutputMode(), 0);
    EXPECT_EQ (s.getOutputResistance(), s.getPlateOutputResistance());
    // A load of 1e50 is as good as open: the output resistance is lost in the sum, so the factor
    // is 1 in double precision.
    EXPECT_EQ (s.getLoadFactor(), (s.getPlateOutputResistance() + 1e50) / 1e50);
    s.setOutputMode (1);
    EXPECT_EQ (s.getOutputResistance(), s.getCathodeOutputResistance());
    s.setOutputMode (0);
    EXPECT_EQ (s.getOutputResistance(), s.getPlateOutputResistance());
}

TEST (PentodeStage, OnePoleCoefficientAndResetState)
{
    // The arguments are sample rate, then frequency. The value is 1 / (1 + 2 pi f / rate), with 2
    // pi / 44100 = 0.000142476, and not the exponential form, which differs in the eighth decimal.
    EXPECT_TRUE (nearRelative (onePoleCoefficient (44100.0, 1.0), 0.9998575444391725, 1e-15));

    StageFixture f (sixL6TubeVariant, PushPullSide::b, powerAmpStageCircuit, 48000.0);
    auto& s = f.stage;
    EXPECT_EQ (s.getCutoffFrequency(), 10.0);
    EXPECT_EQ (s.getSampleRate(), 48000.0);
    EXPECT_TRUE (nearRelative (s.getCoefficient(), onePoleCoefficient (48000.0, 10.0), 1e-15));
    s.setSampleRate (44100.0);
    EXPECT_TRUE (nearRelative (s.getCoefficient(), 0.9985772684758796, 1e-12));
    // Zero and NaN are refused and leave the last valid rate in force.
    s.setSampleRate (0.0);
    s.setSampleRate (std::nan (""));
    EXPECT_EQ (s.getSampleRate(), 44100.0);

    const double Vq = s.getQuiescentPoint().Vp;
    // The rest state is the quiescent plate voltage followed by 0, so a reset stage starts from
    // its idle level.
    EXPECT_EQ (s.getOutputState()[0], Vq);
    EXPECT_EQ (s.getOutputState()[1], 0.0);
    s.setOutputState (12.0, 3.0);
    s.reset();
    EXPECT_EQ (s.getOutputState()[0], Vq);
    EXPECT_EQ (s.getOutputState()[1], 0.0);
}

TEST (PentodeStage, CurveSlotsTakeCopiesAndRefuseBadTables)
{
    StageFixture f (el34TubeVariant, PushPullSide::a);
    auto& s = f.stage;
    EXPECT_EQ (s.getPlateVoltageCurve(), nullptr);
    EXPECT_FALSE (s.isLoaded());

    std::vector<double> x { -1.0, -0.9, -0.8, -0.7 };
    std::vector<double> y { 4.0, 3.0, 2.0, 1.0 };
    EXPECT_TRUE (s.loadCurveC (x.data(), y.data(), 4));
    EXPECT_TRUE (s.loadCurveB (x.data(), y.data(), 4));
    EXPECT_TRUE (s.loadCurveA (x.data(), y.data(), 4));
    EXPECT_TRUE (s.isLoaded());
    y[0] = 1000.0; // the stage holds its own copy
    EXPECT_NEAR (s.getPlateVoltageCurve()->evaluate (-1.0), 4.0, 1e-12);

    const auto* before = s.getPlateVoltageCurve();
    // A table of two points is refused, and the unchanged pointer shows that a failed load does
    // not discard the curve already held.
    EXPECT_FALSE (s.loadCurveC (x.data(), y.data(), 2));
    EXPECT_EQ (s.getPlateVoltageCurve(), before);
}

TEST (PentodeStage, NewtonStopsAtAStepThatIsNotANumber)
{
    const StageFixture f (sixL6TubeVariant, PushPullSide::a);
    NewtonReport report;
    const auto p = f.stage.solveOperatingPoint (-45.0, { std::nan (""), 0.0, 473.0, 300.0 }, &report);
    EXPECT_EQ (report.iterations, 1);
    // A NaN start ends the iteration after one step and still reports converged, so callers must
    // test finite as well before they use the point.
    EXPECT_TRUE (report.converged);
    EXPECT_FALSE (report.finite);
    EXPECT_TRUE (std::isnan (p.Vg1));

    // Starts far from the solution still converge to the same point.
    const auto& q = f.stage.getQuiescentPoint();
    for (const std::array<double, 4>& start : { std::array<double, 4> { 0.0, 0.0, 473.0, 473.0 },
                                                std::array<double, 4> { -45.0, 1.0, 400.0, 100.0 } })
    {
        const auto other = f.stage.solveOperatingPoint (-45.0, start, &report);
        EXPECT_TRUE (report.converged);
        EXPECT_NEAR (other.Vp, q.Vp, 1e-9);
        EXPECT_NEAR (other.Vg2, q.Vg2, 1e-9);
    }
}
