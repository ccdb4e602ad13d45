/*
 * Checks the triode plate and grid current laws, in scalar and four-lane form, against closed
 * formulas, finite differences and each other. The models take absolute grid, cathode and plate
 * voltages but depend only on the differences to the cathode, which gives the balance dVk = -(dVg
 * + dVp) that several tests rely on. The scalar models are tied to reference numbers and to
 * formulas written out here, and the vector models are then held bit for bit to the scalar ones. A
 * change to the arithmetic of one form therefore has to be made in the other as well.
 */
#include "dsp/framework/tubes/TriodeModels.h"
#include "dsp/framework/tests/TubeTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

using namespace kxdsp;
using kxdsp::testing::centralDifference;
using kxdsp::testing::derivativeMatches;
using kxdsp::testing::nearRelative;

namespace
{
// Absolute electrode voltages. The laws work on Vgk = Vg - Vk and Vpk = Vp - Vk, so adding the
// same amount to all three leaves the currents unchanged apart from rounding.
struct Voltages
{
    double Vg, Vk, Vp;
};

// Operating points of a preamp triode, away from the kinks (D = 0, Vgk = 0,
// Vgk = T) where the one-sided derivatives differ.
const Voltages triodePoints[] = {
    { 0.0, 1.5, 250.0 },   { -1.0, 0.8, 180.0 }, { -2.5, 0.0, 300.0 }, { 0.0, 0.5, 90.0 },
    { 1.0, 0.0, 150.0 },   { 3.0, 0.2, 120.0 },  { 7.5, 1.0, 200.0 },  { 12.0, 0.0, 60.0 },
    { -0.2, -0.9, 2.0 },   { 0.0, 2.0, 2.3 },    { 100.0, 95.0, 350.0 },
};
} // namespace

TEST (TriodePlateModel, SharedInstanceGivesTheReferenceCurrentAtZeroBias)
{
    const double expected = 0.007196250509207872; // 250/250.42 * 264.645^1.5 * c4
    EXPECT_TRUE (nearRelative (triodePlateModel.current (0.0, 0.0, 250.0), expected, 1e-14));

    double I, dVg, dVk, dVp;
    triodePlateModel.currentAndDerivatives (I, dVg, dVk, dVp, 0.0, 0.0, 250.0);
    EXPECT_TRUE (nearRelative (I, expected, 1e-14));

    // The same through the whole-electrode shift: only differences matter.
    EXPECT_TRUE (nearRelative (triodePlateModel.current (10.0, 10.0, 260.0), expected, 1e-12));
}

TEST (TriodePlateModel, NonPositiveDGivesExactlyZeroScalarAndVectorised)
{
    // Vgk = -10, Vpk = 100: D = -678.7.
    EXPECT_EQ (triodePlateModel.current (-10.0, 0.0, 100.0), 0.0);
    EXPECT_EQ (triodePlateModel.dCurrent_dVg (-10.0, 0.0, 100.0), 0.0);
    EXPECT_EQ (triodePlateModel.dCurrent_dVk (-10.0, 0.0, 100.0), 0.0);
    EXPECT_EQ (triodePlateModel.dCurrent_dVp (-10.0, 0.0, 100.0), 0.0);

    // The outputs start at 1 so that one the model fails to write in cut-off shows up.
    double I = 1, dVg = 1, dVk = 1, dVp = 1;
    triodePlateModel.currentAndDerivatives (I, dVg, dVk, dVp, -10.0, 0.0, 100.0);
    EXPECT_EQ (I, 0.0);
    EXPECT_EQ (dVg, 0.0);
    EXPECT_EQ (dVk, 0.0);
    EXPECT_EQ (dVp, 0.0);

    // Including a lane whose knee Vpk + c3 is zero.
    alignas (16) double Vg[4] = { -10.0, -10.0, -20.0, -1.0 };
    alignas (16) double Vk[4] = { 0.0, 0.0, 0.0, 0.0 };
    // In the last lane Vpk = -0.42 cancels c3, so Vpk / (Vpk + c3) divides by zero. Multiplying
    // that infinity by a zero would give NaN, so the zero has to be selected from the sign of D,
    // here about -65.1, and not come out of the product.
    alignas (16) double Vp[4] = { 100.0, 0.0, 50.0, -0.42 };
    alignas (16) double out[4][4];
    vectorizedTriodePlateModel.currentAndDerivatives (Vg, Vk, Vp, out[0], out[1], out[2], out[3]);
    for (int lane = 0; lane < 4; ++lane)
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ (out[k][lane], 0.0) << "lane " << lane << " output " << k;
}

TEST (TriodeGridModel, SharedInstanceIsContinuousWithContinuousSlopeAtThreshold)
{
    // With b = c0 = 0 the quadratic piece a * Vgk^2 has the slope 2*a*T and the value a*T^2 at T =
    // 5, so the value is slope * T / 2 = 0.0021521 * 2.5 = 0.0053804. The linear piece starts from
    // these two numbers, which is what makes the current and its slope continuous.
    const auto& p = triodeGridModel.getParameters();
    EXPECT_EQ (p.slope, 0.002152147111422227);
    EXPECT_TRUE (nearRelative (p.value, 0.005380367778555568, 1e-15));

    EXPECT_TRUE (nearRelative (triodeGridModel.current (5.0, 0.0, 0.0), 0.005380367778555568, 1e-15));
    // The largest double below 5 still belongs to the quadratic piece, whereas 5.0 itself already
    // takes the linear one. Comparing the two tests the join from both sides.
    const double justBelow = std::nextafter (5.0, 0.0);
    EXPECT_TRUE (nearRelative (triodeGridModel.current (justBelow, 0.0, 0.0), 0.005380367778555568, 1e-14));
    EXPECT_TRUE (nearRelative (triodeGridModel.dCurrent_dVg (justBelow, 0.0, 0.0), 0.002152147111422227, 1e-14));
    EXPECT_EQ (triodeGridModel.dCurrent_dVg (5.0, 0.0, 0.0), 0.002152147111422227);

    // Cut off at and below Vgk = 0, whatever the plate voltage.
    for (double Vp : { -100.0, 0.0, 400.0 })
    {
        // The grid law has no plate term, so its plate derivative is zero even while grid current
        // flows, as at Vgk = 2 below.
        EXPECT_EQ (triodeGridModel.current (-3.0, 0.0, Vp), 0.0);
        EXPECT_EQ (triodeGridModel.current (1.0, 1.0, Vp), 0.0);
        EXPECT_EQ (triodeGridModel.dCurrent_dVp (2.0, 0.0, Vp), 0.0);
    }
}

TEST (TriodeGridModel, SolveGridVoltageSatisfiesTheSeriesResistorEquation)
{
    // A grid model with non-zero b and c0, so every term of the roots counts.
    const QuadraticToLinearTriodeGridCurrentModel model (2.0e-4, 3.0e-5, 1.0e-7, 5.0);
    struct Case
    {
        const char* name;
        double source, Vk, R;
    };
    const Case cases[] = {
        { "below cut-off", -2.0, 0.0, 68000.0 },   { "quadratic piece", 2.0, 0.5, 1000.0 },
        { "quadratic, small R", 4.0, 0.0, 10.0 }, { "linear piece", 20.0, 1.0, 1000.0 },
        { "linear, large R", 50.0, 0.0, 1.0e6 },
    };
    for (const auto& c : cases)
    {
        // v is passed by reference: it enters as the source voltage and leaves as the solved grid
        // voltage. The last argument is the reciprocal of the resistor, and the return value is
        // the grid current.
        double v = c.source;
        const double returned = model.solveGridVoltage (v, c.Vk, c.R, 1.0 / c.R);
        const double Ig = model.current (v, c.Vk, 0.0);
        const double u = c.source - c.Vk;
        // The piece is chosen from the source voltage; within that piece the
        // solved voltage satisfies Vg = source - R*Ig(Vg - Vk).
        const auto& p = model.getParameters();
        const double vgk = v - c.Vk;
        // Written out by hand instead of calling current, because the solved Vgk may lie outside
        // the piece that the source voltage selected, where current would use another formula.
        const double pieceCurrent = u <= 0.0 ? p.c0
                                    : u >= p.T ? (vgk - p.T) * p.slope + p.value
                                               : p.a * vgk * vgk + p.b * vgk + p.c0;
        EXPECT_TRUE (nearRelative (v, c.source - c.R * pieceCurrent, 1e-12, 1e-12)) << c.name;
        // The returned current must also equal the voltage drop across the resistor divided by R.
        EXPECT_TRUE (nearRelative (returned, (c.source - v) / c.R, 1e-12, 1e-18)) << c.name;
        // The comparison with current holds only where source and solution lie in the same piece.
        // In the case of 50 V and 1 MOhm the source selects the linear piece, but the solution is
        // Vgk = 5049.9 / 2031 = 2.49, below T = 5, so the check is skipped. In the case below
        // cut-off Vgk is about -2.007 and is skipped too.
        if (vgk > 0.0 && (vgk < p.T) == (u < p.T))
        {
            EXPECT_TRUE (nearRelative (returned, Ig, 1e-9, 1e-15)) << c.name;
        }
    }

    // With c0 = 0 and the grid below its cathode nothing flows.
    double v = -1.5;
    // No current means no drop across the resistor, so the voltage must come back exactly as it
    // went in.
    EXPECT_EQ (triodeGridModel.solveGridVoltage (v, 0.0, 1.0e6, 1.0e-6), 0.0);
    EXPECT_EQ (v, -1.5);
}

TEST (TriodeModels, DerivativesMatchFiniteDifferencesAndCurrentsBalance)
{
    // The shared grid model has b = c0 = 0. This second one makes the linear and constant terms
    // count, so a mistake in them cannot hide.
    const QuadraticToLinearTriodeGridCurrentModel gridWithLinearTerm (2.0e-4, 3.0e-5, 1.0e-7, 5.0);
    const TriodePlateCurrentModel* plates[] = { &triodePlateModel };
    const TriodeGridCurrentModel* grids[] = { &triodeGridModel, &gridWithLinearTerm };

    auto check = [] (const auto& model, const Voltages& at, const char* name) {
        const double I = model.current (at.Vg, at.Vk, at.Vp);
        // The small addition keeps the tolerance above zero in cut-off, where the current itself
        // is zero.
        const double scale = std::abs (I) + 1e-6;
        const double nVg = centralDifference ([&] (double v) { return model.current (v, at.Vk, at.Vp); }, at.Vg);
        const double nVk = centralDifference ([&] (double v) { return model.current (at.Vg, v, at.Vp); }, at.Vk);
        const double nVp = centralDifference ([&] (double v) { return model.current (at.Vg, at.Vk, v); }, at.Vp);
        const double dVg = model.dCurrent_dVg (at.Vg, at.Vk, at.Vp);
        const double dVk = model.dCurrent_dVk (at.Vg, at.Vk, at.Vp);
        const double dVp = model.dCurrent_dVp (at.Vg, at.Vk, at.Vp);
        const std::string where = std::string (name) + " at Vg " + std::to_string (at.Vg) + ", Vk "
                                  + std::to_string (at.Vk) + ", Vp " + std::to_string (at.Vp);
        EXPECT_TRUE (derivativeMatches (dVg, nVg, scale)) << where << " dVg";
        EXPECT_TRUE (derivativeMatches (dVk, nVk, scale)) << where << " dVk";
        EXPECT_TRUE (derivativeMatches (dVp, nVp, scale)) << where << " dVp";
        // Raising all three electrodes together changes nothing, so the three derivatives must add
        // up to zero. The separate functions may each round differently, hence the tolerance.
        EXPECT_TRUE (nearRelative (dVk, -(dVg + dVp), 1e-12, 1e-20)) << where << " balance";

        // The combined evaluation agrees with the single ones.
        double cI, cVg, cVk, cVp;
        model.evaluate (cI, cVg, cVk, cVp, at.Vg, at.Vk, at.Vp);
        EXPECT_TRUE (nearRelative (cI, I, 1e-14, 1e-300)) << where;
        EXPECT_TRUE (nearRelative (cVg, dVg, 1e-13, 1e-300)) << where;
        EXPECT_TRUE (nearRelative (cVk, dVk, 1e-13, 1e-300)) << where;
        EXPECT_TRUE (nearRelative (cVp, dVp, 1e-13, 1e-300)) << where;
        // Exact, unlike the check on the single functions: the combined evaluation has to deliver
        // dVk as the negated sum of the two derivatives it returns.
        EXPECT_EQ (cVk, -(cVg + cVp)) << where;
    };

    for (const auto& at : triodePoints)
    {
        for (const auto* plate : plates)
            check (*plate, at, "plate");
        for (const auto* grid : grids)
            check (*grid, at, "grid");
    }
}

TEST (TriodePlateModel, CombinedEvaluationEqualsTheClosedFormsWithinRounding)
{
    // The law and its derivatives written out plainly, with pow and divisions, against
    // the combined evaluation (which the four-lane model repeats bit for bit).
    const auto& p = sharedTriodePlateParameters;
    // The set includes Vpk = 0, where the current is zero but the plate derivative is not: at Vgk
    // = 0.5 it is D^1.5 * G / c3, about 1.70e-3. It also has a negative Vpk of -0.2, which makes
    // the current negative while D stays positive.
    const Voltages points[] = { { -1.5, 0.0, 200.0 }, { 0.3, 0.0, 180.0 }, { 12.0, 0.0, 2.0 }, { 0.5, 0.0, 0.0 },
                                { 3.0, 0.0, -0.2 },   { 1.0e3, -50.0, 450.0 } };
    for (const auto& at : points)
    {
        const double vgk = at.Vg - at.Vk, vpk = at.Vp - at.Vk;
        const double D = p.c1 * vgk + p.c5 + vpk, G = p.c2 * vgk + p.c4, knee = vpk + p.c3;
        // The closed forms hold only for D > 0, since pow of a negative base with exponent 1.5
        // returns NaN.
        ASSERT_GT (D, 0.0);
        const double I = vpk / knee * std::pow (D, 1.5) * G;
        // Product rule over three factors of which two depend on Vpk: Vpk / knee has the
        // derivative c3 / knee^2, and D^1.5 has 1.5 * sqrt(D) because D rises one for one with
        // Vpk.
        const double dVp = p.c3 / (knee * knee) * std::pow (D, 1.5) * G + vpk / knee * 1.5 * std::sqrt (D) * G;
        // Here the factor Vpk / knee is constant. D changes by c1 and G by c2 per volt of Vgk,
        // which gives the two terms in the brackets.
        const double dVg = vpk / knee * (1.5 * p.c1 * std::sqrt (D) * G + p.c2 * std::pow (D, 1.5));

        double cI, cVg, cVk, cVp;
        triodePlateModel.currentAndDerivatives (cI, cVg, cVk, cVp, at.Vg, at.Vk, at.Vp);
        const std::string where = "at Vg " + std::to_string (at.Vg) + ", Vk " + std::to_string (at.Vk) + ", Vp " + std::to_string (at.Vp);
        EXPECT_TRUE (nearRelative (cI, I, 1e-14, 1e-300)) << where;
        EXPECT_TRUE (nearRelative (cVp, dVp, 1e-14, 1e-300)) << where;
        EXPECT_TRUE (nearRelative (cVg, dVg, 1e-14, 1e-300)) << where;
        EXPECT_TRUE (nearRelative (cVk, -(dVp + dVg), 1e-14, 1e-300)) << where;
    }
}

TEST (VectorizedTriodeModels, EqualTheScalarModelsLaneByLane)
{
    // Four different lane constant sets, each lane compared with its own
    // scalar twin over many operating points, all pieces included.
    const RaviduTriodeParameters plateSets[4] = {
        sharedTriodePlateParameters,
        { 100.0, 1.8e-7, 0.6, 2.1e-6, 10.0 },
        { 40.0, 3.0e-7, 0.3, 1.2e-6, 20.0 },
        { 79.0, 0.0, 0.42, 1.67e-6, 14.6 },
    };
    // The thresholds are 5, 4, 8 and 2.5, so one common grid voltage can put the lanes into
    // different pieces at the same time. Each lane has to choose its piece on its own.
    const QuadraticToLinearGridParameters gridSets[4] = {
        sharedTriodeGridParameters,
        QuadraticToLinearGridParameters::make (3.0e-4, 2.0e-5, 1.0e-8, 4.0),
        QuadraticToLinearGridParameters::make (1.0e-4, 0.0, 0.0, 8.0),
        QuadraticToLinearGridParameters::make (5.0e-4, 1.0e-4, -2.0e-9, 2.5),
    };
    const VectorizedRaviduTriodePlateCurrentModelV2 vectorPlate (plateSets[0], plateSets[1], plateSets[2], plateSets[3]);
    const VectorizedQuadraticToLinearTriodeGridCurrentModel vectorGrid (gridSets[0], gridSets[1], gridSets[2], gridSets[3]);

    std::vector<RaviduTriodePlateCurrentModelV2> scalarPlates;
    std::vector<QuadraticToLinearTriodeGridCurrentModel> scalarGrids;
    for (int lane = 0; lane < 4; ++lane)
    {
        scalarPlates.emplace_back (plateSets[lane]);
        scalarGrids.emplace_back (gridSets[lane].a, gridSets[lane].b, gridSets[lane].c0, gridSets[lane].T);
        // Confirms that the constructor puts each constant set into the lane of its position.
        EXPECT_EQ (vectorPlate.getParameters (lane).c1, plateSets[lane].c1);
        EXPECT_EQ (vectorGrid.getParameters (lane).slope, scalarGrids.back().getParameters().slope);
    }

    // Fixed points on the piece boundaries, then a deterministic spread.
    std::vector<std::array<double, 3>> points = {
        { 0.0, 0.0, 250.0 }, { 0.0, 0.0, 0.0 },    { 5.0, 0.0, 100.0 },   { 4.0, 0.0, 100.0 },
        { 8.0, 0.0, 100.0 }, { 2.5, 0.0, 100.0 },  { -10.0, 0.0, 100.0 }, { -0.5, 0.3, -0.42 },
        { 1.0, 1.0, 1.0 },   { -50.0, 2.0, 400.0 }, { 120.0, 3.0, 10.0 },
    };
    // The fixed seed repeats the same engine sequence, so with one standard library a failing
    // point can be found again.
    std::mt19937_64 random (20240611);
    std::uniform_real_distribution<double> grid (-12.0, 15.0), cathode (-1.0, 4.0), plate (-5.0, 420.0);
    // A braced list is evaluated from left to right, so the three draws are taken in a fixed
    // order. Together with the eleven fixed points this makes 2011 points.
    for (int i = 0; i < 2000; ++i)
        points.push_back ({ grid (random), cathode (random), plate (random) });

    // Every point in every lane position: rotate the points through the lanes.
    for (std::size_t start = 0; start < points.size(); ++start)
    {
        alignas (16) double Vg[4], Vk[4], Vp[4];
        for (int lane = 0; lane < 4; ++lane)
        {
            // The index wraps at the end: start = 2010 loads points 2010, 0, 1 and 2. Over the
            // whole loop each point therefore visits all four lanes.
            const auto& p = points[(start + static_cast<std::size_t> (lane)) % points.size()];
            Vg[lane] = p[0];
            Vk[lane] = p[1];
            Vp[lane] = p[2];
        }
        alignas (16) double plateOut[4][4], gridOut[4][4];
        vectorPlate.evaluate (Vg, Vk, Vp, plateOut[0], plateOut[1], plateOut[2], plateOut[3]);
        vectorGrid.evaluate (Vg, Vk, Vp, gridOut[0], gridOut[1], gridOut[2], gridOut[3]);

        for (int lane = 0; lane < 4; ++lane)
        {
            // Compared with EXPECT_EQ and no tolerance, so both forms must perform the same
            // operations in the same order. Regrouping a product in one of them can already change
            // the last bit.
            double expected[4];
            scalarPlates[static_cast<std::size_t> (lane)].currentAndDerivatives (expected[0], expected[1], expected[2],
                                                                                  expected[3], Vg[lane], Vk[lane], Vp[lane]);
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ (plateOut[k][lane], expected[k])
                    << "plate lane " << lane << " output " << k << " at " << Vg[lane] << ", " << Vk[lane] << ", " << Vp[lane];

            scalarGrids[static_cast<std::size_t> (lane)].currentAndDerivatives (expected[0], expected[1], expected[2],
                                                                                 expected[3], Vg[lane], Vk[lane], Vp[lane]);
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ (gridOut[k][lane], expected[k])
                    << "grid lane " << lane << " output " << k << " at " << Vg[lane] << ", " << Vk[lane] << ", " << Vp[lane];
        }
        // Each start makes 32 comparisons. Stopping after the first bad group keeps the log
        // readable when a whole lane is wrong.
        if (::testing::Test::HasFailure())
            break;
    }
}

TEST (VectorizedTriodeModels, UnalignedArraysGiveTheSameResult)
{
    // Twelve inputs and sixteen outputs make 28 doubles, and one more leaves room for the shift by
    // one element.
    alignas (16) double storage[4 * 7 + 1];
    double* in = storage + 1; // deliberately only 8-byte aligned
    for (int lane = 0; lane < 4; ++lane)
    {
        // Lane 0 gets Vgk = -1.5 and Vpk = -0.5 and is cut off, while lane 1 with Vgk = -0.5 and
        // Vpk = 99.5 conducts, so both outcomes pass through the unaligned path.
        in[lane] = -1.0 + lane;       // Vg
        in[4 + lane] = 0.5;           // Vk
        in[8 + lane] = 100.0 * lane;  // Vp
    }
    // Input and output lie next to each other without overlap: the inputs fill elements 0 to 11
    // and the four output groups follow from element 12.
    double* out = in + 12;
    vectorizedTriodePlateModel.currentAndDerivatives (in, in + 4, in + 8, out, out + 4, out + 8, out + 12);
    for (int lane = 0; lane < 4; ++lane)
    {
        double expected[4];
        triodePlateModel.currentAndDerivatives (expected[0], expected[1], expected[2], expected[3], in[lane],
                                                in[4 + lane], in[8 + lane]);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ (out[4 * k + lane], expected[k]) << "lane " << lane << " output " << k;
    }
}

TEST (TriodeModels, SharedPairsReferToTheSharedInstances)
{
    // Addresses are compared, not values, so a pair holding its own copy of a model would fail
    // even with equal constants.
    EXPECT_EQ (triodeModels.grid, &triodeGridModel);
    EXPECT_EQ (triodeModels.plate, &triodePlateModel);
    EXPECT_EQ (sharedTriodeModels.grid, &triodeGridModel);
    EXPECT_EQ (sharedTriodeModels.plate, &triodePlateModel);
    for (const auto* pair : { &vectorizedTriodeModels1, &vectorizedTriodeModels2 })
    {
        EXPECT_EQ (pair->grid, &vectorizedTriodeGridModel);
        EXPECT_EQ (pair->plate, &vectorizedTriodePlateModel);
    }
    const auto& p = triodePlateModel.getParameters();
    // The constants are compared exactly because the reference currents above were worked out from
    // them; changing one also means renewing those numbers.
    EXPECT_EQ (p.c1, 79.334984);
    EXPECT_EQ (p.c2, 2.202666576e-07);
    EXPECT_EQ (p.c3, 0.42);
    EXPECT_EQ (p.c4, 1.6743249000000001e-06);
    EXPECT_EQ (p.c5, 14.645);
    for (int lane = 0; lane < 4; ++lane)
    {
        // All four lanes of the shared vector models carry the scalar constants, so a lane can
        // stand in for the scalar model.
        EXPECT_EQ (vectorizedTriodePlateModel.getParameters (lane).c4, p.c4);
        EXPECT_EQ (vectorizedTriodeGridModel.getParameters (lane).a, triodeGridModel.getParameters().a);
    }
}
