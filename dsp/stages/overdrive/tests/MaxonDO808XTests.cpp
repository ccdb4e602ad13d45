/*
 * Checks the DO808X model by itself, partly through its sound and partly through the internals
 * that getImpl exposes. One group pins the parameter table, the control laws and the filter
 * coefficients to worked values; the other runs silence, sines and broken input and looks at
 * peaks, harmonics and the solver's counters. Most tests build the model at 44.1 kHz and then
 * prepare and reset it at the rate under test, so that coefficients left over from construction
 * would be noticed. Setting a control changes the laws' results at once, but the tone network only
 * reaches its target while samples are processed.
 */
#include "dsp/stages/overdrive/MaxonDO808X.h"
#include "dsp/stages/overdrive/MaxonDO808XImpl.h"
#include "dsp/stages/overdrive/tests/PedalTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <vector>

using namespace kx::pedals;
using namespace pedaltest;

namespace
{
// Takes x by value and processes that copy in place, so callers can reuse their input for another
// model.
std::vector<double> run (MaxonDO808X& model, std::vector<double> x)
{
    model.process (x.data(), x.data(), (int) x.size());
    return x;
}

// As the stage does it: built at 44.1 kHz, then prepared and reset.
void prepareAt (MaxonDO808X& model, float fs)
{
    model.prepareToPlay (fs);
    model.reset();
}
} // namespace

TEST (MaxonDO808X, BuildsWithItsTableAndIgnoresUnknownIndices)
{
    MaxonDO808X model (44100.0f);
    auto& impl = model.getImpl();
    // The position in this table is the index that setParameter takes, so reordering it would
    // redirect every caller that uses a number.
    const char* names[] { "Overdrive", "Tone", "Balance", "Direct", "Direct Eq", "Mod Lows", "Mod Highs", "Mod Tone", "Mod Diodes" };
    const float defaults[] { 0.0f, 0.5f, 0.5f, 0.0f, 1.0f, 0.5f, 0.5f, 0.5f, 0.5f };
    ASSERT_EQ (impl.getNumParameters(), 9);
    for (int i = 0; i < 9; ++i)
    {
        EXPECT_STREQ (impl.getParameter (i).name, names[i]);
        EXPECT_EQ (impl.getParameter (i).value, defaults[i]);
        EXPECT_EQ (impl.getParameter (i).defaultValue, defaults[i]);
    }

    // 9 is one past the last index and -1 one before the first; neither may touch a neighbour's
    // value.
    model.setParameter (9, 0.3f);
    model.setParameter (-1, 0.3f);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ (impl.getParameter (i).value, defaults[i]);
}

TEST (MaxonDO808X, ParameterLawsAndOutOfRangeValuesActAsTheNearestEnd)
{
    MaxonDO808X model (44100.0f);
    auto& impl = model.getImpl();

    struct DriveCase { float c; double rf; };
    // The lower half is linear, 37000 + 100000 * c, so 0.25 gives 62000. The upper half climbs
    // 450000, against 50000 in the lower. 1.7 and -3 have to give the same results as 1 and 0.
    for (const auto& d : { DriveCase { 0.0f, 37000.0 }, DriveCase { 0.25f, 62000.0 }, DriveCase { 0.5f, 87000.0 },
                           DriveCase { 1.0f, 537000.0 }, DriveCase { 1.7f, 537000.0 }, DriveCase { -3.0f, 37000.0 } })
    {
        model.setParameter (MaxonDO808X::overdrive, d.c);
        EXPECT_NEAR (impl.feedbackResistance, d.rf, 0.05) << d.c;
    }
    EXPECT_DOUBLE_EQ (impl.inputGain, std::pow (10.0, 9.0 / 20.0));

    model.setParameter (MaxonDO808X::modDiodes, 0.5f);
    // This is 17.868908 / (1 + 0.3 * 0.5), the same law as in the next case, where the divisor is
    // 1.11919.
    EXPECT_DOUBLE_EQ (impl.diodeK, 15.538181274183916);
    model.setParameter (MaxonDO808X::modDiodes, 0.3973f);
    EXPECT_NEAR (impl.diodeK, 17.868908465311502 / (1.0 + 0.3 * 0.3973), 1e-6);
    // The diode solver holds its own copy of k, which has to follow each change exactly.
    EXPECT_EQ (impl.diodes.getParameters().k, impl.diodeK);

    model.setParameter (MaxonDO808X::modLows, 0.7123f);
    // 3e-8 + 3.5615e-8 = 6.5615e-8.
    EXPECT_NEAR (impl.C3, 3e-8 + 5e-8 * 0.7123, 1e-15);

    model.setParameter (MaxonDO808X::direct, 0.0f); // no dry signal, unity wet gain
    EXPECT_EQ (impl.dryLevel, 0.0);
    EXPECT_EQ (impl.wetGain, 1.0);
    model.setParameter (MaxonDO808X::direct, 1.0f);
    // Full direct gives a dry gain of 0.75 * 2.512 = 1.884 while the wet path drops to 0.562.
    EXPECT_DOUBLE_EQ (impl.dryLevel * impl.dryBoost, 0.75 * std::pow (10.0, 8.0 / 20.0));
    EXPECT_DOUBLE_EQ (impl.wetGain, std::pow (10.0, -5.0 / 20.0));

    // NaN compares false with both ends of a range, so it needs a defined result: it counts as the
    // lower end, 0.
    model.setParameter (MaxonDO808X::tone, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (impl.getParameter (MaxonDO808X::tone).value, 0.0f);
}

TEST (MaxonDO808X, CouplingHighPassHasItsCornerAtTheRateOfTheTimeConstant)
{
    for (float fs : { 88200.0f, 192000.0f })
    {
        MaxonDO808X model (44100.0f);
    prepareAt (model, fs);
        // u is the time constant in samples: 599.76 at 88.2 kHz, which gives alpha = 0.998335.
        // Solving alpha for tau again has to yield the same 6.8 ms at both rates.
        const double u = 0.0068 * fs;
        EXPECT_DOUBLE_EQ (model.getImpl().couplingAlpha, u / (1.0 + u));
        // alpha = tau / (tau + 1/fs): the RC high-pass of tau = 6.8 ms, corner 23.405 Hz.
        const double tau = model.getImpl().couplingAlpha / ((1.0 - model.getImpl().couplingAlpha) * fs);
        EXPECT_NEAR (1.0 / (2.0 * pi * tau), 23.405138689984607, 1e-9);
    }
}

TEST (MaxonDO808X, DirectEqIsMatchedAtDCAndLiftsTheHighsByItsShelfGain)
{
    MaxonDO808X model (96000.0f);
    model.setParameter (MaxonDO808X::directEq, 0.39f);
    const auto& eq = model.getImpl().directEq;
    // Evaluates the first-order transfer function on the unit circle straight from the
    // coefficients, so no audio has to run and no transient disturbs the result.
    auto gainAt = [&] (double f)
    {
        const double w = 2.0 * pi * f / 96000.0;
        const std::complex<double> z1 = std::polar (1.0, -w);
        return std::abs ((eq.b0 + eq.b1 * z1) / (1.0 + eq.a1 * z1));
    };
    // With 0.39 the gain at DC is -2.34 dB, a factor of 0.764.
    EXPECT_NEAR (gainAt (0.0), std::pow (10.0, -6.0 * 0.39 / 20.0), 1e-6);
    // The lift is 2.81 dB, a factor of 1.382. The tolerance is wide because a first-order shelf
    // only approaches its end gain gradually.
    EXPECT_NEAR (gainAt (20000.0) / gainAt (0.0), std::pow (10.0, 7.2 * 0.39 / 20.0), 0.03);
}

TEST (MaxonDO808X, ToneChangeSettlesAfter688SmoothingUpdates)
{
    struct Case { float fs; int minSamples, maxSamples; };
    // At 88.2 kHz the network updates every second sample. The 688th update therefore falls on
    // sample 1375 or 1376, depending on where in the pair the change arrives.
    for (const auto& c : { Case { 44100.0f, 688, 688 }, Case { 88200.0f, 2 * 687 + 1, 2 * 688 } })
    {
        MaxonDO808X model (44100.0f);
    prepareAt (model, c.fs);
        auto& tone = *model.getImpl().toneNetwork;
        // Tone is first brought to rest at 0, so that the measured move covers the full range from
        // 0 to 1.
        model.setParameter (MaxonDO808X::tone, 0.0f);
        std::vector<double> x (1);
        while (tone.isActive())
            model.process (x.data(), x.data(), 1);

        model.setParameter (MaxonDO808X::tone, 1.0f);
        int samples = 0;
        // The limit turns a tone that never settles into a failed check instead of an endless
        // loop.
        while (tone.isActive() && samples < 100000)
        {
            model.process (x.data(), x.data(), 1);
            ++samples;
        }
        EXPECT_GE (samples, c.minSamples) << c.fs;
        EXPECT_LE (samples, c.maxSamples) << c.fs;
        EXPECT_NEAR (tone.getFilter().getParameter (0), 1.0f, 0.001f);
        EXPECT_EQ (tone.getUpdateInterval(), c.fs > 50000.0f ? 2 : 1);
    }
}

TEST (MaxonDO808X, SilenceStaysSilenceAtTheQuiescentPoint)
{
    MaxonDO808X model (44100.0f);
    prepareAt (model, 96000.0f);
    for (int i = 0; i < 9; ++i)
        model.setParameter (i, 0.5f);
    const auto y = run (model, std::vector<double> (2 * 96000, 0.0));
    // What is left is the output coupling capacitor settling from the stated
    // rest voltage (3.86075 V) to the exact one: below -110 dB, dying away.
    EXPECT_LT (peak (y), 3e-6);
    // The second of the two seconds must peak below 40 % of the whole run, which tells a dying
    // transient from a constant offset or an oscillation.
    EXPECT_LT (peak (y, 96000), 0.4 * peak (y));
    const auto stats = model.getImpl().newtonStatistics();
    EXPECT_EQ (stats.failures, 0u);
    EXPECT_EQ (stats.unconverged, 0u);
    // Bounds the average work: at rest a solve should need no more than two or three Newton steps.
    EXPECT_LE ((double) stats.iterations / (double) stats.solves, 2.5);
}

TEST (MaxonDO808X, MoreDriveGivesMoreOddHarmonics)
{
    const double fs = 96000.0;
    const auto x = sine (110.0, 0.1, fs, (int) fs); // 0.1 V, a guitar pickup's level
    double previous = 0.0;
    for (float drive : { 0.0f, 0.5f, 1.0f })
    {
        // A new model for each drive value, so that no state from the previous run enters the
        // comparison.
        MaxonDO808X model (44100.0f);
    prepareAt (model, (float) fs);
        model.setParameter (MaxonDO808X::overdrive, drive);
        model.setParameter (MaxonDO808X::balance, 1.0f);
        const auto y = run (model, x);
        // Measures the second half of the run, after the start has settled. Half a second holds
        // exactly 55 cycles of 110 Hz, so the harmonics fall on whole cycles.
        const double odd = oddHarmonicRatio (y, 48000, 48000, 110.0, fs);
        // The first pass only has to exceed 0; after that each drive value must raise the ratio by
        // more than 10 %.
        EXPECT_GT (odd, previous * 1.1) << "drive " << drive;
        EXPECT_LT (peak (y, 48000), 5.0) << "drive " << drive; // bounded by the diodes and the tone network
        previous = odd;
        EXPECT_EQ (model.getImpl().newtonStatistics().failures, 0u);
        EXPECT_EQ (model.getImpl().newtonStatistics().unconverged, 0u);
    }
}

TEST (MaxonDO808X, NonFiniteAndHugeInputsLeaveTheOutputFinite)
{
    const double fs = 96000.0;
    MaxonDO808X model (44100.0f);
    prepareAt (model, (float) fs);
    auto x = sine (110.0, 0.1, fs, 9600);
    // The two bad samples stand apart with ordinary signal between them, so the model has to
    // recover from the first before the second arrives.
    x[100] = std::numeric_limits<double>::quiet_NaN();
    x[200] = std::numeric_limits<double>::infinity();
    for (int i = 300; i < 500; ++i)
        x[(size_t) i] = (i % 2 == 0 ? 1.0 : -1.0) * 1.0e300; // acts as +-100 V
    const auto y = run (model, x);
    for (double v : y)
        ASSERT_TRUE (std::isfinite (v));
    EXPECT_EQ (model.getImpl().newtonStatistics().failures, 0u);
    EXPECT_EQ (model.getImpl().newtonStatistics().unconverged, 0u);
    EXPECT_LT (peak (run (model, sine (110.0, 0.1, fs, 9600)), 4800), 5.0); // and it plays on
}

TEST (MaxonDO808X, AFailedSolveKeepsTheLastGoodStateAndIsCounted)
{
    MaxonDO808X model (44100.0f);
    prepareAt (model, 96000.0f);
    auto& impl = model.getImpl();
    run (model, sine (110.0, 0.1, 96000.0, 1000));
    // A copy, not a reference, since the run below works on impl.state itself.
    const auto before = impl.state;

    impl.g2 = std::numeric_limits<double>::infinity(); // every input-transistor step becomes NaN
    const auto y = run (model, sine (110.0, 0.1, 96000.0, 10));
    for (double v : y)
        ASSERT_TRUE (std::isfinite (v));
    // Ten samples give ten failures, so each sample's failed solve is counted once.
    EXPECT_EQ (impl.inputStats.failures, 10u);
    EXPECT_EQ (impl.state.ve, before.ve);
    EXPECT_EQ (impl.state.vn, before.vn);
    EXPECT_EQ (impl.state.i2, before.i2);

    model.prepareToPlay (96000.0f); // the conductance is right again: solving resumes
    run (model, sine (110.0, 0.1, 96000.0, 10));
    // Still 10: preparing does not clear the counter, and the new run adds nothing to it.
    EXPECT_EQ (impl.inputStats.failures, 10u);
    EXPECT_NE (impl.state.ve, before.ve);
}

TEST (MaxonDO808X, ResetReturnsToTheQuiescentPoint)
{
    const double fs = 88200.0;
    // Both models keep their default controls, so any difference can only come from state that
    // reset left behind.
    MaxonDO808X fresh (44100.0f);
    prepareAt (fresh, (float) fs);
    MaxonDO808X used (44100.0f);
    prepareAt (used, (float) fs);
    run (used, sine (110.0, 0.3, fs, 20000));
    used.reset();
    const auto x = sine (220.0, 0.05, fs, 4000);
    const auto a = run (fresh, x);
    const auto b = run (used, x);
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_NEAR (a[i], b[i], 1e-9) << i;
}
