#pragma once

// Closed-form analog transfer functions of the power amplifier with its global
// negative feedback and its loudspeaker load.
//
// The network: a loudspeaker load Z = Nz/Dz shunted by 27.843552 ohm (Zp); a
// feedback chain from an output tap carrying F times the load voltage (source
// impedance F^2 Zp) through the feedback resistor Rm and the depth network
// (Rd parallel 4.7 nF); a presence branch (Rp in series with 100 nF) from the
// end of that chain to ground; and a fixed amplifier network that enters only
// through ten polynomials in s of degree 1 to 3.  With
//   Zd = Rd/(1 + 4.7e-9 Rd s), Zc = Rm + Zd, Zfb = Zc + F^2 Zp, Zpr = Rp + 1/(1e-7 s)
// the two transfer functions are
//   ahead of the tubes: (U0n (Zpr + Zfb) + V0n Zpr Zfb) / (U0d (Zpr + Zfb) + V0d Zpr Zfb + F T0d Zp Zpr)
//   after the tubes:    Zp (U2n (Zpr + Zc) + V2n Zpr Zc + F T2n Zpr) / (U2d (Zpr + Zfb) + V2d Zpr Zfb)
// cleared of fractions by multiplying with W Ed 1e-7 s (W = Dz + Nz/27.843552,
// Ed = 1 + 4.7e-9 Rd s): order 9 ahead of the tubes, order 8 after them.
//
// Ohms, henries, farads; s in rad/s; coefficient arrays in ascending powers of s.

#include "dsp/amp/power/SPolynomial.h"

#include <array>

namespace kx::amp
{

/** A one-port impedance Z(s) = numerator / denominator. */
struct LoadImpedance
{
    SPolynomial numerator;
    SPolynomial denominator;
};

/** Element values of a loudspeaker load of models 1 to 4:
    Z = L6 + (L2 || s L3) + (L4 || s L7) + (L5 || s L1 || 1/(s L0)). */
struct LoudspeakerLoadConstants
{
    double L0; // capacitor of the resonance section, F
    double L1; // inductor of the resonance section, H
    double L2; // resistor of the first R-L section, ohm
    double L3; // inductor of the first R-L section, H
    double L4; // resistor of the second R-L section, ohm
    double L5; // resistor of the resonance section, ohm
    double L6; // series resistor, ohm
    double L7; // inductor of the second R-L section, H
};

/** The four stored loudspeaker loads, load models 1 to 4 at index 0 to 3. */
extern const std::array<LoudspeakerLoadConstants, 4> loudspeakerLoads;

/** Load of models 1 to 4, both polynomials of degree 4. */
LoadImpedance loudspeakerLoad (const LoudspeakerLoadConstants& L) noexcept;

/** Load of model 0: 3.5 ohm in series with G || ((4 mH || 480 uF) + (31 ohm || 0.3486 mH || 44 nF)),
    G in ohms.  At G = 0 the load is the plain 3.5 ohm resistor and is returned as the constant
    3.5/1, so that the transfer function carries no common factor of numerator and denominator
    (in particular no pole and zero at s = 0). */
LoadImpedance levelDependentLoad (double G) noexcept;

/** Control values of the feedback network (from the filter's control laws). */
struct FeedbackNetworkValues
{
    double Rp; // presence resistance, ohm
    double Rd; // depth resistance, ohm
    double Rm; // feedback resistance, ohm
    double F;  // feedback factor (tap ratio)
};

/** Instance ahead of the tubes (order 9) and after them (order 8). */
enum class PowerAmpVariant : int
{
    preTube = 0,
    postTube = 2
};

/** Writes the ten coefficients of the analog denominator and numerator.  After the tubes the
    s^9 coefficients are 0; ahead of the tubes they are equal, so the response tends to 1. */
void powerAmpTransfer (PowerAmpVariant variant, const FeedbackNetworkValues& controls, const LoadImpedance& load,
                       double denominator[10], double numerator[10]) noexcept;

} // namespace kx::amp
