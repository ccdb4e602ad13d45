// Load model 0: the loudspeaker load whose frequency-dependent part is shunted
// by the level resistance G = 40 p3.

#include "dsp/amp/power/tests/PowerAmpTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace kx::amp;
using namespace kx::amp::testing;
using P = QRTMorvane100PowerAmpReactive;

namespace
{
// Expected values for one parameter set, with the suffix 0 or 2 naming the filter variant. A
// complex pair is listed once, by its root with the positive imaginary part, and counts twice:
// poles0 of setting A has seven entries but nine roots, matching order 9, while the variant 2
// lists give eight.
struct Reference
{
    const char* name;
    ReactiveSettings settings;
    double gain0, gain2;
    std::vector<RootSpec> poles0, zeros0, poles2, zeros2; // rad/s
    double v0Db[10], v2Db[10];
};

// In Hz, and index for index the frequencies of v0Db and v2Db, so the three arrays have to change
// together.
const double frequencies[10] = { 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000 };

const Reference references[] = {
    { "setting A (F 1.414, G 4)",
      { 0.5f, 0.5f, 0.0f, 0.1f, 0.5f, 0.0f },
      13.631, 0.7419,
      { { -421.3, 629.7 }, { -1147, 0 }, { -4464, 1941 }, { -6.855e5, 0 }, { -5.016e6, 0 }, { -8.208e6, 0 }, { -3.929e8, 0 } },
      { { -310.9, 677.0 }, { -1038, 0 }, { -6687, 0 }, { -8575, 0 }, { 4.608e6, 4.922e6 }, { -7.132e6, 0 }, { -2.202e8, 0 } },
      { { -310.9, 677.0 }, { -1104, 0 }, { -6702, 0 }, { -8575, 0 }, { -2.362e5, 0 }, { -7.132e6, 0 }, { -2.024e8, 0 } },
      { { -751.9, 404.1 }, { -1104, 0 }, { -3611, 0 }, { -6700, 0 }, { -2.362e5, 0 }, { -1.290e7, 0 }, { -2.023e8, 0 } },
      { 22.63, 22.24, 20.73, 22.24, 22.63, 20.59, 18.01, 16.53, 16.23, 16.05 },
      { -2.32, -0.92, 2.66, -0.42, -2.38, -0.60, 1.28, 2.31, 2.49, 2.54 } },
    { "setting B (F 1, G 20)",
      { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f },
      15.235, 0.7419,
      { { -159.5, 703.8 }, { -1160, 0 }, { -6083, 0 }, { -8679, 0 }, { -1.223e6, 5.025e5 }, { -7.005e6, 0 }, { -3.962e8, 0 } },
      { { -85.69, 718.4 }, { -1038, 0 }, { -6685, 0 }, { -2.524e4, 0 }, { -2.570e6, 0 }, { 4.608e6, 4.922e6 }, { -2.202e8, 0 } },
      { { -85.69, 718.4 }, { -1104, 0 }, { -6700, 0 }, { -2.524e4, 0 }, { -2.362e5, 0 }, { -2.570e6, 0 }, { -2.024e8, 0 } },
      { { -380.6, 653.7 }, { -1104, 0 }, { -6700, 0 }, { -7102, 0 }, { -2.362e5, 0 }, { -8.356e6, 0 }, { -2.024e8, 0 } },
      { 23.65, 23.56, 20.83, 23.62, 23.81, 22.57, 19.97, 16.36, 15.05, 14.59 },
      { -2.45, -1.50, 6.32, -1.04, -2.44, -1.07, 1.84, 5.70, 7.05, 7.48 } },
};

} // namespace

TEST (PowerAmpLevelLoad, ReferenceResponsesAtSettingsAAndB)
{
    for (const auto& r : references)
    {
        const auto v0 = makeReactive (0, r.settings);
        const auto v2 = makeReactive (2, r.settings);

        // The gain tolerances here and the 0.005 dB below are half a unit of the last digit
        // printed in the table, so tightening them would fail on the table's own rounding.
        EXPECT_NEAR (dcGain (*v0), r.gain0, 5e-4) << r.name;
        EXPECT_NEAR (dcGain (*v2), r.gain2, 5e-5) << r.name;

        std::string why;
        // Roots do not change when a polynomial is scaled, so matching poles and zeros leave the
        // gain open; the DC gain above and the magnitudes below pin it.
        EXPECT_TRUE (rootsMatch (rootsOf (v0->analogDenominator.data()), r.poles0, 1.0, 1e-3, why)) << r.name << ", variant 0 poles: " << why;
        EXPECT_TRUE (rootsMatch (rootsOf (v0->analogNumerator.data()), r.zeros0, 1.0, 1e-3, why)) << r.name << ", variant 0 zeros: " << why;
        EXPECT_TRUE (rootsMatch (rootsOf (v2->analogDenominator.data()), r.poles2, 1.0, 1e-3, why)) << r.name << ", variant 2 poles: " << why;
        EXPECT_TRUE (rootsMatch (rootsOf (v2->analogNumerator.data()), r.zeros2, 1.0, 1e-3, why)) << r.name << ", variant 2 zeros: " << why;

        for (int i = 0; i < 10; ++i)
        {
            EXPECT_NEAR (analogMagnitudeDb (*v0, frequencies[i]), r.v0Db[i], 0.005) << r.name << ", variant 0, " << frequencies[i] << " Hz";
            EXPECT_NEAR (analogMagnitudeDb (*v2, frequencies[i]), r.v2Db[i], 0.005) << r.name << ", variant 2, " << frequencies[i] << " Hz";
        }
    }
}

TEST (PowerAmpLevelLoad, ClosedFormConsequences)
{
    // Lowest and highest coefficients follow short closed forms in G, Rp, Rd, Rm and F.
    struct Case { ReactiveSettings s; };
    // The divisors below contain G as a factor, so a case needs a level above 0. The third case
    // goes to the ends of the controls, with Rp = Rd = 1 ohm and Rm = 58000 ohm, and its load
    // value 0.1 still selects model 0 because 5 * 0.1 is below 1.
    const Case cases[] = { { { 0.5f, 0.5f, 0.0f, 0.1f, 0.5f, 0.0f } }, { { 0.2f, 0.9f, 1.0f, 0.7f, 0.1f, 0.0f } },
                           { { 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.1f } } };
    for (const auto& c : cases)
    {
        // Taking the control values from the class's own laws keeps this test to the network; a
        // changed taper would move both sides alike.
        const double G = P::levelResistance (c.s.level), Rp = P::presenceResistance (c.s.presence);
        const double Rd = P::depthResistance (c.s.depth), Rm = P::feedbackResistance (c.s.feedbackTrim);
        const double F = P::feedbackFactor (c.s.feedback);
        const auto v0 = makeReactive (0, c.s);
        const auto v2 = makeReactive (2, c.s);
        const std::string name = "G " + std::to_string (G) + ", Rd " + std::to_string (Rd);

        constexpr double tol = 1e-9;
        // The coefficients range over dozens of powers of ten, so each is divided by its closed
        // form and the quotient compared with 1, which makes the tolerance relative.
        EXPECT_NEAR (v0->analogDenominator[0] / (G * (1.309823263e30 + 3.410144134e26 * (Rd + Rm) + 2.505613581e31 * F + 1.060271788e27 * F * F)), 1.0, tol) << name;
        EXPECT_NEAR (v0->analogNumerator[0] / (G * (3.380929601e31 + 7.225458827e27 * (Rd + Rm) + 2.246517992e28 * F * F)), 1.0, tol) << name;
        EXPECT_NEAR (v0->analogDenominator[9] / (G * Rd * Rp * (2.053739807e-26 * Rm + 6.385426222e-26 * F * F)), 1.0, tol) << name;
        // With equal s^9 coefficients the gain of variant 0 tends to exactly 1 at very high
        // frequencies.
        EXPECT_EQ (v0->analogDenominator[9], v0->analogNumerator[9]) << name;

        EXPECT_NEAR (v2->analogDenominator[0] / (G * (6.432922538e34 + 1.574885504e31 * (Rd + Rm) + 4.896586783e31 * F * F)), 1.0, tol) << name;
        EXPECT_NEAR (v2->analogNumerator[0] / (G * (4.772977806e34 + 1.168503664e31 * (Rd + Rm) + 1.205156017e29 * F)), 1.0, tol) << name;
        EXPECT_NEAR (v2->analogDenominator[8] / (G * Rd * Rp * (8.762623175e-15 * Rm + 2.724448522e-14 * F * F)), 1.0, tol) << name;
        EXPECT_NEAR (v2->analogNumerator[8] / (G * Rd * Rp * (6.501524881e-15 * Rm + 2.724448522e-14 * F)), 1.0, tol) << name;
        // Variant 2 has order 8, and its unused top coefficient must be exactly zero; a rounding
        // residue would add a spurious, very distant pole.
        EXPECT_EQ (v2->analogDenominator[9], 0.0);

        // The gain at s = 0 depends on neither G nor Rp.
        const double s = Rd + Rm, f2 = 3.10917 * F * F;
        // G cancels because it is a factor of both constant terms. The first case has Rd = 142201,
        // Rm = 39000 and F = 1.414, so s = 181201 and the gain is 21.1881 * 185886 / 288942 =
        // 13.631, the value listed for setting A. The constants carry about six digits, hence the
        // wider tolerance.
        EXPECT_NEAR (dcGain (*v0), 21.1881 * (4679.19 + s + f2) / (3840.96 + s + 73475.3 * F + f2), 1e-4 * dcGain (*v0)) << name;
        EXPECT_NEAR (dcGain (*v2), 0.741961 * (4084.69 + s + 0.0103137 * F) / (4084.69 + s + f2), 1e-5) << name;
    }
}

// A level of 0 reduced the load to 3.5 ohm through a common factor s Nf(s) of every
// coefficient: a pole and a zero at s = 0 (a0 = b0 = 0), which a section cascade turns into
// an integrator.  The filter now writes the plain resistive load instead.
TEST (PowerAmpLevelLoad, ZeroLevelLeavesNoPoleAtTheOrigin)
{
    for (int variant : { 0, 2 })
        for (float feedback : { 0.0f, 1.0f })
        {
            ReactiveSettings zero { 0.5f, 0.5f, feedback, 0.0f, 0.5f, 0.0f };
            const auto f = makeReactive (variant, zero);
            EXPECT_NE (f->analogDenominator[0], 0.0) << "variant " << variant;
            EXPECT_NE (f->analogNumerator[0], 0.0) << "variant " << variant;
            // The comparison is strict, so a pole at the origin fails as well as one in the right
            // half-plane.
            for (const auto& p : rootsOf (f->analogDenominator.data()))
                EXPECT_LT (p.real(), 0.0) << "variant " << variant;

            // The response is the limit of a vanishing level.
            ReactiveSettings tiny = zero;
            // This gives G = 4e-6 ohm, small enough to stand for the limit yet not zero, so the
            // general formulas still apply.
            tiny.level = 1e-7f;
            const auto g = makeReactive (variant, tiny);
            // The DC gain does not depend on G, so it must agree almost to rounding. At other
            // frequencies the response merely approaches the limit, and 1e-3 dB is allowed.
            EXPECT_NEAR (dcGain (*f), dcGain (*g), 1e-9 * std::abs (dcGain (*g)));
            for (double hz : { 20.0, 100.0, 1000.0, 10000.0 })
                EXPECT_NEAR (analogMagnitudeDb (*f, hz), analogMagnitudeDb (*g, hz), 1e-3) << "variant " << variant << ", " << hz << " Hz";
        }
}
