/*
 * Checks first-order low-pass and high-pass filters through their coefficients and their output,
 * and array helpers on small inputs. Frequency responses are computed from the coefficients alone,
 * so those checks run no signal. The remaining filter tests feed single samples or bad settings
 * and compare exact values.
 */
#include "dsp/kit/FirstOrderFilters.h"
#include "dsp/kit/VectorOps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace
{
constexpr double pi = 3.14159265358979323846;

template <typename Filter>
double magnitudeDb (const Filter& f, double hz, double fs)
{
    // One sample of delay at hz on the unit circle. At 0 Hz it is 1, so the gain becomes (b0 + b1)
    // / (1 + a1).
    const auto z1 = std::polar (1.0, -2.0 * pi * hz / fs);
    const auto h = ((double) f.getB0() + (double) f.getB1() * z1) / (1.0 + (double) f.getA1() * z1);
    return 20.0 * std::log10 (std::abs (h));
}
} // namespace

TEST (FirstOrderFilters, CoefficientsArePrewarpedBilinearTransforms)
{
    kxdsp::FirstOrderLPF<float> lpf;
    kxdsp::FirstOrderHPF<float> hpf;
    lpf.calcCoefs (2500.0f, 48000.0f);
    hpf.calcCoefs (100.0f, 48000.0f);
    const double t = std::tan (pi * 2500.0 / 48000.0);
    EXPECT_NEAR (lpf.getB0(), t / (1.0 + t), 1e-7);
    EXPECT_EQ (lpf.getB0(), lpf.getB1());
    EXPECT_NEAR (lpf.getA1(), (t - 1.0) / (t + 1.0), 1e-7);
    EXPECT_EQ (hpf.getB1(), -hpf.getB0());

    // Pre-warped: -3.01 dB exactly at the cut-off; DC and Nyquist as the analog filters.
    EXPECT_NEAR (magnitudeDb (lpf, 2500.0, 48000.0), -3.0103, 0.001);
    EXPECT_NEAR (magnitudeDb (hpf, 100.0, 48000.0), -3.0103, 0.001);
    EXPECT_NEAR (magnitudeDb (lpf, 0.0, 48000.0), 0.0, 1e-5);
    // 1 Hz lies two decades below the cut-off, where a first-order slope gives about -40 dB.
    EXPECT_LT (magnitudeDb (hpf, 1.0, 48000.0), -39.0);
}

TEST (FirstOrderFilters, ChannelsKeepTheirOwnStateAndResetClearsThem)
{
    kxdsp::FirstOrderLPF<float> lpf;
    lpf.calcCoefs (1000.0f, 48000.0f);
    const float a = lpf.processSample (1.0f, 0);
    EXPECT_EQ (lpf.processSample (0.0f, 1), 0.0f);
    EXPECT_EQ (lpf.processSample (1.0f, 1), a);
    lpf.reset();
    EXPECT_EQ (lpf.processSample (1.0f, 0), a);
}

TEST (FirstOrderFilters, ACutOffAtOrAboveNyquistStaysStableAndABadOneIsIgnored)
{
    kxdsp::FirstOrderLPF<float> lpf;
    // Unlimited, t = tan (pi * 30 / 48) is about -2.41 and a1 = (t - 1) / (t + 1) about 2.41, a
    // pole outside the unit circle.
    lpf.calcCoefs (30000.0f, 48000.0f);
    EXPECT_LT (std::abs (lpf.getA1()), 1.0f);
    const float b0 = lpf.getB0();
    lpf.calcCoefs (std::nanf (""), 48000.0f);
    lpf.calcCoefs (1000.0f, 0.0f);
    EXPECT_EQ (lpf.getB0(), b0);
}

TEST (VectorOps, CopyMultiplyAndAdd)
{
    float a[] = { 1, 2, 3 }, b[] = { 4, 5, 6 };
    kxdsp::vec::multiply (a, b, 3);
    kxdsp::vec::add (a, b, 3);
    // By element, a goes from 4, 10, 18 to 8, 15, 24 and then 4, 7.5, 12.
    kxdsp::vec::multiply (a, 0.5f, 3);
    EXPECT_EQ (a[0], 4.0f);
    EXPECT_EQ (a[2], 12.0f);
    kxdsp::vec::copy (b, a, 2);
    EXPECT_EQ (b[1], 7.5f);
    EXPECT_EQ (b[2], 6.0f);
}
