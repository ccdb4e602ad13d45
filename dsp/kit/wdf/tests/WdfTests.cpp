#include "dsp/kit/wdf/WDF.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace kxdsp::wdf;

namespace
{
constexpr double pi = 3.14159265358979323846;

// Steady-state amplitude of a sine at f through a per-sample step function,
// by correlation over a whole number of periods (f must divide fs / 10).
template <typename Step>
double sineGain (double f, double fs, Step&& step)
{
    const int settle = (int) (fs * 0.2), measure = (int) (fs * 0.1);
    double re = 0.0, im = 0.0;
    for (int n = 0; n < settle + measure; ++n)
    {
        const double phase = 2.0 * pi * f * n / fs;
        const double y = step (std::sin (phase));
        if (n >= settle)
        {
            re += y * std::sin (phase);
            im += y * std::cos (phase);
        }
    }
    return 2.0 * std::hypot (re, im) / measure;
}

// RC low-pass: source -> inverter -> series (R, C); output across C.
struct RCLowPass
{
    RCLowPass (double r, double c, double fs) : R (r), C (c, fs) {}

    double step (double x)
    {
        source.setVoltage (x);
        source.process();
        return C.voltage();
    }

    Resistor<double> R;
    Capacitor<double> C;
    Series<double, Resistor<double>, Capacitor<double>> rc { R, C };
    PolarityInverter<double, decltype (rc)> inverted { rc };
    IdealVoltageSource<double, decltype (inverted)> source { inverted };
};

// The trapezoidal capacitor is the bilinear transform of the analog RC filter.
double bilinearRCGain (double f, double fs, double tau)
{
    const double w = 2.0 * fs * std::tan (pi * f / fs);
    return 1.0 / std::sqrt (1.0 + (w * tau) * (w * tau));
}
} // namespace

TEST (WaveDigitalFilter, RCLowPassMatchesTheAnalyticResponse)
{
    const double fs = 48000.0, r = 10.0e3, c = 15.9155e-9; // corner about 1 kHz
    for (double f : { 50.0, 500.0, 1000.0, 3000.0, 12000.0 })
    {
        RCLowPass lp (r, c, fs);
        const double gain = sineGain (f, fs, [&] (double x) { return lp.step (x); });
        EXPECT_NEAR (gain, bilinearRCGain (f, fs, r * c), 1e-6) << f << " Hz";
        if (f <= 1000.0)
        { // well below Nyquist, the analog response itself
            EXPECT_NEAR (gain, 1.0 / std::sqrt (1.0 + std::pow (2.0 * pi * f * r * c, 2.0)), 2e-3) << f << " Hz";
        }
    }
}

TEST (WaveDigitalFilter, AResistanceChangeReachesTheRootAndACapacitorChargesFromRest)
{
    const double fs = 96000.0;
    RCLowPass lp (10.0e3, 10.0e-9, fs);
    lp.R.setResistance (1.0e3); // corner moves from 1.6 kHz to 16 kHz
    const double gain = sineGain (4800.0, fs, [&] (double x) { return lp.step (x); });
    EXPECT_NEAR (gain, bilinearRCGain (4800.0, fs, 1.0e3 * 10.0e-9), 1e-6);

    // Step response from an uncharged capacitor: 1 - exp(-t/tau) at t = tau.
    RCLowPass rest (1.0e3, 1.0e-6, fs);
    double v = 0.0;
    for (int n = 0; n < (int) std::lround (1.0e-3 * fs); ++n)
        v = rest.step (1.0);
    EXPECT_NEAR (v, 1.0 - std::exp (-1.0), 5e-3);

    // A capacitor charged to the source's voltage stands there.
    RCLowPass charged (1.0e3, 1.0e-6, fs);
    charged.C.charge (2.0);
    for (int n = 0; n < 100; ++n)
        ASSERT_NEAR (charged.step (2.0), 2.0, 1e-12);
}

namespace
{
// An open circuit as root: no current, so it reflects what it receives.
template <typename Subtree>
struct OpenCircuit : ImpedanceListener
{
    explicit OpenCircuit (Subtree& s) : next (s) { next.connectToParent (this); }
    void impedanceChanged() noexcept override {}
    void process() { next.incident (next.reflected()); }
    Subtree& next;
};
} // namespace

TEST (WaveDigitalFilter, DividersAndSourcesGiveTheirDCValues)
{
    // 9 V through 2 kOhm into 1 kOhm, the loop closed by an ideal 0 V source.
    ResistiveVoltageSource<double> vs (2.0e3, 9.0);
    Resistor<double> lower (1.0e3);
    Series<double, decltype (vs), decltype (lower)> loop (vs, lower);
    IdealVoltageSource<double, decltype (loop)> shortCircuit (loop, 0.0);
    shortCircuit.process();
    EXPECT_NEAR (lower.voltage(), -3.0, 1e-12); // series orientation: v0 = -(v1 + v2)
    EXPECT_NEAR (vs.voltage(), 3.0, 1e-12);
    EXPECT_NEAR (vs.current(), -3.0e-3, 1e-15);
    EXPECT_NEAR (lower.current(), -3.0e-3, 1e-15);

    // 2 mA into 1 kOhm (Norton) in parallel with 3 kOhm, nothing else: 1.5 V.
    ResistiveCurrentSource<double> is (1.0e3, 2.0e-3);
    Resistor<double> load (3.0e3);
    Parallel<double, decltype (is), decltype (load)> node (is, load);
    OpenCircuit<decltype (node)> open (node);
    open.process();
    EXPECT_NEAR (load.voltage(), 1.5, 1e-12);
    EXPECT_NEAR (is.voltage(), 1.5, 1e-12);
    EXPECT_NEAR (load.current(), 0.5e-3, 1e-15);

    // The inverter swaps the sign of its child's voltage and follows its resistance.
    ResistiveVoltageSource<double> battery (1.0, 2.0);
    PolarityInverter<double, decltype (battery)> flipped (battery);
    OpenCircuit<decltype (flipped)> unloaded (flipped);
    unloaded.process();
    EXPECT_NEAR (battery.voltage(), 2.0, 1e-15);
    EXPECT_NEAR (flipped.voltage(), -2.0, 1e-15);
    battery.setResistance (4.0);
    EXPECT_EQ (flipped.portResistance(), 4.0);
}

TEST (WaveDigitalFilter, WrightOmegaSolvesItsEquation)
{
    for (double x = -50.0; x <= 1000.0; x += (x < 10.0 ? 0.0137 : 1.37))
    {
        const double w = wrightOmega (x);
        ASSERT_GT (w, 0.0) << x;
        // Relative residual of w + ln w = x, scaled by the derivative 1 + 1/w.
        const double residual = (w + std::log (w) - x) / (1.0 + 1.0 / w);
        EXPECT_LE (std::abs (residual), 4e-15 * std::max (1.0, w)) << "x = " << x;
    }
    EXPECT_DOUBLE_EQ (wrightOmega (1.0), 1.0);
    EXPECT_DOUBLE_EQ (wrightOmega (-100.0), std::exp (-100.0));
    EXPECT_TRUE (std::isnan (wrightOmega (std::nan (""))));
}

namespace
{
// Diode pair fed from a resistive voltage source.
struct DiodeDivider
{
    DiodeDivider (double r, double Is, double Vt) : source (r), diodes (source, Is, Vt) {}

    double voltageFor (double volts)
    {
        source.setVoltage (volts);
        diodes.process();
        return diodes.voltage();
    }

    ResistiveVoltageSource<double> source;
    DiodePair<double, decltype (source)> diodes;
};

// The exact pair: (Vs - v) / R = 2 Is sinh (v / Vt), solved by bisection then Newton.
double exactPairVoltage (double Vs, double R, double Is, double Vt)
{
    auto f = [&] (double v) { return (Vs - v) / R - 2.0 * Is * std::sinh (v / Vt); };
    double lo = std::min (0.0, Vs), hi = std::max (0.0, Vs);
    for (int i = 0; i < 200; ++i)
    {
        const double mid = 0.5 * (lo + hi);
        (f (mid) > 0.0 ? lo : hi) = mid;
    }
    double v = 0.5 * (lo + hi);
    for (int i = 0; i < 5; ++i)
        v -= f (v) / (-1.0 / R - 2.0 * Is / Vt * std::cosh (v / Vt));
    return v;
}
} // namespace

TEST (WaveDigitalFilter, DiodePairMatchesTheExactPairWithinTheLeftOutReverseCurrent)
{
    struct Case
    {
        const char* name;
        double R, Is, Vt;
    };
    const Case cases[] {
        { "pedal clipper, 100 kOhm", 100.0e3, 2.64e-9, 0.02585 },
        { "silicon, 1 kOhm", 1.0e3, 1.0e-14, 0.02585 },
        { "germanium-like, 10 kOhm", 10.0e3, 1.0e-6, 0.0259 * 1.3 },
    };
    for (const auto& c : cases)
    {
        DiodeDivider wdf (c.R, c.Is, c.Vt);
        for (double Vs = -20.0; Vs <= 20.0; Vs += 0.0173)
        {
            const double v = wdf.voltageFor (Vs);
            const double reference = exactPairVoltage (Vs, c.R, c.Is, c.Vt);
            ASSERT_LE (std::abs (v - reference), c.R * c.Is + 1e-12) << c.name << " at " << Vs << " V";
        }
        EXPECT_NEAR (wdf.voltageFor (0.0), 0.0, 1e-15) << c.name;
    }
}

TEST (WaveDigitalFilter, DiodeClipperFollowsAResistanceChangeBelowIt)
{
    DiodeDivider wdf (1.0e3, 2.64e-9, 0.02585);
    const double before = wdf.voltageFor (5.0);
    wdf.source.setResistance (100.0e3); // less current: a lower diode voltage
    const double after = wdf.voltageFor (5.0);
    EXPECT_NEAR (after, exactPairVoltage (5.0, 100.0e3, 2.64e-9, 0.02585), 100.0e3 * 2.64e-9);
    EXPECT_LT (after, before);
}
