#pragma once

// The clean channel's two triode networks, solved once per sample.
// Capacitors are trapezoidal companions (conductance 2 C fs plus the previous
// current); purely linear nodes are eliminated from their own current balance
// and the remaining node voltages are found by damped Newton iteration that
// restarts from the last accepted solution with a smaller damping.
//
// Stage 1: triode 1 (grid = input), the tone controls, the gain control with
// its bright capacitor, and triode 2 whose grid is the gain wiper (handed on).
// Stage 2: triode 3 (the same circuit as triode 2, driven by that wiper), a
// coupling capacitor and divider into triode 4, whose plate is handed on.

#include "dsp/framework/tubes/TriodeModels.h"

#include <cstdint>

namespace kx::amp
{

// A capacitor between two nodes; node -1 is ground, -2 the network input.
struct CapacitorNodes
{
    int a, b;
};

// The Newton iteration shared by both networks.  Derived supplies its element
// values and: capacitorNodes[], newtonNodes[], isEliminated (node),
// eliminate() (eliminated nodes from the working values),
// assemble (F, J) (tube currents, residual and Jacobian at the working values)
// and afterStep() (runs after every Newton update).
template <typename Derived, int Nodes, int Vars, int Caps>
class TriodeNetwork
{
public:
    static constexpr int numNodes = Nodes;
    static constexpr int numVars = Vars;
    static constexpr int numCaps = Caps;

    // Solves one sample for input voltage x and returns the output node's
    // voltage.  On failure the network restarts from its operating point and
    // hands on the output of the last accepted sample.
    double process (double x) noexcept;

    // Back to the operating point with empty histories.
    void reset() noexcept;

    // Residual and Jacobian at the given Newton variables (the cathodes and
    // other nodes keep their working values); for the Jacobian checks.
    void residualAt (const double (&x)[Vars], double (&F)[Vars], double (&J)[Vars][Vars]) noexcept;

    // The capacitor with index k is set to C farads; 0 also clears its history.
    void setCapacitance (int k, double farads) noexcept;
    double getCapacitance (int k) const noexcept { return capacitance[k]; }

    float sampleRate = 44100.0f;
    double input = 0.0, previousInput = 0.0;
    double work[Nodes] {}, prev1[Nodes] {}, prev2[Nodes] {};
    double initialNodeVoltages[Nodes] {};
    double capacitance[Caps] {};
    double capacitorCurrents[Caps] {};
    double nodeVoltages[Nodes] {};
    int outputNode = 0;
    double dampingMultiplier = 0.72;
    int iterationLimit = 9;
    float tolerance = 0.001f;

    std::uint64_t iterationCount = 0, failureCount = 0, sampleCount = 0;
    int lastIterations = 0;

protected:
    double nodeValue (int node) const noexcept { return node == -1 ? 0.0 : (node == -2 ? input : work[node]); }
    double previousValue (int node) const noexcept { return node == -1 ? 0.0 : (node == -2 ? previousInput : prev1[node]); }

    // Companion conductance of capacitor k.
    double g (int k) const noexcept { return 2.0 * capacitance[k] * static_cast<double> (sampleRate); }

    // Current of capacitor k from its node a to its node b at the working values.
    double current (int k) const noexcept;

    void restartFromOperatingPoint() noexcept;

    const kxdsp::TriodeCurrentModels& models = kxdsp::sharedTriodeModels;

private:
    Derived& self() noexcept { return static_cast<Derived&> (*this); }
};

//==============================================================================
class CleanStage1 : public TriodeNetwork<CleanStage1, 12, 7, 12>
{
public:
    CleanStage1() noexcept;

    enum Capacitor : int
    {
        plateCapacitance1,
        gridPlateCapacitance1,
        couplingCapacitance,
        cathodeCapacitance1,
        trebleCapacitance,
        brightCapacitance,
        loEqCapacitance,
        midCapacitance,
        gridPlateCapacitance2,
        plateCapacitance2,
        outputCouplingCapacitance,
        cathodeCapacitance2
    };
    static constexpr CapacitorNodes capacitorNodes[numCaps] = { { 0, -1 }, { -2, 0 }, { 0, 2 }, { 1, -1 }, { 2, 3 },  { 4, 8 },
                                                                { 6, 5 },  { 6, 7 },  { 8, 9 }, { 9, -1 }, { 9, 11 }, { 10, -1 } };
    static constexpr int newtonNodes[numVars] = { 0, 2, 4, 5, 6, 8, 9 };
    static constexpr bool isEliminated (int n) noexcept { return n == 3 || n == 7 || n == 11; }

    double supplyVoltage1 = 267.0, supplyVoltage2 = 300.0;
    double plateConductance1, cathodeConductance1, slopeConductance, toneShuntConductance = 0.0;
    double trebleUpperConductance, trebleLowerConductance, gainUpperConductance, gainLowerConductance;
    double bassConductance, midConductance, plateConductance2, cathodeConductance2, loadConductance;

    void eliminate() noexcept;
    void assemble (double (&F)[numVars], double (&J)[numVars][numVars]) noexcept;
    void afterStep() noexcept;

private:
    // Coefficients of the eliminated nodes: V3 = f(V2, V4), V7 = f(V5, V6), V11 = f(V9).
    double a32 = 0, a34 = 0, a75 = 0, a76 = 0, a119 = 0;
    double ip1 = 0, ig1 = 0, ip2 = 0, ig2 = 0;
};

class CleanStage2 : public TriodeNetwork<CleanStage2, 8, 6, 8>
{
public:
    CleanStage2() noexcept;

    enum Capacitor : int
    {
        plateCapacitance1,
        gridPlateCapacitance1,
        couplingCapacitance,
        cathodeCapacitance1,
        seriesCapacitance,
        gridPlateCapacitance2,
        plateCapacitance2,
        outputCouplingCapacitance
    };
    static constexpr CapacitorNodes capacitorNodes[numCaps] = { { 0, -1 }, { -2, 0 }, { 0, 2 }, { 1, -1 },
                                                                { 2, 3 },  { 4, 5 },  { 5, -1 }, { 5, 7 } };
    static constexpr int newtonNodes[numVars] = { 0, 1, 3, 4, 5, 6 };
    static constexpr bool isEliminated (int n) noexcept { return n == 2 || n == 7; }

    double supplyVoltage1 = 300.0, supplyVoltage2 = 300.0;
    double plateConductance1, cathodeConductance1, seriesConductance, shuntConductance, gridSeriesConductance;
    double plateConductance2, cathodeConductance2, loadConductance;

    void eliminate() noexcept;
    void assemble (double (&F)[numVars], double (&J)[numVars][numVars]) noexcept;
    void afterStep() noexcept {}

private:
    double a20 = 0, a23 = 0, a75 = 0;
};

} // namespace kx::amp
