#include "dsp/amp/power/PowerAmpTransfer.h"

namespace kx::amp
{

namespace
{
    // Shunt across the loudspeaker load, ohm.
    constexpr double shuntResistance = 27.843552;
    // Depth capacitor (parallel to Rd) and presence capacitor (in series with Rp), F.
    constexpr double depthCapacitance = 4.7e-9;
    constexpr double presenceCapacitance = 1e-7;

    // The fixed amplifier network, as ten polynomials in s (11 significant digits).
    const SPolynomial U0d { 3.7534223166e28, 2.4625700631e23, 3.5857522019e16 };
    const SPolynomial V0d { 9.7720902160e24, 6.6137520814e19, 9.3940678106e12, 4.2518800813e4 };
    const SPolynomial T0d { 2.3093212725e29, -5.0375988515e22, -4.3291869918e15 };
    const SPolynomial U0n { 9.6883732117e29, -1.9836448332e23, 1.7716167005e16 };
    const SPolynomial V0n { 2.0705234949e26, -3.9602574545e19, 4.9737601922e12, 4.2518800813e4 };
    const SPolynomial U2d { 1.8434147332e33, 7.5588979223e27 };
    const SPolynomial V2d { 4.5129832099e29, 1.9704150669e24, 1.8141355013e16 };
    const SPolynomial U2n { 4.3990578861e32, 1.8038279133e27 };
    const SPolynomial V2n { 1.0769619024e29, 4.7021268643e23, 4.3291869918e15 };
    const SPolynomial T2n { 1.1107428726e27, 1.1290732248e22, 1.8141355013e16 };
} // namespace

// The element values as stored (single-precision products, hence the tails).
const std::array<LoudspeakerLoadConstants, 4> loudspeakerLoads { {
    { 0.00024199999868869783, 0.007837499901652336, 4.124999977648258, 0.0030000000447034836, 28.021399848163128,
      15.912000632286073, 0.9613499820232392, 0.00041437500435858964 },
    { 0.0002992000162601471, 0.004399999901652335, 3.3375000581145287, 0.0030000000447034836, 18.46864946857095,
      11.403599399328233, 0.9330749949440361, 0.0002778750001452863 },
    { 0.0011968000650405884, 0.0015124999918043611, 1.4999999664723873, 0.006720000207424163, 50.94799886122346,
      27.138800990581515, 0.9519250331446529, 0.00024375000363215804 },
    { 0.0005984000325202942, 0.0021999999508261676, 2.212500013411045, 0.0030000000447034836, 17.831800550408662,
      5.834399968385696, 0.9330749949440361, 0.0003851250177249312 },
} };

LoadImpedance loudspeakerLoad (const LoudspeakerLoadConstants& L) noexcept
{
    const SPolynomial s { 0.0, 1.0 };
    const SPolynomial firstRL { L.L2, L.L3 };                   // (L2 || s L3) = L2 L3 s / firstRL
    const SPolynomial secondRL { L.L4, L.L7 };                  // (L4 || s L7) = L4 L7 s / secondRL
    const SPolynomial resonance { L.L5, L.L1, L.L0 * L.L1 * L.L5 }; // = L1 L5 s / resonance

    LoadImpedance z;
    z.denominator = firstRL * secondRL * resonance;
    z.numerator = L.L6 * z.denominator
                  + (L.L2 * L.L3) * (s * secondRL * resonance)
                  + (L.L4 * L.L7) * (s * firstRL * resonance)
                  + (L.L1 * L.L5) * (s * firstRL * secondRL);
    return z;
}

LoadImpedance levelDependentLoad (double G) noexcept
{
    constexpr double seriesResistance = 3.5;
    if (G == 0.0)
        return { SPolynomial { seriesResistance }, SPolynomial { 1.0 } };

    // Zf = Nf/Df = (4 mH || 480 uF) + (31 ohm || 0.3486 mH || 44 nF)
    const SPolynomial s { 0.0, 1.0 };
    const SPolynomial lc { 1.0, 0.0, 0.004 * 0.00048 };
    const SPolynomial rlc { 31.0, 0.0003486, 0.0003486 * 4.4e-8 * 31.0 };
    const SPolynomial Df = lc * rlc;
    const SPolynomial Nf = 0.004 * (s * rlc) + (0.0003486 * 31.0) * (s * lc);

    // Z0 = 3.5 + (G || Zf)
    LoadImpedance z;
    z.denominator = G * Df + Nf;
    z.numerator = seriesResistance * z.denominator + G * Nf;
    return z;
}

void powerAmpTransfer (PowerAmpVariant variant, const FeedbackNetworkValues& k, const LoadImpedance& load,
                       double denominator[10], double numerator[10]) noexcept
{
    const SPolynomial& Nz = load.numerator;
    const SPolynomial& Dz = load.denominator;

    // Shunted load Zp = Nz/W.
    const SPolynomial W = Dz + (1.0 / shuntResistance) * Nz;

    const SPolynomial Ed { 1.0, depthCapacitance * k.Rd };
    const SPolynomial Ep { 1.0, presenceCapacitance * k.Rp };
    const SPolynomial sC { 0.0, presenceCapacitance };

    // X = Zfb W Ed, Xc = Zc Ed.
    const SPolynomial X = (k.Rm * W + (k.F * k.F) * Nz) * Ed + k.Rd * W;
    const SPolynomial Xc = k.Rm * Ed + SPolynomial { k.Rd };

    // (Zpr + Zfb), Zpr Zfb and Zp Zpr, each times W Ed 1e-7 s.
    const SPolynomial sum = W * Ed * Ep + sC * X;
    const SPolynomial product = Ep * X;

    SPolynomial den, num;
    if (variant == PowerAmpVariant::preTube)
    {
        den = U0d * sum + V0d * product + k.F * (T0d * (Nz * Ed * Ep));
        num = U0n * sum + V0n * product;
    }
    else
    {
        den = U2d * sum + V2d * product;
        num = Nz * (U2n * (Ed * Ep + sC * Xc) + V2n * (Ep * Xc) + k.F * (T2n * (Ed * Ep)));
    }

    den.copyTo (denominator);
    num.copyTo (numerator);
    if (variant != PowerAmpVariant::preTube)
        denominator[9] = numerator[9] = 0.0;
}

} // namespace kx::amp
