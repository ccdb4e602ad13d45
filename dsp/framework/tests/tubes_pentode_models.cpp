/*
 * Checks the plate, screen and control-grid current models of push-pull pentodes, built from a
 * variant index and a side. Analytic slopes are compared with central differences over a table of
 * operating points, and the combined evaluations with the single-value calls. Further tests pin
 * the cut-off region, where currents must be exactly zero, and the overdriven region, where the
 * grid model's exponential overflows. The last test ties the parameters of sides A and B to their
 * scale factors 1.025 and 0.975.
 */
#include "dsp/framework/tubes/PentodeModels.h"
#include "dsp/framework/tubes/PushPullStages.h"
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
// The fields stand in the argument order of current() and the dCurrent calls, so the brace lists
// below read Vg1, Vk, Vg2, Vp. The plate model's combined call takes Vp before Vg2; passing the
// fields in this order there would swap two voltages without a compile error.
struct Electrodes
{
    double Vg1, Vk, Vg2, Vp;
};

// Operating points of a power pentode: cut-off edge, class-AB idle, full
// drive, grid current, low plate voltage, and shifted cathodes.
const Electrodes pentodePoints[] = {
    { -50.0, 0.06, 470.0, 380.0 }, { -45.0, 0.06, 469.0, 329.0 }, { -30.0, 0.15, 460.0, 120.0 },
    { -10.0, 0.3, 440.0, 15.0 },   { 0.0, 0.3, 430.0, 10.0 },     { 5.0, 0.4, 420.0, 9.0 },
    { 30.0, 0.5, 400.0, 6.0 },     { -2.0, 0.1, 300.0, 1.0 },     { -20.0, 5.0, 250.0, 200.0 },
    { -1.0, 0.0, 473.0, 473.0 },
};

std::string describe (const Electrodes& e)
{
    return "Vg1 " + std::to_string (e.Vg1) + ", Vk " + std::to_string (e.Vk) + ", Vg2 " + std::to_string (e.Vg2) + ", Vp "
           + std::to_string (e.Vp);
}

// Checks the four slot derivatives of a model against central differences
// and the balance d/dVk = -(d/dVg1 + d/dVg2 + d/dVp).
template <typename Model>
void checkDerivatives (const Model& model, const Electrodes& e, const std::string& name)
{
    auto I = [&] (double g1, double k, double g2, double p) { return model.current (g1, k, g2, p); };
    // The small term keeps the scale above zero at points in cut-off, where the current itself can
    // be exactly zero.
    const double scale = std::abs (I (e.Vg1, e.Vk, e.Vg2, e.Vp)) + 1e-9;
    const double nVg1 = centralDifference ([&] (double v) { return I (v, e.Vk, e.Vg2, e.Vp); }, e.Vg1);
    const double nVk = centralDifference ([&] (double v) { return I (e.Vg1, v, e.Vg2, e.Vp); }, e.Vk);
    const double nVg2 = centralDifference ([&] (double v) { return I (e.Vg1, e.Vk, v, e.Vp); }, e.Vg2);
    const double nVp = centralDifference ([&] (double v) { return I (e.Vg1, e.Vk, e.Vg2, v); }, e.Vp);
    const double dVg1 = model.dCurrent_dVg1 (e.Vg1, e.Vk, e.Vg2, e.Vp);
    const double dVk = model.dCurrent_dVk (e.Vg1, e.Vk, e.Vg2, e.Vp);
    const double dVg2 = model.dCurrent_dVg2 (e.Vg1, e.Vk, e.Vg2, e.Vp);
    const double dVp = model.dCurrent_dVp (e.Vg1, e.Vk, e.Vg2, e.Vp);
    const std::string where = name + " at " + describe (e);
    EXPECT_TRUE (derivativeMatches (dVg1, nVg1, scale)) << where << " dVg1";
    EXPECT_TRUE (derivativeMatches (dVk, nVk, scale)) << where << " dVk";
    EXPECT_TRUE (derivativeMatches (dVg2, nVg2, scale)) << where << " dVg2";
    EXPECT_TRUE (derivativeMatches (dVp, nVp, scale)) << where << " dVp";
    // The currents depend on voltage differences alone: raising all four electrodes together
    // changes nothing, so the four slopes must add up to zero. The absolute tolerance grows with
    // the three terms because they can cancel, and 1e-300 keeps it above zero when the slopes
    // vanish.
    const double sum = dVg1 + dVg2 + dVp;
    EXPECT_TRUE (nearRelative (dVk, -sum, 1e-12, 1e-12 * (std::abs (dVg1) + std::abs (dVg2) + std::abs (dVp)) + 1e-300))
        << where << " balance";
}
} // namespace

TEST (PentodeModels, DerivativesMatchFiniteDifferencesAndCurrentsBalanceForEveryVariant)
{
    for (int variant = 0; variant < numPentodeTubeVariants; ++variant)
    {
        for (auto side : { PushPullSide::a, PushPullSide::b })
        {
            const std::string name = "variant " + std::to_string (variant) + (side == PushPullSide::a ? " A" : " B");
            const KorenPentodePlateCurrentModel plate (pushPullPlateParameters (variant, side));
            const KorenPentodeScreenCurrentModel screen (pushPullScreenParameters (variant, side));
            // Grid parameters depend on the side but not on the variant, so the grid checks repeat
            // with the same values for each variant.
            const ZoelzerPentodeGridCurrentModel grid (pushPullGridParameters (side));
            for (const auto& e : pentodePoints)
            {
                checkDerivatives (plate, e, name + " plate");
                checkDerivatives (screen, e, name + " screen");
                checkDerivatives (grid, e, name + " grid");
            }
        }
    }
}

TEST (PentodeModels, CombinedEvaluationsFollowTheirArgumentAndResultOrder)
{
    const KorenPentodePlateCurrentModel plate (pushPullPlateParameters (1, PushPullSide::a));
    const KorenPentodeScreenCurrentModel screen (pushPullScreenParameters (1, PushPullSide::a));
    const ZoelzerPentodeGridCurrentModel grid (pushPullGridParameters (PushPullSide::a));
    // A positive grid with a low plate voltage lets plate, screen and grid current flow together,
    // and the four voltages differ, so a swapped argument or result slot shows up as a wrong
    // number instead of two equal zeros.
    const Electrodes e { 2.0, 0.3, 430.0, 12.0 };

    // Plate: (Vg1, Vk, Vp, Vg2) in; (current, dVg1, dVk, dVp, dVg2) out.
    double r[5];
    plate.currentAndDerivatives (r[0], r[1], r[2], r[3], r[4], e.Vg1, e.Vk, e.Vp, e.Vg2);
    // Exact equality is intended: a change that makes the combined call round differently from the
    // single calls fails here.
    EXPECT_EQ (r[0], plate.current (e.Vg1, e.Vk, e.Vg2, e.Vp));
    EXPECT_EQ (r[1], plate.dCurrent_dVg1 (e.Vg1, e.Vk, e.Vg2, e.Vp));
    EXPECT_EQ (r[2], plate.dCurrent_dVk (e.Vg1, e.Vk, e.Vg2, e.Vp));
    EXPECT_EQ (r[3], plate.dCurrent_dVp (e.Vg1, e.Vk, e.Vg2, e.Vp));
    EXPECT_EQ (r[4], plate.dCurrent_dVg2 (e.Vg1, e.Vk, e.Vg2, e.Vp));
    EXPECT_GT (r[0], 0.0);

    // Screen and grid: (Vg1, Vk, Vg2, Vp) in; (current, dVg1, dVk, dVg2, dVp) out.
    screen.currentAndDerivatives (r[0], r[1], r[2], r[3], r[4], e.Vg1, e.Vk, e.Vg2, e.Vp);
    EXPECT_EQ (r[0], screen.current (e.Vg1, e.Vk, e.Vg2, e.Vp));
    EXPECT_EQ (r[1], screen.dCurrent_dVg1 (e.Vg1, e.Vk, e.Vg2, e.Vp));
    EXPECT_EQ (r[2], screen.dCurrent_dVk (e.Vg1, e.Vk, e.Vg2, e.Vp));
    EXPECT_EQ (r[3], screen.dCurrent_dVg2 (e.Vg1, e.Vk, e.Vg2, e.Vp));
    // The screen current does not depend on the plate voltage, so this slope is an exact zero, not
    // just a small number.
    EXPECT_EQ (r[4], 0.0);

    grid.currentAndDerivatives (r[0], r[1], r[2], r[3], r[4], e.Vg1, e.Vk, e.Vg2, e.Vp);
    EXPECT_EQ (r[0], grid.current (e.Vg1, e.Vk, e.Vg2, e.Vp));
    EXPECT_EQ (r[1], grid.dCurrent_dVg1 (e.Vg1, e.Vk, e.Vg2, e.Vp));
    // Grid current is a function of Vg1 - Vk alone, hence the cathode slope is the negated grid
    // slope and the other two are zero.
    EXPECT_EQ (r[2], -r[1]);
    EXPECT_EQ (r[3], 0.0);
    EXPECT_EQ (r[4], 0.0);

    EXPECT_EQ (plate.getMu(), 8.7 * 1.025);
}

TEST (PentodeModels, CutOffGivesExactlyZeroCurrentsAndDerivatives)
{
    const KorenPentodePlateCurrentModel plate (pushPullPlateParameters (0, PushPullSide::a));
    const KorenPentodeScreenCurrentModel screen (pushPullScreenParameters (0, PushPullSide::a));

    // A very negative grid: E1 underflows to 0.
    const Electrodes deep { -999999999.0, 0.0, 473.0, 473.0 };
    EXPECT_EQ (plate.current (deep.Vg1, deep.Vk, deep.Vg2, deep.Vp), 0.0);
    EXPECT_EQ (plate.dCurrent_dVg1 (deep.Vg1, deep.Vk, deep.Vg2, deep.Vp), 0.0);
    EXPECT_EQ (plate.dCurrent_dVk (deep.Vg1, deep.Vk, deep.Vg2, deep.Vp), 0.0);
    EXPECT_EQ (plate.dCurrent_dVg2 (deep.Vg1, deep.Vk, deep.Vg2, deep.Vp), 0.0);
    EXPECT_EQ (plate.dCurrent_dVp (deep.Vg1, deep.Vk, deep.Vg2, deep.Vp), 0.0);

    // Vg2k/mu + Vg1k <= 0: no screen current (mu = 11.275 on side A).
    const double mu = screen.getParameters().mu;
    // The first point lies exactly on the boundary: 473/mu - 473/mu is 0, so the limit itself
    // counts as cut off. The second lies well below it: 473/11.275 is about 41.95, and 41.95 - 60
    // = -18.05.
    for (const Electrodes& e : { Electrodes { -473.0 / mu, 0.0, 473.0, 300.0 }, Electrodes { -60.0, 0.0, 473.0, 300.0 } })
    {
        EXPECT_EQ (screen.current (e.Vg1, e.Vk, e.Vg2, e.Vp), 0.0);
        EXPECT_EQ (screen.dCurrent_dVg1 (e.Vg1, e.Vk, e.Vg2, e.Vp), 0.0);
        EXPECT_EQ (screen.dCurrent_dVg2 (e.Vg1, e.Vk, e.Vg2, e.Vp), 0.0);
        EXPECT_EQ (screen.dCurrent_dVk (e.Vg1, e.Vk, e.Vg2, e.Vp), 0.0);
    }
    // Just above the limit, 41.95 - 40 leaves 1.95 V and the screen must conduct.
    EXPECT_GT (screen.current (-40.0, 0.0, 473.0, 300.0), 0.0);
}

// ln(1 + e^A) is 0 in double precision once e^A is lost against 1 (A below about -37): from
// there on the plate current and the control-grid current vanish exactly, well before e^A
// itself underflows (A below about -745).
TEST (PentodeModels, CurrentsVanishExactlyOnceTheExponentialIsLostAgainstOne)
{
    const KorenPentodePlateCurrentModel plate (pushPullPlateParameters (0, PushPullSide::a));
    // A = kp (1/mu + Vg1k/Vg2k) = 61.5 (1/11.275 - 400/473), about -46.5.
    const Electrodes belowCutOff { -400.0, 0.0, 473.0, 473.0 };
    const auto& e = belowCutOff;
    // e^-46.5 is about 6e-21, still a normal double, but far below the spacing of doubles next to
    // 1, so 1 + e^A rounds to 1 and its logarithm is zero.
    EXPECT_EQ (plate.current (e.Vg1, e.Vk, e.Vg2, e.Vp), 0.0);
    EXPECT_EQ (plate.dCurrent_dVg1 (e.Vg1, e.Vk, e.Vg2, e.Vp), 0.0);
    EXPECT_EQ (plate.dCurrent_dVg2 (e.Vg1, e.Vk, e.Vg2, e.Vp), 0.0);
    EXPECT_EQ (plate.dCurrent_dVk (e.Vg1, e.Vk, e.Vg2, e.Vp), 0.0);
    EXPECT_EQ (plate.dCurrent_dVp (e.Vg1, e.Vk, e.Vg2, e.Vp), 0.0);

    // a v = 12.28975 * -5, about -61: ln(1 + e^(a v)) = 0, so Ig1 = c exactly.
    const ZoelzerPentodeGridCurrentModel grid (pushPullGridParameters (PushPullSide::a));
    EXPECT_EQ (grid.current (-5.0, 0.0, 473.0, 473.0), grid.getParameters().c);
}

TEST (PentodeModels, GridCurrentAtZeroBiasAndFarBelow)
{
    const ZoelzerPentodeGridCurrentModel grid (pushPullGridParameters (PushPullSide::a));
    // 0.0003344575 * (ln 2 / 12.28975)^1.1848999999999998
    EXPECT_TRUE (nearRelative (grid.current (0.0, 0.0, 473.0, 473.0), 1.108499418981002e-05, 1e-13));
    // Grid and cathode both at 1 V give the same difference of zero, and moving screen and plate
    // from 473 V to 0 V must not change the result.
    EXPECT_TRUE (nearRelative (grid.current (1.0, 1.0, 0.0, 0.0), 1.108499418981002e-05, 1e-13));
    // Never switches pieces: far below it tends to c (0) smoothly.
    EXPECT_EQ (grid.current (-1000.0, 0.0, 0.0, 0.0), 0.0);
    // At -1 V, a v is about -12.3 and e^(a v) about 4.6e-6, which is not lost against 1, so a tiny
    // current remains.
    EXPECT_GT (grid.current (-1.0, 0.0, 0.0, 0.0), 0.0);
}

// The grid of a power tube driven to +119 V through 1.5 kOhm sits near +58 V,
// where a*Vg1k reaches 709 and e^(a*Vg1k) overflows; the Newton solver's
// first iterate starts even higher.  Currents and slopes must stay finite.
TEST (PentodeModels, GridCurrentStaysFiniteWhereTheExponentialOverflows)
{
    const ZoelzerPentodeGridCurrentModel grid (pushPullGridParameters (PushPullSide::a));
    // The values bracket the overflow: with a = 12.28975, 57 V gives an exponent of about 700.5
    // and 58 V about 712.8, while e^x leaves the double range just above 709.78.
    for (double v : { 57.0, 58.0, 60.0, 119.0, 1000.0 })
    {
        const double I = grid.current (v, 0.0, 473.0, 0.0);
        const double slope = grid.dCurrent_dVg1 (v, 0.0, 473.0, 0.0);
        EXPECT_TRUE (std::isfinite (I)) << v;
        EXPECT_TRUE (std::isfinite (slope)) << v;
        EXPECT_GT (slope, 0.0) << v;
        // Far above zero bias the current is the plain power law k*v^x.
        const auto& p = grid.getParameters();
        // For large v, ln(1 + e^(a v)) / a becomes v itself, so the expected value needs no
        // exponential.
        EXPECT_TRUE (nearRelative (I, p.k * std::pow (v, p.x), 1e-12)) << v;
    }
    const KorenPentodePlateCurrentModel plate (pushPullPlateParameters (4, PushPullSide::a));
    EXPECT_TRUE (std::isfinite (plate.current (119.0, 0.0, 5.0, 5.0)));
    EXPECT_TRUE (std::isfinite (plate.dCurrent_dVg2 (119.0, 0.0, 5.0, 5.0)));
}

TEST (PentodeTubeVariants, SidesAreScaledByTheirFactorsInDoubleArithmetic)
{
    const auto a = pushPullPlateParameters (0, PushPullSide::a);
    const auto b = pushPullPlateParameters (0, PushPullSide::b);
    // These are 24 * 1.025 and 24 * 0.975 as rounded doubles; the exact comparison fails if the
    // factors are applied in single precision.
    EXPECT_EQ (a.kvb, 24.599999999999998);
    EXPECT_EQ (b.kvb, 23.4);
    EXPECT_EQ (pushPullPlateParameters (1, PushPullSide::a).mu, 8.917499999999999);

    for (int variant = 0; variant < numPentodeTubeVariants; ++variant)
    {
        const auto pa = pushPullPlateParameters (variant, PushPullSide::a);
        const auto pb = pushPullPlateParameters (variant, PushPullSide::b);
        const auto sa = pushPullScreenParameters (variant, PushPullSide::a);
        const auto sb = pushPullScreenParameters (variant, PushPullSide::b);
        const double ratio = 1.025 / 0.975;
        // Dividing side A by side B cancels the base value, so no copy of the variant table is
        // needed: each quotient must be 1.025/0.975, about 1.05128.
        for (auto [x, y] : { std::pair { pa.mu, pb.mu }, { pa.x, pb.x }, { pa.kg1, pb.kg1 }, { pa.kg2, pb.kg2 },
                             { pa.kp, pb.kp }, { pa.kvb, pb.kvb }, { sa.mu, sb.mu }, { sa.x, sb.x }, { sa.kg2, sb.kg2 } })
            EXPECT_TRUE (nearRelative (x / y, ratio, 1e-14)) << "variant " << variant;
        EXPECT_EQ (pa.offset, 0.0);
        EXPECT_EQ (sa.kg2, pa.kg2);
        EXPECT_EQ (sa.mu, pa.mu);
    }

    const auto ga = pushPullGridParameters (PushPullSide::a);
    const auto gb = pushPullGridParameters (PushPullSide::b);
    // The grid tests above rely on these products: 0.0003263 * 1.025 = 0.0003344575 and 1.156 *
    // 1.025 = 1.1849. Side B gets a = 11.99 * 0.975 = 11.69025.
    EXPECT_TRUE (nearRelative (ga.k, 0.0003263 * 1.025, 1e-14));
    EXPECT_TRUE (nearRelative (gb.a, 11.99 * 0.975, 1e-14));
    EXPECT_TRUE (nearRelative (ga.x, 1.156 * 1.025, 1e-14));
}
