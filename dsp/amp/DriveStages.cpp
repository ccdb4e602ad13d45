/*
 * Feeds the drive preamp's four-lane network with component values, starting voltages and output
 * nodes, and decides whether AVX may be used. fieldSlot translates a DriveField into a network
 * element, which setComponent and getComponent then write or read. loadDriveChannel runs the whole
 * path for each lane: constants through setTriodeLane, then the operating point, then the node to
 * hand on. The AVX flag is shared by the whole program, not kept per object.
 */
#include "dsp/amp/DriveStages.h"

#include "dsp/amp/AmpLaws.h"
#include "dsp/amp/TriodePairNetworkImpl.h"

namespace kx::amp
{

template class TriodePairNetwork<DriveCellCircuit, kDriveLanes>;

namespace
{
    bool wideVectorsAllowed = true;

    bool processorHasAvx() noexcept
    {
#if defined(__x86_64__) || defined(__i386__)
        // Static, so the processor is queried on the first call only and later calls read the
        // stored answer.
        static const bool avx = [] {
            __builtin_cpu_init();
            return __builtin_cpu_supports ("avx") != 0;
        }();
        return avx;
#else
        return false;
#endif
    }
} // namespace

bool wideVectorsInUse() noexcept
{
    return wideVectorsAllowed && processorHasAvx();
}

void allowWideVectors (bool allowed) noexcept
{
    wideVectorsAllowed = allowed;
}

namespace
{
    // Where a component of DriveLaneConstants lives in the network.
    struct FieldSlot
    {
        enum Kind
        {
            supply,
            resistor,
            capacitor
        } kind;
        int index; // resistor or capacitor index, or the supply's terminal
    };

    // The index found in a field table is also the element's place in DriveCellCircuit:
    // couplingCapacitorA is entry 3 of driveCapacitorField, and capacitors[3] joins plateA and
    // couplingA. The field tables and the circuit's element lists must therefore keep the same
    // order.
    constexpr FieldSlot fieldSlot (int field) noexcept
    {
        if (field == supplyA)
            return { FieldSlot::supply, Terminal::supplyA };
        if (field == supplyB)
            return { FieldSlot::supply, Terminal::supplyB };
        for (int r = 0; r < kDriveResistors; ++r)
            if (driveResistorField[r] == field)
                return { FieldSlot::resistor, r };
        for (int c = 0; c < kDriveCapacitors; ++c)
            if (driveCapacitorField[c] == field)
                return { FieldSlot::capacitor, c };
        // The 2 supplies, 11 resistors and 10 capacitors make up all 23 fields, so a real field
        // has returned before this line.
        return { FieldSlot::supply, Terminal::supplyA };
    }
} // namespace

QRTMorvane100DriveStages::QRTMorvane100DriveStages (float rate, const int (&laneOutputNodes)[kDriveLanes]) noexcept
{
    setSampleRate (rate);
    for (int l = 0; l < kDriveLanes; ++l)
        laneOutputNode[l] = laneOutputNodes[l];
}

void QRTMorvane100DriveStages::setTriodeLane (int lane, const DriveLaneConstants& constants) noexcept
{
    for (int f = 0; f < numDriveFields; ++f)
        setComponent (lane, static_cast<DriveField> (f), constants.values[static_cast<std::size_t> (f)]);
}

void QRTMorvane100DriveStages::setComponent (int lane, DriveField field, double value) noexcept
{
    const FieldSlot slot = fieldSlot (field);
    switch (slot.kind)
    {
        case FieldSlot::supply: setSupply (slot.index, lane, value); break;
        case FieldSlot::resistor: setConductance (slot.index, lane, conductance (value)); break;
        case FieldSlot::capacitor: setCapacitance (slot.index, lane, value); break;
    }
}

double QRTMorvane100DriveStages::getComponent (int lane, DriveField field) const noexcept
{
    // Nothing is converted back to ohms: a resistor's reading passed to setComponent would be
    // converted a second time.
    const FieldSlot slot = fieldSlot (field);
    switch (slot.kind)
    {
        case FieldSlot::supply: return getSupply (slot.index, lane);
        case FieldSlot::resistor: return getConductance (slot.index, lane);
        case FieldSlot::capacitor: return getCapacitance (slot.index, lane);
    }
    return 0.0;
}

//==============================================================================
namespace
{
    // Scale factors for the tables below: 2.7 * k is 2700 ohms and 680 * n is 6.8e-7 farad.
    constexpr double k = 1.0e3, M = 1.0e6, p = 1.0e-12, n = 1.0e-9, u = 1.0e-6;
}

// Field order: supplyA, RpA, RkA, CpA, CgpA, CkA, CcA, RcA, Rser, Rdu, Rdl, Cser, Cdu, RgB,
//              supplyB, RpB, RkB, CpB, CgpB, CkB, RkrB, CoB, RoB.
const DriveLaneConstants drive1LaneConstants[3] = {
    { { 267, 220 * k, 2.7 * k, 470 * p, 2.4 * p, 680 * n, 2.2 * n, kOpen, 1 * M, 450 * k, 50 * k, 250 * p, 500 * p, 100 * k,
        267, 100 * k, 5.6 * k, 470 * p, 2.4 * p, 680 * n, kLink, 22 * n, 940 * k } },
    { { 267, 100 * k, 5.6 * k, 470 * p, 2.4 * p, 680 * n, 22 * n, kOpen, kLink, 470 * k, 470 * k, 0, 500 * p, kLink,
        300, 100 * k, 1 * k, 120 * p, 2.4 * p, 680 * n, kLink, 22 * n, kOpen } },
    { { 300, 100 * k, 1 * k, 120 * p, 2.4 * p, 680 * n, 0, kLink, kLink, kLink, kOpen, 0, 0, kLink,
        300, kLink, 100 * k, 120 * p, 2.4 * p, 1 * u, 45 * k, 22 * n, kOpen } },
};

// Neighbouring cells overlap: triode A of a lane repeats triode B of the lane before. Lanes 0 and
// 1 share the 267 V, 100 kohm, 2.8 kohm stage, and lane 0's 940 kohm output load equals lane 1's
// divider, 470 + 470 kohm. A change to a shared part has to be made in both lanes.
const DriveLaneConstants drive2LaneConstants[4] = {
    { { 267, 220 * k, 2.7 * k, 470 * p, 2.4 * p, 680 * n, 2.5 * n, kOpen, 1 * M, 450 * k, 50 * k, 250 * p, 0, 100 * k,
        267, 100 * k, 2.8 * k, 470 * p, 2.4 * p, 680 * n, kLink, 22 * n, 940 * k } },
    { { 267, 100 * k, 2.8 * k, 470 * p, 2.4 * p, 680 * n, 22 * n, kOpen, kLink, 470 * k, 470 * k, 0, 500 * p, kLink,
        267, 100 * k, 4.7 * k, 120 * p, 2.4 * p, 0, kLink, 22 * n, 940 * k } },
    { { 267, 100 * k, 4.7 * k, 120 * p, 2.4 * p, 0, 22 * n, kOpen, kLink, 770 * k, 170 * k, 0, 0, 95 * k,
        300, 100 * k, 1 * k, 120 * p, 2.4 * p, 680 * n, kLink, 22 * n, kOpen } },
    { { 300, 100 * k, 1 * k, 120 * p, 2.4 * p, 680 * n, 0, kLink, kLink, kLink, kOpen, 0, 0, kLink,
        300, kLink, 100 * k, 120 * p, 2.4 * p, 1 * u, 45 * k, 22 * n, kOpen } },
};

// DC operating points (node order plateA, cathodeA, couplingA, dividerTop,
// dividerTap, gridB, plateB, cathodeB, cathodeReturnB, outputB), with the
// 2.8 kohm second-stage cathode resistor of the default "Drive M45" setting.
const double drive1InitialNodeVoltages[3][numDriveNodes] = {
    { 151.83473284681784, 1.413391915061896, -1.681449e-11, -5.227757e-12, -8.369674e-13, -8.378358e-13,
      200.42575705236297, 1.864078802534156, -1.811811e-17, -8.834873e-11 },
    { 200.42575705235544, 1.864078802534085, -1.176291e-12, -1.179057e-12, -5.902077e-13, -5.929755e-13,
      176.53956697182963, 1.234604330281704, -1.092081e-17, -102.42731372406313 },
    { 176.5395669718296, 1.234604330281703, 176.5395669718296, 176.5395669718296, 176.5395669718296, 176.5395669718296,
      299.99823080638134, 176.91936186687238, 5.162609e-13, 13.88613631432309 },
};

// The overlap shows here too: plateB of lane 0 and plateA of lane 1 both rest near 200.43 V. In
// lane 3, couplingA to gridB sit at plateA's 176.54 V because kLink joins them. Changed constants
// need new voltages.
const double drive2InitialNodeVoltages[4][numDriveNodes] = {
    { 151.834732846818, 1.413391915061898, -1.854482e-11, -5.964626e-12, -1.491968e-12, -1.49288e-12,
      200.42575705237658, 1.86407880253377, -2.28363e-17, -8.214564e-11 },
    { 200.42575705236996, 1.864078802533711, -2.59041e-13, -2.613271e-13, -1.350687e-13, -1.373551e-13,
      219.4508180569743, 2.234811551322193, 0.0, 2.293763e-12 },
    { 219.45081805697438, 2.2348115513222, 1.96269e-12, 1.962688e-12, 3.514969e-13, 3.491383e-13,
      176.53956697179478, 1.23460433028205, 3.380787e-18, 8.287764846992538 },
    { 176.5395669717948, 1.234604330282049, 176.5395669717948, 176.5395669717948, 176.5395669717948, 176.5395669717948,
      299.99823080638134, 176.91936186683816, -3.750047e-12, 13.886135571782043 },
};

// Inner cells hand on grid B, because the next lane models that same triode as its triode A; the
// last cell hands on cathode B.
const int drive1LaneOutputNodes[kDriveLanes] = { nGridB, nGridB, nCathodeB, nCathodeB };
const int drive2LaneOutputNodes[kDriveLanes] = { nGridB, nGridB, nGridB, nCathodeB };

void loadDriveChannel (QRTMorvane100DriveStages& stages, int driveChannel) noexcept
{
    for (int l = 0; l < kDriveLanes; ++l)
    {
        // Drive 1 has three cells; its lane 3 repeats lane 2 and is never read.
        const int source = driveChannel == 1 ? (l < 3 ? l : 2) : l;
        // The drive 1 tables have three rows, so source, not l, must index them. Any channel
        // number other than 1 selects drive 2.
        stages.setTriodeLane (l, driveChannel == 1 ? drive1LaneConstants[source] : drive2LaneConstants[source]);
        stages.setInitialNodeVoltages (l, driveChannel == 1 ? drive1InitialNodeVoltages[source] : drive2InitialNodeVoltages[source]);
        stages.laneOutputNode[l] = driveChannel == 1 ? drive1LaneOutputNodes[l] : drive2LaneOutputNodes[l];
    }
}

} // namespace kx::amp
