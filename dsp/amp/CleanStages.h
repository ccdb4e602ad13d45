#pragma once

// The clean channel's two triode networks, solved once per sample
// (TriodePairNetwork: trapezoidal capacitors, the linear nodes eliminated,
// damped Newton iteration on the two triodes' nodes).
//
// Stage 1: triode 1 (grid = input), the tone controls, the gain control with
// its bright capacitor, and triode 2 whose grid is the gain wiper (handed on).
// Stage 2: triode 3 (the same circuit as triode 2, driven by that wiper), a
// coupling capacitor and divider into triode 4, whose plate is handed on.

#include "dsp/amp/TriodePairNetwork.h"

namespace kx::amp
{

// Elements of stage 1, between its nodes 0 to 11 (0 plate 1, 1 cathode 1,
// 2 behind the coupling capacitor, 3 between treble capacitor and treble
// control, 4 treble wiper and top of the gain control, 5 lower end of the
// treble control, 6 end of the slope resistor, 7 between bass and mid control,
// 8 gain wiper and grid 2, 9 plate 2, 10 cathode 2, 11 load node).
struct CleanStage1Elements
{
    enum Resistor : int
    {
        plateConductance1,      // supply 1 - node 0
        cathodeConductance1,    // node 1 - ground
        slopeConductance,       // node 2 - node 6
        toneShuntConductance,   // node 2 - ground
        trebleUpperConductance, // node 3 - node 4
        trebleLowerConductance, // node 4 - node 5
        gainUpperConductance,   // node 4 - node 8
        bassConductance,        // node 5 - node 7
        midConductance,         // node 7 - ground
        gainLowerConductance,   // node 8 - ground
        plateConductance2,      // supply 2 - node 9
        cathodeConductance2,    // node 10 - ground
        loadConductance         // node 11 - ground
    };

    enum Capacitor : int
    {
        plateCapacitance1,         // node 0 - ground
        gridPlateCapacitance1,     // input - node 0
        couplingCapacitance,       // node 0 - node 2
        cathodeCapacitance1,       // node 1 - ground
        trebleCapacitance,         // node 2 - node 3
        brightCapacitance,         // node 4 - node 8
        loEqCapacitance,           // node 6 - node 5
        midCapacitance,            // node 6 - node 7
        gridPlateCapacitance2,     // node 8 - node 9
        plateCapacitance2,         // node 9 - ground
        outputCouplingCapacitance, // node 9 - node 11
        cathodeCapacitance2        // node 10 - ground
    };
};

struct CleanStage1Circuit : CleanStage1Elements
{
    using Elements = CleanStage1Elements;
    static constexpr int numNodes = 12;
    static constexpr int numResistors = 13;
    static constexpr int numCapacitors = 12;
    static constexpr int g = Terminal::ground, in = Terminal::input;
    static constexpr Element resistors[numResistors] = { { 0, Terminal::supplyA }, { 1, g }, { 2, 6 }, { 2, g },  { 3, 4 },
                                                         { 4, 5 },  { 4, 8 }, { 5, 7 }, { 7, g }, { 8, g },
                                                         { 9, Terminal::supplyB }, { 10, g }, { 11, g } };
    static constexpr Element capacitors[numCapacitors] = { { 0, g }, { in, 0 }, { 0, 2 }, { 1, g }, { 2, 3 },  { 4, 8 },
                                                           { 6, 5 }, { 6, 7 },  { 8, 9 }, { 9, g }, { 9, 11 }, { 10, g } };
    static constexpr TriodeNodes triodes { 1, 0, 8, 9, 10 };
};

// Elements of stage 2, between its nodes 0 to 7 (0 plate 3, 1 cathode 3,
// 2 behind the coupling capacitor, 3 divider node, 4 grid 4, 5 plate 4,
// 6 cathode 4, 7 load node).
struct CleanStage2Elements
{
    enum Resistor : int
    {
        plateConductance1,     // supply 1 - node 0
        cathodeConductance1,   // node 1 - ground
        seriesConductance,     // node 2 - node 3
        shuntConductance,      // node 3 - ground
        gridSeriesConductance, // node 3 - node 4
        plateConductance2,     // supply 2 - node 5
        cathodeConductance2,   // node 6 - ground (no bypass capacitor)
        loadConductance        // node 7 - ground
    };

    enum Capacitor : int
    {
        plateCapacitance1,        // node 0 - ground
        gridPlateCapacitance1,    // input - node 0
        couplingCapacitance,      // node 0 - node 2
        cathodeCapacitance1,      // node 1 - ground
        seriesCapacitance,        // node 2 - node 3
        gridPlateCapacitance2,    // node 4 - node 5
        plateCapacitance2,        // node 5 - ground
        outputCouplingCapacitance // node 5 - node 7
    };
};

struct CleanStage2Circuit : CleanStage2Elements
{
    using Elements = CleanStage2Elements;
    static constexpr int numNodes = 8;
    static constexpr int numResistors = 8;
    static constexpr int numCapacitors = 8;
    static constexpr int g = Terminal::ground, in = Terminal::input;
    static constexpr Element resistors[numResistors] = { { 0, Terminal::supplyA }, { 1, g }, { 2, 3 }, { 3, g },
                                                         { 3, 4 }, { 5, Terminal::supplyB }, { 6, g }, { 7, g } };
    static constexpr Element capacitors[numCapacitors] = { { 0, g }, { in, 0 }, { 0, 2 }, { 1, g },
                                                           { 2, 3 }, { 4, 5 },  { 5, g }, { 5, 7 } };
    static constexpr TriodeNodes triodes { 1, 0, 4, 5, 6 };
};

// One clean network as the channel runs it: one lane, named elements.
template <typename Circuit>
class CleanStage : public Circuit::Elements, public TriodePairNetwork<Circuit, 1>
{
public:
    using Network = TriodePairNetwork<Circuit, 1>;
    using Resistor = typename Circuit::Resistor;
    using Capacitor = typename Circuit::Capacitor;

    // Solves one sample for input voltage x and returns the voltage handed on;
    // when the sample fails, the network restarts from its operating point and
    // hands on the output of the last accepted sample.
    double process (double x) noexcept
    {
        this->inputs[0] = x;
        this->solve();
        return this->nodeVoltages[outputNode][0];
    }

    using Network::getCapacitance;
    using Network::getConductance;
    using Network::setCapacitance;
    using Network::setConductance;
    void setConductance (Resistor r, double siemens) noexcept { Network::setConductance (r, 0, siemens); }
    double getConductance (Resistor r) const noexcept { return Network::getConductance (r, 0); }
    void setCapacitance (Capacitor c, double farads) noexcept { Network::setCapacitance (c, 0, farads); }
    double getCapacitance (Capacitor c) const noexcept { return Network::getCapacitance (c, 0); }
    double nodeVoltage (int node) const noexcept { return this->nodeVoltages[node][0]; }

    const int outputNode;

protected:
    explicit CleanStage (int output) noexcept : outputNode (output) {}
};

class CleanStage1 : public CleanStage<CleanStage1Circuit>
{
public:
    CleanStage1() noexcept;
};

class CleanStage2 : public CleanStage<CleanStage2Circuit>
{
public:
    CleanStage2() noexcept;
};

extern template class TriodePairNetwork<CleanStage1Circuit, 1>;
extern template class TriodePairNetwork<CleanStage2Circuit, 1>;
extern template void solveSideBySide<CleanStage1, CleanStage2> (CleanStage1&, CleanStage2&) noexcept;

} // namespace kx::amp
