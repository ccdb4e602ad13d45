#include "dsp/stages/overdrive/MaxonDO808X.h"
#include "dsp/stages/overdrive/MaxonDO808XImpl.h"

#include <cmath>
#include <limits>

namespace kx::pedals
{

namespace
{
    using namespace do808;

    constexpr double pi = 3.14159265358979323846;

    /** lo..hi, for finite x (std::fmin and std::fmax are library calls here). */
    inline double clampTo (double x, double lo, double hi) noexcept { return x < lo ? lo : (x > hi ? hi : x); }

    /** Newton's method on a scalar equation whose iterates stay within lo..hi.
        residual (x, F, J) gives the function and its derivative.  Stops when an
        iterate moves by at most the tolerance, or after the step limit (the
        last iterate stands).  Returns false, leaving x undefined, when a step
        is not finite. */
    template <typename Residual>
    [[gnu::always_inline]] inline bool solveNewton (double& x, double lo, double hi, Residual&& residual, NewtonStatistics& stats) noexcept
    {
        ++stats.solves;
        for (int step = 0; step < newtonMaxSteps; ++step)
        {
            double F, J;
            residual (x, F, J);
            const double dx = F / J;
            ++stats.iterations;
            if (! std::isfinite (dx))
            {
                ++stats.failures;
                return false;
            }
            const double next = clampTo (x - dx, lo, hi);
            const double moved = std::fabs (next - x);
            x = next;
            if (moved <= newtonTolerance)
                return true;
        }
        ++stats.unconverged;
        return true;
    }

    /** Emitter follower: solves Is (exp ((vb - ve) / Vt) - 1) = a ve + c for the
        emitter voltage ve, with a ve + c the current into the emitter's loads
        (a resistor and a capacitor branch, both linear in ve).  While the
        junction conducts, Newton runs on the logarithmic arrangement
        g = ve - vb + Vt ln (A / Is) = 0 with A = Is + a ve + c, which is nearly
        linear in ve and lands within the tolerance in one step (the step is taken
        as A g / (A g'), one division); near cut-off (A below Vt a) on the
        exponential one, nearly linear there.  Both have the same root.
        Iterates stay within the junction's reach below the base. */
    inline bool solveEmitter (double vb, double a, double c, double guess, double& ve, NewtonStatistics& stats) noexcept
    {
        constexpr double Vt = 1.0 / transistorInvVt;
        const double cutOff = Vt * a;
        ve = guess > vb - maxJunctionVoltage ? guess : vb - maxJunctionVoltage;
        return solveNewton (
            ve, vb - maxJunctionVoltage, std::numeric_limits<double>::infinity(),
            [&] (double v, double& F, double& J)
            {
                const double A = transistorIs + a * v + c;
                if (A > cutOff)
                {
                    F = A * (v - vb + Vt * std::log (A * (1.0 / transistorIs)));
                    J = A + cutOff;
                }
                else
                {
                    const double e = std::exp ((vb - v) * transistorInvVt);
                    F = transistorIs * e - A;
                    J = -transistorIs * transistorInvVt * e - a;
                }
            },
            stats);
    }

    // Fitted first guesses of the two emitter followers (volts).
    inline double inputEmitterGuess (double vb) noexcept { return ((-0.001072 * vb + 0.01882) * vb + 0.8821) * vb - 0.3925; }
    inline double outputEmitterGuess (double t) noexcept { return ((-0.001114 * t + 0.01836) * t + 0.8893) * t - 0.4114; }
} // namespace

//==============================================================================
MaxonDO808XToneBalanceCircuit::MaxonDO808XToneBalanceCircuit (float rate) : ParametricIIRFilter (rate)
{
    computeCoefficients();
}

void MaxonDO808XToneBalanceCircuit::computeCoefficients()
{
    const double T = parameters[0], B = parameters[1], H = parameters[2], M = parameters[3];

    // Tone and volume pot halves (ohms), the Mod Highs and Mod Tone capacitors (farads).
    const double Rt1 = 20000.0 * T + 1.0, Rt2 = 20000.0 * (1.0 - T) + 1.0;
    const double V1 = 100000.0 * B + 1.0, V2 = 100000.0 * (1.0 - B) + 1.0;
    const double Ch = 3.0e-8 + 6.0e-8 * (1.0 - H), Ct = 5.0e-8 + 1.0e-7 * M;

    const double S = Rt1 + Rt2;
    const double P = Rt1 * Rt2 + 220.0 * S;
    const double W = 1.1e-6 * V1 + 1.0e-6 * V2 + 0.051;
    const double U = V1 * V2 + 510000.0 * (V1 + V2);
    const double K = 11000.0 * P + 1.0e7 * Rt2;
    const double L = Ct * K + 1.0e7 * Ch * S;

    analogDenominator = { 11000.0 * S,
                          L + 11000.0 * S * W,
                          W * L + 1.0e7 * Ch * Ct * P + 1.1e-9 * S * U,
                          1.0e7 * Ch * Ct * P * W + 1.0e-13 * U * L,
                          1.0e-6 * Ch * Ct * P * U };
    analogNumerator = { 0.0,
                        0.0,
                        5.1e-4 * S * V1,
                        5.1e-4 * Ct * V1 * (Rt1 * Rt2 + 1220.0 * Rt1 + 220.0 * Rt2),
                        0.0 };
    updateDigitalCoefficients();
}

//==============================================================================
void DirectEqFilter::design() noexcept
{
    const double G = shelfGain;
    const double w = 2.0 * pi * std::fmin (static_cast<double> (cornerHz) / static_cast<double> (sampleRate), 0.7);
    const double p = 2.0 / (pi * pi) * (1.0 + 1.0 / (G * w * w)) - 0.5;
    const double z = 2.0 / (pi * pi) * (1.0 + G / (w * w)) - 0.5;
    a0 = 1.0;
    a1 = -p / (std::sqrt (2.0 * p + 1.0) + p + 1.0);
    a2 = 0.0;
    const double z1 = -z / (std::sqrt (2.0 * z + 1.0) + z + 1.0);
    b0 = static_cast<double> (outputScale) * (1.0 + a1) / (1.0 + z1);
    b1 = b0 * z1;
    b2 = 0.0;
}

//==============================================================================
MaxonDO808XImpl::MaxonDO808XImpl (float rate)
    : AudioProcessor<double> (rate, { { 0, "Overdrive", 0.0f, 0.0f },
                                      { 1, "Tone", 0.5f, 0.5f },
                                      { 2, "Balance", 0.5f, 0.5f },
                                      { 3, "Direct", 0.0f, 0.0f },
                                      { 4, "Direct Eq", 1.0f, 1.0f },
                                      { 5, "Mod Lows", 0.5f, 0.5f },
                                      { 6, "Mod Highs", 0.5f, 0.5f },
                                      { 7, "Mod Tone", 0.5f, 0.5f },
                                      { 8, "Mod Diodes", 0.5f, 0.5f } }),
      toneNetwork (std::make_unique<MaxonDO808XToneNetwork> (std::make_unique<MaxonDO808XToneBalanceCircuit> (rate)))
{
    directEq.sampleRate = rate;
    directEq.design();
    updateRateDependentValues();
    reset();
    for (int i = 0; i < getNumParameters(); ++i)
        setParameter (i, parameters[static_cast<std::size_t> (i)].value);
}

void MaxonDO808XImpl::prepareToPlay (float rate)
{
    if (! (rate > 0.0f && rate <= std::numeric_limits<float>::max()))
        return;
    sampleRate = rate;
    updateRateDependentValues();
}

void MaxonDO808XImpl::updateRateDependentValues() noexcept
{
    const double fs = sampleRate;
    g1 = 2.0 * fs * C1;
    g2 = 2.0 * fs * C2;
    g3 = 2.0 * fs * C3;
    gf = 2.0 * fs * Cf;
    g4 = 2.0 * fs * C4;
    inputBranchScale = 1.0 / (1.0 + g1 * (R1 + R2));
    emitterBranchScale = 1.0 / (1.0 + g2 * R4);
    groundLegScale = 1.0 / (1.0 / R5 + g3);
    outputBranchScale = 1.0 / (1.0 + g4 * (R7 + R8));
    const double u = couplingTau * fs;
    couplingAlpha = u / (1.0 + u);
    directEq.sampleRate = sampleRate;
    directEq.design();
    toneNetwork->setSampleRate (sampleRate);
}

void MaxonDO808XImpl::setParameter (int index, float value)
{
    if (index < 0 || index >= getNumParameters())
        return;
    const float c = clampControl (value, 0.0f, 1.0f);
    parameters[static_cast<std::size_t> (index)].value = c;

    switch (index)
    {
        case MaxonDO808X::overdrive:
        {
            const float d = c <= 0.5f ? 0.2f * c : 0.1f + 1.8f * (c - 0.5f);
            feedbackResistance = 37000.0 + 500000.0 * static_cast<double> (d);
            feedbackConductance = 1.0 / feedbackResistance;
            inputGain = std::pow (10.0, 9.0 / 20.0);
            break;
        }
        case MaxonDO808X::tone: toneNetwork->setTargetParameter (0, c); break;
        case MaxonDO808X::balance: toneNetwork->setTargetParameter (1, c); break;
        case MaxonDO808X::modHighs: toneNetwork->setTargetParameter (2, c); break;
        case MaxonDO808X::modTone: toneNetwork->setTargetParameter (3, c); break;
        case MaxonDO808X::direct:
            dryLevel = 0.75 * c;
            dryBoost = std::pow (10.0, 8.0 * c / 20.0);
            wetGain = std::pow (10.0, -5.0 * c / 20.0);
            break;
        case MaxonDO808X::directEq:
            directEq.shelfGain = std::pow (10.0f, 7.2f * c / 20.0f);
            directEq.outputScale = std::pow (10.0f, -6.0f * c / 20.0f);
            directEq.design();
            break;
        case MaxonDO808X::modLows:
            C3 = 3.0e-8 + 5.0e-8 * c;
            g3 = 2.0 * static_cast<double> (sampleRate) * C3;
            groundLegScale = 1.0 / (1.0 / R5 + g3);
            break;
        case MaxonDO808X::modDiodes:
            diodeK = 17.868908465311502 / (1.0 + 0.3 * c);
            diodes.getParameters().k = diodeK;
            break;
        default: break;
    }
}

void MaxonDO808XImpl::reset()
{
    state = {};
    state.vn = bias;
    state.ve = emitterRest;
    state.vm = bias;
    state.couplingIn = couplingRest;
    state.vk = emitterRest;
    toneNetwork->reset();
}

NewtonStatistics MaxonDO808XImpl::newtonStatistics() const noexcept
{
    NewtonStatistics sum = inputStats;
    sum += clipperStats;
    sum += outputStats;
    return sum;
}

void MaxonDO808XImpl::processBlock (const double* in, double* out, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        out[i] = processSample (in[i]);
}

double MaxonDO808XImpl::processSample (double x) noexcept
{
    auto& s = state;
    if (! std::isfinite (x))
        x = 0.0; // a NaN or infinity would stay in every state for good
    x = clampTo (x, -maxInputVolts, maxInputVolts);

    // Input network (linear): u -> C1 -> R1 -> base -> R2 -> 4.5 V, one current.
    const double u = x * inputGain;
    const double i1 = (g1 * (u - bias - (s.uPrev - s.vn)) - s.i1) * inputBranchScale;
    const double vb = bias + R2 * i1;

    // Input transistor: emitter current = ve / R3 + current through C2 and R4 to 4.5 V,
    // the latter linear in ve: i2 = k2 ve + c2.
    const double k2 = g2 * emitterBranchScale;
    const double c2 = (-g2 * (bias + (s.ve - s.vm)) - s.i2) * emitterBranchScale;
    double ve;
    if (solveEmitter (vb, 1.0 / R3 + k2, c2, inputEmitterGuess (vb), ve, inputStats))
    {
        s.i2 = k2 * ve + c2;
        s.vm = bias + R4 * s.i2;
        s.vn = bias + (R1 + R2) * i1;
        s.i1 = i1;
        s.uPrev = u;
        s.ve = ve;
    }
    else
    {
        ve = s.ve; // the last good state stands
    }

    // Coupling high-pass into the clipping amplifier (both its inputs sit at v).
    const double v = couplingAlpha * (ve - s.couplingIn + s.couplingOut);
    s.couplingIn = ve;
    s.couplingOut = v;

    // Ground leg R5 + C3 (linear), then the amplifier output h: the current
    // through Rf, Cf and the diodes equals the ground-leg current.
    constexpr double invR5 = 1.0 / R5;
    const double vc = (v * invR5 + g3 * s.vc + s.i3) * groundLegScale;
    const double groundCurrent = (v - vc) * invR5;
    const double cfOffset = -gf * (s.h1 - s.vPrev) - s.iCf; // iCf (w) = gf w + cfOffset
    const double invRf = feedbackConductance;
    const double wGuess = clampTo (2.0 * s.h1 - s.h2 - v, -maxDiodeVoltage, maxDiodeVoltage);
    double h = v + wGuess;
    const auto& diode = diodes.getParameters();
    const bool clipperSolved = solveNewton (
        h, v - maxDiodeVoltage, v + maxDiodeVoltage,
        [&] (double hh, double& F, double& J)
        {
            // The pair's law 2 (Is sinh (k w) + Gp w) with its derivative; the two
            // exponentials run side by side where a reciprocal would wait for one.
            const double w = hh - v;
            const double ep = std::exp (diode.k * w), em = std::exp (-diode.k * w);
            const double Id = diode.Is * (ep - em) + 2.0 * diode.g * w;
            const double dId = diode.Is * diode.k * (ep + em) + 2.0 * diode.g;
            F = w * invRf + gf * w + cfOffset + Id - groundCurrent;
            J = invRf + gf + dId;
        },
        clipperStats);
    if (clipperSolved)
    {
        s.iCf = gf * (h - v) + cfOffset;
        s.i3 = groundCurrent;
        s.vc = vc;
        s.vPrev = v;
        s.h2 = s.h1;
        s.h1 = h;
    }
    else
    {
        h = s.h1;
    }

    // Tone and volume network, its parameters gliding while a change is pending.
    const double t = toneNetwork->processSample (h) + bias;

    // Output transistor into R7 -> C4 -> R8: i4 = k4 ve2 + c4.
    const double k4 = g4 * outputBranchScale;
    const double c4 = (-g4 * (s.vk - s.y) - s.i4) * outputBranchScale;
    double ve2;
    if (solveEmitter (t, 1.0 / R6 + k4, c4, outputEmitterGuess (t), ve2, outputStats))
    {
        s.i4 = k4 * ve2 + c4;
        s.y = R8 * s.i4;
        s.vk = ve2 - R7 * s.i4;
    }

    // Dry path: Direct Eq on the raw input.
    auto& eq = directEq;
    const double e = eq.b0 * x + eq.b1 * s.x1 + eq.b2 * s.x2 - eq.a1 * s.e1 - eq.a2 * s.e2;
    s.x2 = s.x1;
    s.x1 = x;
    s.e2 = s.e1;
    s.e1 = e;

    const double mix = eq.mix;
    return wetGain * s.y + dryLevel * dryBoost * ((1.0 - mix) * x + mix * e);
}

//==============================================================================
MaxonDO808X::MaxonDO808X (float sampleRate) : impl (std::make_unique<MaxonDO808XImpl> (sampleRate)) {}
MaxonDO808X::~MaxonDO808X() = default;

void MaxonDO808X::prepareToPlay (float sampleRate) { impl->prepareToPlay (sampleRate); }
void MaxonDO808X::reset() { impl->reset(); }
void MaxonDO808X::setParameter (int index, float value) { impl->setParameter (index, value); }
void MaxonDO808X::settleControls() { impl->toneNetwork->jumpToTargets(); }

void MaxonDO808X::process (const double* in, double* out, int numSamples) noexcept
{
    if (numSamples > 0)
        impl->process (in, out, numSamples);
}

} // namespace kx::pedals
