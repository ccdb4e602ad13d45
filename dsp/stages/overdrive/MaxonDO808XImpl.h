#pragma once

// Inside of the 808-style overdrive: the circuit stage by stage (input
// transistor buffer, coupling high-pass, clipping amplifier with its diode
// pair, tone and volume network, output transistor buffer) plus a filtered dry
// path.  Capacitors use the trapezoidal companion model (conductance 2 fs C);
// the three nonlinear nodes are solved by Newton's method every sample.

#include "dsp/framework/filters/ParametricIIRFilter.h"
#include "dsp/framework/tubes/DiodeModels.h"
#include "dsp/stages/overdrive/PedalModelBase.h"

#include <memory>

namespace kx::pedals
{

namespace do808
{
    // Volts, ohms, farads, amperes.
    constexpr double bias = 4.5;
    constexpr double C1 = 22.0e-9, R1 = 10.0e3, R2 = 510.0e3, R3 = 10.0e3;
    constexpr double C2 = 0.68e-6, R4 = 10.0e3;
    constexpr double transistorIs = 6.7e-15, transistorInvVt = 38.7596899; // base-emitter junction, 1/V
    constexpr double R5 = 4.7e3, Cf = 100.0e-12;
    constexpr double diodeIs = 2.27278848e-8, diodeGp = 1.92e-7; // parallel conductance, S
    constexpr double R6 = 10.0e3, R7 = 470.0, C4 = 10.0e-6, R8 = 100.0e3;
    constexpr double couplingTau = 0.0068;  // s: 23.4 Hz between the input buffer and the clipper
    constexpr float directEqCorner = 341.27f; // Hz
    constexpr double emitterRest = 3.86075;  // V, the emitters at the quiescent point
    constexpr double couplingRest = 3.8607485085929358;
    constexpr double maxInputVolts = 100.0; // a pickup gives a few volts; beyond this the model's exponentials give up

    // Newton: step tolerance (V), step limit, and how far the iterates may
    // leave the operating region (the junction at 0.9 V carries 23 A, the
    // diodes at 1.5 V more than 20 A: no real solution lies beyond).
    constexpr double newtonTolerance = 1.0e-6;
    constexpr int newtonMaxSteps = 100;
    constexpr double maxJunctionVoltage = 0.9;
    constexpr double maxDiodeVoltage = 1.5;
} // namespace do808

/** Tone and volume network: order 4 with the parameters Tone, Balance,
    Mod Highs and Mod Tone, from its analog prototype. */
class MaxonDO808XToneBalanceCircuit final : public kxdsp::ParametricIIRFilter<double, 4, 4>
{
public:
    explicit MaxonDO808XToneBalanceCircuit (float sampleRate);
    void computeCoefficients() override;
};

using MaxonDO808XToneNetwork = kxdsp::FilterParameterChangeSmoother<double, MaxonDO808XToneBalanceCircuit>;

/** First-order high shelf of the dry path, matched at DC. */
struct DirectEqFilter
{
    float sampleRate = 44100.0f, cornerHz = do808::directEqCorner, q = 1.0f, shelfGain = 1.0f, outputScale = 1.0f, mix = 1.0f;
    double a0 = 1.0, a1 = 0.0, a2 = 0.0, b0 = 1.0, b1 = 0.0, b2 = 0.0;

    void design() noexcept;
};

class MaxonDO808XImpl final : public AudioProcessor<double>
{
public:
    explicit MaxonDO808XImpl (float sampleRate);

    void prepareToPlay (float sampleRate) override;
    void setParameter (int index, float value) override;
    void reset() override;
    void processBlock (const double* in, double* out, int numSamples) noexcept override;

    /** Newton statistics of the input transistor, the clipping amplifier and
        the output transistor, summed. */
    NewtonStatistics newtonStatistics() const noexcept;

    // Values that follow the parameters and the rate.
    double inputGain = 1.0;
    double feedbackResistance = 37000.0; // Rf, ohms
    double C3 = 5.5e-8;                  // farads
    double diodeK = 15.538181274183916;  // 1/V
    double dryLevel = 0.0, dryBoost = 1.0, wetGain = 1.0;
    double couplingAlpha = 0.0;
    double g1 = 0.0, g2 = 0.0, g3 = 0.0, gf = 0.0, g4 = 0.0; // capacitor conductances 2 fs C
    double feedbackConductance = 1.0 / 37000.0;
    // Reciprocals of the linear branches' denominators (they change with the rate or a part).
    double inputBranchScale = 1.0, emitterBranchScale = 1.0, groundLegScale = 1.0, outputBranchScale = 1.0;
    DirectEqFilter directEq;
    std::unique_ptr<MaxonDO808XToneNetwork> toneNetwork;
    kxdsp::ShockleySymmetricAntiparallelDiodesCurrentModel diodes { do808::diodeIs, 15.538181274183916, do808::diodeGp };

    // Circuit state (see reset for the quiescent values).
    struct State
    {
        double vn, ve, uPrev, vm, i1, i2;        // input network: C1 node, emitter, input, C2-R4 node, C1 and C2 currents
        double couplingIn, couplingOut;           // coupling high-pass: previous emitter voltage and output
        double vc, vPrev, h1, h2, iCf, i3;        // clipping stage
        double vk, y, i4;                         // output network: R7-C4 node, output across R8, C4 current
        double x1, x2, e1, e2;                    // Direct Eq filter history
    } state {};

    NewtonStatistics inputStats, clipperStats, outputStats;

private:
    double processSample (double x) noexcept;
    void updateRateDependentValues() noexcept;
};

} // namespace kx::pedals
