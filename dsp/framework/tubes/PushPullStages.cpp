/*
 * Builds push-pull pairs for the tube variants and runs the selected one as the difference of two
 * curve lookups followed by a DC blocker. The constructor scales the parameters per side, stores
 * the models in vectors and points each stage at them. Curves are loaded into the stages from
 * outside, after which updateOperatingPoint must run so that the blocker starts from the quiescent
 * difference. process and quiescentDifference both take their grid voltages from gridVoltages,
 * which is what makes silence cancel exactly. Rate changes and resets go to all pairs, so a pair
 * selected later is already prepared.
 */
#include "dsp/framework/tubes/PushPullStages.h"

#include <algorithm>
#include <cmath>

namespace kxdsp
{

// Scales each parameter, the exponent x included, by the side factor: for variant 0, mu = 11
// becomes 11.275 on side A and 10.725 on side B. variant indexes the table unchecked and must be 0
// to 6.
KorenPentodePlateParameters pushPullPlateParameters (int variant, PushPullSide side) noexcept
{
    const auto& v = pentodeTubeVariants[static_cast<std::size_t> (variant)];
    const double f = pushPullSideFactor (side);
    return { v.mu * f, v.x * f, v.kg1 * f, v.kg2 * f, v.kp * f, v.kvb * f, 0.0 };
}

KorenPentodeScreenParameters pushPullScreenParameters (int variant, PushPullSide side) noexcept
{
    const auto& v = pentodeTubeVariants[static_cast<std::size_t> (variant)];
    const double f = pushPullSideFactor (side);
    // Uses the same factor as the plate parameters, so both models of a side agree on mu, x and
    // kg2.
    return { v.mu * f, v.x * f, v.kg2 * f };
}

//==============================================================================
BasePentodeCoupledStages::BasePentodeCoupledStages (const PentodeStageCircuit& a, const PentodeStageCircuit& b, double rate)
    : circuitA (a), circuitB (b)
{
    onePole.setSampleRate (rate);
    onePole.setCutoffFrequency (BasePentodeStage::blockerCutoffHz);
}

void BasePentodeCoupledStages::setSampleRate (double rate) noexcept
{
    onePole.setSampleRate (rate);
}

void BasePentodeCoupledStages::reset() noexcept
{
    // The blocker is restored before the hook runs, so an onReset override sees the reset state.
    // Until updateOperatingPoint or storeResetState has set it, the reset copy is zero.
    state = resetState;
    onReset();
}

//==============================================================================
PushPullPentodeCoupledStages::PushPullPentodeCoupledStages (const PentodeModelSetPair& models,
                                                            const PentodeStageCircuit& a, const PentodeStageCircuit& b,
                                                            double rate)
    : BasePentodeCoupledStages (a, b, rate), sideA (models.a, rate, a), sideB (models.b, rate, b)
{
}

void PushPullPentodeCoupledStages::setSampleRate (double rate) noexcept
{
    // The base call updates the blocker coefficient; without it the sides would change rate while
    // the filter kept the old one.
    BasePentodeCoupledStages::setSampleRate (rate);
    sideA.setSampleRate (rate);
    sideB.setSampleRate (rate);
}

void PushPullPentodeCoupledStages::onReset() noexcept
{
    sideA.reset();
    sideB.reset();
}

//==============================================================================
namespace
{
// Reads 11 consecutive doubles in the order written by powerAmpCircuitBlock; changing one order
// requires changing the other.
PentodeStageCircuit circuitFromBlock (const double* values) noexcept
{
    PentodeStageCircuit c;
    c.Vb = values[0];
    c.Vs = values[1];
    c.Rg = values[2];
    c.Rs = values[3];
    c.RL = values[4];
    c.Rk = values[5];
    c.Rpt = values[6];
    c.Rkt = values[7];
    c.Cext = values[8];
    c.spare1 = values[9];
    c.spare2 = values[10];
    return c;
}
} // namespace

// Side B starts at element 11, so circuit must point to at least 22 readable doubles.
ParametricPushPullPentodeCoupledStages::ParametricPushPullPentodeCoupledStages (const double* circuit, int pair,
                                                                                double gridBias, double rate)
    : ParametricPushPullPentodeCoupledStages (circuitFromBlock (circuit), circuitFromBlock (circuit + 11), pair, gridBias,
                                              rate)
{
}

// An out-of-range pair is clamped, so -1 selects 0 and 9 selects 6. The field stays publicly
// writable afterwards, which is why process checks it again.
ParametricPushPullPentodeCoupledStages::ParametricPushPullPentodeCoupledStages (const PentodeStageCircuit& circuitA,
                                                                                const PentodeStageCircuit& circuitB,
                                                                                int pair, double gridBias, double rate)
    : sampleRate (rate), bias (gridBias), selectedPair (std::clamp (pair, 0, numPairs - 1))
{
    // Reserved up front: the model sets point into these vectors.
    plateModels.reserve (2 * numPairs);
    screenModels.reserve (2 * numPairs);
    gridModels.reserve (2 * numPairs);

    for (int variant = 0; variant < numPairs; ++variant)
    {
        // Appending A then B for each variant fixes the layout that the index computation below
        // depends on.
        for (auto side : { PushPullSide::a, PushPullSide::b })
        {
            plateModels.emplace_back (pushPullPlateParameters (variant, side));
            screenModels.emplace_back (pushPullScreenParameters (variant, side));
            gridModels.emplace_back (pushPullGridParameters (side));
        }
    }

    for (int variant = 0; variant < numPairs; ++variant)
    {
        const auto& row = pentodeTubeVariants[static_cast<std::size_t> (variant)];
        auto& setPair = modelSets[static_cast<std::size_t> (variant)];
        for (auto side : { PushPullSide::a, PushPullSide::b })
        {
            const double f = pushPullSideFactor (side);
            // Variant 3, side B gives 2 * 3 + 1 = 7, the eighth model appended.
            const auto index = static_cast<std::size_t> (2 * variant + (side == PushPullSide::a ? 0 : 1));
            auto& set = side == PushPullSide::a ? setPair.a : setPair.b;
            set.grid = &gridModels[index];
            set.screen = &screenModels[index];
            set.plate = &plateModels[index];
            set.plateResistance = row.ra * f;
            set.gridCathodeCapacitance = row.Cgk * f;
            set.gridPlateCapacitance = row.Cgp * f;
            set.furtherCapacitance = row.furtherCapacitance * f;
        }
        // The stages refer to models owned by this object. pairs is declared after the model
        // vectors, so it is destroyed before them.
        pairs[static_cast<std::size_t> (variant)] =
            std::make_unique<PushPullPentodeCoupledStages> (setPair, circuitA, circuitB, rate);
    }

    updateOperatingPoint();
}

void ParametricPushPullPentodeCoupledStages::setSampleRate (double rate) noexcept
{
    // Written as a negated comparison so that NaN is rejected along with zero and negative rates;
    // infinity needs the second test. A rejected rate leaves the previous one in force everywhere.
    if (! (rate > 0.0) || ! std::isfinite (rate))
        return;
    sampleRate = rate;
    for (auto& pair : pairs)
        pair->setSampleRate (rate);
}

void ParametricPushPullPentodeCoupledStages::reset() noexcept
{
    for (auto& pair : pairs)
        pair->reset();
}

// Asks for screen-current curves as well, although the quiescent difference reads just the
// plate-voltage ones. index must be 0 to 6.
bool ParametricPushPullPentodeCoupledStages::pairHasOperatingCurves (int index) const noexcept
{
    const auto& pair = *pairs[static_cast<std::size_t> (index)];
    return pair.getSideA().getPlateVoltageCurve() != nullptr && pair.getSideA().getScreenCurrentCurve() != nullptr
           && pair.getSideB().getPlateVoltageCurve() != nullptr && pair.getSideB().getScreenCurrentCurve() != nullptr;
}

void ParametricPushPullPentodeCoupledStages::gridVoltages (int index, double& gridA, double& gridB) const noexcept
{
    // process and updateOperatingPoint sum in the same order, so that silence
    // reproduces the quiescent difference bit for bit.
    const double c = pairCorrection[static_cast<std::size_t> (index)] + commonOffset;
    gridA = offsetA + bias + c;
    gridB = bias + offsetB + c;
}

double ParametricPushPullPentodeCoupledStages::quiescentDifference (int index) const noexcept
{
    if (index < 0 || index >= numPairs)
        return 0.0;
    const auto& pair = *pairs[static_cast<std::size_t> (index)];
    const auto* curveA = pair.getSideA().getPlateVoltageCurve();
    const auto* curveB = pair.getSideB().getPlateVoltageCurve();
    // A zero result can therefore mean missing curves as well as two equal plate voltages.
    if (curveA == nullptr || curveB == nullptr)
        return 0.0;
    double gridA, gridB;
    gridVoltages (index, gridA, gridB);
    return curveA->evaluate (gridA) - curveB->evaluate (gridB);
}

void ParametricPushPullPentodeCoupledStages::updateOperatingPoint() noexcept
{
    for (int index = 0; index < numPairs; ++index)
    {
        // Skipped pairs keep both their running state and their reset copy.
        if (! pairHasOperatingCurves (index))
            continue;
        auto& pair = *pairs[static_cast<std::size_t> (index)];
        // With the quiescent difference as previous input and 0 as previous output, a silent
        // sample computes (d - d + 0) * a = 0. This also discards the running output of a pair in
        // use.
        pair.state = { quiescentDifference (index), 0.0 };
        pair.resetState = pair.state;
    }
}

void ParametricPushPullPentodeCoupledStages::process (double* samples, int count) noexcept
{
    if (samples == nullptr || count <= 0)
        return;

    const TabulatedCurve* curveA = nullptr;
    const TabulatedCurve* curveB = nullptr;
    if (selectedPair >= 0 && selectedPair < numPairs)
    {
        const auto& pair = *pairs[static_cast<std::size_t> (selectedPair)];
        curveA = pair.getSideA().getPlateVoltageCurve();
        curveB = pair.getSideB().getPlateVoltageCurve();
    }
    if (curveA == nullptr || curveB == nullptr)
    {
        // The blocker state is left untouched on this path.
        std::fill (samples, samples + count, 0.0);
        return;
    }

    auto& pair = *pairs[static_cast<std::size_t> (selectedPair)];
    double gridA, gridB;
    // Grid voltages, coefficient and side B scale are read once per call, so changes to those
    // fields apply from the next block. A bias change then appears as a step in d, which the
    // blocker lets decay.
    gridVoltages (selectedPair, gridA, gridB);
    const double a = pair.getCoefficient();
    const double scaleB = sideBScale;
    double previousInput = pair.state.previousInput;
    double previousOutput = pair.state.previousOutput;

    for (int i = 0; i < count; ++i)
    {
        const double s = samples[i];
        // The negative default scale drives the sides in opposite directions: s = 10 raises grid A
        // by 10 V and lowers grid B by 10.6 V.
        const double d = curveA->evaluate (gridA + s) - curveB->evaluate (gridB + scaleB * s);
        // Taking a as 0.999 for illustration, a step in d from 0 to 100 gives 99.9, then 99.8001
        // while d stays at 100, so a constant difference fades out.
        const double y = (d - previousInput + previousOutput) * a;
        previousInput = d;
        previousOutput = y;
        samples[i] = y;
    }

    // Written back once after the loop, so consecutive blocks continue the filter without a jump
    // at the boundary.
    pair.state = { previousInput, previousOutput };
}

} // namespace kxdsp
