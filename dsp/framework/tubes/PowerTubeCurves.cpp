/*
 * Turns circuit constants and side-scaled tube parameters into curve tables, then hands those
 * tables to a running power stage. For each side, computePowerTubeCurves builds the three current
 * models and a stage around them, then sweeps that stage twice: a wide range fills plate voltage
 * and screen current, a narrower one fills grid current. powerTubeCurves keeps one result per tube
 * in a static, so the sweeps are paid for at the first request. loadPowerTubeCurves copies nothing
 * back; it passes the table arrays to the selected pair, which must be chosen beforehand.
 */
#include "dsp/framework/tubes/PowerTubeCurves.h"

#include <cmath>

namespace kxdsp
{

std::array<double, 22> powerAmpCircuitBlock() noexcept
{
    const auto& c = powerAmpStageCircuit;
    // The order must match the indices read by circuitFromBlock, which takes element 0 as Vb and
    // element 10 as spare2.
    const std::array<double, 11> half { c.Vb, c.Vs, c.Rg, c.Rs, c.RL, c.Rk, c.Rpt, c.Rkt, c.Cext, c.spare1, c.spare2 };
    std::array<double, 22> block {};
    for (std::size_t i = 0; i < 11; ++i)
        block[i] = block[i + 11] = half[i];
    return block;
}

PowerTubeCurveRanges powerTubeCurveRanges (PowerTube tube) noexcept
{
    // The last drive is first + (count - 1) * 0.1. Here push ends at -269 + 388 = 119 V and pull
    // at -294 + 403 = 109 V; the grid-current ranges end at the same two values, as do those of
    // the other tube.
    if (tube == PowerTube::sixL6)
        return { { -269.0, 3881 }, { -294.0, 4031 }, { -1.9, 1210 }, { -2.1, 1112 } };
    return { { -218.0, 3371 }, { -239.0, 3481 }, { -1.9, 1210 }, { -2.2, 1113 } };
}

namespace
{
constexpr double gridStep = 0.1; // volts

bool isUsable (const OperatingPoint& p, const NewtonReport& report) noexcept
{
    return report.converged && report.finite && std::isfinite (p.Vg1) && std::isfinite (p.Vk)
           && std::isfinite (p.Vg2) && std::isfinite (p.Vp);
}

// Sweeps the stage over a 0.1 V grid and hands every solved point to store.
template <typename Store>
void sweep (const PushPullPentodeStage& stage, TubeCurveRange range, int& restarted, Store&& store)
{
    double x = range.first;
    OperatingPoint previous;
    bool havePrevious = false;
    // The first point has no neighbour to restart from, so it is stored as solved, whatever its
    // report says.
    for (unsigned i = 0; i < range.count; ++i)
    {
        NewtonReport report;
        OperatingPoint point = stage.solveTransferPoint (x, &report);
        if (! isUsable (point, report) && havePrevious)
        {
            // Any converging start gives the same solution; continue from the
            // neighbouring point.
            point = stage.solveOperatingPoint (x, { previous.Vg1, previous.Vk, previous.Vg2, previous.Vp }, &report);
            // Counts retries attempted, whether or not the retry converged.
            ++restarted;
        }
        // Stored even if the retry failed, so the table has no gaps and index i always matches the
        // drive.
        store (i, point);
        previous = point;
        // A failed point is not used as a start, so the next one relies on its own prescribed
        // start.
        havePrevious = isUsable (point, report);
        // 0.1 has no exact binary form, so the running sum drifts slightly from first + i * 0.1;
        // computing x by multiplication would change the stored drives.
        x += gridStep;
    }
}

void computeSide (const PushPullPentodeStage& stage, TubeCurveRange plateRange, TubeCurveRange gridRange,
                  PowerTubeSideCurves& out, int& restarted)
{
    out.plateVoltage.x.resize (plateRange.count);
    out.plateVoltage.y.resize (plateRange.count);
    out.screenCurrent.x.resize (plateRange.count);
    out.screenCurrent.y.resize (plateRange.count);
    // One sweep serves both tables, which therefore share identical x values. The vectors are
    // sized beforehand because the callback writes by index.
    sweep (stage, plateRange, restarted, [&out] (unsigned i, const OperatingPoint& p) {
        out.plateVoltage.x[i] = out.screenCurrent.x[i] = p.x;
        out.plateVoltage.y[i] = p.Vp;
        out.screenCurrent.y[i] = p.Ig2;
    });

    out.gridCurrent.x.resize (gridRange.count);
    out.gridCurrent.y.resize (gridRange.count);
    sweep (stage, gridRange, restarted, [&out] (unsigned i, const OperatingPoint& p) {
        out.gridCurrent.x[i] = p.x;
        out.gridCurrent.y[i] = p.Ig1;
    });
}
} // namespace

PowerTubeCurves computePowerTubeCurves (PowerTube tube)
{
    // The enumerators are defined as variant numbers, so the cast gives the row directly.
    const int variant = static_cast<int> (tube);
    const auto ranges = powerTubeCurveRanges (tube);
    const auto& row = pentodeTubeVariants[static_cast<std::size_t> (variant)];

    PowerTubeCurves curves;
    curves.tube = tube;

    for (auto side : { PushPullSide::a, PushPullSide::b })
    {
        // The model set holds pointers to these locals, so the stage may be used only within this
        // loop pass.
        const KorenPentodePlateCurrentModel plate (pushPullPlateParameters (variant, side));
        const KorenPentodeScreenCurrentModel screen (pushPullScreenParameters (variant, side));
        const ZoelzerPentodeGridCurrentModel grid (pushPullGridParameters (side));
        const double f = pushPullSideFactor (side);
        const PentodeModelSet models { &grid, &screen, &plate, row.ra * f, row.Cgk * f, row.Cgp * f,
                                       row.furtherCapacitance * f };
        const PushPullPentodeStage stage (models, 44100.0, powerAmpStageCircuit);

        if (side == PushPullSide::a)
            computeSide (stage, ranges.pushPlate, ranges.pushGrid, curves.push, curves.restartedPoints);
        else
            computeSide (stage, ranges.pullPlate, ranges.pullGrid, curves.pull, curves.restartedPoints);
    }
    return curves;
}

const PowerTubeCurves& powerTubeCurves (PowerTube tube)
{
    // Function-local statics: initialised once, thread-safe.
    if (tube == PowerTube::el34)
    {
        static const PowerTubeCurves el34 = computePowerTubeCurves (PowerTube::el34);
        return el34;
    }
    // Separate statics mean that asking for one tube does not compute the other.
    static const PowerTubeCurves sixL6 = computePowerTubeCurves (PowerTube::sixL6);
    return sixL6;
}

bool loadPowerTubeCurves (ParametricPushPullPentodeCoupledStages& stages, const PowerTubeCurves& curves)
{
    auto& pair = stages.getSelectedPair();
    auto& push = pair.getSideA();
    auto& pull = pair.getSideB();
    bool ok = true;
    // The non-short-circuiting &= tries all six loads even after a refusal, so a false result can
    // leave some curves replaced and others not.
    ok &= push.loadCurveA (curves.push.gridCurrent.x.data(), curves.push.gridCurrent.y.data(), curves.push.gridCurrent.size());
    ok &= pull.loadCurveA (curves.pull.gridCurrent.x.data(), curves.pull.gridCurrent.y.data(), curves.pull.gridCurrent.size());
    ok &= push.loadCurveB (curves.push.screenCurrent.x.data(), curves.push.screenCurrent.y.data(),
                           curves.push.screenCurrent.size());
    ok &= pull.loadCurveB (curves.pull.screenCurrent.x.data(), curves.pull.screenCurrent.y.data(),
                           curves.pull.screenCurrent.size());
    ok &= push.loadCurveC (curves.push.plateVoltage.x.data(), curves.push.plateVoltage.y.data(),
                           curves.push.plateVoltage.size());
    ok &= pull.loadCurveC (curves.pull.plateVoltage.x.data(), curves.pull.plateVoltage.y.data(),
                           curves.pull.plateVoltage.size());
    return ok;
}

} // namespace kxdsp
