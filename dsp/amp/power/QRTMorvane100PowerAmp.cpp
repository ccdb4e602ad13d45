/*
 * Runs a block of samples through a tube power amplifier: a reactive filter, a fixed drive scale,
 * the selected push-pull stage, a second reactive filter, a high-pass and a gain. Both tube stages
 * exist for the object's whole life, and a raw pointer picks the one that process runs. Rate
 * changes and resets reach both stages, while bias is set per stage. The two reactive filters get
 * the same parameters and constants, so they describe one feedback network seen ahead of and after
 * the tubes.
 */
#include "dsp/amp/power/QRTMorvane100PowerAmp.h"

#include <cmath>

namespace kx::amp
{

namespace
{
    // Reactive filters crossfade over 150 ms when a root moves by 2 rad/s or more, along an
    // S-shaped weight: the new cascade starts from silence, so the weight starts flat, and it
    // ends flat, so a control turned at the editor's pace (one crossfade after another) does
    // not rush each step of presence, depth or level into the crossfade's last milliseconds.
    constexpr int reactiveCrossfadeShape = 3;
    constexpr float reactiveCrossfadeMs = 150.0f;
    constexpr double reactiveMagnitudeThreshold = 2.0;
    // Depth high-pass cutoff at the default "Depth", Hz.
    constexpr double defaultDepthCutoff = 40.0;
} // namespace

// The variant numbers passed in, 0 and 2, match PowerAmpVariant's preTube and postTube.
std::unique_ptr<QRTMorvane100PowerAmp::ReactiveWrapper> QRTMorvane100PowerAmp::makeReactiveFilter (int variant, float sampleRate)
{
    auto wrapper = std::make_unique<ReactiveWrapper> (std::make_unique<QRTMorvane100PowerAmpReactive> (variant, sampleRate));
    // Length in samples, rounded up: at 44100 Hz, 44100 * 150 / 1000 gives 6615.
    wrapper->crossfadeLength = static_cast<int> (std::ceil (sampleRate * reactiveCrossfadeMs / 1000.0f));
    wrapper->sectionUpdateMode = 2;
    wrapper->crossfadeShape = reactiveCrossfadeShape;
    wrapper->magnitudeChangeThreshold = reactiveMagnitudeThreshold;
    return wrapper;
}

std::unique_ptr<QRTMorvane100PowerAmp::PowerStage> QRTMorvane100PowerAmp::makePowerStage (Tubes tubes, double sampleRate)
{
    const bool el34 = tubes == Tubes::el34;
    const auto circuit = kxdsp::powerAmpCircuitBlock();
    auto stage = std::make_unique<PowerStage> (circuit.data(),
                                               el34 ? kxdsp::el34TubeVariant : kxdsp::sixL6TubeVariant,
                                               el34 ? defaultBiasEL34 : defaultBias6L6, sampleRate);
    // The curves go in before the operating point is updated, so the quiescent state belongs to
    // this tube type and its default bias.
    kxdsp::loadPowerTubeCurves (*stage, kxdsp::powerTubeCurves (el34 ? kxdsp::PowerTube::el34 : kxdsp::PowerTube::sixL6));
    stage->updateOperatingPoint();
    return stage;
}

QRTMorvane100PowerAmp::QRTMorvane100PowerAmp (float sampleRate)
    : preTubeFilterWrapper (makeReactiveFilter (0, sampleRate)),
      postTubeFilterWrapper (makeReactiveFilter (2, sampleRate)),
      powerStage6L6 (makePowerStage (Tubes::sixL6, sampleRate)),
      powerStageEL34 (makePowerStage (Tubes::el34, sampleRate))
{
    // Non-owning pointer; it must agree with the initial value of selected, which is sixL6.
    powerStage = powerStage6L6.get();
    depthHighPass.setSampleRate (sampleRate);
    depthHighPass.setCutoff (defaultDepthCutoff);
}

void QRTMorvane100PowerAmp::process (const double* in, double* out, int n) noexcept
{
    preTubeFilterWrapper->processBlock (in, out, n);
    if (n <= 0)
        return;

    // From here on all work is in place on out, so in is no longer read and may share its buffer.
    for (int i = 0; i < n; ++i)
        out[i] *= tubeDriveScale;

    powerStage->process (out, n);
    postTubeFilterWrapper->processBlock (out, out, n);

    for (int i = 0; i < n; ++i)
        out[i] = depthHighPass.process (out[i]);

    // The gain comes after the tubes, so it changes the level without changing how hard they are
    // driven.
    for (int i = 0; i < n; ++i)
        out[i] *= makeupGain;
}

void QRTMorvane100PowerAmp::prepare (float sampleRate)
{
    // Written as a negated test so that NaN, which fails every comparison, is rejected along with
    // zero and negative rates.
    if (! (sampleRate > 0.0f && std::isfinite (sampleRate)))
        return;
    preTubeFilterWrapper->setSampleRate (sampleRate);
    postTubeFilterWrapper->setSampleRate (sampleRate);
    powerStage6L6->setSampleRate (sampleRate);
    powerStageEL34->setSampleRate (sampleRate);
    depthHighPass.setSampleRate (sampleRate);
    // Settling comes last so that the filters take up coefficients for the new rate.
    settle();
}

void QRTMorvane100PowerAmp::reset() noexcept
{
    preTubeFilterWrapper->reset();
    postTubeFilterWrapper->reset();
    settle();
    // The idle stage is cleared too, so a later tube change does not bring back old signal.
    powerStage6L6->reset();
    powerStageEL34->reset();
    depthHighPass.reset();
}

void QRTMorvane100PowerAmp::settle() noexcept
{
    preTubeFilterWrapper->settle();
    postTubeFilterWrapper->settle();
}

void QRTMorvane100PowerAmp::setReactiveParameter (int index, float value)
{
    if (index < 0 || index >= QRTMorvane100PowerAmpReactive::numParameters)
        return;
    preTubeFilterWrapper->setParameter (index, value);
    postTubeFilterWrapper->setParameter (index, value);
}

void QRTMorvane100PowerAmp::setPowerAmpConstants (const double* constants11)
{
    // Each filter reads numConstants values, so the array must hold at least that many.
    for (auto* wrapper : { preTubeFilterWrapper.get(), postTubeFilterWrapper.get() })
    {
        auto& filter = wrapper->getFilter();
        for (int i = 0; i < QRTMorvane100PowerAmpReactive::numConstants; ++i)
            filter.constants[static_cast<std::size_t> (i)] = constants11[i];
        // Recomputing leaves every coefficient as it was, so there is nothing to publish.
        filter.computeCoefficients();
    }
}

void QRTMorvane100PowerAmp::setDepthCutoff (double hz) noexcept
{
    if (hz > 0.0 && std::isfinite (hz))
        depthHighPass.setCutoff (hz);
}

void QRTMorvane100PowerAmp::setPowerTubes (Tubes tubes) noexcept
{
    // Both members change together: process follows the pointer, getPowerTubes reports the enum.
    selected = tubes;
    powerStage = &getPowerStage (tubes);
}

void QRTMorvane100PowerAmp::setBias (Tubes tubes, double volts) noexcept
{
    // Acts on the named stage, which need not be the selected one.
    auto& stage = getPowerStage (tubes);
    stage.bias = volts;
    stage.offsetA = 0.0;
    stage.offsetB = 0.0;
    stage.updateOperatingPoint();
}

} // namespace kx::amp
