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

// The linear part of one cell at the solved voltages U: the eliminated nodes,
// their derivatives with respect to the solved nodes, and the capacitor currents.
struct CellLinear
{
    double G[numDriveFields]; // conductances at resistor fields, companion conductances 2 C fs at capacitor fields
    double tap, tap_d, tap_g;
    double ret, ret_k;
    double out, out_p;
    double i[kDriveCapacitors];
};

namespace
{
    void computeCellLinear (const LaneVector* components, const LaneVector* prev1, const LaneVector& tapPrev,
                            const LaneVector& returnPrev, const LaneVector& outputPrev, const LaneVector* h,
                            const LaneVector& inputs, const LaneVector& previousInputs, double fs, int lane,
                            const double (&U)[kDriveSolved], CellLinear& c) noexcept
    {
        for (int f = 0; f < numDriveFields; ++f)
            c.G[f] = components[f][lane];
        for (int k = 0; k < kDriveCapacitors; ++k)
            c.G[driveCapacitorField[k]] = 2.0 * components[driveCapacitorField[k]][lane] * fs;

        const double* G = c.G;
        const double pA = U[0], kA = U[1], cA = U[2], dT = U[3], gB = U[4], pB = U[5], kB = U[6];
        const double pAp = prev1[0][lane], kAp = prev1[1][lane], cAp = prev1[2][lane], dTp = prev1[3][lane];
        const double gBp = prev1[4][lane], pBp = prev1[5][lane], kBp = prev1[6][lane];
        const double tapP = tapPrev[lane], retP = returnPrev[lane], outP = outputPrev[lane];
        const double in = inputs[lane], inP = previousInputs[lane];

        const double tapDen = G[dividerUpperResistor] + G[dividerLowerResistor] + G[gridResistorB] + G[dividerUpperCapacitor];
        c.tap = divideOrZero (G[dividerUpperResistor] * dT + G[gridResistorB] * gB
                                  + G[dividerUpperCapacitor] * (dT - dTp + tapP) - h[c12][lane],
                              tapDen);
        c.tap_d = divideOrZero (G[dividerUpperResistor] + G[dividerUpperCapacitor], tapDen);
        c.tap_g = divideOrZero (G[gridResistorB], tapDen);

        const double retDen = G[cathodeReturnResistorB] + G[cathodeCapacitorB];
        c.ret = divideOrZero (G[cathodeCapacitorB] * (kB - kBp + retP) - h[c19][lane], retDen);
        c.ret_k = divideOrZero (G[cathodeCapacitorB], retDen);

        const double outDen = G[outputLoadResistorB] + G[outputCapacitorB];
        c.out = divideOrZero (G[outputCapacitorB] * (pB - pBp + outP) - h[c21][lane], outDen);
        c.out_p = divideOrZero (G[outputCapacitorB], outDen);

        c.i[c3] = G[plateCapacitorA] * (pA - pAp) - h[c3][lane];
        c.i[c4] = G[gridPlateCapacitanceA] * ((in - pA) - (inP - pAp)) - h[c4][lane];
        c.i[c5] = G[cathodeCapacitorA] * (kA - kAp) - h[c5][lane];
        c.i[c6] = G[couplingCapacitorA] * ((pA - cA) - (pAp - cAp)) - h[c6][lane];
        c.i[c11] = G[seriesCapacitor] * ((cA - dT) - (cAp - dTp)) - h[c11][lane];
        c.i[c12] = G[dividerUpperCapacitor] * ((dT - c.tap) - (dTp - tapP)) - h[c12][lane];
        c.i[c17] = G[plateCapacitorB] * (pB - pBp) - h[c17][lane];
        c.i[c18] = G[gridPlateCapacitanceB] * ((gB - pB) - (gBp - pBp)) - h[c18][lane];
        c.i[c19] = G[cathodeCapacitorB] * ((kB - c.ret) - (kBp - retP)) - h[c19][lane];
        c.i[c21] = G[outputCapacitorB] * ((pB - c.out) - (pBp - outP)) - h[c21][lane];
    }
} // namespace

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
    CellLinear c;
    computeCellLinear (components, prev1, tapPrev, returnPrev, outputPrev, capacitorCurrents, inputs, previousInputs,
                       static_cast<double> (sampleRate), lane, U, c);
    const double* G = c.G;
    const double* i = c.i;
    const double pA = U[0], kA = U[1], cA = U[2], dT = U[3], gB = U[4], pB = U[5], kB = U[6];
    const double sA = components[supplyA][lane], sB = components[supplyB][lane];

    const double G1 = G[plateResistorA], G2 = G[cathodeResistorA], G7 = G[couplingResistorA], G8 = G[seriesResistor];
    const double G9 = G[dividerUpperResistor], G13 = G[gridResistorB], G15 = G[plateResistorB], G16 = G[cathodeResistorB];
    const double g3 = G[plateCapacitorA], g4 = G[gridPlateCapacitanceA], g5 = G[cathodeCapacitorA], g6 = G[couplingCapacitorA];
    const double g11 = G[seriesCapacitor], g12 = G[dividerUpperCapacitor], g17 = G[plateCapacitorB];
    const double g18 = G[gridPlateCapacitanceB], g19 = G[cathodeCapacitorB], g21 = G[outputCapacitorB];

    F[0] = G1 * (pA - sA) + G7 * (pA - cA) + i[c3] + i[c6] - i[c4] + t.ipA;
    F[1] = G2 * kA + i[c5] - t.ipA - t.igA;
    F[2] = G7 * (cA - pA) + G8 * (cA - dT) - i[c6] + i[c11];
    F[3] = G8 * (dT - cA) + G9 * (dT - c.tap) - i[c11] + i[c12];
    F[4] = G13 * (gB - c.tap) + i[c18] + t.igB;
    F[5] = G15 * (pB - sB) + i[c17] + i[c21] - i[c18] + t.ipB;
    F[6] = G16 * kB + i[c19] - t.ipB - t.igB;

    for (auto& row : J)
        for (auto& x : row)
            x = 0.0;
    J[0][0] = G1 + G7 + g3 + g6 + g4 + t.ipA_p;
    J[0][1] = t.ipA_k;
    J[0][2] = -G7 - g6;
    J[1][0] = -t.ipA_p - t.igA_p;
    J[1][1] = G2 + g5 - t.ipA_k - t.igA_k;
    J[2][0] = -G7 - g6;
    J[2][2] = G7 + G8 + g6 + g11;
    J[2][3] = -G8 - g11;
    J[3][2] = -G8 - g11;
    J[3][3] = G8 + g11 + (G9 + g12) * (1.0 - c.tap_d);
    J[3][4] = -(G9 + g12) * c.tap_g;
    J[4][3] = -G13 * c.tap_d;
    J[4][4] = G13 * (1.0 - c.tap_g) + g18 + t.igB_g;
    J[4][5] = -g18 + t.igB_p;
    J[4][6] = t.igB_k;
    J[5][4] = -g18 + t.ipB_g;
    J[5][5] = G15 + g17 + g21 * (1.0 - c.out_p) + g18 + t.ipB_p;
    J[5][6] = t.ipB_k;
    J[6][4] = -t.ipB_g - t.igB_g;
    J[6][5] = -t.ipB_p - t.igB_p;
    J[6][6] = G16 + g19 * (1.0 - c.ret_k) - t.ipB_k - t.igB_k;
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
// order cathodeA, plateA, couplingA, dividerTop causes no fill-in.
bool QRTMorvane100DriveStages::solveCell (double (&J)[kDriveSolved][kDriveSolved], double (&F)[kDriveSolved],
                                          double (&d)[kDriveSolved]) noexcept
{
    // cathodeA out of row plateA
    double f = J[0][1] / J[1][1];
    J[0][0] -= f * J[1][0];
    F[0] -= f * F[1];
    // plateA out of row couplingA
    f = J[2][0] / J[0][0];
    J[2][2] -= f * J[0][2];
    F[2] -= f * F[0];
    // couplingA out of row dividerTop
    f = J[3][2] / J[2][2];
    J[3][3] -= f * J[2][3];
    F[3] -= f * F[2];
    // dividerTop out of row gridB
    f = J[4][3] / J[3][3];
    J[4][4] -= f * J[3][4];
    F[4] -= f * F[3];
    // 3 x 3 block in gridB, plateB, cathodeB
    f = J[5][4] / J[4][4];
    J[5][5] -= f * J[4][5];
    J[5][6] -= f * J[4][6];
    F[5] -= f * F[4];
    f = J[6][4] / J[4][4];
    J[6][5] -= f * J[4][5];
    J[6][6] -= f * J[4][6];
    F[6] -= f * F[4];
    f = J[6][5] / J[5][5];
    J[6][6] -= f * J[5][6];
    F[6] -= f * F[5];

    d[6] = F[6] / J[6][6];
    d[5] = (F[5] - J[5][6] * d[6]) / J[5][5];
    d[4] = (F[4] - J[4][5] * d[5] - J[4][6] * d[6]) / J[4][4];
    d[3] = (F[3] - J[3][4] * d[4]) / J[3][3];
    d[2] = (F[2] - J[2][3] * d[3]) / J[2][2];
    d[0] = (F[0] - J[0][2] * d[2]) / J[0][0];
    d[1] = (F[1] - J[1][0] * d[0]) / J[1][1];
    return std::isfinite (d[0] + d[1] + d[2] + d[3] + d[4] + d[5] + d[6]);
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

        bool converged = true;
        for (int l = 0; l < kDriveLanes; ++l)
        {
            double U[kDriveSolved], F[kDriveSolved], J[kDriveSolved][kDriveSolved], delta[kDriveSolved];
            for (int s = 0; s < kDriveSolved; ++s)
                U[s] = work[s][l];
            cellResidual (l, U, tubes[l], F, J);
            solveCell (J, F, delta);
            for (int s = 0; s < kDriveSolved; ++s)
            {
                work[s][l] = U[s] - damping[l] * delta[s];
                if (! (std::abs (delta[s]) <= tol))
                    converged = false;
            }
        }
        ++iterations;

        if (converged)
        {
            iterationCount += static_cast<std::uint64_t> (iterations);
            lastIterations = iterations;
            accept();
            return true;
        }
        ++counter;
    }
}

void QRTMorvane100DriveStages::accept() noexcept
{
    const double fs = static_cast<double> (sampleRate);
    for (int l = 0; l < kDriveLanes; ++l)
    {
        double U[kDriveSolved];
        for (int s = 0; s < kDriveSolved; ++s)
            U[s] = work[s][l];
        CellLinear c;
        computeCellLinear (components, prev1, tapPrev, returnPrev, outputPrev, capacitorCurrents, inputs, previousInputs, fs, l, U, c);

        for (int s = 0; s < kDriveSolved; ++s)
        {
            prev2[s][l] = prev1[s][l];
            prev1[s][l] = U[s];
            nodeVoltages[driveSolvedNode[s]][l] = U[s];
        }
        tapPrev[l] = nodeVoltages[nDividerTap][l] = c.tap;
        returnPrev[l] = nodeVoltages[nCathodeReturnB][l] = c.ret;
        outputPrev[l] = nodeVoltages[nOutputB][l] = c.out;
        for (int k = 0; k < kDriveCapacitors; ++k)
            capacitorCurrents[k][l] = c.i[k];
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
