#pragma once

// The power amplifier's reactive filter: the 9th-order analog response of the
// power stage with its global negative feedback (presence, depth, feedback
// switch, feedback resistor) driving one of five loudspeaker loads.  Variant 0
// is the response ahead of the power tubes, variant 2 the response after them
// (order 8).  The coefficients come from the closed forms in PowerAmpTransfer.h.
//
// The amp runs each instance inside an order-9 FilterFactorizerWrapper; the
// direct-form processing inherited from IIRFilter is not on its audio path.

#include "dsp/amp/power/PowerAmpTransfer.h"
#include "dsp/framework/filters/ParametricIIRFilter.h"

#include <array>

namespace kx::amp
{

class QRTMorvane100PowerAmpReactive final : public kxdsp::PowerAmpFilter<double, 9, 17>
{
public:
    /** Parameter indices; 6 to 16 exist but mean nothing. */
    enum Parameter : int
    {
        presence = 0,
        depth = 1,
        feedback = 2,
        level = 3,        // read by load model 0 only
        feedbackTrim = 4,
        loadModel = 5
    };

    static constexpr int numLoadModels = 5;
    static constexpr int numConstants = 11;

    /** variant: 0 ahead of the power tubes, 2 after them.  Computes the coefficients at once
        (all parameters 0.5: load model 2). */
    QRTMorvane100PowerAmpReactive (int variant, float sampleRate);

    void computeCoefficients() override;

    int getVariant() const noexcept { return variant; }

    /** Circuit constants of the power stage, kept for the owner; the coefficient law reads none
        of them. */
    std::array<double, numConstants> constants { 32.0, 0.9425, 63.685, 8.84, 3.75, 14382.0,
                                                 0.0105, 0.00044, 0.0004875, 0.00275, 0.003 };

    //==============================================================================
    // Control laws (a parameter value to a control value of the network).  Presence, depth,
    // level and feedback trim outside 0..1 (or NaN) act as the nearest end (NaN as 0).

    /** Rp = (1 - p0) 10000 + 1 ohm. */
    static double presenceResistance (float p0) noexcept;
    /** Rd = t 790000 + 1 ohm, with the float taper t = 0.36 p1 below 0.5 and 0.18 + 1.64 (p1 - 0.5) above. */
    static double depthResistance (float p1) noexcept;
    /** 1.414 below 0.5, else 1 (also for NaN). */
    static double feedbackFactor (float p2) noexcept;
    /** Rm = 38000 p4 + 20000 ohm. */
    static double feedbackResistance (float p4) noexcept;
    /** G = 40 p3 ohm (float product). */
    static double levelResistance (float p3) noexcept;
    /** Load model int(5 p5) (float product), limited to 0..4; NaN selects model 0. */
    static int loadModelFor (float p5) noexcept;

private:
    int variant;
};

} // namespace kx::amp
