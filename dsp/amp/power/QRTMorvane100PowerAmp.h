#pragma once

// The amp model's power amplifier, run on a block in place or from one buffer
// into another:
//   reactive filter ahead of the tubes -> x 0.5 -> push-pull 6L6 or EL34 pair
//   (tabulated plate-voltage curves, 10 Hz DC blocker) -> reactive filter after
//   the tubes -> depth high-pass -> makeup gain.
// The reactive filters run as factorised section cascades that crossfade to new
// coefficients (FilterFactorizerWrapper).  The owner maps its controls onto the
// setters below; nothing here allocates, locks or throws after construction.

#include "dsp/amp/OnePoleHighPass.h"
#include "dsp/amp/power/QRTMorvane100PowerAmpReactive.h"
#include "dsp/framework/filters/FilterFactorizer.h"
#include "dsp/framework/tubes/PowerTubeCurves.h"

#include <memory>

namespace kx::amp
{

class QRTMorvane100PowerAmp
{
public:
    using ReactiveWrapper = kxdsp::FilterFactorizerWrapper<double, QRTMorvane100PowerAmpReactive, 9>;
    using PowerStage = kxdsp::ParametricPushPullPentodeCoupledStages;

    enum class Tubes
    {
        sixL6,
        el34
    };

    // Grid bias of each stage before any trim, V.
    static constexpr double defaultBias6L6 = -50.0;
    static constexpr double defaultBiasEL34 = -42.0;
    // Drive of the push-pull pair per volt of the reactive filter's output.
    static constexpr double tubeDriveScale = 0.5;

    /** Builds both reactive filters and both power stages at the given rate (the tube curve
        tables are computed on first use in the process, about a tenth of a second per tube).
        The 6L6 stage is selected; depth cutoff 40 Hz; makeup gain 1. */
    explicit QRTMorvane100PowerAmp (float sampleRate);

    QRTMorvane100PowerAmp (const QRTMorvane100PowerAmp&) = delete;
    QRTMorvane100PowerAmp& operator= (const QRTMorvane100PowerAmp&) = delete;

    /** The whole path.  in and out may be the same buffer; n <= 0 changes nothing. */
    void process (const double* in, double* out, int n) noexcept;

    /** New rate for every part; signal states stay, and the reactive filters take their
        current coefficients at once (settle).  A rate that is not positive and finite is
        ignored. */
    void prepare (float sampleRate);

    /** Clears the filter sections, returns the DC blockers to their quiescent states and
        settles the reactive filters; controls stay. */
    void reset() noexcept;

    /** Both reactive filters run their newest coefficients from the next sample on, without
        a crossfade from coefficients that no signal has run through (at the start, after
        construction, prepare or reset). */
    void settle() noexcept;

    /** Sets parameter index (QRTMorvane100PowerAmpReactive::Parameter) of both reactive
        filters, the one ahead of the tubes first; each wrapper takes the new coefficients at
        its next block when any of them changed. */
    void setReactiveParameter (int index, float value);

    /** Stores the 11 circuit constants in both reactive filters, which recompute (their
        response does not depend on them). */
    void setPowerAmpConstants (const double* constants11);

    /** Cutoff of the depth high-pass in Hz; a value that is not positive and finite is ignored. */
    void setDepthCutoff (double hz) noexcept;
    void setMakeupGain (double gain) noexcept { makeupGain = gain; }

    /** Selects the stage that runs; the other keeps its state for when it is selected again. */
    void setPowerTubes (Tubes tubes) noexcept;
    Tubes getPowerTubes() const noexcept { return selected; }

    /** Grid bias of one stage in volts; clears its grid offsets and moves its DC blocker to
        the new quiescent point, so the change makes no step at the output. */
    void setBias (Tubes tubes, double volts) noexcept;

    //==============================================================================
    ReactiveWrapper& getPreTubeFilter() noexcept { return *preTubeFilterWrapper; }
    ReactiveWrapper& getPostTubeFilter() noexcept { return *postTubeFilterWrapper; }
    PowerStage& getPowerStage (Tubes tubes) noexcept { return tubes == Tubes::el34 ? *powerStageEL34 : *powerStage6L6; }
    OnePoleHighPass& getDepthHighPass() noexcept { return depthHighPass; }
    double getMakeupGain() const noexcept { return makeupGain; }

private:
    static std::unique_ptr<ReactiveWrapper> makeReactiveFilter (int variant, float sampleRate);
    static std::unique_ptr<PowerStage> makePowerStage (Tubes tubes, double sampleRate);

    std::unique_ptr<ReactiveWrapper> preTubeFilterWrapper;
    std::unique_ptr<ReactiveWrapper> postTubeFilterWrapper;
    std::unique_ptr<PowerStage> powerStage6L6;
    std::unique_ptr<PowerStage> powerStageEL34;
    PowerStage* powerStage = nullptr;
    Tubes selected = Tubes::sixL6;
    OnePoleHighPass depthHighPass;
    double makeupGain = 1.0;
};

} // namespace kx::amp
