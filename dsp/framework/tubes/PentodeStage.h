#pragma once

// One power pentode with its grid resistor Rg, screen resistor Rs to Vs, plate
// load RL to Vb and cathode resistor Rk to ground.  The stage solves its DC
// operating points by Newton iteration over the three current models (nodal
// current balances at control grid, cathode, screen and plate), derives the
// small-signal figures of a common-cathode stage from them, and holds up to
// three tabulated transfer curves: the control-grid current (A), the screen
// current (B) and the plate voltage (C) as functions of the grid drive.
// Volts, amperes, ohms, farads, hertz.

#include "dsp/framework/tubes/PentodeModels.h"
#include "dsp/framework/tubes/SplineInterpolation.h"

#include <array>
#include <memory>

namespace kxdsp
{

// One tube's models (not owned) and its small-signal constants.
struct PentodeModelSet
{
    const PentodeGridCurrentModel* grid = nullptr;
    const PentodeScreenCurrentModel* screen = nullptr;
    const PentodePlateCurrentModel* plate = nullptr;
    double plateResistance = 0;        // ra, ohms
    double gridCathodeCapacitance = 0; // Cgk, farads
    double gridPlateCapacitance = 0;   // Cgp, farads
    double furtherCapacitance = 0;     // carried, not used
};

// The circuit around the tube.  A resistance of 1e50 stands for an open
// connection.
struct PentodeStageCircuit
{
    double Vb = 0;   // plate supply
    double Vs = 0;   // screen supply
    double Rg = 0;   // grid drive to control grid
    double Rs = 0;   // screen resistor to Vs
    double RL = 0;   // plate load to Vb
    double Rk = 0;   // cathode resistor to ground
    double Rpt = 0;  // plate tie, used by the tied cut-off solve
    double Rkt = 0;  // cathode tie, used by the tied cut-off solve
    double Cext = 0; // added to Cgp in the Miller figure
    double spare1 = 0;
    double spare2 = 0;
};
static_assert (sizeof (PentodeStageCircuit) == 11 * sizeof (double), "a circuit record is 11 doubles");

// A solved point: the grid drive, the four node voltages and the currents
// through Rs, RL and Rg.
struct OperatingPoint
{
    double x = 0, Vg1 = 0, Vk = 0, Vg2 = 0, Vp = 0, Ig2 = 0, Ip = 0, Ig1 = 0;
};

// What a Newton solve did.  A step that is not a number ends the solve as
// converged (finite is then false); otherwise converged means every step
// component fell to 1e-6 V within the step limit.
struct NewtonReport
{
    int iterations = 0;
    bool converged = false;
    bool finite = true;
};

// Coefficient of the framework's one-pole DC blockers: a/(1 + a) with
// a = rate/(2*pi*cutoff).
double onePoleCoefficient (double sampleRate, double cutoffHz) noexcept;

// A one-pole coefficient with the rate and cutoff it was computed for; the
// defaults are those before a stage finishes construction.
struct OnePoleSetting
{
    double sampleRate = 44100.0;
    double inverseSampleRate = 1.0 / 44100.0;
    double coefficient = 0.9998575444391725;
    double cutoffFrequency = 1.0;

    // Ignores rates that are not positive and finite.
    void setSampleRate (double rate) noexcept;
    void setCutoffFrequency (double hz) noexcept;
};

//==============================================================================
class BasePentodeStage
{
public:
    static constexpr double newtonTolerance = 1.0e-6; // volts
    static constexpr int maxNewtonSteps = 100;
    static constexpr double quiescentDrive = -45.0;        // volts
    static constexpr double cutoffDrive = -999999999.0;    // volts
    static constexpr double blockerCutoffHz = 10.0;

    BasePentodeStage (const PentodeModelSet& models, double sampleRate, const PentodeStageCircuit& circuit);
    virtual ~BasePentodeStage() = default;

    BasePentodeStage (const BasePentodeStage&) = delete;
    BasePentodeStage& operator= (const BasePentodeStage&) = delete;

    // Ignores rates that are not positive and finite.
    virtual void setSampleRate (double rate) noexcept;
    virtual void reset() noexcept;
    virtual double getOutputResistance() const noexcept { return outputResistance; }
    virtual double getInputCapacitance() const noexcept { return inputCapacitance; }

    // Newton solve at grid drive x from the start (Vg1, Vk, Vg2, Vp).
    OperatingPoint solveOperatingPoint (double x, const std::array<double, 4>& start, NewtonReport* report = nullptr) const noexcept;
    // The start used for the quiescent point and the transfer curves:
    // (x, Vb/RL*Rk, Vs, 0).
    std::array<double, 4> transferStart (double x) const noexcept;
    OperatingPoint solveTransferPoint (double x, NewtonReport* report = nullptr) const noexcept
    {
        return solveOperatingPoint (x, transferStart (x), report);
    }

    const OperatingPoint& getQuiescentPoint() const noexcept { return quiescent; }
    const OperatingPoint& getCutoffPoint() const noexcept { return cutoff; }
    const OperatingPoint& getTiedCutoffPoint() const noexcept { return tiedCutoff; }
    const NewtonReport& getQuiescentReport() const noexcept { return quiescentReport; }

    double getLoadConductance() const noexcept { return loadConductance; }
    double getTiedConductance() const noexcept { return tiedConductance; }
    double getGain() const noexcept { return gain; }
    double getLoadFactor() const noexcept { return loadFactor; }
    double getSampleRate() const noexcept { return onePole.sampleRate; }
    double getCoefficient() const noexcept { return onePole.coefficient; }
    double getCutoffFrequency() const noexcept { return onePole.cutoffFrequency; }
    const PentodeStageCircuit& getCircuit() const noexcept { return circuit; }
    const PentodeModelSet& getModels() const noexcept { return models; }

    // Output state (value, second entry 0) and the copy that reset restores.
    const std::array<double, 2>& getOutputState() const noexcept { return outputState; }
    void setOutputState (double value, double second) noexcept { outputState = { value, second }; }

protected:
    virtual void onReset() noexcept {}
    void setResetState (double value, double second) noexcept
    {
        outputState = { value, second };
        resetState = outputState;
    }

    OnePoleSetting onePole;
    PentodeStageCircuit circuit;
    PentodeStageCircuit reciprocals; // 1/value of every circuit entry (Vb, Vs: unused)

    double inputCapacitance = 0;
    double inverseInputCapacitance = 0;
    double gain = 0;
    double outputResistance = 0;
    double loadFactor = 0;

    PentodeModelSet models;
    OperatingPoint quiescent, cutoff, tiedCutoff;
    NewtonReport quiescentReport;

    double loadConductance = 0, inverseLoadConductance = 0, cutoffPlateVoltage = 0;
    double tiedConductance = 0, inverseTiedConductance = 0, tiedCutoffPlateVoltage = 0;

    std::array<double, 2> outputState { 0.0, 0.0 };
    std::array<double, 2> resetState { 0.0, 0.0 };

private:
    // Optional ties of the cathode to tieVk through Rkt and of the plate to
    // tieVp through Rpt (the tied cut-off solve).
    struct Ties
    {
        double Vk, Vp;
    };
    OperatingPoint newtonSolve (double x, const std::array<double, 4>& start, const Ties* ties,
                                NewtonReport* report) const noexcept;
};

//==============================================================================
// A stage whose cathode resistor is not bypassed: adds the curve tables and the
// output resistances.
class BaseUnbypassedCathodePentodeStage : public BasePentodeStage
{
public:
    BaseUnbypassedCathodePentodeStage (const PentodeModelSet& models, double sampleRate, const PentodeStageCircuit& circuit);

    double getOutputResistance() const noexcept override
    {
        return outputMode == 0 ? plateOutputResistance : cathodeOutputResistance;
    }

    // 0: output at the plate, otherwise at the cathode.
    int getOutputMode() const noexcept { return outputMode; }
    void setOutputMode (int mode) noexcept;

    double getPlateOutputResistance() const noexcept { return plateOutputResistance; }
    double getCathodeOutputResistance() const noexcept { return cathodeOutputResistance; }

    // Copy a table (x on a constant step, at least 3 points) and install it as
    // curve A (grid current), B (screen current) or C (plate voltage).  A
    // table that TabulatedCurve::isValidTable refuses leaves the slot as it was
    // and returns false.
    bool loadCurveA (const double* x, const double* y, unsigned count);
    bool loadCurveB (const double* x, const double* y, unsigned count);
    bool loadCurveC (const double* x, const double* y, unsigned count);

    const TabulatedCurve* getGridCurrentCurve() const noexcept { return gridCurrentCurve.get(); }
    const TabulatedCurve* getScreenCurrentCurve() const noexcept { return screenCurrentCurve.get(); }
    const TabulatedCurve* getPlateVoltageCurve() const noexcept { return plateVoltageCurve.get(); }
    // True once curve A has been loaded.
    bool isLoaded() const noexcept { return gridCurrentCurve != nullptr; }

protected:
    std::unique_ptr<TabulatedCurve> plateVoltageCurve, gridCurrentCurve, screenCurrentCurve;
    int outputMode = 0;
    double plateOutputResistance = 0;
    double cathodeOutputResistance = 0;
};

// One side of a push-pull pair.
class PushPullPentodeStage : public BaseUnbypassedCathodePentodeStage
{
public:
    PushPullPentodeStage (const PentodeModelSet& models, double sampleRate, const PentodeStageCircuit& circuit);
};

} // namespace kxdsp
