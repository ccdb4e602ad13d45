#include "dsp/amp/CleanStages.h"

#include <cmath>
#include <utility>

namespace kx::amp
{

namespace
{
    // Gaussian elimination with partial pivoting; J and F are overwritten.
    template <int N>
    void solveDense (double (&J)[N][N], double (&F)[N], double (&d)[N]) noexcept
    {
        for (int c = 0; c < N; ++c)
        {
            int pivot = c;
            for (int r = c + 1; r < N; ++r)
                if (std::abs (J[r][c]) > std::abs (J[pivot][c]))
                    pivot = r;
            if (pivot != c)
            {
                for (int k = 0; k < N; ++k)
                    std::swap (J[c][k], J[pivot][k]);
                std::swap (F[c], F[pivot]);
            }
            for (int r = c + 1; r < N; ++r)
            {
                const double f = J[r][c] / J[c][c];
                for (int k = c + 1; k < N; ++k)
                    J[r][k] -= f * J[c][k];
                F[r] -= f * F[c];
            }
        }
        for (int r = N - 1; r >= 0; --r)
        {
            double acc = F[r];
            for (int k = r + 1; k < N; ++k)
                acc -= J[r][k] * d[k];
            d[r] = acc / J[r][r];
        }
    }
} // namespace

//==============================================================================
template <typename D, int Nodes, int Vars, int Caps>
double TriodeNetwork<D, Nodes, Vars, Caps>::current (int k) const noexcept
{
    const auto& nodes = D::capacitorNodes[k];
    const double u = nodeValue (nodes.a) - nodeValue (nodes.b);
    const double uPrev = previousValue (nodes.a) - previousValue (nodes.b);
    return g (k) * (u - uPrev) - capacitorCurrents[k];
}

template <typename D, int Nodes, int Vars, int Caps>
void TriodeNetwork<D, Nodes, Vars, Caps>::setCapacitance (int k, double farads) noexcept
{
    capacitance[k] = farads;
    if (farads == 0.0)
        capacitorCurrents[k] = 0.0;
}

template <typename D, int Nodes, int Vars, int Caps>
void TriodeNetwork<D, Nodes, Vars, Caps>::restartFromOperatingPoint() noexcept
{
    for (int n = 0; n < Nodes; ++n)
        work[n] = prev1[n] = prev2[n] = initialNodeVoltages[n];
    previousInput = 0.0;
    for (auto& h : capacitorCurrents)
        h = 0.0;
}

template <typename D, int Nodes, int Vars, int Caps>
void TriodeNetwork<D, Nodes, Vars, Caps>::reset() noexcept
{
    restartFromOperatingPoint();
    for (int n = 0; n < Nodes; ++n)
        nodeVoltages[n] = initialNodeVoltages[n];
}

template <typename D, int Nodes, int Vars, int Caps>
void TriodeNetwork<D, Nodes, Vars, Caps>::residualAt (const double (&x)[Vars], double (&F)[Vars], double (&J)[Vars][Vars]) noexcept
{
    for (int v = 0; v < Vars; ++v)
        work[D::newtonNodes[v]] = x[v];
    self().assemble (F, J);
}

template <typename D, int Nodes, int Vars, int Caps>
double TriodeNetwork<D, Nodes, Vars, Caps>::process (double x) noexcept
{
    input = x;
    ++sampleCount;
    for (int n = 0; n < Nodes; ++n)
        if (! D::isEliminated (n))
            work[n] = 2.0 * prev1[n] - prev2[n];

    const double tol = static_cast<double> (tolerance);
    double damping = 1.0;
    int limit = iterationLimit;
    int counter = 0;
    int iterations = 0;

    for (;;)
    {
        if (counter > limit)
        {
            damping *= dampingMultiplier;
            for (int n = 0; n < Nodes; ++n)
                if (! D::isEliminated (n))
                    work[n] = prev1[n];
            limit *= 2;
            counter = 0;
            if (limit >= 40)
            {
                iterationCount += static_cast<std::uint64_t> (iterations);
                lastIterations = iterations;
                ++failureCount;
                restartFromOperatingPoint();
                return nodeVoltages[outputNode];
            }
        }

        double F[Vars], J[Vars][Vars], delta[Vars];
        self().assemble (F, J);
        solveDense (J, F, delta);
        bool converged = true;
        for (int v = 0; v < Vars; ++v)
        {
            work[D::newtonNodes[v]] -= damping * delta[v];
            if (! (std::abs (delta[v]) <= tol))
                converged = false;
        }
        self().afterStep();
        ++iterations;

        if (converged)
            break;
        ++counter;
    }

    iterationCount += static_cast<std::uint64_t> (iterations);
    lastIterations = iterations;

    self().eliminate();
    double newCurrents[Caps];
    for (int k = 0; k < Caps; ++k)
        newCurrents[k] = current (k);
    for (int k = 0; k < Caps; ++k)
        capacitorCurrents[k] = newCurrents[k];
    for (int n = 0; n < Nodes; ++n)
    {
        prev2[n] = prev1[n];
        prev1[n] = work[n];
        nodeVoltages[n] = work[n];
    }
    previousInput = input;
    return nodeVoltages[outputNode];
}

//==============================================================================
CleanStage1::CleanStage1() noexcept
{
    plateConductance1 = 1.0 / 100.0e3;
    cathodeConductance1 = 1.0 / 1.5e3;
    slopeConductance = 1.0 / 100.0e3;
    trebleUpperConductance = 1.0 / 125.0e3;
    trebleLowerConductance = 1.0 / 125.0e3;
    gainUpperConductance = 1.0 / 900.0e3;
    gainLowerConductance = 1.0 / 100.0e3;
    bassConductance = 1.0 / 25.0e3;
    midConductance = 1.0 / 12.5e3;
    plateConductance2 = 1.0 / 100.0e3;
    cathodeConductance2 = 1.0 / 1.5e3;
    loadConductance = 1.0 / 1.47e6;

    const double values[numCaps] = { 120e-12, 2.4e-12, 100e-9, 22e-6, 250e-12, 0.0, 47e-9, 47e-9, 2.4e-12, 120e-12, 47e-9, 22e-6 };
    for (int k = 0; k < numCaps; ++k)
        capacitance[k] = values[k];

    const double initial[numNodes] = { 174.31136535386872, 1.390329519691466, 2.86448677062889, -2.186786e-12,
                                       -2.136633e-12,      -2.353345e-12,     2.864486770638761, -1.170684e-12,
                                       -3.643735e-13,      195.87759719661315, 1.561836042050741, -1.952496e-11 };
    for (int n = 0; n < numNodes; ++n)
        initialNodeVoltages[n] = initial[n];
    outputNode = 8;
    reset();
}

void CleanStage1::eliminate() noexcept
{
    const double gT = g (trebleCapacitance);
    const double den3 = gT + trebleUpperConductance;
    work[3] = (gT * (work[2] - (prev1[2] - prev1[3])) - capacitorCurrents[trebleCapacitance] + trebleUpperConductance * work[4]) / den3;
    a32 = gT / den3;
    a34 = trebleUpperConductance / den3;

    const double gM = g (midCapacitance);
    const double den7 = midConductance + bassConductance + gM;
    work[7] = (bassConductance * work[5] + gM * (work[6] - (prev1[6] - prev1[7])) - capacitorCurrents[midCapacitance]) / den7;
    a75 = bassConductance / den7;
    a76 = gM / den7;

    const double gO = g (outputCouplingCapacitance);
    const double den11 = gO + loadConductance;
    work[11] = (gO * (work[9] - (prev1[9] - prev1[11])) - capacitorCurrents[outputCouplingCapacitance]) / den11;
    a119 = gO / den11;
}

void CleanStage1::assemble (double (&F)[numVars], double (&J)[numVars][numVars]) noexcept
{
    double ip1g, ip1k, ip1p, ig1g, ig1k, ig1p, ip2g, ip2k, ip2p, ig2g, ig2k, ig2p;
    models.grid->evaluate (ig1, ig1g, ig1k, ig1p, input, work[1], work[0]);
    models.plate->evaluate (ip1, ip1g, ip1k, ip1p, input, work[1], work[0]);
    models.grid->evaluate (ig2, ig2g, ig2k, ig2p, work[8], work[10], work[9]);
    models.plate->evaluate (ip2, ip2g, ip2k, ip2p, work[8], work[10], work[9]);

    eliminate();
    const double* V = work;
    const double iPC1 = current (plateCapacitance1), iGP1 = current (gridPlateCapacitance1), iCC = current (couplingCapacitance);
    const double iT = current (trebleCapacitance), iBr = current (brightCapacitance), iLo = current (loEqCapacitance);
    const double iMid = current (midCapacitance), iGP2 = current (gridPlateCapacitance2), iPC2 = current (plateCapacitance2);
    const double iOC = current (outputCouplingCapacitance);

    // Sum of the currents flowing into nodes 0, 2, 4, 5, 6, 8 and 9.
    F[0] = plateConductance1 * (supplyVoltage1 - V[0]) - iPC1 + iGP1 - iCC - ip1;
    F[1] = iCC - slopeConductance * (V[2] - V[6]) - toneShuntConductance * V[2] - iT;
    F[2] = trebleUpperConductance * (V[3] - V[4]) - trebleLowerConductance * (V[4] - V[5]) - gainUpperConductance * (V[4] - V[8]) - iBr;
    F[3] = trebleLowerConductance * (V[4] - V[5]) + iLo - bassConductance * (V[5] - V[7]);
    F[4] = slopeConductance * (V[2] - V[6]) - iLo - iMid;
    F[5] = gainUpperConductance * (V[4] - V[8]) + iBr - gainLowerConductance * V[8] - iGP2 - ig2;
    F[6] = plateConductance2 * (supplyVoltage2 - V[9]) - iPC2 + iGP2 - iOC - ip2;

    const double gPC1 = g (plateCapacitance1), gGP1 = g (gridPlateCapacitance1), gCC = g (couplingCapacitance);
    const double gT = g (trebleCapacitance), gBr = g (brightCapacitance), gLo = g (loEqCapacitance), gM = g (midCapacitance);
    const double gGP2 = g (gridPlateCapacitance2), gPC2 = g (plateCapacitance2), gO = g (outputCouplingCapacitance);

    for (auto& row : J)
        for (auto& x : row)
            x = 0.0;
    // Columns: V0, V2, V4, V5, V6, V8, V9.
    J[0][0] = -plateConductance1 - gPC1 - gGP1 - gCC - ip1p;
    J[0][1] = gCC;
    J[1][0] = gCC;
    J[1][1] = -gCC - slopeConductance - toneShuntConductance - gT * (1.0 - a32);
    J[1][2] = gT * a34;
    J[1][4] = slopeConductance;
    J[2][1] = trebleUpperConductance * a32;
    J[2][2] = trebleUpperConductance * (a34 - 1.0) - trebleLowerConductance - gainUpperConductance - gBr;
    J[2][3] = trebleLowerConductance;
    J[2][5] = gainUpperConductance + gBr;
    J[3][2] = trebleLowerConductance;
    J[3][3] = -trebleLowerConductance - gLo - bassConductance * (1.0 - a75);
    J[3][4] = gLo + bassConductance * a76;
    J[4][1] = slopeConductance;
    J[4][3] = gLo + gM * a75;
    J[4][4] = -slopeConductance - gLo - gM * (1.0 - a76);
    J[5][2] = gainUpperConductance + gBr;
    J[5][5] = -gainUpperConductance - gBr - gainLowerConductance - gGP2 - ig2g;
    J[5][6] = gGP2 - ig2p;
    J[6][5] = gGP2 - ip2g;
    J[6][6] = -plateConductance2 - gPC2 - gGP2 - gO * (1.0 - a119) - ip2p;
}

void CleanStage1::afterStep() noexcept
{
    // The cathodes follow from their own balance with the currents of this iteration.
    const double gK1 = g (cathodeCapacitance1), gK2 = g (cathodeCapacitance2);
    work[1] = (gK1 * prev1[1] + capacitorCurrents[cathodeCapacitance1] + ip1 + ig1) / (cathodeConductance1 + gK1);
    work[10] = (gK2 * prev1[10] + capacitorCurrents[cathodeCapacitance2] + ip2 + ig2) / (cathodeConductance2 + gK2);
}

//==============================================================================
CleanStage2::CleanStage2() noexcept
{
    plateConductance1 = 1.0 / 100.0e3;
    cathodeConductance1 = 1.0 / 1.5e3;
    seriesConductance = 1.0 / 3.3e6;
    shuntConductance = 1.0 / 470.0e3;
    gridSeriesConductance = 1.0 / 220.0e3;
    plateConductance2 = 1.0 / 100.0e3;
    cathodeConductance2 = 1.0 / 1.5e3;
    loadConductance = 1.0 / 470.0e3;

    const double values[numCaps] = { 120e-12, 2.4e-12, 47e-9, 22e-6, 47e-12, 2.4e-12, 120e-12, 47e-9 };
    for (int k = 0; k < numCaps; ++k)
        capacitance[k] = values[k];

    const double initial[numNodes] = { 195.87759719665846, 1.561836042051521, 1.484359e-12,      1.884035e-13,
                                       1.900011e-13,       195.87759719659837, 1.561836042051032, -2.007679e-12 };
    for (int n = 0; n < numNodes; ++n)
        initialNodeVoltages[n] = initial[n];
    outputNode = 5;
    reset();
}

void CleanStage2::eliminate() noexcept
{
    const double gC = g (couplingCapacitance), gS = g (seriesCapacitance);
    const double den2 = gC + gS + seriesConductance;
    work[2] = (gC * (work[0] - (prev1[0] - prev1[2])) - capacitorCurrents[couplingCapacitance]
               + (gS + seriesConductance) * work[3] + gS * (prev1[2] - prev1[3]) + capacitorCurrents[seriesCapacitance])
              / den2;
    a20 = gC / den2;
    a23 = (gS + seriesConductance) / den2;

    const double gO = g (outputCouplingCapacitance);
    const double den7 = gO + loadConductance;
    work[7] = (gO * (work[5] - (prev1[5] - prev1[7])) - capacitorCurrents[outputCouplingCapacitance]) / den7;
    a75 = gO / den7;
}

void CleanStage2::assemble (double (&F)[numVars], double (&J)[numVars][numVars]) noexcept
{
    double ip3, ip3g, ip3k, ip3p, ig3, ig3g, ig3k, ig3p, ip4, ip4g, ip4k, ip4p, ig4, ig4g, ig4k, ig4p;
    models.grid->evaluate (ig3, ig3g, ig3k, ig3p, input, work[1], work[0]);
    models.plate->evaluate (ip3, ip3g, ip3k, ip3p, input, work[1], work[0]);
    models.grid->evaluate (ig4, ig4g, ig4k, ig4p, work[4], work[6], work[5]);
    models.plate->evaluate (ip4, ip4g, ip4k, ip4p, work[4], work[6], work[5]);

    eliminate();
    const double* V = work;
    const double iPC1 = current (plateCapacitance1), iGP1 = current (gridPlateCapacitance1), iCC = current (couplingCapacitance);
    const double iK1 = current (cathodeCapacitance1), iS = current (seriesCapacitance), iGP2 = current (gridPlateCapacitance2);
    const double iPC2 = current (plateCapacitance2), iOC = current (outputCouplingCapacitance);

    // Sum of the currents flowing into nodes 0, 1, 3, 4, 5 and 6.
    F[0] = plateConductance1 * (supplyVoltage1 - V[0]) - iPC1 + iGP1 - iCC - ip3;
    F[1] = ip3 + ig3 - cathodeConductance1 * V[1] - iK1;
    F[2] = iS + seriesConductance * (V[2] - V[3]) - gridSeriesConductance * (V[3] - V[4]) - shuntConductance * V[3];
    F[3] = gridSeriesConductance * (V[3] - V[4]) - iGP2 - ig4;
    F[4] = plateConductance2 * (supplyVoltage2 - V[5]) - iPC2 + iGP2 - iOC - ip4;
    F[5] = ip4 + ig4 - cathodeConductance2 * V[6];

    const double gPC1 = g (plateCapacitance1), gGP1 = g (gridPlateCapacitance1), gCC = g (couplingCapacitance);
    const double gK1 = g (cathodeCapacitance1), gS = g (seriesCapacitance), gGP2 = g (gridPlateCapacitance2);
    const double gPC2 = g (plateCapacitance2), gO = g (outputCouplingCapacitance);
    const double Gs = seriesConductance, Ggs = gridSeriesConductance;

    for (auto& row : J)
        for (auto& x : row)
            x = 0.0;
    // Columns: V0, V1, V3, V4, V5, V6.
    J[0][0] = -plateConductance1 - gPC1 - gGP1 - gCC * (1.0 - a20) - ip3p;
    J[0][1] = -ip3k;
    J[0][2] = gCC * a23;
    J[1][0] = ip3p + ig3p;
    J[1][1] = ip3k + ig3k - cathodeConductance1 - gK1;
    J[2][0] = (gS + Gs) * a20;
    J[2][2] = (gS + Gs) * (a23 - 1.0) - Ggs - shuntConductance;
    J[2][3] = Ggs;
    J[3][2] = Ggs;
    J[3][3] = -Ggs - gGP2 - ig4g;
    J[3][4] = gGP2 - ig4p;
    J[3][5] = -ig4k;
    J[4][3] = gGP2 - ip4g;
    J[4][4] = -plateConductance2 - gPC2 - gGP2 - gO * (1.0 - a75) - ip4p;
    J[4][5] = -ip4k;
    J[5][3] = ip4g + ig4g;
    J[5][4] = ip4p + ig4p;
    J[5][5] = ip4k + ig4k - cathodeConductance2;
}

template class TriodeNetwork<CleanStage1, 12, 7, 12>;
template class TriodeNetwork<CleanStage2, 8, 6, 8>;

} // namespace kx::amp
