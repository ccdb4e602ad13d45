#pragma once

// Two triodes coupled by a linear network of resistors, capacitors and plate
// supplies, solved once per sample.  This is the shape of every triode circuit
// of the amp: each clean-channel network and each drive-channel cell is a first
// triode (A, its grid driven by the network's input), a passive network, and a
// second triode (B) whose grid hangs on that network.
//
// Capacitors are trapezoidal companions: a conductance g = 2 C fs in parallel
// with a history source, i = g (u - u') - i'.  Everything but the triodes is
// linear, so the nodes that no triode touches are eliminated once per change of
// a component or the rate (a Schur complement of the nodal matrix): each sample
// then solves five unknowns, the cathode and plate of triode A and the grid,
// plate and cathode of triode B, by damped Newton iteration (NewtonSolver.h)
// from the prediction 2 V' - V''.  Newton's steps on the reduced system are
// those of the full nodal system; the eliminated nodes follow from the five.
//
// The reduced Jacobian has a fixed structure (triode A's pair, then a 3 x 3 block
// for triode B, joined only through plate A and grid B), solved without pivot
// search.  Lanes are independent circuits of the same topology solved side by
// side (a drive channel's cells), two per SSE2 register, or four per AVX register
// where the processor has AVX (the drive cells' AVX code is built apart, see
// DriveStagesAvx.cpp); convergence and restarts are joint over all lanes.
// Nothing allocates, locks or throws.

#include "dsp/amp/Lanes.h"
#include "dsp/amp/NewtonSolver.h"

#include <cmath>
#include <cstdint>

namespace kx::amp
{

// Whether four-lane networks run on AVX registers: when the processor and the
// system support AVX and nothing forbade it.  The results are the same either way.
bool wideVectorsInUse() noexcept;
void allowWideVectors (bool allowed) noexcept;

// What an element's end is connected to: a node of the network (0 upwards) or one of these.
struct Terminal
{
    static constexpr int ground = -1;
    static constexpr int input = -2;   // the network's input, an ideal voltage source
    static constexpr int supplyA = -3; // plate supplies: a resistor to one of them is a Norton source
    static constexpr int supplyB = -4;
};

struct Element
{
    int a, b; // current flows from a to b
};

// The nodes the two triodes sit on; triode A's grid is the input.
struct TriodeNodes
{
    int cathodeA, plateA, gridB, plateB, cathodeB;
};

template <typename First, typename Second>
void solveSideBySide (First& first, Second& second) noexcept;

namespace detail
{
    template <typename Block>
    struct TriodeLaws;
}

// Circuit describes the topology:
//   static constexpr int numNodes, numResistors, numCapacitors;
//   static constexpr Element resistors[numResistors], capacitors[numCapacitors];
//   static constexpr TriodeNodes triodes;
template <typename Circuit, int L>
class TriodePairNetwork
{
public:
    static constexpr int numLanes = L;
    static constexpr int numNodes = Circuit::numNodes;
    static constexpr int numResistors = Circuit::numResistors;
    static constexpr int numCapacitors = Circuit::numCapacitors;
    static constexpr int numSolved = 5; // cathode A, plate A, grid B, plate B, cathode B
    static constexpr int numLinear = numNodes - numSolved;
    static_assert (numLinear >= 1, "a network has linear nodes between its triodes");

    // The circuit's node of each solved unknown, in solving order.
    static constexpr int solvedNode[numSolved] = { Circuit::triodes.cathodeA, Circuit::triodes.plateA, Circuit::triodes.gridB,
                                                   Circuit::triodes.plateB, Circuit::triodes.cathodeB };

    TriodePairNetwork() noexcept;

    // Component values.  A change acts from the next sample on, with the stored
    // capacitor currents as they are; a capacitor set to 0 also loses its current.
    void setConductance (int resistor, int lane, double siemens) noexcept;
    double getConductance (int resistor, int lane) const noexcept { return conductances[resistor][lane]; }
    void setCapacitance (int capacitor, int lane, double farads) noexcept;
    double getCapacitance (int capacitor, int lane) const noexcept { return capacitances[capacitor][lane]; }
    void setSupply (int terminal, int lane, double volts) noexcept;
    double getSupply (int terminal, int lane) const noexcept { return supplies[terminal == Terminal::supplyA ? 0 : 1][lane]; }

    void setSampleRate (float rate) noexcept;
    float getSampleRate() const noexcept { return sampleRate; }

    // The operating point of one lane (node voltages in circuit order), also taken at once.
    void setOperatingPoint (int lane, const double (&volts)[numNodes]) noexcept;

    // Back to the operating point: empty histories, zero inputs; nodeVoltages too.
    void reset() noexcept;

    // One sample with `inputs`.  On failure the network restarts from its operating
    // point and returns false; nodeVoltages then still holds the last accepted solution.
    bool solve() noexcept;

    // The reduced residual (currents leaving the five solved nodes) and its Jacobian
    // at the solved voltages x of one lane, for this sample's inputs and histories.
    void residualAt (int lane, const double (&x)[numSolved], double (&F)[numSolved], double (&J)[numSolved][numSolved]) noexcept;

    // The structure the reduced Jacobian must have: false where an entry is always 0.
    static constexpr bool jacobianEntry (int row, int column) noexcept
    {
        constexpr bool pattern[numSolved][numSolved] = { { true, true, false, false, false },
                                                         { true, true, true, false, false },
                                                         { false, true, true, true, true },
                                                         { false, false, true, true, true },
                                                         { false, false, true, true, true } };
        return pattern[row][column];
    }

    // Whether the reduced nodal matrix of every lane keeps to that structure (it does
    // unless the topology links the triodes in another way).
    bool hasSolverStructure() noexcept;

    // Solves J d = F for one lane's Jacobian of that structure.
    static void solveStructured (double (&J)[numSolved][numSolved], double (&F)[numSolved], double (&d)[numSolved]) noexcept;

    using Value = Lanes<L>;

    Value inputs;         // this sample's input voltage per lane
    Value previousInputs; // the input of the last accepted sample
    Value nodeVoltages[numNodes];
    Value initialNodeVoltages[numNodes];
    Value capacitorCurrents[numCapacitors];

    NewtonSettings newton;
    NewtonCounters counters;

    // Convergence: every undamped step of every solved node within this many volts,
    // in every lane (compared in double).
    float tolerance = 0.001f;

    // Two single-lane networks solved as the two lanes of one iteration: each lane keeps
    // its own damping, restarts and convergence (a lane that has converged stays put), so
    // each network gets exactly the samples it would get alone.  Both networks' inputs
    // must be set.
    template <typename First, typename Second>
    friend void solveSideBySide (First& first, Second& second) noexcept;

protected:
    void restartFromOperatingPoint() noexcept;

private:
    // Node slots of the per-sample voltage arrays: the nodes, then ground and the input.
    static constexpr int groundSlot = numNodes, inputSlot = numNodes + 1, numSlots = numNodes + 2;
    static constexpr int slotOfTerminal (int terminal) noexcept { return terminal >= 0 ? terminal : (terminal == Terminal::input ? inputSlot : groundSlot); }

    template <typename Block>
    static void solveBlock (const Block (&J)[numSolved][numSolved], const Block (&F)[numSolved], Block (&d)[numSolved]) noexcept;
    template <typename Block>
    void evaluateBlock (int block, const detail::TriodeLaws<Block>& laws, const Block (&x)[numSolved], Block (&F)[numSolved],
                        Block (&J)[numSolved][numSolved]) const noexcept;
    void rebuild() noexcept;

    // One sample, with the lanes handled in blocks of Block: double for one lane,
    // Double2 (SSE2) or Double4 (AVX, in code built for it) for four.
    template <typename Block>
    bool solveAs() noexcept;
    template <typename Block>
    void predictAndPrepare() noexcept;
    template <typename Block>
    void finish (bool converged) noexcept;
    template <typename Block>
    void prepareSampleAs() noexcept;
    template <typename Block>
    bool iterateAs (double damping, const detail::TriodeLaws<Block> (&laws)[blocksOf<Block, L>]) noexcept;
    template <typename Block>
    void acceptAs() noexcept;

    double conductances[numResistors][L] {};
    double capacitances[numCapacitors][L] {};
    double supplies[2][L] {};
    float sampleRate = 44100.0f;
    bool dirty = true;

    // Accepted node voltages (V'), the solved nodes' voltages one sample earlier (V'')
    // and the working values of the iteration.
    Value accepted[numNodes];
    Value older[numSolved];
    Value work[numSolved];

    // Per sample: capacitor history sources k = g u' + i', the eliminated nodes'
    // injected currents, and the reduced right-hand side.
    Value historySources[numCapacitors];
    Value linearInjection[numLinear];
    Value rhs[numSolved];

    // Per component values and rate (rebuild): companion conductances, the reduced
    // matrix S, the maps from the eliminated nodes' injections (P) and from the
    // solved voltages (Q) and the inverse R of the eliminated block, each kept
    // transposed, and the constant and input-proportional parts of the reduced and
    // eliminated sides.
    Value g[numCapacitors];
    Value S[numSolved][numSolved];
    Value Pt[numLinear][numSolved];
    Value Qt[numSolved][numLinear];
    Value Rt[numLinear][numLinear];
    Value rhsConstant[numSolved], rhsPerInput[numSolved];
    Value linearConstant[numLinear], linearPerInput[numLinear];
};

} // namespace kx::amp
