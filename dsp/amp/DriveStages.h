#pragma once

// One drive channel's nonlinear preamp: a chain of up to four two-triode cells
// ("lanes"), solved together once per sample.  Each cell is a gain triode (A),
// its coupling and interstage divider network, and a second triode (B) with its
// own plate and cathode networks: a TriodePairNetwork of four lanes, whose
// linear nodes (couplingA, dividerTop, dividerTap, cathodeReturnB, outputB) are
// eliminated, leaving the two triodes' five nodes to damped Newton iteration.

#include "dsp/amp/TriodePairNetwork.h"

#include <array>
#include <cstdint>

namespace kx::amp
{

constexpr int kDriveLanes = 4;

// The 23 component values of one cell.  Resistors in ohms, capacitors in
// farads, supplies in volts.
enum DriveField : int
{
    supplyA = 0,
    plateResistorA,        // supplyA - plateA
    cathodeResistorA,      // cathodeA - ground
    plateCapacitorA,       // plateA - ground
    gridPlateCapacitanceA, // in - plateA
    cathodeCapacitorA,     // cathodeA - ground
    couplingCapacitorA,    // plateA - couplingA
    couplingResistorA,     // plateA - couplingA
    seriesResistor,        // couplingA - dividerTop
    dividerUpperResistor,  // dividerTop - dividerTap
    dividerLowerResistor,  // dividerTap - ground
    seriesCapacitor,       // couplingA - dividerTop
    dividerUpperCapacitor, // dividerTop - dividerTap
    gridResistorB,         // dividerTap - gridB
    supplyB,
    plateResistorB,         // supplyB - plateB
    cathodeResistorB,       // cathodeB - ground
    plateCapacitorB,        // plateB - ground
    gridPlateCapacitanceB,  // gridB - plateB
    cathodeCapacitorB,      // cathodeB - cathodeReturnB
    cathodeReturnResistorB, // cathodeReturnB - ground
    outputCapacitorB,       // plateB - outputB
    outputLoadResistorB,    // outputB - ground
    numDriveFields
};

struct DriveLaneConstants
{
    std::array<double, numDriveFields> values;
};

// Node voltages of a cell, in the order of nodeVoltages.
enum DriveNode : int
{
    nPlateA = 0,
    nCathodeA,
    nCouplingA,
    nDividerTop,
    nDividerTap,
    nGridB,
    nPlateB,
    nCathodeB,
    nCathodeReturnB,
    nOutputB,
    numDriveNodes
};

// Capacitor currents are kept in this order.
constexpr int kDriveCapacitors = 10;
constexpr int driveCapacitorField[kDriveCapacitors] = { plateCapacitorA,  gridPlateCapacitanceA, cathodeCapacitorA, couplingCapacitorA,
                                                        seriesCapacitor,  dividerUpperCapacitor, plateCapacitorB,   gridPlateCapacitanceB,
                                                        cathodeCapacitorB, outputCapacitorB };

// The resistors of a cell, in the order the network keeps them.
constexpr int kDriveResistors = 11;
constexpr int driveResistorField[kDriveResistors] = { plateResistorA,      cathodeResistorA,  couplingResistorA,      seriesResistor,
                                                      dividerUpperResistor, dividerLowerResistor, gridResistorB,      plateResistorB,
                                                      cathodeResistorB,    cathodeReturnResistorB, outputLoadResistorB };

// One cell's topology.
struct DriveCellCircuit
{
    static constexpr int numNodes = numDriveNodes;
    static constexpr int numResistors = kDriveResistors;
    static constexpr int numCapacitors = kDriveCapacitors;
    static constexpr int g = Terminal::ground;
    static constexpr Element resistors[numResistors] = {
        { nPlateA, Terminal::supplyA }, { nCathodeA, g },        { nPlateA, nCouplingA }, { nCouplingA, nDividerTop },
        { nDividerTop, nDividerTap },   { nDividerTap, g },      { nDividerTap, nGridB }, { nPlateB, Terminal::supplyB },
        { nCathodeB, g },               { nCathodeReturnB, g },  { nOutputB, g }
    };
    static constexpr Element capacitors[numCapacitors] = {
        { nPlateA, g },     { Terminal::input, nPlateA }, { nCathodeA, g },         { nPlateA, nCouplingA },   { nCouplingA, nDividerTop },
        { nDividerTop, nDividerTap }, { nPlateB, g },     { nGridB, nPlateB },      { nCathodeB, nCathodeReturnB }, { nPlateB, nOutputB }
    };
    static constexpr TriodeNodes triodes { nCathodeA, nPlateA, nGridB, nPlateB, nCathodeB };
};

extern template class TriodePairNetwork<DriveCellCircuit, kDriveLanes>;
// The AVX path is built on its own, for AVX (DriveStagesAvx.cpp).
extern template bool TriodePairNetwork<DriveCellCircuit, kDriveLanes>::solveAs<Double4>() noexcept;

class QRTMorvane100DriveStages : public TriodePairNetwork<DriveCellCircuit, kDriveLanes>
{
public:
    QRTMorvane100DriveStages (float sampleRate, const int (&laneOutputNodes)[kDriveLanes]) noexcept;

    // Writes every component of one lane; resistances go through the
    // conductance rule (above 1e8 ohm open).
    void setTriodeLane (int lane, const DriveLaneConstants& constants) noexcept;

    // Writes one component of one lane.  A capacitor set to 0 also loses its
    // stored current, so nothing keeps alternating through a removed capacitor.
    void setComponent (int lane, DriveField field, double value) noexcept;
    // Resistors read back as conductances.
    double getComponent (int lane, DriveField field) const noexcept;

    // The operating point: node voltages per lane, in DriveNode order.
    void setInitialNodeVoltages (int lane, const double (&voltages)[numDriveNodes]) noexcept { setOperatingPoint (lane, voltages); }

    // Solves one sample with x (volts) as lane 0's grid voltage; lanes 1 to 3
    // use what the caller left in inputs.  Returns false when the sample
    // failed; the block then restarts from its operating point while
    // nodeVoltages keeps the last accepted solution.
    bool process (double x) noexcept
    {
        inputs[0] = x;
        return solve();
    }

    // Voltage that lane hands on (its laneOutputNode).
    double laneOutput (int lane) const noexcept { return nodeVoltages[laneOutputNode[lane]][lane]; }

    int laneOutputNode[kDriveLanes];
};

// Constant sets and operating points of the two drive channels.
extern const DriveLaneConstants drive1LaneConstants[3];
extern const DriveLaneConstants drive2LaneConstants[4];
extern const double drive1InitialNodeVoltages[3][numDriveNodes];
extern const double drive2InitialNodeVoltages[4][numDriveNodes];
extern const int drive1LaneOutputNodes[kDriveLanes];
extern const int drive2LaneOutputNodes[kDriveLanes];

// Loads the constant sets and operating point of drive channel 1 or 2.
void loadDriveChannel (QRTMorvane100DriveStages& stages, int driveChannel) noexcept;

} // namespace kx::amp
