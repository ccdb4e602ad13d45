/*
 * Checks the pedal from its parts up to the whole: first the soft clipper and the control laws,
 * then the bare circuit, then the DSP object that drives it. The circuit tests feed in tiny sines
 * and divide the phasor at one node by that at another, which gives the gain between them. The DSP
 * tests prepare first, then move the controls and run float buffers through in blocks. Node
 * voltages are read after the sample that produced them.
 */
#include "dsp/stages/overdrive/SaffrelSkyDSPImpl.h"
#include "dsp/stages/overdrive/tests/PedalTestSupport.h"

#include <gtest/gtest.h>

#include <complex>
#include <limits>
#include <vector>

using namespace kx::pedals;
using namespace pedaltest;
using Impl = SaffrelSkyDSP::Impl;

TEST (SaffrelSky, SoftClipperHasUnitySlopeAndIsBoundedAtOne)
{
    // At 1e-6 the curve must still be a straight line of slope one. The points below fit x - 4x^3
    // / 27 up to 1.5, where the slope reaches zero and the limit takes over: 0.75 gives 0.75 -
    // 0.0625 = 0.6875.
    EXPECT_NEAR (Impl::softClip (1e-6), 1e-6, 1e-15);
    struct Case { double x, y; };
    for (const auto& c : { Case { 0.0, 0.0 }, Case { 0.75, 0.6875 }, Case { 1.5, 1.0 }, Case { 2.0, 1.0 }, Case { 1e9, 1.0 },
                           Case { -1.5, -1.0 }, Case { -40.0, -1.0 } })
        EXPECT_DOUBLE_EQ (Impl::softClip (c.x), c.y) << c.x;
    for (double x = -3.0; x < 3.0; x += 0.01)
        ASSERT_LE (Impl::softClip (x), Impl::softClip (x + 0.01));
}

TEST (SaffrelSky, PotLaws)
{
    struct Case { const char* name; double got, expected; };
    // The laws receive 0.2f, not 0.2, hence the cast: the difference of 3e-9 moves the drive
    // resistance by about 0.0006 ohms, more than the 0.00003 ohms allowed below.
    const Case cases[] {
        { "blue 0", Impl::blueResistanceFor (0.0f), 50.0e3 },
        { "blue 1", Impl::blueResistanceFor (1.0f), 0.0 },
        { "drive 0.2", Impl::driveResistanceFor (0.2f), 500.0e3 * (std::pow (10.0, (double) 0.2f) - 1.0) / 9.0 },
        { "drive 1", Impl::driveResistanceFor (1.0f), 500.0e3 },
        { "white 0", Impl::whiteResistanceFor (0.0f), 51.5e3 },
        { "white 1", Impl::whiteResistanceFor (1.0f), 1.5e3 },
        { "level 0.1", Impl::levelGain (0.1), (std::pow (10.0, 0.1) - 1.0) / 9.0 * 2.0 },
        { "level 1", Impl::levelGain (1.0), 2.0 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (c.got, c.expected, 1e-9 * std::max (1.0, c.expected)) << c.name;
    EXPECT_NEAR (Impl::driveResistanceFor (0.2f), 32.5e3, 0.1e3);
    EXPECT_NEAR (Impl::levelGain (1.2), 3.3, 0.05);

    SaffrelSkyDSP dsp;
    dsp.setDrive (0.0f); // the knob never goes below 0.2: 0 acts as 0.2
    dsp.setWhite (7.0f);
    // NaN fails every ordered comparison, so a plain clamp could let it through; it has to end at
    // the lowest level instead.
    dsp.setLevel (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (dsp.getImpl().drive, 0.2f);
    EXPECT_EQ (dsp.getImpl().white, 1.0f);
    EXPECT_EQ (dsp.getImpl().level, 0.1f);
}

namespace
{
// Complex amplitude of f in a signal, from sample start over a whole number of periods.
std::complex<double> phasor (const std::vector<double>& y, int start, int length, double f, double fs)
{
    std::complex<double> sum;
    // The phase counts from sample 0 rather than from start, so phasors of two signals over the
    // same span can be divided for gain and phase shift. Over whole periods the constant 4.5 V
    // bias sums to zero.
    for (int n = 0; n < length; ++n)
        sum += y[(size_t) (start + n)] * std::polar (1.0, -2.0 * pi * f * (start + n) / fs);
    return 2.0 * sum / (double) length;
}
} // namespace

TEST (SaffrelSky, ClippingAmplifierIsNonInvertingWithItsNetworksGainAtSmallSignals)
{
    const double fs = 96000.0, f = 1000.0;
    struct Case { double drive, blue; };
    for (const auto& c : { Case { 32.5e3, 50.0e3 }, Case { 500.0e3, 50.0e3 }, Case { 100.0e3, 0.0 }, Case { 500.0e3, 0.0 } })
    {
        SaffrelSkyCircuit circuit (fs);
        circuit.setDriveResistance (c.drive);
        circuit.setBlueResistance (c.blue);
        // With Blue at 50 k, the 3.3 k resistor and 1 uF give a time constant of 53 ms, so one
        // second is nearly 19 of them. The 9600 samples measured hold 100 periods.
        const int settle = (int) fs, length = 9600;
        std::vector<double> e (settle + length), out (settle + length);
        for (int n = 0; n < settle + length; ++n)
        {
            // At the largest gain here, about 143, 10 uV becomes about 1.4 mV, small against the
            // 25.85 mV of Vt, so the linear formula below holds.
            circuit.process (1.0e-5 * std::sin (2.0 * pi * f * n / fs)); // far below the diodes' knee
            e[(size_t) n] = circuit.inputNodeVoltage();
            out[(size_t) n] = circuit.amplifierOutputVoltage();
        }
        EXPECT_NEAR (e[(size_t) settle], 4.5, 1e-3); // the input sits at its bias

        const std::complex<double> jw (0.0, 2.0 * pi * f);
        // Near 0 V the closed-form pair conducts like one diode, Is / Vt.
        const auto feedback = 1.0 / (1.0 / c.drive + jw * 47.0e-12 + 2.64e-9 / 0.02585);
        const auto groundNetwork = 1.0 / (jw * 47.0e-9 + 1.0 / (1.0 / (jw * 1.0e-6) + c.blue));
        const auto expected = 1.0 + feedback / (3.3e3 + groundNetwork);
        const auto measured = phasor (out, settle, length, f, fs) / phasor (e, settle, length, f, fs);
        EXPECT_NEAR (std::abs (measured) / std::abs (expected), 1.0, 0.005) << c.drive << " " << c.blue;
        EXPECT_NEAR (std::arg (measured), std::arg (expected), 0.03) << c.drive << " " << c.blue;
    }
}

TEST (SaffrelSky, WhiteMovesTheOutputCornerFrom309HzTo10_6kHz)
{
    const double fs = 96000.0;
    struct Case { double ohms, corner; };
    for (const auto& c : { Case { Impl::whiteResistanceFor (0.0f), 309.0 }, Case { Impl::whiteResistanceFor (1.0f), 10610.0 } })
    {
        EXPECT_NEAR (1.0 / (2.0 * pi * c.ohms * 10.0e-9), c.corner, 1.0);
        SaffrelSkyCircuit circuit (fs);
        circuit.setWhiteResistance (c.ohms);
        circuit.setBlueResistance (0.0); // the fastest ground leg: no slow bias drift under the measurement
        circuit.setDriveResistance (Impl::driveResistanceFor (0.2f));
        // One second holds 309 or 10610 full periods; a tenth of a second would hold 30.9 and
        // upset the phasors.
        const int settle = (int) fs, length = (int) fs; // whole periods of an integer frequency
        std::vector<double> in, out;
        for (int n = 0; n < settle + length; ++n)
        {
            out.push_back (circuit.process (1.0e-5 * std::sin (2.0 * pi * c.corner * n / fs)));
            in.push_back (circuit.amplifierOutputVoltage());
        }
        const double ratio = std::abs (phasor (out, settle, length, c.corner, fs)) / std::abs (phasor (in, settle, length, c.corner, fs));
        // The discrete low-pass behaves like the analogue one at the warped frequency 2 fs tan (pi
        // f / fs). At 10610 Hz this lowers the ratio from 0.707 to 0.692, so this check can be
        // tight while the -3 dB one is loose.
        const double bilinear = 1.0 / std::sqrt (1.0 + std::pow (2.0 * fs * std::tan (pi * c.corner / fs) * c.ohms * 10.0e-9, 2.0));
        EXPECT_NEAR (ratio, bilinear, 1e-4) << c.corner;
        EXPECT_NEAR (ratio, std::sqrt (0.5), 0.02) << c.corner; // -3 dB
    }
}

namespace
{
void prepareDsp (SaffrelSkyDSP& dsp, double fs, int block) { dsp.prepareToPlay (block, fs); }

std::vector<float> runDsp (SaffrelSkyDSP& dsp, std::vector<float> x, int block)
{
    for (size_t start = 0; start < x.size(); start += (size_t) block)
        dsp.process (x.data() + start, (int) std::min<size_t> ((size_t) block, x.size() - start));
    return x;
}
} // namespace

TEST (SaffrelSky, DCGivesNoOutputAndNonFiniteInputEntersAsSilence)
{
    const double fs = 48000.0;
    SaffrelSkyDSP dsp;
    prepareDsp (dsp, fs, 512);
    dsp.setDrive (1.0f);
    dsp.setLevel (1.2f);
    auto y = runDsp (dsp, std::vector<float> (3 * 48000, 0.5f), 512);
    EXPECT_LT (peak (y, 2 * 48000), 1e-6);

    std::vector<float> poisoned (4800, 0.0f);
    poisoned[10] = std::numeric_limits<float>::quiet_NaN();
    poisoned[20] = -std::numeric_limits<float>::infinity();
    y = runDsp (dsp, poisoned, 512);
    // A NaN kept in the circuit's state would spoil the samples after it. peak() would pass over
    // it, since std::max keeps p when the comparison is false, so each sample is tested by itself.
    for (float v : y)
        ASSERT_TRUE (std::isfinite (v));
}

TEST (SaffrelSky, ALevelChangeReachesItsGainAfterExactlyTheRampLength)
{
    SaffrelSkyDSP dsp;
    prepareDsp (dsp, 88200.0, 1024);
    auto& smoother = dsp.getImpl().levelSmoother;
    EXPECT_EQ (smoother.getRampLengthInSamples(), 881);
    std::vector<float> block (1024, 0.0f);
    dsp.setLevel (1.0f);
    dsp.process (block.data(), 1024);
    EXPECT_EQ (smoother.getCurrentValue(), 2.0);
    dsp.setLevel (0.1f);
    dsp.process (block.data(), 1024);
    const double target = Impl::levelGain ((double) 0.1f);
    // Index 880 is the 881st sample of the ramp. The block before was longer than the ramp, so
    // this one starts from a settled 2.0.
    EXPECT_NE (smoother.getSmoothedBuffer()[879], target);
    EXPECT_EQ (smoother.getSmoothedBuffer()[880], target);
}

TEST (SaffrelSky, PrepareStartsTheCircuitAtItsOperatingPoint)
{
    SaffrelSkyDSP dsp;
    prepareDsp (dsp, 96000.0, 256);
    dsp.setDrive (1.0f);
    dsp.setBlue (0.0f); // the slowest ground leg: 53 ms
    const auto y = runDsp (dsp, std::vector<float> (960, 0.0f), 256);
    EXPECT_NEAR (dsp.getImpl().circuit->inputNodeVoltage(), 4.5, 1e-9); // the input sits at its bias at once
    EXPECT_NEAR (dsp.getImpl().circuit->amplifierOutputVoltage(), 4.5, 1e-9);
    EXPECT_LT (peak (y), 1e-9); // nothing to settle

    // A new prepare puts the circuit back at its operating point.
    SaffrelSkyCircuit circuit (96000.0);
    // A tenth of a second of 110 Hz takes the circuit away from rest; after prepare, one silent
    // sample must already show the bias again.
    for (int n = 0; n < 9600; ++n)
        circuit.process (0.3 * std::sin (2.0 * pi * 110.0 * n / 96000.0));
    circuit.prepare (96000.0);
    circuit.process (0.0);
    EXPECT_NEAR (circuit.inputNodeVoltage(), 4.5, 1e-9);
    EXPECT_NEAR (circuit.amplifierOutputVoltage(), 4.5, 1e-9);
}
