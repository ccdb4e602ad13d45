#include "dsp/amp/power/QRTMorvane100PowerAmpReactive.h"

namespace kx::amp
{

QRTMorvane100PowerAmpReactive::QRTMorvane100PowerAmpReactive (int filterVariant, float sampleRate)
    : kxdsp::PowerAmpFilter<double, 9, 17> (sampleRate), variant (filterVariant)
{
    computeCoefficients();
}

namespace
{
    // The resistances follow their controls linearly; a control outside 0..1 would make one of
    // them negative and put poles into the right half-plane, so it acts as the nearest end.
    float unitRange (float p) noexcept
    {
        if (! (p >= 0.0f)) // also NaN
            return 0.0f;
        return p > 1.0f ? 1.0f : p;
    }
} // namespace

double QRTMorvane100PowerAmpReactive::presenceResistance (float p0) noexcept
{
    return (1.0 - static_cast<double> (unitRange (p0))) * 10000.0 + 1.0;
}

double QRTMorvane100PowerAmpReactive::depthResistance (float p1) noexcept
{
    p1 = unitRange (p1);
    // Two-segment taper with its knee at mid travel (0.18), in single precision.
    const float t = p1 <= 0.5f ? 2.0f * p1 * 0.18f : (p1 - 0.5f) * 1.64f + 0.18f;
    return static_cast<double> (t) * 790000.0 + 1.0;
}

double QRTMorvane100PowerAmpReactive::feedbackFactor (float p2) noexcept
{
    return p2 < 0.5f ? 1.414 : 1.0;
}

double QRTMorvane100PowerAmpReactive::feedbackResistance (float p4) noexcept
{
    return static_cast<double> (unitRange (p4)) * 38000.0 + 20000.0;
}

double QRTMorvane100PowerAmpReactive::levelResistance (float p3) noexcept
{
    return static_cast<double> (40.0f * unitRange (p3));
}

int QRTMorvane100PowerAmpReactive::loadModelFor (float p5) noexcept
{
    // Out-of-range values act as the nearest end: a value that selected no load would leave the
    // filter without a denominator.
    const float m = 5.0f * p5;
    if (! (m >= 1.0f))
        return 0; // also NaN
    if (m >= 4.0f)
        return 4;
    return static_cast<int> (m);
}

void QRTMorvane100PowerAmpReactive::computeCoefficients()
{
    if (variant == 0 || variant == 2)
    {
        const FeedbackNetworkValues controls { presenceResistance (parameters[presence]),
                                          depthResistance (parameters[depth]),
                                          feedbackResistance (parameters[feedbackTrim]),
                                          feedbackFactor (parameters[feedback]) };

        const int model = loadModelFor (parameters[loadModel]);
        const LoadImpedance load = model == 0
                                       ? levelDependentLoad (levelResistance (parameters[level]))
                                       : loudspeakerLoad (loudspeakerLoads[static_cast<std::size_t> (model - 1)]);

        powerAmpTransfer (variant == 0 ? PowerAmpVariant::preTube : PowerAmpVariant::postTube, controls, load,
                          analogDenominator.data(), analogNumerator.data());
    }

    updateDigitalCoefficients();
}

} // namespace kx::amp
