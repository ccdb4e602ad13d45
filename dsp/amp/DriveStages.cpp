#include "dsp/amp/DriveStages.h"

#include "dsp/amp/AmpLaws.h"

#include <cmath>

namespace kx::amp
{

namespace
{
    bool isResistor (int field) noexcept
    {
        switch (field)
        {
            case plateResistorA:
            case cathodeResistorA:
            case couplingResistorA:
            case seriesResistor:
            case dividerUpperResistor:
            case dividerLowerResistor:
            case gridResistorB:
            case plateResistorB:
            case cathodeResistorB:
            case cathodeReturnResistorB:
            case outputLoadResistorB:
                return true;
            default:
                return false;
        }
    }

    int capacitorSlot (int field) noexcept
    {
        for (int k = 0; k < kDriveCapacitors; ++k)
            if (driveCapacitorField[k] == field)
                return k;
        return -1;
    }

    // Indices into the capacitor current arrays.
    enum CapSlot : int { c3 = 0, c4, c5, c6, c11, c12, c17, c18, c19, c21 };

    double divideOrZero (double num, double den) noexcept { return den != 0.0 ? num / den : 0.0; }
} // namespace

// Everything of one cell that stays fixed during a sample's iterations:
// conductances, companion conductances g = 2 C fs, and the history parts of
// the capacitor currents (i = g u - k) and of the eliminated nodes, which are
// affine in the solved nodes.
struct CellSample
{
    double sA, sB;
    double G1, G2, G7, G8, G9, G13, G15, G16;
    double g3, g4, g5, g6, g11, g12, g17, g18, g19, g21;
    double k3, k4, k5, k6, k11, k12, k17, k18, k19, k21;
    double in;
    double tapD, tapG, tapC; // dividerTap = tapD dividerTop + tapG gridB + tapC
    double retK, retC;       // cathodeReturnB = retK cathodeB + retC
    double outP, outC;       // outputB = outP plateB + outC
};

namespace
{
    // Eliminated nodes and capacitor currents of a cell at the solved voltages U.
    struct CellLinear
    {
        double tap, ret, out;
        double i[kDriveCapacitors];
    };

    inline void linearPart (const CellSample& c, const double* U, CellLinear& r) noexcept
    {
        const double pA = U[0], kA = U[1], cA = U[2], dT = U[3], gB = U[4], pB = U[5], kB = U[6];
        r.tap = c.tapD * dT + c.tapG * gB + c.tapC;
        r.ret = c.retK * kB + c.retC;
        r.out = c.outP * pB + c.outC;
        r.i[c3] = c.g3 * pA - c.k3;
        r.i[c4] = c.g4 * (c.in - pA) - c.k4;
        r.i[c5] = c.g5 * kA - c.k5;
        r.i[c6] = c.g6 * (pA - cA) - c.k6;
        r.i[c11] = c.g11 * (cA - dT) - c.k11;
        r.i[c12] = c.g12 * (dT - r.tap) - c.k12;
        r.i[c17] = c.g17 * pB - c.k17;
        r.i[c18] = c.g18 * (gB - pB) - c.k18;
        r.i[c19] = c.g19 * (kB - r.ret) - c.k19;
        r.i[c21] = c.g21 * (pB - r.out) - c.k21;
    }

    // Residual (currents leaving each solved node) and the non-zero entries of
    // the Jacobian; the other entries of J are left as they are.
    // Fm (r) and Jm (r, c) give the residual of row r and the Jacobian entry in row r, column c.
    template <typename ResidualRef, typename JacobianRef>
    inline void evaluateCell (const CellSample& c, const double* U, const CellTubeCurrents& t, ResidualRef Fm, JacobianRef Jm) noexcept
    {
        CellLinear r;
        linearPart (c, U, r);
        const double* i = r.i;
        const double pA = U[0], kA = U[1], cA = U[2], dT = U[3], gB = U[4], pB = U[5], kB = U[6];

        Fm (0) = c.G1 * (pA - c.sA) + c.G7 * (pA - cA) + i[c3] + i[c6] - i[c4] + t.ipA;
        Fm (1) = c.G2 * kA + i[c5] - t.ipA - t.igA;
        Fm (2) = c.G7 * (cA - pA) + c.G8 * (cA - dT) - i[c6] + i[c11];
        Fm (3) = c.G8 * (dT - cA) + c.G9 * (dT - r.tap) - i[c11] + i[c12];
        Fm (4) = c.G13 * (gB - r.tap) + i[c18] + t.igB;
        Fm (5) = c.G15 * (pB - c.sB) + i[c17] + i[c21] - i[c18] + t.ipB;
        Fm (6) = c.G16 * kB + i[c19] - t.ipB - t.igB;

        Jm (0, 0) = c.G1 + c.G7 + c.g3 + c.g6 + c.g4 + t.ipA_p;
        Jm (0, 1) = t.ipA_k;
        Jm (0, 2) = -c.G7 - c.g6;
        Jm (1, 0) = -t.ipA_p - t.igA_p;
        Jm (1, 1) = c.G2 + c.g5 - t.ipA_k - t.igA_k;
        Jm (2, 0) = -c.G7 - c.g6;
        Jm (2, 2) = c.G7 + c.G8 + c.g6 + c.g11;
        Jm (2, 3) = -c.G8 - c.g11;
        Jm (3, 2) = -c.G8 - c.g11;
        Jm (3, 3) = c.G8 + c.g11 + (c.G9 + c.g12) * (1.0 - c.tapD);
        Jm (3, 4) = -(c.G9 + c.g12) * c.tapG;
        Jm (4, 3) = -c.G13 * c.tapD;
        Jm (4, 4) = c.G13 * (1.0 - c.tapG) + c.g18 + t.igB_g;
        Jm (4, 5) = -c.g18 + t.igB_p;
        Jm (4, 6) = t.igB_k;
        Jm (5, 4) = -c.g18 + t.ipB_g;
        Jm (5, 5) = c.G15 + c.g17 + c.g21 * (1.0 - c.outP) + c.g18 + t.ipB_p;
        Jm (5, 6) = t.ipB_k;
        Jm (6, 4) = -t.ipB_g - t.igB_g;
        Jm (6, 5) = -t.ipB_p - t.igB_p;
        Jm (6, 6) = c.G16 + c.g19 * (1.0 - c.retK) - t.ipB_k - t.igB_k;
    }
} // namespace

void QRTMorvane100DriveStages::prepareCell (int l, CellSample& c) const noexcept
{
    const double fs = static_cast<double> (sampleRate);
    auto G = [&] (int f) { return components[f][l]; };
    auto g = [&] (int f) { return 2.0 * components[f][l] * fs; };
    auto h = [&] (int slot) { return capacitorCurrents[slot][l]; };
    const double pAp = prev1[0][l], kAp = prev1[1][l], cAp = prev1[2][l], dTp = prev1[3][l];
    const double gBp = prev1[4][l], pBp = prev1[5][l], kBp = prev1[6][l];
    const double tapP = tapPrev[l], retP = returnPrev[l], outP = outputPrev[l];

    c.sA = G (supplyA);
    c.sB = G (supplyB);
    c.G1 = G (plateResistorA), c.G2 = G (cathodeResistorA), c.G7 = G (couplingResistorA), c.G8 = G (seriesResistor);
    c.G9 = G (dividerUpperResistor), c.G13 = G (gridResistorB), c.G15 = G (plateResistorB), c.G16 = G (cathodeResistorB);
    c.g3 = g (plateCapacitorA), c.g4 = g (gridPlateCapacitanceA), c.g5 = g (cathodeCapacitorA), c.g6 = g (couplingCapacitorA);
    c.g11 = g (seriesCapacitor), c.g12 = g (dividerUpperCapacitor), c.g17 = g (plateCapacitorB);
    c.g18 = g (gridPlateCapacitanceB), c.g19 = g (cathodeCapacitorB), c.g21 = g (outputCapacitorB);

    c.in = inputs[l];
    c.k3 = c.g3 * pAp + h (c3);
    c.k4 = c.g4 * (previousInputs[l] - pAp) + h (c4);
    c.k5 = c.g5 * kAp + h (c5);
    c.k6 = c.g6 * (pAp - cAp) + h (c6);
    c.k11 = c.g11 * (cAp - dTp) + h (c11);
    c.k12 = c.g12 * (dTp - tapP) + h (c12);
    c.k17 = c.g17 * pBp + h (c17);
    c.k18 = c.g18 * (gBp - pBp) + h (c18);
    c.k19 = c.g19 * (kBp - retP) + h (c19);
    c.k21 = c.g21 * (pBp - outP) + h (c21);

    const double tapDen = c.G9 + G (dividerLowerResistor) + c.G13 + c.g12;
    c.tapD = divideOrZero (c.G9 + c.g12, tapDen);
    c.tapG = divideOrZero (c.G13, tapDen);
    c.tapC = divideOrZero (c.g12 * (tapP - dTp) - h (c12), tapDen);
    const double retDen = G (cathodeReturnResistorB) + c.g19;
    c.retK = divideOrZero (c.g19, retDen);
    c.retC = divideOrZero (c.g19 * (retP - kBp) - h (c19), retDen);
    const double outDen = G (outputLoadResistorB) + c.g21;
    c.outP = divideOrZero (c.g21, outDen);
    c.outC = divideOrZero (c.g21 * (outP - pBp) - h (c21), outDen);
}

//==============================================================================
QRTMorvane100DriveStages::QRTMorvane100DriveStages (float rate, const int (&laneOutputNodes)[kDriveLanes]) noexcept
    : sampleRate (rate),
      modelsA (kxdsp::vectorizedTriodeModels1),
      modelsB (kxdsp::vectorizedTriodeModels2)
{
    for (int l = 0; l < kDriveLanes; ++l)
    {
        laneOutputNode[l] = laneOutputNodes[l];
        dampingMultiplier[l] = 0.72;
    }
}

void QRTMorvane100DriveStages::setTriodeLane (int lane, const DriveLaneConstants& constants) noexcept
{
    for (int f = 0; f < numDriveFields; ++f)
        setComponent (lane, static_cast<DriveField> (f), constants.values[static_cast<std::size_t> (f)]);
}

void QRTMorvane100DriveStages::setComponent (int lane, DriveField field, double value) noexcept
{
    components[field][lane] = isResistor (field) ? conductance (value) : value;
    if (value == 0.0)
        if (const int slot = capacitorSlot (field); slot >= 0)
            capacitorCurrents[slot][lane] = 0.0;
}

double QRTMorvane100DriveStages::getComponent (int lane, DriveField field) const noexcept
{
    return components[field][lane];
}

void QRTMorvane100DriveStages::setInitialNodeVoltages (int lane, const double (&voltages)[numDriveNodes]) noexcept
{
    for (int n = 0; n < numDriveNodes; ++n)
        initialNodeVoltages[n][lane] = voltages[n];
    reset();
}

void QRTMorvane100DriveStages::restartFromOperatingPoint() noexcept
{
    for (int l = 0; l < kDriveLanes; ++l)
    {
        previousInputs[l] = 0.0;
        inputs[l] = 0.0;
        for (int s = 0; s < kDriveSolved; ++s)
            prev1[s][l] = prev2[s][l] = work[s][l] = initialNodeVoltages[driveSolvedNode[s]][l];
        tapPrev[l] = initialNodeVoltages[nDividerTap][l];
        returnPrev[l] = initialNodeVoltages[nCathodeReturnB][l];
        outputPrev[l] = initialNodeVoltages[nOutputB][l];
        for (auto& i : capacitorCurrents)
            i[l] = 0.0;
    }
}

void QRTMorvane100DriveStages::reset() noexcept
{
    restartFromOperatingPoint();
    for (int n = 0; n < numDriveNodes; ++n)
        nodeVoltages[n] = initialNodeVoltages[n];
}

void QRTMorvane100DriveStages::cellResidual (int lane, const double (&U)[kDriveSolved], const CellTubeCurrents& t,
                                             double (&F)[kDriveSolved], double (&J)[kDriveSolved][kDriveSolved]) const noexcept
{
    CellSample c;
    prepareCell (lane, c);
    for (auto& row : J)
        for (auto& x : row)
            x = 0.0;
    evaluateCell (c, U, t, [&F] (int r) -> double& { return F[r]; }, [&J] (int r, int k) -> double& { return J[r][k]; });
}

void QRTMorvane100DriveStages::cellResidualScalar (int lane, const double (&U)[kDriveSolved], double (&F)[kDriveSolved],
                                                   double (&J)[kDriveSolved][kDriveSolved]) const noexcept
{
    const auto& m = kxdsp::sharedTriodeModels;
    CellTubeCurrents t;
    m.plate->evaluate (t.ipA, t.ipA_g, t.ipA_k, t.ipA_p, inputs[lane], U[1], U[0]);
    m.grid->evaluate (t.igA, t.igA_g, t.igA_k, t.igA_p, inputs[lane], U[1], U[0]);
    m.plate->evaluate (t.ipB, t.ipB_g, t.ipB_k, t.ipB_p, U[4], U[6], U[5]);
    m.grid->evaluate (t.igB, t.igB_g, t.igB_k, t.igB_p, U[4], U[6], U[5]);
    cellResidual (lane, U, t, F, J);
}

// The Jacobian of a cell is a chain: plateA-cathodeA, couplingA, dividerTop,
// then a full 3 x 3 block of gridB, plateB and cathodeB.  Eliminating in the
// order cathodeA, plateA, couplingA, dividerTop causes no fill-in.  L lanes
// are solved side by side (lane index last) so their divisions overlap.
template <int L>
static void solveLanes (double (&J)[kDriveSolved][kDriveSolved][L], double (&F)[kDriveSolved][L], double (&d)[kDriveSolved][L]) noexcept
{
    double r0[L], r1[L], r2[L], r3[L], r4[L], r5[L], r6[L];
    for (int l = 0; l < L; ++l)
    {
        r1[l] = 1.0 / J[1][1][l];
        const double f01 = J[0][1][l] * r1[l];
        J[0][0][l] -= f01 * J[1][0][l];
        F[0][l] -= f01 * F[1][l];
        r0[l] = 1.0 / J[0][0][l];
        const double f20 = J[2][0][l] * r0[l];
        J[2][2][l] -= f20 * J[0][2][l];
        F[2][l] -= f20 * F[0][l];
        r2[l] = 1.0 / J[2][2][l];
        const double f32 = J[3][2][l] * r2[l];
        J[3][3][l] -= f32 * J[2][3][l];
        F[3][l] -= f32 * F[2][l];
        r3[l] = 1.0 / J[3][3][l];
        const double f43 = J[4][3][l] * r3[l];
        J[4][4][l] -= f43 * J[3][4][l];
        F[4][l] -= f43 * F[3][l];
        r4[l] = 1.0 / J[4][4][l];
        const double f54 = J[5][4][l] * r4[l];
        J[5][5][l] -= f54 * J[4][5][l];
        J[5][6][l] -= f54 * J[4][6][l];
        F[5][l] -= f54 * F[4][l];
        const double f64 = J[6][4][l] * r4[l];
        J[6][5][l] -= f64 * J[4][5][l];
        J[6][6][l] -= f64 * J[4][6][l];
        F[6][l] -= f64 * F[4][l];
        r5[l] = 1.0 / J[5][5][l];
        const double f65 = J[6][5][l] * r5[l];
        J[6][6][l] -= f65 * J[5][6][l];
        F[6][l] -= f65 * F[5][l];
        r6[l] = 1.0 / J[6][6][l];

        d[6][l] = F[6][l] * r6[l];
        d[5][l] = (F[5][l] - J[5][6][l] * d[6][l]) * r5[l];
        d[4][l] = (F[4][l] - J[4][5][l] * d[5][l] - J[4][6][l] * d[6][l]) * r4[l];
        d[3][l] = (F[3][l] - J[3][4][l] * d[4][l]) * r3[l];
        d[2][l] = (F[2][l] - J[2][3][l] * d[3][l]) * r2[l];
        d[0][l] = (F[0][l] - J[0][2][l] * d[2][l]) * r0[l];
        d[1][l] = (F[1][l] - J[1][0][l] * d[0][l]) * r1[l];
    }
}

bool QRTMorvane100DriveStages::solveCell (double (&J)[kDriveSolved][kDriveSolved], double (&F)[kDriveSolved],
                                          double (&d)[kDriveSolved]) noexcept
{
    double J1[kDriveSolved][kDriveSolved][1], F1[kDriveSolved][1], d1[kDriveSolved][1];
    for (int r = 0; r < kDriveSolved; ++r)
    {
        F1[r][0] = F[r];
        for (int c = 0; c < kDriveSolved; ++c)
            J1[r][c][0] = J[r][c];
    }
    solveLanes<1> (J1, F1, d1);
    bool finite = true;
    for (int r = 0; r < kDriveSolved; ++r)
    {
        d[r] = d1[r][0];
        finite = finite && std::isfinite (d[r]);
    }
    return finite;
}

void QRTMorvane100DriveStages::evaluateTubes (CellTubeCurrents (&t)[kDriveLanes]) const noexcept
{
    alignas (32) double ip[4][kDriveLanes], ig[4][kDriveLanes];
    modelsA.plate->evaluate (inputs.v, work[1].v, work[0].v, ip[0], ip[1], ip[2], ip[3]);
    modelsA.grid->evaluate (inputs.v, work[1].v, work[0].v, ig[0], ig[1], ig[2], ig[3]);
    for (int l = 0; l < kDriveLanes; ++l)
    {
        t[l].ipA = ip[0][l], t[l].ipA_g = ip[1][l], t[l].ipA_k = ip[2][l], t[l].ipA_p = ip[3][l];
        t[l].igA = ig[0][l], t[l].igA_g = ig[1][l], t[l].igA_k = ig[2][l], t[l].igA_p = ig[3][l];
    }
    modelsB.plate->evaluate (work[4].v, work[6].v, work[5].v, ip[0], ip[1], ip[2], ip[3]);
    modelsB.grid->evaluate (work[4].v, work[6].v, work[5].v, ig[0], ig[1], ig[2], ig[3]);
    for (int l = 0; l < kDriveLanes; ++l)
    {
        t[l].ipB = ip[0][l], t[l].ipB_g = ip[1][l], t[l].ipB_k = ip[2][l], t[l].ipB_p = ip[3][l];
        t[l].igB = ig[0][l], t[l].igB_g = ig[1][l], t[l].igB_k = ig[2][l], t[l].igB_p = ig[3][l];
    }
}

bool QRTMorvane100DriveStages::process (double x) noexcept
{
    inputs[0] = x;
    for (int s = 0; s < kDriveSolved; ++s)
        for (int l = 0; l < kDriveLanes; ++l)
            work[s][l] = 2.0 * prev1[s][l] - prev2[s][l];

    const double tol = static_cast<double> (tolerance);
    double damping[kDriveLanes] = { 1.0, 1.0, 1.0, 1.0 };
    int limit = iterationLimit;
    int counter = 0;
    int iterations = 0;
    ++sampleCount;

    CellSample cells[kDriveLanes];
    for (int l = 0; l < kDriveLanes; ++l)
        prepareCell (l, cells[l]);
    // Only the structurally non-zero entries are ever written or read.
    double J[kDriveSolved][kDriveSolved][kDriveLanes];

    for (;;)
    {
        if (counter > limit)
        {
            for (int l = 0; l < kDriveLanes; ++l)
                damping[l] *= dampingMultiplier[l];
            for (int s = 0; s < kDriveSolved; ++s)
                work[s] = prev1[s];
            limit *= 2;
            counter = 0;
            if (limit >= 40)
            {
                iterationCount += static_cast<std::uint64_t> (iterations);
                lastIterations = iterations;
                ++failureCount;
                restartFromOperatingPoint();
                return false;
            }
        }

        CellTubeCurrents tubes[kDriveLanes];
        evaluateTubes (tubes);

        double F[kDriveSolved][kDriveLanes], delta[kDriveSolved][kDriveLanes];
        for (int l = 0; l < kDriveLanes; ++l)
        {
            double U[kDriveSolved];
            for (int k = 0; k < kDriveSolved; ++k)
                U[k] = work[k][l];
            evaluateCell (cells[l], U, tubes[l], [&F, l] (int r) -> double& { return F[r][l]; },
                          [&J, l] (int r, int k) -> double& { return J[r][k][l]; });
        }
        solveLanes<kDriveLanes> (J, F, delta);

        bool converged = true;
        for (int k = 0; k < kDriveSolved; ++k)
            for (int l = 0; l < kDriveLanes; ++l)
            {
                work[k][l] -= damping[l] * delta[k][l];
                if (! (std::abs (delta[k][l]) <= tol))
                    converged = false;
            }
        ++iterations;

        if (converged)
        {
            iterationCount += static_cast<std::uint64_t> (iterations);
            lastIterations = iterations;
            accept (cells);
            return true;
        }
        ++counter;
    }
}

void QRTMorvane100DriveStages::accept (const CellSample* cells) noexcept
{
    for (int l = 0; l < kDriveLanes; ++l)
    {
        double U[kDriveSolved];
        for (int s = 0; s < kDriveSolved; ++s)
            U[s] = work[s][l];
        CellLinear r;
        linearPart (cells[l], U, r);

        for (int s = 0; s < kDriveSolved; ++s)
        {
            prev2[s][l] = prev1[s][l];
            prev1[s][l] = U[s];
            nodeVoltages[driveSolvedNode[s]][l] = U[s];
        }
        tapPrev[l] = nodeVoltages[nDividerTap][l] = r.tap;
        returnPrev[l] = nodeVoltages[nCathodeReturnB][l] = r.ret;
        outputPrev[l] = nodeVoltages[nOutputB][l] = r.out;
        for (int k = 0; k < kDriveCapacitors; ++k)
            capacitorCurrents[k][l] = r.i[k];
        previousInputs[l] = inputs[l];
    }
}

//==============================================================================
namespace
{
    constexpr double k = 1.0e3, M = 1.0e6, p = 1.0e-12, n = 1.0e-9, u = 1.0e-6;
}

// Field order: supplyA, RpA, RkA, CpA, CgpA, CkA, CcA, RcA, Rser, Rdu, Rdl, Cser, Cdu, RgB,
//              supplyB, RpB, RkB, CpB, CgpB, CkB, RkrB, CoB, RoB.
const DriveLaneConstants drive1LaneConstants[3] = {
    { { 267, 220 * k, 2.7 * k, 470 * p, 2.4 * p, 680 * n, 2.2 * n, kOpen, 1 * M, 450 * k, 50 * k, 250 * p, 500 * p, 100 * k,
        267, 100 * k, 5.6 * k, 470 * p, 2.4 * p, 680 * n, kLink, 22 * n, 940 * k } },
    { { 267, 100 * k, 5.6 * k, 470 * p, 2.4 * p, 680 * n, 22 * n, kOpen, kLink, 470 * k, 470 * k, 0, 500 * p, kLink,
        300, 100 * k, 1 * k, 120 * p, 2.4 * p, 680 * n, kLink, 22 * n, kOpen } },
    { { 300, 100 * k, 1 * k, 120 * p, 2.4 * p, 680 * n, 0, kLink, kLink, kLink, kOpen, 0, 0, kLink,
        300, kLink, 100 * k, 120 * p, 2.4 * p, 1 * u, 45 * k, 22 * n, kOpen } },
};

const DriveLaneConstants drive2LaneConstants[4] = {
    { { 267, 220 * k, 2.7 * k, 470 * p, 2.4 * p, 680 * n, 2.5 * n, kOpen, 1 * M, 450 * k, 50 * k, 250 * p, 0, 100 * k,
        267, 100 * k, 2.8 * k, 470 * p, 2.4 * p, 680 * n, kLink, 22 * n, 940 * k } },
    { { 267, 100 * k, 2.8 * k, 470 * p, 2.4 * p, 680 * n, 22 * n, kOpen, kLink, 470 * k, 470 * k, 0, 500 * p, kLink,
        267, 100 * k, 4.7 * k, 120 * p, 2.4 * p, 0, kLink, 22 * n, 940 * k } },
    { { 267, 100 * k, 4.7 * k, 120 * p, 2.4 * p, 0, 22 * n, kOpen, kLink, 770 * k, 170 * k, 0, 0, 95 * k,
        300, 100 * k, 1 * k, 120 * p, 2.4 * p, 680 * n, kLink, 22 * n, kOpen } },
    { { 300, 100 * k, 1 * k, 120 * p, 2.4 * p, 680 * n, 0, kLink, kLink, kLink, kOpen, 0, 0, kLink,
        300, kLink, 100 * k, 120 * p, 2.4 * p, 1 * u, 45 * k, 22 * n, kOpen } },
};

// DC operating points (node order plateA, cathodeA, couplingA, dividerTop,
// dividerTap, gridB, plateB, cathodeB, cathodeReturnB, outputB), with the
// 2.8 kohm second-stage cathode resistor of the default "Drive M45" setting.
const double drive1InitialNodeVoltages[3][numDriveNodes] = {
    { 151.83473284681784, 1.413391915061896, -1.681449e-11, -5.227757e-12, -8.369674e-13, -8.378358e-13,
      200.42575705236297, 1.864078802534156, -1.811811e-17, -8.834873e-11 },
    { 200.42575705235544, 1.864078802534085, -1.176291e-12, -1.179057e-12, -5.902077e-13, -5.929755e-13,
      176.53956697182963, 1.234604330281704, -1.092081e-17, -102.42731372406313 },
    { 176.5395669718296, 1.234604330281703, 176.5395669718296, 176.5395669718296, 176.5395669718296, 176.5395669718296,
      299.99823080638134, 176.91936186687238, 5.162609e-13, 13.88613631432309 },
};

const double drive2InitialNodeVoltages[4][numDriveNodes] = {
    { 151.834732846818, 1.413391915061898, -1.854482e-11, -5.964626e-12, -1.491968e-12, -1.49288e-12,
      200.42575705237658, 1.86407880253377, -2.28363e-17, -8.214564e-11 },
    { 200.42575705236996, 1.864078802533711, -2.59041e-13, -2.613271e-13, -1.350687e-13, -1.373551e-13,
      219.4508180569743, 2.234811551322193, 0.0, 2.293763e-12 },
    { 219.45081805697438, 2.2348115513222, 1.96269e-12, 1.962688e-12, 3.514969e-13, 3.491383e-13,
      176.53956697179478, 1.23460433028205, 3.380787e-18, 8.287764846992538 },
    { 176.5395669717948, 1.234604330282049, 176.5395669717948, 176.5395669717948, 176.5395669717948, 176.5395669717948,
      299.99823080638134, 176.91936186683816, -3.750047e-12, 13.886135571782043 },
};

const int drive1LaneOutputNodes[kDriveLanes] = { nGridB, nGridB, nCathodeB, nCathodeB };
const int drive2LaneOutputNodes[kDriveLanes] = { nGridB, nGridB, nGridB, nCathodeB };

void loadDriveChannel (QRTMorvane100DriveStages& stages, int driveChannel) noexcept
{
    for (int l = 0; l < kDriveLanes; ++l)
    {
        // Drive 1 has three cells; its lane 3 repeats lane 2 and is never read.
        const int source = driveChannel == 1 ? (l < 3 ? l : 2) : l;
        stages.setTriodeLane (l, driveChannel == 1 ? drive1LaneConstants[source] : drive2LaneConstants[source]);
        stages.setInitialNodeVoltages (l, driveChannel == 1 ? drive1InitialNodeVoltages[source] : drive2InitialNodeVoltages[source]);
        stages.laneOutputNode[l] = driveChannel == 1 ? drive1LaneOutputNodes[l] : drive2LaneOutputNodes[l];
    }
}

} // namespace kx::amp
