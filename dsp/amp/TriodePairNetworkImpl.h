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

    // Which entries of the maps between the eliminated and the solved nodes can be other
    // than 0, from the topology alone: the eliminated block's inverse couples only nodes
    // that the linear elements join into one group, and a solved node reaches only the
    // groups it touches.  (Elimination never fills in across groups, so the other entries
    // come out exactly 0, and the per-sample products can leave them out.)
    template <typename C, int Nodes, int Linear, int Solved>
    struct LinearCoupling
    {
        bool inverse[Linear][Linear] {};   // Rt[j][i]: linear j with linear i
        bool fromSolved[Solved][Linear] {}; // Qt[s][i]: solved s into linear i
        bool toSolved[Linear][Solved] {};   // Pt[i][s]: linear i into solved s

        constexpr LinearCoupling (const LinearNodes<Nodes>& linear, const int (&solved)[Solved]) noexcept
        {
            int indexOf[Nodes] {}, group[Linear] {};
            for (int n = 0; n < Nodes; ++n)
                indexOf[n] = -1;
            for (int i = 0; i < Linear; ++i)
            {
                indexOf[linear.node[i]] = i;
                group[i] = i;
            }
            auto join = [&] (const Element& e) {
                if (e.a < 0 || e.b < 0 || indexOf[e.a] < 0 || indexOf[e.b] < 0)
                    return;
                const int from = group[indexOf[e.b]], to = group[indexOf[e.a]];
                for (int i = 0; i < Linear; ++i)
                    if (group[i] == from)
                        group[i] = to;
            };
            for (const auto& e : C::resistors)
                join (e);
            for (const auto& e : C::capacitors)
                join (e);

            bool touches[Solved][Linear] {};
            auto touch = [&] (const Element& e) {
                for (int s = 0; s < Solved; ++s)
                    for (int end = 0; end < 2; ++end)
                    {
                        const int here = end == 0 ? e.a : e.b, there = end == 0 ? e.b : e.a;
                        if (here == solved[s] && there >= 0 && indexOf[there] >= 0)
                            for (int i = 0; i < Linear; ++i)
                                if (group[i] == group[indexOf[there]])
                                    touches[s][i] = true;
                    }
            };
            for (const auto& e : C::resistors)
                touch (e);
            for (const auto& e : C::capacitors)
                touch (e);

            for (int i = 0; i < Linear; ++i)
            {
                for (int j = 0; j < Linear; ++j)
                    inverse[j][i] = group[i] == group[j];
                for (int s = 0; s < Solved; ++s)
                    fromSolved[s][i] = toSolved[i][s] = touches[s][i];
            }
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
        older[s] = work[s] = initialNodeVoltages[solvedNode[s]];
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
                Rt[j][i][l] = pinned[i] || pinned[j] ? 0.0 : inv[i][j];

        for (int i = 0; i < NL; ++i)
            for (int s = 0; s < NS; ++s)
            {
                double q = 0.0;
                for (int j = 0; j < NL; ++j)
                    q += Rt[j][i][l] * Y[linear.node[j]][solvedNode[s]];
                Qt[s][i][l] = q;
            }
        for (int s = 0; s < NS; ++s)
            for (int i = 0; i < NL; ++i)
            {
                double p = 0.0;
                for (int j = 0; j < NL; ++j)
                    p += Y[solvedNode[s]][linear.node[j]] * Rt[i][j][l];
                Pt[i][s][l] = p;
            }
        for (int s = 0; s < NS; ++s)
            for (int t = 0; t < NS; ++t)
            {
                double v = Y[solvedNode[s]][solvedNode[t]];
                for (int i = 0; i < NL; ++i)
                    v -= Y[solvedNode[s]][linear.node[i]] * Qt[t][i][l];
                S[s][t][l] = v;
            }
        for (int s = 0; s < NS; ++s)
        {
            double c = injected[solvedNode[s]], u = perInput[solvedNode[s]];
            for (int i = 0; i < NL; ++i)
            {
                c -= Pt[i][s][l] * injected[linear.node[i]];
                u -= Pt[i][s][l] * perInput[linear.node[i]];
            }
            rhsConstant[s][l] = c;
            rhsPerInput[s][l] = u;
        }
        for (int i = 0; i < NL; ++i)
        {
            double c = 0.0, u = 0.0;
            for (int j = 0; j < NL; ++j)
            {
                c += Rt[j][i][l] * injected[linear.node[j]];
                u += Rt[j][i][l] * perInput[linear.node[j]];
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
template <typename Block>
void TriodePairNetwork<C, L>::prepareSampleAs() noexcept
{
    constexpr detail::LinearNodes<numNodes> linear (C::triodes);
    constexpr detail::LinearCoupling<C, numNodes, numLinear, numSolved> coupling (linear, solvedNode);
    if (dirty)
        rebuild();

    for (int h = 0; h < blocksOf<Block, L>; ++h)
    {
        // History sources of the capacitors, k = g u' + i', and their injections: +k into
        // the node a capacitor's current leaves, -k into the node it enters.
        Block v[numSlots], injection[numSlots] {};
        for (int n = 0; n < numNodes; ++n)
            v[n] = accepted[n].template as<Block> (h);
        v[groundSlot] = Block {};
        v[inputSlot] = previousInputs.template as<Block> (h);
        for (int k = 0; k < numCapacitors; ++k)
        {
            const int a = slotOfTerminal (C::capacitors[k].a), b = slotOfTerminal (C::capacitors[k].b);
            const Block history = g[k].template as<Block> (h) * (v[a] - v[b]) + capacitorCurrents[k].template as<Block> (h);
            historySources[k].template as<Block> (h) = history;
            injection[a] += history;
            injection[b] -= history;
        }

        Block linearPart[numLinear];
        for (int i = 0; i < numLinear; ++i)
            linearInjection[i].template as<Block> (h) = linearPart[i] = injection[linear.node[i]];
        // The loops run with the solved nodes innermost, so they vectorise; each node
        // still sums its terms in the order of the linear nodes.
        const Block x = inputs.template as<Block> (h);
        Block r[numSolved];
        for (int s = 0; s < numSolved; ++s)
            r[s] = rhsConstant[s].template as<Block> (h) + rhsPerInput[s].template as<Block> (h) * x + injection[solvedNode[s]];
        for (int i = 0; i < numLinear; ++i)
            for (int s = 0; s < numSolved; ++s)
                if (coupling.toSolved[i][s])
                    r[s] -= Pt[i][s].template as<Block> (h) * linearPart[i];
        for (int s = 0; s < numSolved; ++s)
            rhs[s].template as<Block> (h) = r[s];
    }
}

namespace detail
{
    // Currents of a triode and their derivatives, for a block of lanes; the grid
    // current's derivative with respect to the plate is always 0 and left out.
    template <typename Block>
    struct TriodeCurrents
    {
        Block ip, ipG, ipK, ipP;
        Block ig, igG, igK;
    };

    // The framework's shared triode laws for a block of lanes: the lanes of its plate and
    // grid models.  One lane runs its triodes A and B side by side as one pair, so its
    // laws are a pair's.  Read once per sample, not in every Newton iteration.
    template <typename Block>
    struct LawLanes
    {
        using type = Block;
    };
    template <>
    struct LawLanes<double>
    {
        using type = Double2;
    };

    template <typename Block>
    struct TriodeLaws
    {
        kxdsp::RaviduPlateLanes<typename LawLanes<Block>::type> plate;
        kxdsp::QuadraticToLinearGridLanes<typename LawLanes<Block>::type> grid;
    };

    // The laws of block `pair` of four lanes (0 or 1 for pairs; 0 for one lane or all
    // four).  Specialised per block type; the four-lane AVX block is specialised in the
    // code built for AVX.
    template <typename Block>
    TriodeLaws<Block> triodeLaws (int pair) noexcept;

    template <>
    [[gnu::always_inline]] inline TriodeLaws<Double2> triodeLaws<Double2> (int pair) noexcept
    {
        return { kxdsp::vectorizedTriodePlateModel.pairConstants (pair), kxdsp::vectorizedTriodeGridModel.pairConstants (pair) };
    }

    template <>
    [[gnu::always_inline]] inline TriodeLaws<double> triodeLaws<double> (int) noexcept
    {
        return { kxdsp::vectorizedTriodePlateModel.pairConstants (0), kxdsp::vectorizedTriodeGridModel.pairConstants (0) };
    }

    // Triode A (grid vg) and triode B of a block of lanes.
    template <typename Block>
    [[gnu::always_inline]] inline void triodeCurrents (const TriodeLaws<Block>& laws, const Block& vg, const Block& kA, const Block& pA,
                                                       const Block& gB, const Block& kB, const Block& pB, TriodeCurrents<Block>& A,
                                                       TriodeCurrents<Block>& B) noexcept
    {
        if constexpr (std::is_same_v<Block, double>)
        {
            Double2 q[8];
            kxdsp::raviduPlateCurrentLanes (laws.plate, Double2 { vg, gB }, Double2 { kA, kB }, Double2 { pA, pB }, q[0], q[1], q[2], q[3]);
            kxdsp::quadraticToLinearGridCurrentLanes (laws.grid, Double2 { vg, gB }, Double2 { kA, kB }, q[4], q[5], q[6], q[7]);
            A = { q[0][0], q[1][0], q[2][0], q[3][0], q[4][0], q[5][0], q[6][0] };
            B = { q[0][1], q[1][1], q[2][1], q[3][1], q[4][1], q[5][1], q[6][1] };
        }
        else
        {
            Block gp;
            kxdsp::raviduPlateCurrentLanes (laws.plate, vg, kA, pA, A.ip, A.ipG, A.ipK, A.ipP);
            kxdsp::quadraticToLinearGridCurrentLanes (laws.grid, vg, kA, A.ig, A.igG, A.igK, gp);
            kxdsp::raviduPlateCurrentLanes (laws.plate, gB, kB, pB, B.ip, B.ipG, B.ipK, B.ipP);
            kxdsp::quadraticToLinearGridCurrentLanes (laws.grid, gB, kB, B.ig, B.igG, B.igK, gp);
        }
    }
} // namespace detail

namespace detail
{
    // The reduced residual and Jacobian of a block of lanes at the solved voltages x, for
    // reduced matrix entries S (r, c), right-hand sides rhs (s) and triode A's grid voltage.
    // Rows: cathode A, plate A, grid B, plate B, cathode B.  The tube currents leave the
    // plates and the grid and enter the cathodes.
    template <typename Block, typename MatrixAt, typename RhsAt>
    [[gnu::always_inline]] inline void evaluateReduced (MatrixAt&& s, RhsAt&& rhs, const TriodeLaws<Block>& laws, const Block& input,
                                                        const Block (&x)[5], Block (&F)[5], Block (&J)[5][5]) noexcept
    {
        TriodeCurrents<Block> A, B;
        triodeCurrents<Block> (laws, input, x[0], x[1], x[2], x[4], x[3], A, B);

        F[0] = s (0, 0) * x[0] - rhs (0) - A.ip - A.ig;
        F[1] = s (1, 1) * x[1] + s (1, 2) * x[2] - rhs (1) + A.ip;
        F[2] = s (2, 1) * x[1] + s (2, 2) * x[2] + s (2, 3) * x[3] + s (2, 4) * x[4] - rhs (2) + B.ig;
        F[3] = s (3, 2) * x[2] + s (3, 3) * x[3] + s (3, 4) * x[4] - rhs (3) + B.ip;
        F[4] = s (4, 2) * x[2] + s (4, 3) * x[3] + s (4, 4) * x[4] - rhs (4) - B.ip - B.ig;

        J[0][0] = s (0, 0) - A.ipK - A.igK;
        J[0][1] = -A.ipP;
        J[1][0] = A.ipK;
        J[1][1] = s (1, 1) + A.ipP;
        J[1][2] = s (1, 2);
        J[2][1] = s (2, 1);
        J[2][2] = s (2, 2) + B.igG;
        J[2][3] = s (2, 3);
        J[2][4] = s (2, 4) + B.igK;
        J[3][2] = s (3, 2) + B.ipG;
        J[3][3] = s (3, 3) + B.ipP;
        J[3][4] = s (3, 4) + B.ipK;
        J[4][2] = s (4, 2) - B.ipG - B.igG;
        J[4][3] = s (4, 3) - B.ipP;
        J[4][4] = s (4, 4) - B.ipK - B.igK;
    }
} // namespace detail

template <typename C, int L>
template <typename Block>
[[gnu::always_inline]] inline void TriodePairNetwork<C, L>::evaluateBlock (int h, const detail::TriodeLaws<Block>& laws,
                                                                        const Block (&x)[numSolved], Block (&F)[numSolved],
                                                                        Block (&J)[numSolved][numSolved]) const noexcept
{
    detail::evaluateReduced<Block> ([this, h] (int r, int c) { return S[r][c].template as<Block> (h); },
                                    [this, h] (int r) { return rhs[r].template as<Block> (h); }, laws, inputs.template as<Block> (h), x, F, J);
}

template <typename C, int L>
template <typename Block>
[[gnu::always_inline]] inline void TriodePairNetwork<C, L>::solveBlock (const Block (&J)[numSolved][numSolved], const Block (&F)[numSolved],
                                                                     Block (&d)[numSolved]) noexcept
{
    // Triode A's 2 x 2 block gives its two steps as functions of grid B's step; that
    // leaves triode B's 3 x 3 block, solved by its adjugate.  Free of fractions until the
    // end: grid B's row is scaled by the 2 x 2 block's determinant a instead of being
    // divided by it, so one division, 1 / (a det), gives both 1 / a and 1 / det.
    const Block one = Block {} + 1.0;
    const Block c = J[1][2], e = J[2][1];
    const Block a = J[0][0] * J[1][1] - J[0][1] * J[1][0];
    const Block P = J[0][0] * F[1] - J[1][0] * F[0]; // a d1 = P - Q d2
    const Block Q = J[0][0] * c;
    const Block P0 = J[1][1] * F[0] - J[0][1] * F[1]; // a d0 = P0 + Q0 d2
    const Block Q0 = J[0][1] * c;

    const Block b00 = a * J[2][2] - e * Q, b01 = a * J[2][3], b02 = a * J[2][4];
    const Block b10 = J[3][2], b11 = J[3][3], b12 = J[3][4];
    const Block b20 = J[4][2], b21 = J[4][3], b22 = J[4][4];
    const Block g0 = a * F[2] - e * P, g1 = F[3], g2 = F[4];
    const Block c00 = b11 * b22 - b12 * b21, c01 = b12 * b20 - b10 * b22, c02 = b10 * b21 - b11 * b20;
    const Block det = b00 * c00 + b01 * c01 + b02 * c02;
    const Block r = one / (a * det);
    const Block iD = a * r, iA = det * r;

    d[2] = (g0 * c00 + g1 * (b02 * b21 - b01 * b22) + g2 * (b01 * b12 - b02 * b11)) * iD;
    d[3] = (g0 * c01 + g1 * (b00 * b22 - b02 * b20) + g2 * (b02 * b10 - b00 * b12)) * iD;
    d[4] = (g0 * c02 + g1 * (b01 * b20 - b00 * b21) + g2 * (b00 * b11 - b01 * b10)) * iD;
    d[1] = (P - Q * d[2]) * iA;
    d[0] = (P0 + Q0 * d[2]) * iA;
}

template <typename C, int L>
void TriodePairNetwork<C, L>::solveStructured (double (&J)[numSolved][numSolved], double (&F)[numSolved], double (&d)[numSolved]) noexcept
{
    solveBlock<double> (J, F, d);
}

template <typename C, int L>
template <typename Block>
[[gnu::always_inline]] inline bool TriodePairNetwork<C, L>::iterateAs (double damping, const detail::TriodeLaws<Block> (&laws)[blocksOf<Block, L>]) noexcept
{
    const double tol = static_cast<double> (tolerance);
    bool converged = true;
    for (int h = 0; h < blocksOf<Block, L>; ++h)
    {
        Block x[numSolved], F[numSolved], J[numSolved][numSolved], d[numSolved];
        for (int s = 0; s < numSolved; ++s)
            x[s] = work[s].template as<Block> (h);
        evaluateBlock<Block> (h, laws[h], x, F, J);
        solveBlock<Block> (J, F, d);
        // A full step (damping 1, all but restarted samples) needs no product: x - 1 d is x - d.
        if (damping == 1.0)
            for (int s = 0; s < numSolved; ++s)
                work[s].template as<Block> (h) = x[s] - d[s];
        else
            for (int s = 0; s < numSolved; ++s)
                work[s].template as<Block> (h) = x[s] - damping * d[s];
        // One test of every node's step at the end instead of one per node.
        auto inside = withinMask (d[0], tol);
        for (int s = 1; s < numSolved; ++s)
            inside = inside & withinMask (d[s], tol);
        converged = allSet (inside) && converged;
    }
    return converged;
}

template <typename C, int L>
template <typename Block>
void TriodePairNetwork<C, L>::acceptAs() noexcept
{
    constexpr detail::LinearNodes<numNodes> linear (C::triodes);
    constexpr detail::LinearCoupling<C, numNodes, numLinear, numSolved> coupling (linear, solvedNode);
    for (int h = 0; h < blocksOf<Block, L>; ++h)
    {
        Block v[numSlots], x[numSolved], injection[numLinear];
        for (int s = 0; s < numSolved; ++s)
            v[solvedNode[s]] = x[s] = work[s].template as<Block> (h);
        for (int i = 0; i < numLinear; ++i)
            injection[i] = linearInjection[i].template as<Block> (h);
        // Linear nodes innermost (they vectorise); each sums in the same order as before.
        const Block in = inputs.template as<Block> (h);
        Block u[numLinear];
        for (int i = 0; i < numLinear; ++i)
            u[i] = linearConstant[i].template as<Block> (h) + linearPerInput[i].template as<Block> (h) * in;
        for (int j = 0; j < numLinear; ++j)
            for (int i = 0; i < numLinear; ++i)
                if (coupling.inverse[j][i])
                    u[i] += Rt[j][i].template as<Block> (h) * injection[j];
        for (int s = 0; s < numSolved; ++s)
            for (int i = 0; i < numLinear; ++i)
                if (coupling.fromSolved[s][i])
                    u[i] -= Qt[s][i].template as<Block> (h) * x[s];
        for (int i = 0; i < numLinear; ++i)
            v[linear.node[i]] = u[i];
        v[groundSlot] = Block {};
        v[inputSlot] = in;

        for (int k = 0; k < numCapacitors; ++k)
        {
            const int a = slotOfTerminal (C::capacitors[k].a), b = slotOfTerminal (C::capacitors[k].b);
            capacitorCurrents[k].template as<Block> (h) = g[k].template as<Block> (h) * (v[a] - v[b]) - historySources[k].template as<Block> (h);
        }
        for (int s = 0; s < numSolved; ++s)
        {
            older[s].template as<Block> (h) = accepted[solvedNode[s]].template as<Block> (h);
        }
        for (int n = 0; n < numNodes; ++n)
            nodeVoltages[n].template as<Block> (h) = accepted[n].template as<Block> (h) = v[n];
    }
    previousInputs = inputs;
}

template <typename C, int L>
bool TriodePairNetwork<C, L>::solve() noexcept
{
    if constexpr (L == 4)
        return wideVectorsInUse() ? solveAs<Double4>() : solveAs<Double2>();
    else
        return solveAs<double>();
}

template <typename C, int L>
template <typename Block>
void TriodePairNetwork<C, L>::predictAndPrepare() noexcept
{
    // The prediction 2 V' - V'' first: the first triode evaluation needs only that,
    // and can start while the right-hand side is being prepared.
    for (int s = 0; s < numSolved; ++s)
        work[s] = Value (2.0) * accepted[solvedNode[s]] - older[s];
    prepareSampleAs<Block>();
}

template <typename C, int L>
template <typename Block>
void TriodePairNetwork<C, L>::finish (bool converged) noexcept
{
    if (converged)
        acceptAs<Block>();
    else
        restartFromOperatingPoint();
}

template <typename C, int L>
template <typename Block>
bool TriodePairNetwork<C, L>::solveAs() noexcept
{
    detail::TriodeLaws<Block> laws[blocksOf<Block, L>];
    for (int h = 0; h < blocksOf<Block, L>; ++h)
        laws[h] = detail::triodeLaws<Block> (h);
    predictAndPrepare<Block>();
    const bool ok = runDampedNewton (
        newton, counters, [this, &laws] (double damping) { return iterateAs<Block> (damping, laws); },
        [this] {
            for (int s = 0; s < numSolved; ++s)
                work[s] = accepted[solvedNode[s]];
        });
    finish<Block> (ok);
    return ok;
}

template <typename First, typename Second>
void solveSideBySide (First& first, Second& second) noexcept
{
    static_assert (First::numLanes == 1 && Second::numLanes == 1, "side by side: two single-lane networks");
    constexpr int NS = 5;
    first.template predictAndPrepare<double>();
    second.template predictAndPrepare<double>();

    Double2 S[NS][NS], rhs[NS], x[NS];
    for (int r = 0; r < NS; ++r)
    {
        rhs[r] = Double2 { first.rhs[r][0], second.rhs[r][0] };
        x[r] = Double2 { first.work[r][0], second.work[r][0] };
        for (int c = 0; c < NS; ++c)
            S[r][c] = Double2 { first.S[r][c][0], second.S[r][c][0] };
    }
    const Double2 input { first.inputs[0], second.inputs[0] };

    const auto laws = detail::triodeLaws<Double2> (0);
    NewtonIteration iteration[2] { NewtonIteration (first.newton), NewtonIteration (second.newton) };
    const double tolerance[2] = { static_cast<double> (first.tolerance), static_cast<double> (second.tolerance) };
    bool done[2] = { false, false }, converged[2] = { false, false };
    for (;;)
    {
        for (int lane = 0; lane < 2; ++lane)
        {
            if (done[lane])
                continue;
            const auto next = iteration[lane].next();
            if (next == NewtonIteration::Next::fail)
                done[lane] = true;
            else if (next == NewtonIteration::Next::restart)
                for (int s = 0; s < NS; ++s)
                    x[s][lane] = lane == 0 ? first.accepted[First::solvedNode[s]][0] : second.accepted[Second::solvedNode[s]][0];
        }
        if (done[0] && done[1])
            break;

        Double2 F[NS], J[NS][NS], d[NS];
        detail::evaluateReduced<Double2> ([&S] (int r, int c) { return S[r][c]; }, [&rhs] (int r) { return rhs[r]; }, laws, input, x, F, J);
        First::template solveBlock<Double2> (J, F, d);
        for (int lane = 0; lane < 2; ++lane)
        {
            if (done[lane])
                continue;
            bool within = true;
            for (int s = 0; s < NS; ++s)
            {
                x[s][lane] = x[s][lane] - iteration[lane].damping * d[s][lane];
                within = within && std::abs (d[s][lane]) <= tolerance[lane];
            }
            iteration[lane].iterated (within);
            if (within)
                done[lane] = converged[lane] = true;
        }
    }

    for (int s = 0; s < NS; ++s)
    {
        first.work[s][0] = x[s][0];
        second.work[s][0] = x[s][1];
    }
    iteration[0].record (first.counters, converged[0]);
    iteration[1].record (second.counters, converged[1]);
    first.template finish<double> (converged[0]);
    second.template finish<double> (converged[1]);
}

template <typename C, int L>
void TriodePairNetwork<C, L>::residualAt (int lane, const double (&x)[numSolved], double (&F)[numSolved],
                                          double (&J)[numSolved][numSolved]) noexcept
{
    using Block = typename Value::Block;
    prepareSampleAs<Block>();
    for (int s = 0; s < numSolved; ++s)
        work[s] = Value (x[s]);
    const int h = lane / (L / Value::numBlocks);
    Block xb[numSolved], FB[numSolved], JB[numSolved][numSolved] {};
    for (int s = 0; s < numSolved; ++s)
        xb[s] = work[s].template as<Block> (h);
    evaluateBlock<Block> (h, detail::triodeLaws<Block> (h), xb, FB, JB);
    auto laneOf = [lane] (const Block& b) {
        if constexpr (L == 1)
            return b;
        else
            return b[lane % 2];
    };
    for (int s = 0; s < numSolved; ++s)
    {
        F[s] = laneOf (FB[s]);
        for (int t = 0; t < numSolved; ++t)
            J[s][t] = jacobianEntry (s, t) ? laneOf (JB[s][t]) : 0.0;
    }
}

} // namespace kx::amp
