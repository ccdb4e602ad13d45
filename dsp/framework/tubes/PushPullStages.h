#pragma once

// The push-pull power stage: two pentode sides behind a shared 10 Hz DC
// blocker, and the set of seven tube variants from which the amplifier picks
// one pair.  The output is the plate voltage of side A minus that of side B,
// both read from the sides' tabulated plate-voltage curves (curve C), with side
// B driven by sideBScale (-1.06) times the signal.  Volts and hertz.

#include "dsp/framework/tubes/PentodeModels.h"
#include "dsp/framework/tubes/PentodeStage.h"

#include <array>
#include <memory>
#include <vector>

namespace kxdsp
{

// Koren parameters and small-signal constants of one tube type (base values;
// side A uses base * 1.025 and side B base * 0.975 so that a pair is never
// perfectly matched).
struct PentodeTubeVariant
{
    double kvb, kp, kg1, kg2, x, mu;
    double ra, Cgk, Cgp, furtherCapacitance;
};

inline constexpr int numPentodeTubeVariants = 7;
inline constexpr int el34TubeVariant = 0;
inline constexpr int sixL6TubeVariant = 1;

inline constexpr std::array<PentodeTubeVariant, numPentodeTubeVariants> pentodeTubeVariants { {
    { 24.0, 60.0, 650.0, 4200.0, 1.35, 11.0, 4700.0, 2.3e-12, 2.4e-12, 9e-13 },
    { 12.0, 48.0, 1460.0, 4500.0, 1.35, 8.7, 4700.0, 2.3e-12, 2.4e-12, 9e-13 },
    { 16.0, 32.0, 730.0, 4200.0, 1.35, 8.8, 4700.0, 2.3e-12, 2.4e-12, 9e-13 },
    { 19.4, 56.64, 1058.5, 4500.0, 1.487, 12.49, 4700.0, 1.65e-11, 1e-12, 9e-12 },
    { 17.9, 111.04, 401.7, 4500.0, 1.24, 21.29, 4700.0, 1e-11, 6e-13, 5.1e-12 },
    { 30.2, 38.07, 915.0, 4500.0, 1.198, 12.67, 1000.0, 1.4e-11, 8.5e-13, 1.2e-11 },
    { 20.9, 48.92, 642.5, 4500.0, 1.247, 8.45, 16000.0, 1.5e-11, 1e-11, 1.3e-12 },
} };

enum class PushPullSide
{
    a = 0,
    b = 1
};

inline constexpr double pushPullSideFactor (PushPullSide side) noexcept
{
    return side == PushPullSide::a ? 1.025 : 0.975;
}

// The fixed control-grid sets (k = 0.0003263, a = 11.99, x = 1.156 scaled by
// the side factors); the same two serve every variant.
inline constexpr ZoelzerPentodeGridParameters pushPullGridParameters (PushPullSide side) noexcept
{
    return side == PushPullSide::a ? ZoelzerPentodeGridParameters { 0.0003344575, 12.28975, 1.1848999999999998, 0.0 }
                                   : ZoelzerPentodeGridParameters { 0.0003181425, 11.69025, 1.1271, 0.0 };
}

KorenPentodePlateParameters pushPullPlateParameters (int variant, PushPullSide side) noexcept;
KorenPentodeScreenParameters pushPullScreenParameters (int variant, PushPullSide side) noexcept;

//==============================================================================
struct PentodeModelSetPair
{
    PentodeModelSet a, b;
};

// State of a one-pole DC blocker y = c*(x - previousInput + previousOutput).
struct DcBlockerState
{
    double previousInput = 0;
    double previousOutput = 0;
};

class BasePentodeCoupledStages
{
public:
    BasePentodeCoupledStages (const PentodeStageCircuit& circuitA, const PentodeStageCircuit& circuitB, double sampleRate);
    virtual ~BasePentodeCoupledStages() = default;

    BasePentodeCoupledStages (const BasePentodeCoupledStages&) = delete;
    BasePentodeCoupledStages& operator= (const BasePentodeCoupledStages&) = delete;

    // Recomputes the 10 Hz blocker coefficient; ignores rates that are not
    // positive and finite.
    virtual void setSampleRate (double rate) noexcept;
    // Restores the blocker state from its reset copy, then onReset.
    void reset() noexcept;
    void storeResetState() noexcept { resetState = state; }

    double getSampleRate() const noexcept { return onePole.sampleRate; }
    double getCoefficient() const noexcept { return onePole.coefficient; }
    double getCutoffFrequency() const noexcept { return onePole.cutoffFrequency; }

    // The blocker's running state ("last difference", "last output") and the
    // copy that reset restores ("initial difference", "initial output").
    DcBlockerState state;
    DcBlockerState resetState;

protected:
    virtual void onReset() noexcept {}

    OnePoleSetting onePole;
    PentodeStageCircuit circuitA, circuitB;
};

class PushPullPentodeCoupledStages final : public BasePentodeCoupledStages
{
public:
    PushPullPentodeCoupledStages (const PentodeModelSetPair& models, const PentodeStageCircuit& circuitA,
                                  const PentodeStageCircuit& circuitB, double sampleRate);

    void setSampleRate (double rate) noexcept override;

    PushPullPentodeStage& getSideA() noexcept { return sideA; }
    PushPullPentodeStage& getSideB() noexcept { return sideB; }
    const PushPullPentodeStage& getSideA() const noexcept { return sideA; }
    const PushPullPentodeStage& getSideB() const noexcept { return sideB; }

    // Push side and pull side, under the names the amp model uses.
    PushPullPentodeStage& getPushSide() noexcept { return sideA; }
    PushPullPentodeStage& getPullSide() noexcept { return sideB; }

private:
    void onReset() noexcept override;

    PushPullPentodeStage sideA;
    PushPullPentodeStage sideB;
};

//==============================================================================
// All seven tube variants as push-pull pairs in one circuit; one pair is
// selected and processed.  Construction solves 14 stages (three Newton solves
// each); nothing is allocated afterwards.
class ParametricPushPullPentodeCoupledStages
{
public:
    static constexpr int numPairs = numPentodeTubeVariants;
    static constexpr double defaultSideBScale = -1.06;

    // circuit: 22 doubles, the side A PentodeStageCircuit then the side B one.
    // selectedPair is clamped to 0..6.
    ParametricPushPullPentodeCoupledStages (const double* circuit, int selectedPair, double bias, double sampleRate);
    ParametricPushPullPentodeCoupledStages (const PentodeStageCircuit& circuitA, const PentodeStageCircuit& circuitB,
                                            int selectedPair, double bias, double sampleRate);
    virtual ~ParametricPushPullPentodeCoupledStages() = default;

    ParametricPushPullPentodeCoupledStages (const ParametricPushPullPentodeCoupledStages&) = delete;
    ParametricPushPullPentodeCoupledStages& operator= (const ParametricPushPullPentodeCoupledStages&) = delete;

    void setSampleRate (double rate) noexcept;
    void reset() noexcept;

    // For every pair whose two sides hold curves B and C: sets the blocker
    // state and its reset copy to (quiescent difference, 0), so that silence
    // gives exactly 0 out.
    void updateOperatingPoint() noexcept;

    // In place, through the selected pair.  A pair without plate-voltage curves
    // (or a selectedPair outside 0..6) gives silence.
    void process (double* samples, int count) noexcept;

    PushPullPentodeCoupledStages& getPair (int index) noexcept { return *pairs[static_cast<std::size_t> (index)]; }
    const PushPullPentodeCoupledStages& getPair (int index) const noexcept { return *pairs[static_cast<std::size_t> (index)]; }
    PushPullPentodeCoupledStages& getSelectedPair() noexcept { return getPair (selectedPair); }

    // Quiescent difference of pair index: plate-voltage curve of side A at its
    // grid bias minus that of side B (0 without curves).
    double quiescentDifference (int index) const noexcept;

    // Fields the owner writes directly; bias and offsets take effect in the
    // next process, and updateOperatingPoint moves the blocker to the new
    // quiescent point.
    double sampleRate = 44100.0;
    double bias = 0;         // grid bias, V
    double offsetA = 0;      // push-side grid offset, V
    double offsetB = 0;      // pull-side grid offset, V
    double commonOffset = 0; // V
    double sideBScale = defaultSideBScale;
    int selectedPair = 0;
    std::array<double, numPairs> pairCorrection { 0.0, 0.0, -12.0, 8.0, 0.0, 0.0, 0.0 }; // per-pair grid offset, V

private:
    bool pairHasOperatingCurves (int index) const noexcept;
    void gridVoltages (int index, double& gridA, double& gridB) const noexcept;

    std::vector<KorenPentodePlateCurrentModel> plateModels;   // variant-major, side A then side B
    std::vector<KorenPentodeScreenCurrentModel> screenModels;
    std::vector<ZoelzerPentodeGridCurrentModel> gridModels;
    std::array<PentodeModelSetPair, numPairs> modelSets;
    std::array<std::unique_ptr<PushPullPentodeCoupledStages>, numPairs> pairs;
};

} // namespace kxdsp
