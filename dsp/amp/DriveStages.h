#pragma once

// One drive channel's nonlinear preamp: a chain of up to four two-triode cells
// ("lanes"), solved together once per sample.  Each cell is a gain triode (A),
// its coupling and interstage divider network, and a second triode (B) with its
// own plate and cathode networks.  Capacitors are trapezoidal companions
// (conductance 2 C fs plus the previous current); dividerTap, cathodeReturnB
// and outputB are eliminated from their linear node equations, and the other
// seven node voltages of each cell are found by damped Newton iteration that
// restarts from the last accepted solution with a smaller damping.

#include "dsp/framework/tubes/TriodeModels.h"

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

// The seven node voltages solved by Newton iteration, in the order of the
// unknown vector U.
constexpr int kDriveSolved = 7;
constexpr int driveSolvedNode[kDriveSolved] = { nPlateA, nCathodeA, nCouplingA, nDividerTop, nGridB, nPlateB, nCathodeB };

// Capacitor currents are kept in this order.
constexpr int kDriveCapacitors = 10;
constexpr int driveCapacitorField[kDriveCapacitors] = { plateCapacitorA,  gridPlateCapacitanceA, cathodeCapacitorA, couplingCapacitorA,
                                                        seriesCapacitor,  dividerUpperCapacitor, plateCapacitorB,   gridPlateCapacitanceB,
                                                        cathodeCapacitorB, outputCapacitorB };

struct alignas (32) LaneVector
{
    double v[kDriveLanes] {};
    double& operator[] (int lane) noexcept { return v[lane]; }
    double operator[] (int lane) const noexcept { return v[lane]; }
};

// Currents of the two triodes of one cell and their partial derivatives
// (with respect to grid, cathode and plate voltage).
struct CellTubeCurrents
{
    double ipA, ipA_g, ipA_k, ipA_p;
    double igA, igA_g, igA_k, igA_p;
    double ipB, ipB_g, ipB_k, ipB_p;
    double igB, igB_g, igB_k, igB_p;
};

struct CellSample;

class QRTMorvane100DriveStages
{
public:
    QRTMorvane100DriveStages (float sampleRate, const int (&laneOutputNodes)[kDriveLanes]) noexcept;

    // Writes every component of one lane; resistances go through the
    // conductance rule (above 1e8 ohm open).
    void setTriodeLane (int lane, const DriveLaneConstants& constants) noexcept;

    // Writes one component of one lane.  A capacitor set to 0 also loses its
    // stored current, so nothing keeps alternating through a removed capacitor.
    void setComponent (int lane, DriveField field, double value) noexcept;
    double getComponent (int lane, DriveField field) const noexcept;

    // The operating point: node voltages per lane, in DriveNode order.
    void setInitialNodeVoltages (int lane, const double (&voltages)[numDriveNodes]) noexcept;

    void setSampleRate (float rate) noexcept { sampleRate = rate; }
    float getSampleRate() const noexcept { return sampleRate; }

    // Returns every signal state to the operating point.
    void reset() noexcept;

    // Solves one sample with x (volts) as lane 0's grid voltage; lanes 1 to 3
    // use what the caller left in inputs.  Returns false when the sample
    // failed; the block then restarts from its operating point while
    // nodeVoltages keeps the last accepted solution.
    bool process (double x) noexcept;

    // Voltage that lane hands on (its laneOutputNode).
    double laneOutput (int lane) const noexcept { return nodeVoltages[laneOutputNode[lane]][lane]; }

    // Residual F (sum of currents leaving each solved node) and Jacobian
    // dF/dU of one lane at the solved voltages U, for the given tube currents.
    // Uses the stored history; exposed for the Jacobian checks.
    void cellResidual (int lane, const double (&U)[kDriveSolved], const CellTubeCurrents& tubes, double (&F)[kDriveSolved],
                       double (&J)[kDriveSolved][kDriveSolved]) const noexcept;

    // The same with the tube currents taken from the shared scalar models.
    void cellResidualScalar (int lane, const double (&U)[kDriveSolved], double (&F)[kDriveSolved],
                             double (&J)[kDriveSolved][kDriveSolved]) const noexcept;

    // Solves J d = F for the fixed sparsity of a cell's Jacobian.
    static bool solveCell (double (&J)[kDriveSolved][kDriveSolved], double (&F)[kDriveSolved], double (&d)[kDriveSolved]) noexcept;

    LaneVector inputs;
    LaneVector nodeVoltages[numDriveNodes];
    int laneOutputNode[kDriveLanes];

    // Diagnostics for tests and benchmarks.
    std::uint64_t iterationCount = 0;
    std::uint64_t failureCount = 0;
    std::uint64_t sampleCount = 0;
    int lastIterations = 0;

    LaneVector capacitorCurrents[kDriveCapacitors];
    LaneVector initialNodeVoltages[numDriveNodes];
    LaneVector previousInputs;

private:
    void restartFromOperatingPoint() noexcept;
    void accept (const CellSample* cells) noexcept;
    void prepareCell (int lane, CellSample& cell) const noexcept;
    void evaluateTubes (CellTubeCurrents (&tubes)[kDriveLanes]) const noexcept;

    float sampleRate;
    kxdsp::VectorizedTriodeCurrentModels modelsA;
    kxdsp::VectorizedTriodeCurrentModels modelsB;

    LaneVector components[numDriveFields]; // resistors stored as conductances

    LaneVector work[kDriveSolved];   // working values of the solved nodes
    LaneVector prev1[kDriveSolved];  // U'
    LaneVector prev2[kDriveSolved];  // U''
    LaneVector tapPrev, returnPrev, outputPrev;

    LaneVector dampingMultiplier;

public:
    int iterationLimit = 9;   // iterations before the first restart
    float tolerance = 0.001f; // volts, on every undamped Newton step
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
