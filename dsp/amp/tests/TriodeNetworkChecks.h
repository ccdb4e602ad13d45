#pragma once

// Checks of a TriodePairNetwork against the circuit it stands for, shared by the
// clean and drive tests: Kirchhoff's current law at every node of the accepted
// solution, the reduced Jacobian against finite differences of the reduced
// residual, and the structured solve against Gaussian elimination.

#include "dsp/amp/TriodePairNetwork.h"
#include "dsp/framework/tubes/TriodeModels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace kx::amp::test
{

// Current imbalances of one lane's accepted solution, each divided by the sum of
// the conductances at its node (so in volts: how far the node is from where its
// currents would balance): the largest over the eliminated nodes and over the
// five solved nodes.  Capacitor currents are the network's stored ones (their
// companion conductance counts as 2 C fs); tube currents come from the shared
// scalar models.
struct Imbalance
{
    double eliminated, solved;
};

template <typename Network, typename Circuit>
Imbalance kirchhoffImbalance (const Network& s, int lane, double input)
{
    constexpr int N = Circuit::numNodes;
    auto v = [&] (int terminal) {
        if (terminal >= 0)
            return s.nodeVoltages[terminal][lane];
        if (terminal == Terminal::input)
            return input;
        if (terminal == Terminal::supplyA || terminal == Terminal::supplyB)
            return s.getSupply (terminal, lane);
        return 0.0;
    };
    double leaving[N] {}, conductance[N] {};
    auto flow = [&] (const Element& e, double current) {
        if (e.a >= 0)
            leaving[e.a] += current;
        if (e.b >= 0)
            leaving[e.b] -= current;
    };
    auto connect = [&] (const Element& e, double G) {
        if (e.a >= 0)
            conductance[e.a] += G;
        if (e.b >= 0)
            conductance[e.b] += G;
    };
    for (int r = 0; r < Circuit::numResistors; ++r)
    {
        const auto& e = Circuit::resistors[r];
        flow (e, s.getConductance (r, lane) * (v (e.a) - v (e.b)));
        connect (e, s.getConductance (r, lane));
    }
    for (int k = 0; k < Circuit::numCapacitors; ++k)
    {
        flow (Circuit::capacitors[k], s.capacitorCurrents[k][lane]);
        connect (Circuit::capacitors[k], 2.0 * s.getCapacitance (k, lane) * static_cast<double> (s.getSampleRate()));
    }

    const auto& m = kxdsp::sharedTriodeModels;
    const auto& t = Circuit::triodes;
    auto triode = [&] (double vg, int gridNode, int cathode, int plate) {
        double ip, ig, d1, d2, d3;
        m.plate->evaluate (ip, d1, d2, d3, vg, v (cathode), v (plate));
        m.grid->evaluate (ig, d1, d2, d3, vg, v (cathode), v (plate));
        flow ({ plate, cathode }, ip);
        if (gridNode >= 0)
            flow ({ gridNode, cathode }, ig);
        else
            leaving[cathode] -= ig;
    };
    triode (input, -1, t.cathodeA, t.plateA);
    triode (v (t.gridB), t.gridB, t.cathodeB, t.plateB);

    Imbalance result { 0.0, 0.0 };
    for (int n = 0; n < N; ++n)
    {
        const bool solved = n == t.cathodeA || n == t.plateA || n == t.gridB || n == t.plateB || n == t.cathodeB;
        double& worst = solved ? result.solved : result.eliminated;
        worst = std::max (worst, std::abs (leaving[n]) / conductance[n]);
    }
    return result;
}

// The reduced Jacobian of one lane against central differences of the reduced residual.
template <typename Network>
void expectJacobianMatchesDifferences (Network& s, int lane, const double (&x)[5], const std::string& what)
{
    double F[5], J[5][5];
    s.residualAt (lane, x, F, J);
    for (int col = 0; col < 5; ++col)
    {
        const double h = 1e-6 * std::max (1.0, std::abs (x[col]));
        double xp[5], xm[5], Fp[5], Fm[5], Jx[5][5];
        std::copy (x, x + 5, xp);
        std::copy (x, x + 5, xm);
        xp[col] += h;
        xm[col] -= h;
        s.residualAt (lane, xp, Fp, Jx);
        s.residualAt (lane, xm, Fm, Jx);
        for (int row = 0; row < 5; ++row)
        {
            const double fd = (Fp[row] - Fm[row]) / (2.0 * h);
            EXPECT_NEAR (J[row][col], fd, 1e-6 * std::abs (J[row][row]) + 1e-12) << what << " dF" << row << "/dx" << col;
        }
    }
}

// The structured solve of a Jacobian against Gaussian elimination with partial pivoting.
template <typename Network>
void expectStructuredSolveMatchesElimination (const double (&J)[5][5], const double (&F)[5], const std::string& what)
{
    double A[5][5], b[5], d[5], J1[5][5], F1[5], d1[5];
    std::copy (&J[0][0], &J[0][0] + 25, &A[0][0]);
    std::copy (&J[0][0], &J[0][0] + 25, &J1[0][0]);
    std::copy (F, F + 5, b);
    std::copy (F, F + 5, F1);
    for (int c = 0; c < 5; ++c)
    {
        int pivot = c;
        for (int r = c + 1; r < 5; ++r)
            if (std::abs (A[r][c]) > std::abs (A[pivot][c]))
                pivot = r;
        std::swap (A[c], A[pivot]);
        std::swap (b[c], b[pivot]);
        for (int r = c + 1; r < 5; ++r)
        {
            const double f = A[r][c] / A[c][c];
            for (int k = c; k < 5; ++k)
                A[r][k] -= f * A[c][k];
            b[r] -= f * b[c];
        }
    }
    for (int r = 4; r >= 0; --r)
    {
        double acc = b[r];
        for (int k = r + 1; k < 5; ++k)
            acc -= A[r][k] * d[k];
        d[r] = acc / A[r][r];
    }
    Network::solveStructured (J1, F1, d1);
    for (int k = 0; k < 5; ++k)
        EXPECT_NEAR (d1[k], d[k], 1e-9 * (std::abs (d[k]) + 1e-6)) << what << " d" << k;
}

} // namespace kx::amp::test
