#pragma once

// The amplifier's power-tube curve tables (6L6 and EL34, push and pull side):
// operating points of the push-pull pentode stage swept over the grid drive in
// 0.1 V steps, each point the stage's Newton solution started from
// (x, Vb/RL*Rk, Vs, 0).  They are computed once per process, on first use, and
// shared read-only by every amp model.
//
//   curve A: control-grid current Ig1 = (x - Vg1)/Rg, A
//   curve B: screen current Ig2 = (Vs - Vg2)/Rs, A
//   curve C: plate voltage Vp, V

#include "dsp/framework/tubes/PushPullStages.h"

#include <array>
#include <vector>

namespace kxdsp
{

enum class PowerTube
{
    el34 = el34TubeVariant,
    sixL6 = sixL6TubeVariant
};

// The power amp's circuit, the same for both sides: Vb = Vs = 473 V,
// Rg = 1.5 kOhm, Rs = 1 kOhm, RL = 2.5 kOhm, Rk = 1 Ohm, open ties.
inline constexpr PentodeStageCircuit powerAmpStageCircuit { 473.0, 473.0, 1500.0, 1000.0, 2500.0, 1.0,
                                                            1e50,  1e50,  0.0,    0.0,    0.0 };

// The same record as the 22 doubles that ParametricPushPullPentodeCoupledStages
// takes (side A, then side B).
std::array<double, 22> powerAmpCircuitBlock() noexcept;

struct TubeCurveTable
{
    std::vector<double> x; // grid drive, V, built by repeated addition of 0.1
    std::vector<double> y;

    unsigned size() const noexcept { return static_cast<unsigned> (x.size()); }
};

struct PowerTubeSideCurves
{
    TubeCurveTable gridCurrent;   // curve A
    TubeCurveTable screenCurrent; // curve B
    TubeCurveTable plateVoltage;  // curve C
};

struct PowerTubeCurves
{
    PowerTube tube = PowerTube::sixL6;
    PowerTubeSideCurves push; // side A
    PowerTubeSideCurves pull; // side B
    // Grid points whose Newton solve from the prescribed start did not converge
    // to a finite point and were solved again from the neighbouring point.
    int restartedPoints = 0;
};

// Grid range of one table: the first drive and the point count.
struct TubeCurveRange
{
    double first;
    unsigned count;
};

struct PowerTubeCurveRanges
{
    TubeCurveRange pushPlate, pullPlate; // curves B and C
    TubeCurveRange pushGrid, pullGrid;   // curve A
};

PowerTubeCurveRanges powerTubeCurveRanges (PowerTube tube) noexcept;

// Computes the tables afresh (about a tenth of a second per tube).
PowerTubeCurves computePowerTubeCurves (PowerTube tube);

// The shared tables, computed on first use; thread-safe.
const PowerTubeCurves& powerTubeCurves (PowerTube tube);

// Loads the tables into the selected pair of stages in the amp's order (A push,
// A pull, B push, B pull, C push, C pull).  The caller then runs
// updateOperatingPoint.  Returns false if any table was refused.
bool loadPowerTubeCurves (ParametricPushPullPentodeCoupledStages& stages, const PowerTubeCurves& curves);

} // namespace kxdsp
