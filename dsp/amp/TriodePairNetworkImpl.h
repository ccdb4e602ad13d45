#pragma once

// Member definitions of TriodePairNetwork, included by the files that
// instantiate it for a circuit.

#include "dsp/amp/TriodePairNetwork.h"
#include "dsp/framework/tubes/TriodeModels.h"

#include <algorithm>
#include <cmath>

namespace kx::amp
{

namespace detail
{
    // The network's nodes that no triode touches, ascending.
    template <int Nodes>
    struct LinearNodes
    {
        int node[Nodes] {};
        int count = 0;

        constexpr explicit LinearNodes (const TriodeNodes& t) noexcept
        {
            for (int n = 0; n < Nodes; ++n)
                if (n != t.cathodeA && n != t.plateA && n != t.gridB && n != t.plateB && n != t.cathodeB)
                    node[count++] = n;
        }
    };
} // namespace detail

template <typename C, int L>
TriodePairNetwork<C, L>::TriodePairNetwork() noexcept = default;

template <typename C, int L>
void TriodePairNetwork<C, L>::setConductance (int resistor, int lane, double siemens) noexcept
{
    conductances[resistor][lane] = siemens;
    dirty = true;
}

template <typename C, int L>
void TriodePairNetwork<C, L>::setCapacitance (int capacitor, int lane, double farads) noexcept
{
    capacitances[capacitor][lane] = farads;
    if (farads == 0.0)
        capacitorCurrents[capacitor][lane] = 0.0;
    dirty = true;
}

template <typename C, int L>
void TriodePairNetwork<C, L>::setSupply (int terminal, int lane, double volts) noexcept
{
    supplies[terminal == Terminal::supplyA ? 0 : 1][lane] = volts;
    dirty = true;
}

template <typename C, int L>
void TriodePairNetwork<C, L>::setSampleRate (float rate) noexcept
{
    sampleRate = rate;
    dirty = true;
}

template <typename C, int L>
void TriodePairNetwork<C, L>::setOperatingPoint (int lane, const double (&volts)[numNodes]) noexcept
{
    for (int n = 0; n < numNodes; ++n)
        initialNodeVoltages[n][lane] = volts[n];
    reset();
}

template <typename C, int L>
void TriodePairNetwork<C, L>::restartFromOperatingPoint() noexcept
{
    inputs = previousInputs = Value (0.0);
    for (int n = 0; n < numNodes; ++n)
        accepted[n] = initialNodeVoltages[n];
    for (int s = 0; s < numSolved; ++s)
        oldest[s] = older[s] = work[s] = initialNodeVoltages[solvedNode[s]];
    for (auto& i : capacitorCurrents)
        i = Value (0.0);
}

template <typename C, int L>
void TriodePairNetwork<C, L>::reset() noexcept
{
    restartFromOperatingPoint();
    for (int n = 0; n < numNodes; ++n)
        nodeVoltages[n] = initialNodeVoltages[n];
}

//==============================================================================
template <typename C, int L>
void TriodePairNetwork<C, L>::rebuild() noexcept
{
    constexpr detail::LinearNodes<numNodes> linear (C::triodes);
    constexpr int N = numNodes, NL = numLinear, NS = numSolved;
    const double fs = static_cast<double> (sampleRate);

    for (int l = 0; l < L; ++l)
    {
        // Nodal matrix Y (currents leaving each node per volt) and the injected currents
        // that do not change during a sample: from the supplies, and per volt of input.
        double Y[N][N] {}, injected[N] {}, perInput[N] {};
        auto stamp = [&] (const Element& e, double G) {
            const bool aNode = e.a >= 0, bNode = e.b >= 0;
            if (aNode)
                Y[e.a][e.a] += G;
            if (bNode)
                Y[e.b][e.b] += G;
            if (aNode && bNode)
            {
                Y[e.a][e.b] -= G;
                Y[e.b][e.a] -= G;
                return;
            }
            if (! aNode && ! bNode)
                return;
            const int node = aNode ? e.a : e.b;
            const int other = aNode ? e.b : e.a;
            if (other == Terminal::input)
                perInput[node] += G;
            else if (other == Terminal::supplyA || other == Terminal::supplyB)
                injected[node] += G * supplies[other == Terminal::supplyA ? 0 : 1][l];
        };
        for (int r = 0; r < numResistors; ++r)
            stamp (C::resistors[r], conductances[r][l]);
        for (int k = 0; k < numCapacitors; ++k)
        {
            g[k][l] = 2.0 * capacitances[k][l] * fs;
            stamp (C::capacitors[k], g[k][l]);
        }

        // The inverse of the eliminated block, by Gauss-Jordan elimination with partial
        // pivoting.  A node that nothing connects (a zero column) is held at 0 V.
        double A[NL][NL], inv[NL][NL] {};
        for (int i = 0; i < NL; ++i)
        {
            inv[i][i] = 1.0;
            for (int j = 0; j < NL; ++j)
                A[i][j] = Y[linear.node[i]][linear.node[j]];
        }
        bool pinned[NL] {};
        for (int c = 0; c < NL; ++c)
        {
            int pivot = c;
            for (int r = c + 1; r < NL; ++r)
                if (std::abs (A[r][c]) > std::abs (A[pivot][c]))
                    pivot = r;
            if (A[pivot][c] == 0.0)
            {
                pinned[c] = true;
                continue;
            }
            if (pivot != c)
                for (int j = 0; j < NL; ++j)
                {
                    std::swap (A[c][j], A[pivot][j]);
                    std::swap (inv[c][j], inv[pivot][j]);
                }
            const double scale = 1.0 / A[c][c];
            for (int j = 0; j < NL; ++j)
            {
                A[c][j] *= scale;
                inv[c][j] *= scale;
            }
            for (int r = 0; r < NL; ++r)
            {
                const double f = A[r][c];
                if (r == c || f == 0.0)
                    continue;
                for (int j = 0; j < NL; ++j)
                {
                    A[r][j] -= f * A[c][j];
                    inv[r][j] -= f * inv[c][j];
                }
            }
        }
        for (int i = 0; i < NL; ++i)
            for (int j = 0; j < NL; ++j)
                R[i][j][l] = pinned[i] || pinned[j] ? 0.0 : inv[i][j];

        for (int i = 0; i < NL; ++i)
            for (int s = 0; s < NS; ++s)
            {
                double q = 0.0;
                for (int j = 0; j < NL; ++j)
                    q += R[i][j][l] * Y[linear.node[j]][solvedNode[s]];
                Q[i][s][l] = q;
            }
        for (int s = 0; s < NS; ++s)
            for (int i = 0; i < NL; ++i)
            {
                double p = 0.0;
                for (int j = 0; j < NL; ++j)
                    p += Y[solvedNode[s]][linear.node[j]] * R[j][i][l];
                P[s][i][l] = p;
            }
        for (int s = 0; s < NS; ++s)
            for (int t = 0; t < NS; ++t)
            {
                double v = Y[solvedNode[s]][solvedNode[t]];
                for (int i = 0; i < NL; ++i)
                    v -= Y[solvedNode[s]][linear.node[i]] * Q[i][t][l];
                S[s][t][l] = v;
            }
        for (int s = 0; s < NS; ++s)
        {
            double c = injected[solvedNode[s]], u = perInput[solvedNode[s]];
            for (int i = 0; i < NL; ++i)
            {
                c -= P[s][i][l] * injected[linear.node[i]];
                u -= P[s][i][l] * perInput[linear.node[i]];
            }
            rhsConstant[s][l] = c;
            rhsPerInput[s][l] = u;
        }
        for (int i = 0; i < NL; ++i)
        {
            double c = 0.0, u = 0.0;
            for (int j = 0; j < NL; ++j)
            {
                c += R[i][j][l] * injected[linear.node[j]];
                u += R[i][j][l] * perInput[linear.node[j]];
            }
            linearConstant[i][l] = c;
            linearPerInput[i][l] = u;
        }
    }
    dirty = false;
}

template <typename C, int L>
bool TriodePairNetwork<C, L>::hasSolverStructure() noexcept
{
    if (dirty)
        rebuild();
    for (int s = 0; s < numSolved; ++s)
        for (int t = 0; t < numSolved; ++t)
            for (int l = 0; l < L; ++l)
                if (! jacobianEntry (s, t) && S[s][t][l] != 0.0)
                    return false;
    return true;
}

//==============================================================================
template <typename C, int L>
void TriodePairNetwork<C, L>::prepareSample() noexcept
{
    constexpr detail::LinearNodes<numNodes> linear (C::triodes);
    if (dirty)
        rebuild();

    // History sources of the capacitors, k = g u' + i', and their injections: +k into
    // the node a capacitor's current leaves, -k into the node it enters.
    Value v[numSlots];
    for (int n = 0; n < numNodes; ++n)
        v[n] = accepted[n];
    v[groundSlot] = Value (0.0);
    v[inputSlot] = previousInputs;
    Value injection[numSlots];
    for (int k = 0; k < numCapacitors; ++k)
    {
        const int a = slotOfTerminal (C::capacitors[k].a), b = slotOfTerminal (C::capacitors[k].b);
        const Value h = g[k] * (v[a] - v[b]) + capacitorCurrents[k];
        history[k] = h;
        injection[a] += h;
        injection[b] -= h;
    }

    for (int i = 0; i < numLinear; ++i)
        linearInjection[i] = injection[linear.node[i]];
    for (int s = 0; s < numSolved; ++s)
    {
        Value r = rhsConstant[s] + rhsPerInput[s] * inputs + injection[solvedNode[s]];
        for (int i = 0; i < numLinear; ++i)
            r -= P[s][i] * linearInjection[i];
        rhs[s] = r;
    }
}

template <typename C, int L>
void TriodePairNetwork<C, L>::evaluate (Value (&F)[numSolved], Value (&J)[numSolved][numSolved]) const noexcept
{
    // Triode currents and their derivatives (index 0 current, 1 d/dVg, 2 d/dVk,
    // 3 d/dVp): A at (input, cathode A, plate A), B at (grid B, cathode B, plate B).
    // One lane evaluates both triodes as one pair of the four-lane models.
    Value ipA[4], igA[4], ipB[4], igB[4];
    const auto& plate = kxdsp::vectorizedTriodePlateModel;
    const auto& grid = kxdsp::vectorizedTriodeGridModel;
    if constexpr (L == 1)
    {
        alignas (16) const double vg[2] = { inputs[0], work[2][0] }, vk[2] = { work[0][0], work[4][0] }, vp[2] = { work[1][0], work[3][0] };
        alignas (16) double ip[4][2], ig[4][2];
        plate.currentAndDerivatives (2, vg, vk, vp, ip[0], ip[1], ip[2], ip[3]);
        grid.currentAndDerivatives (2, vg, vk, vp, ig[0], ig[1], ig[2], ig[3]);
        for (int q = 0; q < 4; ++q)
        {
            ipA[q] = ip[q][0];
            ipB[q] = ip[q][1];
            igA[q] = ig[q][0];
            igB[q] = ig[q][1];
        }
    }
    else
    {
        static_assert (L == 4, "networks run one lane or four");
        plate.currentAndDerivatives (L, inputs.data(), work[0].data(), work[1].data(), ipA[0].data(), ipA[1].data(), ipA[2].data(), ipA[3].data());
        grid.currentAndDerivatives (L, inputs.data(), work[0].data(), work[1].data(), igA[0].data(), igA[1].data(), igA[2].data(), igA[3].data());
        plate.currentAndDerivatives (L, work[2].data(), work[4].data(), work[3].data(), ipB[0].data(), ipB[1].data(), ipB[2].data(), ipB[3].data());
        grid.currentAndDerivatives (L, work[2].data(), work[4].data(), work[3].data(), igB[0].data(), igB[1].data(), igB[2].data(), igB[3].data());
    }

    // Rows: cathode A, plate A, grid B, plate B, cathode B.  The tube currents leave the
    // plates and the grid and enter the cathodes.
    const Value& x0 = work[0];
    const Value& x1 = work[1];
    const Value& x2 = work[2];
    const Value& x3 = work[3];
    const Value& x4 = work[4];
    F[0] = S[0][0] * x0 - rhs[0] - ipA[0] - igA[0];
    F[1] = S[1][1] * x1 + S[1][2] * x2 - rhs[1] + ipA[0];
    F[2] = S[2][1] * x1 + S[2][2] * x2 + S[2][3] * x3 + S[2][4] * x4 - rhs[2] + igB[0];
    F[3] = S[3][2] * x2 + S[3][3] * x3 + S[3][4] * x4 - rhs[3] + ipB[0];
    F[4] = S[4][2] * x2 + S[4][3] * x3 + S[4][4] * x4 - rhs[4] - ipB[0] - igB[0];

    J[0][0] = S[0][0] - ipA[2] - igA[2];
    J[0][1] = -ipA[3] - igA[3];
    J[1][0] = ipA[2];
    J[1][1] = S[1][1] + ipA[3];
    J[1][2] = S[1][2];
    J[2][1] = S[2][1];
    J[2][2] = S[2][2] + igB[1];
    J[2][3] = S[2][3] + igB[3];
    J[2][4] = S[2][4] + igB[2];
    J[3][2] = S[3][2] + ipB[1];
    J[3][3] = S[3][3] + ipB[3];
    J[3][4] = S[3][4] + ipB[2];
    J[4][2] = S[4][2] - ipB[1] - igB[1];
    J[4][3] = S[4][3] - ipB[3] - igB[3];
    J[4][4] = S[4][4] - ipB[2] - igB[2];
}

template <typename C, int L>
void TriodePairNetwork<C, L>::solveLanes (Value (&J)[numSolved][numSolved], Value (&F)[numSolved], Value (&d)[numSolved]) noexcept
{
    // Cathode A into plate A, plate A into grid B, then the 3 x 3 block of triode B.
    const Value one (1.0);
    const Value r0 = one / J[0][0];
    const Value f10 = J[1][0] * r0;
    const Value j11 = J[1][1] - f10 * J[0][1];
    const Value F1 = F[1] - f10 * F[0];
    const Value r1 = one / j11;
    const Value f21 = J[2][1] * r1;
    const Value j22 = J[2][2] - f21 * J[1][2];
    const Value F2 = F[2] - f21 * F1;
    const Value r2 = one / j22;
    const Value f32 = J[3][2] * r2, f42 = J[4][2] * r2;
    const Value j33 = J[3][3] - f32 * J[2][3], j34 = J[3][4] - f32 * J[2][4];
    const Value F3 = F[3] - f32 * F2;
    const Value j43 = J[4][3] - f42 * J[2][3];
    const Value r3 = one / j33;
    const Value f43 = j43 * r3;
    const Value j44 = J[4][4] - f42 * J[2][4] - f43 * j34;
    const Value F4 = F[4] - f42 * F2 - f43 * F3;

    d[4] = F4 / j44;
    d[3] = (F3 - j34 * d[4]) * r3;
    d[2] = (F2 - J[2][3] * d[3] - J[2][4] * d[4]) * r2;
    d[1] = (F1 - J[1][2] * d[2]) * r1;
    d[0] = (F[0] - J[0][1] * d[1]) * r0;
}

template <typename C, int L>
void TriodePairNetwork<C, L>::solveStructured (double (&J)[numSolved][numSolved], double (&F)[numSolved], double (&d)[numSolved]) noexcept
{
    Value JL[numSolved][numSolved], FL[numSolved], dL[numSolved];
    for (int s = 0; s < numSolved; ++s)
    {
        FL[s] = Value (F[s]);
        for (int t = 0; t < numSolved; ++t)
            JL[s][t] = Value (J[s][t]);
    }
    solveLanes (JL, FL, dL);
    for (int s = 0; s < numSolved; ++s)
        d[s] = dL[s][0];
}

template <typename C, int L>
bool TriodePairNetwork<C, L>::iterate (double damping) noexcept
{
    Value F[numSolved], J[numSolved][numSolved], d[numSolved];
    evaluate (F, J);
    solveLanes (J, F, d);

    const Value step (damping);
    const double tol = static_cast<double> (tolerance);
    bool converged = true;
    for (int s = 0; s < numSolved; ++s)
    {
        work[s] -= step * d[s];
        converged = allWithin (d[s], tol * toleranceScale[s]) && converged;
    }
    return converged;
}

template <typename C, int L>
void TriodePairNetwork<C, L>::accept() noexcept
{
    constexpr detail::LinearNodes<numNodes> linear (C::triodes);
    Value v[numSlots];
    for (int s = 0; s < numSolved; ++s)
        v[solvedNode[s]] = work[s];
    for (int i = 0; i < numLinear; ++i)
    {
        Value x = linearConstant[i] + linearPerInput[i] * inputs;
        for (int j = 0; j < numLinear; ++j)
            x += R[i][j] * linearInjection[j];
        for (int s = 0; s < numSolved; ++s)
            x -= Q[i][s] * work[s];
        v[linear.node[i]] = x;
    }
    v[groundSlot] = Value (0.0);
    v[inputSlot] = inputs;

    for (int k = 0; k < numCapacitors; ++k)
    {
        const int a = slotOfTerminal (C::capacitors[k].a), b = slotOfTerminal (C::capacitors[k].b);
        capacitorCurrents[k] = g[k] * (v[a] - v[b]) - history[k];
    }

    for (int s = 0; s < numSolved; ++s)
    {
        oldest[s] = older[s];
        older[s] = accepted[solvedNode[s]];
    }
    for (int n = 0; n < numNodes; ++n)
        nodeVoltages[n] = accepted[n] = v[n];
    previousInputs = inputs;
}

template <typename C, int L>
bool TriodePairNetwork<C, L>::solve() noexcept
{
    prepareSample();
    // Prediction: 2 V' - V'', plus the last second difference limited to the curvature limit.
    for (int s = 0; s < numSolved; ++s)
    {
        work[s] = Value (2.0) * accepted[solvedNode[s]] - older[s];
        if (curvatureLimit > 0.0)
            for (int l = 0; l < L; ++l)
            {
                const double c = accepted[solvedNode[s]][l] - 2.0 * older[s][l] + oldest[s][l];
                work[s][l] += std::max (-curvatureLimit, std::min (curvatureLimit, c));
            }
    }

    const bool ok = runDampedNewton (
        newton, counters, [this] (double damping) { return iterate (damping); },
        [this] {
            for (int s = 0; s < numSolved; ++s)
                work[s] = accepted[solvedNode[s]];
        });
    if (ok)
        accept();
    else
        restartFromOperatingPoint();
    return ok;
}

template <typename C, int L>
void TriodePairNetwork<C, L>::residualAt (int lane, const double (&x)[numSolved], double (&F)[numSolved],
                                          double (&J)[numSolved][numSolved]) noexcept
{
    prepareSample();
    for (int s = 0; s < numSolved; ++s)
        work[s] = Value (x[s]);
    Value FL[numSolved], JL[numSolved][numSolved];
    evaluate (FL, JL);
    for (int s = 0; s < numSolved; ++s)
    {
        F[s] = FL[s][lane];
        for (int t = 0; t < numSolved; ++t)
            J[s][t] = jacobianEntry (s, t) ? JL[s][t][lane] : 0.0;
    }
}

} // namespace kx::amp
