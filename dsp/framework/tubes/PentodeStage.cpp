/*
 * Solves the DC operating points of a pentode stage and derives its small-signal figures.
 * Construction does the work in a fixed order: the base class solves the quiescent point, then a
 * free and a tied cut-off point, and the derived class computes gain, capacitance and output
 * resistances. Each solve is a Newton iteration that fills a 4x4 system from the three tube models
 * and hands it to the elimination routine. Changing the sample rate later updates just the
 * one-pole coefficient, and reset restores a stored output state without solving again.
 */
#include "dsp/framework/tubes/PentodeStage.h"

#include <cmath>
#include <utility>

namespace kxdsp
{
namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;

// Solves J*d = F by Gaussian elimination with partial pivoting.
std::array<double, 4> solve4x4 (double J[4][4], double F[4]) noexcept
{
    // J and F are overwritten during elimination, so the caller has to rebuild both for each
    // solve.
    for (int col = 0; col < 4; ++col)
    {
        int pivot = col;
        for (int row = col + 1; row < 4; ++row)
            if (std::abs (J[row][col]) > std::abs (J[pivot][col]))
                pivot = row;
        if (pivot != col)
        {
            for (int k = 0; k < 4; ++k)
                std::swap (J[col][k], J[pivot][k]);
            std::swap (F[col], F[pivot]);
        }
        for (int row = col + 1; row < 4; ++row)
        {
            const double factor = J[row][col] / J[col][col];
            // Columns left of col are already eliminated in both rows, and back substitution reads
            // only entries right of the diagonal.
            for (int k = col; k < 4; ++k)
                J[row][k] -= factor * J[col][k];
            F[row] -= factor * F[col];
        }
    }
    std::array<double, 4> d {};
    for (int row = 3; row >= 0; --row)
    {
        double sum = F[row];
        for (int k = row + 1; k < 4; ++k)
            sum -= J[row][k] * d[static_cast<std::size_t> (k)];
        d[static_cast<std::size_t> (row)] = sum / J[row][row];
    }
    return d;
}

// The result is filled by position, so the order below has to follow the field order of
// PentodeStageCircuit.
PentodeStageCircuit reciprocalsOf (const PentodeStageCircuit& c) noexcept
{
    // A zero entry gives an infinite reciprocal, which no computation reads
    // in the circuits the system builds.
    return { 1.0 / c.Vb, 1.0 / c.Vs,  1.0 / c.Rg,  1.0 / c.Rs,   1.0 / c.RL,    1.0 / c.Rk,
             1.0 / c.Rpt, 1.0 / c.Rkt, 1.0 / c.Cext, 1.0 / c.spare1, 1.0 / c.spare2 };
}
} // namespace

double onePoleCoefficient (double sampleRate, double cutoffHz) noexcept
{
    // For 44100 Hz and a 10 Hz cutoff, a is about 701.9 and the coefficient about 0.99858.
    const double a = sampleRate / (twoPi * cutoffHz);
    return a / (1.0 + a);
}

void OnePoleSetting::setSampleRate (double rate) noexcept
{
    // Written as a negated comparison so that NaN is refused too; the previous rate and
    // coefficient then stay in force.
    if (! (rate > 0.0) || ! std::isfinite (rate))
        return;
    sampleRate = rate;
    inverseSampleRate = 1.0 / rate;
    coefficient = onePoleCoefficient (rate, cutoffFrequency);
}

void OnePoleSetting::setCutoffFrequency (double hz) noexcept
{
    if (! (hz > 0.0) || ! std::isfinite (hz))
        return;
    cutoffFrequency = hz;
    coefficient = onePoleCoefficient (sampleRate, hz);
}

//==============================================================================
BasePentodeStage::BasePentodeStage (const PentodeModelSet& modelSet, double rate, const PentodeStageCircuit& c)
    : circuit (c), reciprocals (reciprocalsOf (c)), models (modelSet)
{
    // Inside the constructor this runs the base version, even for a derived stage. The coefficient
    // still uses the default cutoff here and is recomputed below from the stored rate.
    setSampleRate (rate);

    quiescent = solveOperatingPoint (quiescentDrive, transferStart (quiescentDrive), &quiescentReport);

    cutoff = solveOperatingPoint (cutoffDrive, { 0.0, 0.0, circuit.Vs, circuit.Vb });
    // The node voltages stay as solved, but the currents are set to exactly zero.
    cutoff.Ig2 = cutoff.Ip = cutoff.Ig1 = 0.0;

    // The ties hold the quiescent cathode and plate voltages, so the quiescent solve has to come
    // first.
    const Ties ties { quiescent.Vk, quiescent.Vp };
    tiedCutoff = newtonSolve (cutoffDrive, { 0.0, 0.0, circuit.Vs, circuit.Vb }, &ties, nullptr);
    tiedCutoff.Ig2 = tiedCutoff.Ip = tiedCutoff.Ig1 = 0.0;

    cutoffPlateVoltage = cutoff.Vp;
    // Slope of the line from cut-off to the quiescent point, negative while the tube conducts.
    // With Vb = 400, RL = 2000 and a quiescent plate at 300 V, Ip is 0.05 A and the cut-off plate
    // sits near 400 V, giving 0.05 / -100 = -0.0005, or -1/RL. The quiescent point must carry
    // current, otherwise the two voltages coincide.
    loadConductance = quiescent.Ip / (quiescent.Vp - cutoff.Vp);
    inverseLoadConductance = 1.0 / loadConductance;
    tiedCutoffPlateVoltage = tiedCutoff.Vp;
    tiedConductance = quiescent.Ip / (quiescent.Vp - tiedCutoff.Vp);
    inverseTiedConductance = 1.0 / tiedConductance;

    onePole.setCutoffFrequency (blockerCutoffHz);
    setResetState (quiescent.Vp, 0.0);
}

void BasePentodeStage::setSampleRate (double rate) noexcept
{
    onePole.setSampleRate (rate);
}

void BasePentodeStage::reset() noexcept
{
    outputState = resetState;
    onReset();
}

std::array<double, 4> BasePentodeStage::transferStart (double x) const noexcept
{
    // The cathode guess is the drop across Rk if Vb/RL flowed through it: 400 V, 2000 ohms and 10
    // ohms give 2 V.
    return { x, circuit.Vb / circuit.RL * circuit.Rk, circuit.Vs, 0.0 };
}

OperatingPoint BasePentodeStage::solveOperatingPoint (double x, const std::array<double, 4>& start,
                                                      NewtonReport* report) const noexcept
{
    return newtonSolve (x, start, nullptr, report);
}

OperatingPoint BasePentodeStage::newtonSolve (double x, const std::array<double, 4>& start, const Ties* ties,
                                              NewtonReport* report) const noexcept
{
    const auto& r = reciprocals;
    double Vg1 = start[0], Vk = start[1], Vg2 = start[2], Vp = start[3];
    NewtonReport result;

    for (int step = 0; step < maxNewtonSteps; ++step)
    {
        // Currents and their derivatives by (Vg1, Vk, Vg2, Vp).
        double Ig1, g[4], Ig2, s[4], Ip, p[4];
        models.grid->currentAndDerivatives (Ig1, g[0], g[1], g[2], g[3], Vg1, Vk, Vg2, Vp);
        models.screen->currentAndDerivatives (Ig2, s[0], s[1], s[2], s[3], Vg1, Vk, Vg2, Vp);
        // The plate model takes Vp before Vg2 and returns dVp before dVg2, so p[3] and p[2] are
        // passed swapped to keep the array in (Vg1, Vk, Vg2, Vp) order.
        models.plate->currentAndDerivatives (Ip, p[0], p[1], p[3], p[2], Vg1, Vk, Vp, Vg2);

        // Current balances in amperes at control grid, cathode, screen and plate; all four are
        // zero at the solution. The cathode row counts current leaving through Rk as positive, the
        // others current arriving through their resistor.
        double F[4] = { (x - Vg1) * r.Rg - Ig1,
                        Vk * r.Rk - Ig1 - Ig2 - Ip,
                        (circuit.Vs - Vg2) * r.Rs - Ig2,
                        (circuit.Vb - Vp) * r.RL - Ip };

        double J[4][4];
        for (int j = 0; j < 4; ++j)
        {
            J[0][j] = -g[j];
            J[1][j] = -(g[j] + s[j] + p[j]);
            J[2][j] = -s[j];
            J[3][j] = -p[j];
        }
        // The resistors act on the diagonal alone, with the sign each node voltage has in its row
        // of F.
        J[0][0] -= r.Rg;
        J[1][1] += r.Rk;
        J[2][2] -= r.Rs;
        J[3][3] -= r.RL;

        if (ties != nullptr)
        {
            // A tie adds a path away from its node, so it follows the sign convention of each row:
            // plus at the cathode, minus at the plate.
            F[1] += (Vk - ties->Vk) * r.Rkt;
            F[3] -= (Vp - ties->Vp) * r.Rpt;
            J[1][1] += r.Rkt;
            J[3][3] -= r.Rpt;
        }

        const auto d = solve4x4 (J, F);
        Vg1 -= d[0];
        Vk -= d[1];
        Vg2 -= d[2];
        Vp -= d[3];
        result.iterations = step + 1;

        // The test looks at the step just applied, so the final correction is already in the
        // voltages. Comparing NaN with the tolerance is false, so a NaN component does not clear
        // the flag.
        bool small = true;
        for (double di : d)
        {
            if (std::isnan (di))
                result.finite = false;
            if (std::abs (di) > newtonTolerance)
                small = false;
        }
        if (small)
        {
            result.converged = true;
            break;
        }
    }

    if (report != nullptr)
        *report = result;

    OperatingPoint point;
    point.x = x;
    point.Vg1 = Vg1;
    point.Vk = Vk;
    point.Vg2 = Vg2;
    point.Vp = Vp;
    // Currents come from the resistor drops and match the tube models once the balances are zero.
    // In a tied solve Ip is the current through RL alone, without the share through Rpt.
    point.Ig2 = (circuit.Vs - Vg2) * r.Rs;
    point.Ip = (circuit.Vb - Vp) * r.RL;
    point.Ig1 = (x - Vg1) * r.Rg;
    return point;
}

//==============================================================================
BaseUnbypassedCathodePentodeStage::BaseUnbypassedCathodePentodeStage (const PentodeModelSet& modelSet, double rate,
                                                                      const PentodeStageCircuit& c)
    : BasePentodeStage (modelSet, rate, c)
{
    const double mu = models.plate->getMu();
    const double ra = models.plateResistance;
    const double RL = circuit.RL, Rk = circuit.Rk;

    // With mu = 10, RL = 2000, Rk = 100 and ra = 1900 the gain is 20000 / 5000 = 4, the plate
    // resistance 2000 * 3000 / 5000 = 1200 ohms and the cathode resistance about 78 ohms.
    gain = mu * RL / ((mu + 1.0) * Rk + RL + ra);
    inputCapacitance = (gain + 1.0) * (models.gridPlateCapacitance + circuit.Cext) + models.gridCathodeCapacitance;
    inverseInputCapacitance = 1.0 / inputCapacitance;
    plateOutputResistance = RL * ((mu + 1.0) * Rk + ra) / ((mu + 1.0) * Rk + ra + RL);
    const double r = (ra + RL) / (mu + 1.0);
    cathodeOutputResistance = Rk * r / (r + Rk);
    // Has to follow both output resistances, because the load factor is computed from them.
    setOutputMode (0);
}

void BaseUnbypassedCathodePentodeStage::setOutputMode (int mode) noexcept
{
    outputMode = mode;
    // Ratio (Ro + R)/R for the chosen output and its tie resistor: 1200 ohms into 1200 gives 2,
    // and an open tie of 1e50 gives 1.
    loadFactor = outputMode == 0 ? (plateOutputResistance + circuit.Rpt) / circuit.Rpt
                                 : (cathodeOutputResistance + circuit.Rkt) / circuit.Rkt;
}

namespace
{
bool installCurve (std::unique_ptr<TabulatedCurve>& slot, const double* x, const double* y, unsigned count)
{
    auto curve = TabulatedCurve::create (x, y, count);
    if (curve == nullptr)
        return false;
    // The old curve is destroyed here, so pointers obtained earlier from the curve getters become
    // invalid.
    slot = std::move (curve);
    return true;
}
} // namespace

bool BaseUnbypassedCathodePentodeStage::loadCurveA (const double* x, const double* y, unsigned count)
{
    // This is the slot isLoaded() checks; loading B or C does not change its answer.
    return installCurve (gridCurrentCurve, x, y, count);
}

bool BaseUnbypassedCathodePentodeStage::loadCurveB (const double* x, const double* y, unsigned count)
{
    return installCurve (screenCurrentCurve, x, y, count);
}

bool BaseUnbypassedCathodePentodeStage::loadCurveC (const double* x, const double* y, unsigned count)
{
    return installCurve (plateVoltageCurve, x, y, count);
}

//==============================================================================
PushPullPentodeStage::PushPullPentodeStage (const PentodeModelSet& modelSet, double rate, const PentodeStageCircuit& c)
    : BaseUnbypassedCathodePentodeStage (modelSet, rate, c)
{
    // The base constructors have already solved the quiescent point, so its plate voltage can be
    // stored as the reset state here.
    setResetState (quiescent.Vp, 0.0);
}

} // namespace kxdsp
