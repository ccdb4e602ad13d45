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
// side (a drive channel's cells); convergence and restarts are joint over all
// lanes.  Nothing allocates, locks or throws.

#include "dsp/amp/Lanes.h"
#include "dsp/amp/NewtonSolver.h"

#include <cmath>
#include <cstdint>

namespace kx::amp
{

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

    // Solves J d = F for one lane's Jacobian of that structure; J and F are overwritten.
    static void solveStructured (double (&J)[numSolved][numSolved], double (&F)[numSolved], double (&d)[numSolved]) noexcept;

    using Value = Lanes<L>;

    Value inputs;         // this sample's input voltage per lane
    Value previousInputs; // the input of the last accepted sample
    Value nodeVoltages[numNodes];
    Value initialNodeVoltages[numNodes];
    Value capacitorCurrents[numCapacitors];

    NewtonSettings newton;
    NewtonCounters counters;

    // Convergence: every undamped step of solved node s within tolerance * toleranceScale[s]
    // volts (tolerance compared in double), in every lane.  Scales let nodes that swing
    // over hundreds of volts (plates) take a proportionally looser test.
    float tolerance = 0.001f;
    double toleranceScale[numSolved] = { 1.0, 1.0, 1.0, 1.0, 1.0 };

    // Prediction of the solved nodes: 2 V' - V'', plus their last second difference
    // V' - 2 V'' + V''' limited to +-curvatureLimit volts (0: the linear prediction
    // alone).  The limit keeps fast edges from overshooting into the triode model's
    // spurious solutions at negative plate voltages.
    double curvatureLimit = 0.0;

protected:
    void restartFromOperatingPoint() noexcept;

private:
    // Node slots of the per-sample voltage arrays: the nodes, then ground and the input.
    static constexpr int groundSlot = numNodes, inputSlot = numNodes + 1, numSlots = numNodes + 2;
    static constexpr int slotOfTerminal (int terminal) noexcept { return terminal >= 0 ? terminal : (terminal == Terminal::input ? inputSlot : groundSlot); }

    static void solveLanes (Value (&J)[numSolved][numSolved], Value (&F)[numSolved], Value (&d)[numSolved]) noexcept;
    void rebuild() noexcept;
    void prepareSample() noexcept;
    void evaluate (Value (&F)[numSolved], Value (&J)[numSolved][numSolved]) const noexcept;
    bool iterate (double damping) noexcept;
    void accept() noexcept;

    double conductances[numResistors][L] {};
    double capacitances[numCapacitors][L] {};
    double supplies[2][L] {};
    float sampleRate = 44100.0f;
    bool dirty = true;

    // Accepted node voltages (V'), the solved nodes' voltages one sample earlier (V'')
    // and the working values of the iteration.
    Value accepted[numNodes];
    Value older[numSolved];
    Value oldest[numSolved]; // V''' of the solved nodes
    Value work[numSolved];

    // Per sample: capacitor history sources k = g u' + i', the eliminated nodes'
    // injected currents, and the reduced right-hand side.
    Value history[numCapacitors];
    Value linearInjection[numLinear];
    Value rhs[numSolved];

    // Per component values and rate (rebuild): companion conductances, the reduced
    // matrix S, the maps from the eliminated nodes' injections (P) and from the
    // solved voltages (Q) and the inverse R of the eliminated block, and the
    // constant and input-proportional parts of the reduced and eliminated sides.
    Value g[numCapacitors];
    Value S[numSolved][numSolved];
    Value P[numSolved][numLinear];
    Value Q[numLinear][numSolved];
    Value R[numLinear][numLinear];
    Value rhsConstant[numSolved], rhsPerInput[numSolved];
    Value linearConstant[numLinear], linearPerInput[numLinear];
};

} // namespace kx::amp
