/*
 * Works out the analogue transfer functions of the drive tone stack and of the clean volume/master
 * network, as denominator and numerator coefficients in rising powers of s. Each of the two entry
 * functions turns its controls into resistances and describes the circuit ahead of the volume pot
 * by three polynomials P, Q and Z. volumeMasterSection then adds both pots and the load and fills
 * the caller's arrays. No state is kept here between calls.
 */
#include "dsp/amp/ToneNetworkLaws.h"

#include "dsp/amp/AmpLaws.h"

namespace kx::amp
{

namespace
{
    // Polynomials of degree < 8, coefficient k of s^k.
    struct Poly
    {
        double c[8] {};
    };

    Poly operator+ (const Poly& a, const Poly& b) noexcept
    {
        Poly r;
        for (int k = 0; k < 8; ++k)
            r.c[k] = a.c[k] + b.c[k];
        return r;
    }

    Poly operator* (const Poly& a, double x) noexcept
    {
        Poly r;
        for (int k = 0; k < 8; ++k)
            r.c[k] = a.c[k] * x;
        return r;
    }

    Poly operator* (const Poly& a, const Poly& b) noexcept
    {
        Poly r;
        // The bound keeps the index inside c and drops powers from s^8 up; the largest product
        // formed here is degree 3 times degree 3, so nothing is lost.
        for (int i = 0; i < 8; ++i)
            for (int j = 0; i + j < 8; ++j)
                r.c[i + j] += a.c[i] * b.c[j];
        return r;
    }

    // Output load at the master wiper, Y(s) = Yn(s) / Yd(s): a passive RC admittance.
    const Poly loadDenominator { { 1.64953178442413e16, 111640335193.369, 15857.2148804626, 7.17718643871924e-05 } };
    // At s = 0 the ratio is about 4.43e-7 siemens, a load of roughly 2.26 Mohm.
    const Poly loadNumerator { { 7304812017.69363, 906998.228295001, 0.697948364103124, 1.75160335654951e-08 } };

    constexpr double kVolumePot = 250.0e3;   // ohm
    constexpr double kMasterPot = 1.0e6;     // ohm
    constexpr double kWiperLoad = 1.0e6;     // ohm, on both wipers
    constexpr double kArrayScale = 4.7e-8;   // arrays are stored divided by 47 nF

    double parallel (double x, double y) noexcept { return x * y / (x + y); }

    // Volume and master pots with their wiper loads and the output load, fed by a
    // Thevenin source with open-circuit transfer Q/P and output impedance Z/P.
    void volumeMasterSection (const Poly& P, const Poly& Q, const Poly& Z, float v, float g, int order, double* denominator, double* numerator) noexcept
    {
        // v and g must lie in 0..1, or a resistance turns negative. At v = 0.5 the upper part is
        // 125 kohm and the lower 125 kohm in parallel with 1 Mohm, about 111 kohm. At v = 0 Rvl is
        // 0, so the whole numerator vanishes.
        const double Rvu = (1.0 - static_cast<double> (v)) * kVolumePot;
        const double Rvl = parallel (static_cast<double> (v) * kVolumePot, kWiperLoad);
        const double Rgu = (1.0 - static_cast<double> (g)) * kMasterPot;
        const double Rgl = parallel (static_cast<double> (g) * kMasterPot, kWiperLoad);

        const Poly U = Z + P * Rvu;
        const Poly N = loadDenominator * Q * (Rgl * Rvl);
        // The divider equation is multiplied through by P, loadDenominator and the wiper's 1 + Y *
        // Rgl, which leaves no fractions; the loadNumerator part is what the load admittance adds.
        const Poly D = loadDenominator * (U * (Rgu + Rgl + Rvl) + P * (Rvl * (Rgu + Rgl)))
                       + loadNumerator * (U * (Rgu + Rvl) + P * (Rvl * Rgu)) * Rgl;

        for (int k = 0; k <= order; ++k)
        {
            // Dividing both arrays by the same constant leaves the transfer function unchanged.
            denominator[k] = D.c[k] / kArrayScale;
            numerator[k] = N.c[k] / kArrayScale;
        }
        numerator[0] = 0.0;
    }
} // namespace

void driveTonestackAnalog (const float parameters[9], double sourceResistance, double denominator[7], double numerator[7]) noexcept
{
    const float b = potTaper (parameters[2], 0.17f);
    const float m = potClamp (parameters[3]);
    const float t = potClamp (parameters[4]);
    const float v1 = potTaper (parameters[5], 0.17f);
    const float v2 = potTaper (parameters[6], 0.17f);
    const float g1 = potTaper (parameters[7], 0.17f);
    const float g2 = potTaper (parameters[8], 0.17f);
    const float v = parameters[0] >= 0.5f ? v2 : v1;
    const float g = parameters[1] >= 0.5f ? g2 : g1;

    const double R1 = 250.0e3, R3 = 25.0e3;
    const double R1u = (1.0 - static_cast<double> (t)) * R1;
    const double R1l = static_cast<double> (t) * R1;
    const double R2 = static_cast<double> (b) * 1.0e6;
    const double R3u = (1.0 - static_cast<double> (m)) * R3;
    const double R3l = static_cast<double> (m) * R3;
    const double R4 = 33000.01;
    const double C1 = 5.0e-10, C2 = 2.2e-8, C3 = 2.2e-8;
    const double Rs = sourceResistance;

    // Tone stack with its source as a Thevenin source at the treble wiper:
    // open-circuit transfer Q/P and output impedance Z/P, P(0) = 1.
    Poly P, Q, Z;
    P.c[0] = 1.0;
    // Each capacitor multiplies the resistance it sees with the other two open. With the mid
    // control at 0.5 and Rs = 0, C3 sees 12.5 + 33 kohm, a time constant of about 1 ms.
    P.c[1] = C1 * (R1 + R3 + R2 + Rs) + C2 * (R3 + R4 + R2 + Rs) + C3 * (R3l + R4 + Rs);
    P.c[2] = C1 * C2 * (R1 * (R3 + R4 + R2 + Rs) + R4 * (R3 + R2 + Rs))
             + C1 * C3 * ((R1 + R3u + R2) * (R3l + R4 + Rs) + R4 * (R3l + Rs))
             + C2 * C3 * (R3u + R2) * (R3l + R4 + Rs);
    P.c[3] = C1 * C2 * C3 * (R3u + R2) * (R1 * (R3l + R4 + Rs) + R4 * (R3l + Rs));

    // Q.c[0] stays zero: the capacitors block DC from the source to the wiper.
    Q.c[1] = C1 * (R1l + R3 + R2) + C2 * (R3 + R2) + C3 * R3l;
    Q.c[2] = C1 * C2 * (R1 * (R3 + R2) + R4 * (R1l + R3 + R2))
             + C1 * C3 * (R3l * (R1 + R3u + R2) + R4 * (R1l + R3 + R2))
             + C2 * C3 * R3l * (R3u + R2);
    Q.c[3] = C1 * C2 * C3 * (R3u + R2) * (R1 * R3l + R1l * R4 + R3l * R4);

    const double G2 = R1l * (R3 + R4 + R2 + Rs) + (R3 + R2) * (R4 + Rs);
    const double G3 = (R1l + R3u + R2) * (R3l + R4 + Rs) + R3l * (R4 + Rs);
    // With all capacitors open, the treble wiper reaches ground only through the lower treble,
    // bass and mid resistances.
    Z.c[0] = R1l + R3 + R2;
    Z.c[1] = C1 * (R1u + Rs) * (R1l + R3 + R2) + C2 * G2 + C3 * G3;
    Z.c[2] = C1 * C2 * (R1u * G2 + Rs * (R1l * (R3 + R4 + R2) + R4 * (R3 + R2)))
             + C1 * C3 * (R1u * G3 + Rs * ((R1l + R3u + R2) * (R3l + R4) + R3l * R4))
             + C2 * C3 * (R3u + R2) * (R1l * (R3l + R4 + Rs) + R3l * (R4 + Rs));
    Z.c[3] = C1 * C2 * C3 * (R3u + R2)
             * (R1u * (R1l * (R3l + R4 + Rs) + R3l * (R4 + Rs)) + Rs * (R1l * (R3l + R4) + R3l * R4));

    volumeMasterSection (P, Q, Z, v, g, 6, denominator, numerator);
}

void cleanVolumeMasterAnalog (const float parameters[4], double sourceResistance, double denominator[5], double numerator[5]) noexcept
{
    const float v = potRationalTaper (parameters[1]);
    const float g1 = potRationalTaper (parameters[2]);
    const float g2 = potRationalTaper (parameters[3]);
    const float g = parameters[0] >= 0.5f ? g2 : g1;

    constexpr double Cc = 4.7e-8; // coupling capacitor, farad

    // Coupling capacitor behind the source: Q/P = 1, Z/P = Rsrc + 1 / (Cc s).
    Poly P, Q, Z;
    // Both ratios are multiplied through by Cc * s to avoid a 1/s term. P(0) is therefore 0, but
    // Z.c[0] = 1 keeps the constant term of the final denominator above zero.
    P.c[1] = Cc;
    Q.c[1] = Cc;
    Z.c[0] = 1.0;
    Z.c[1] = Cc * sourceResistance;

    volumeMasterSection (P, Q, Z, v, g, 4, denominator, numerator);
}

} // namespace kx::amp
