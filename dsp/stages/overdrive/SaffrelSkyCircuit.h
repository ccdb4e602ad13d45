#pragma once

// The Saffrel Sky clipping amplifier as four wave digital trees, evaluated one
// after the other every sample.  An ideal operational amplifier runs as a
// non-inverting stage: both its inputs sit at e, the current the ground leg
// draws flows through the feedback network, and the output is e + vd.
//
//   1 input coupling: Vin -> 47 nF -> e, biased to 4.5 V through 510 kOhm
//   2 ground leg:     e -> 3.3 kOhm -> (47 nF || (1 uF + Blue)) -> 4.5 V
//   3 feedback:       drive resistance || 47 pF || diode pair, carrying that current
//   4 output filter:  e + vd -> White + 1.5 kOhm -> 10 nF to ground
//
// Voltages are physical (volts against ground, across elements in their
// circuit orientation), so the stage does not invert.

#include "dsp/kit/wdf/WDF.h"

namespace kx::pedals
{

namespace saffrel
{
    // Volts, ohms, farads, amperes.
    constexpr double bias = 4.5;
    constexpr double inputBiasResistance = 510.0e3, inputCapacitance = 47.0e-9;
    constexpr double groundLegResistance = 3.3e3, groundLegSmallCap = 47.0e-9, groundLegBigCap = 1.0e-6;
    constexpr double feedbackCapacitance = 47.0e-12;
    constexpr double diodeIs = 2.64e-9, diodeVt = 0.02585;
    constexpr double outputCapacitance = 10.0e-9;
    constexpr double blueMax = 50.0e3, driveMax = 500.0e3, whiteMax = 50.0e3, whiteMin = 1.5e3;
} // namespace saffrel

class SaffrelSkyCircuit
{
public:
    explicit SaffrelSkyCircuit (double sampleRate);

    /** Takes the rate and starts at the operating point with no input: the
        input coupling capacitor holds the 4.5 V bias, the output capacitor
        the amplifier's 4.5 V output, the others nothing. */
    void prepare (double sampleRate) noexcept;

    /** Pot resistances; an unchanged value costs nothing. */
    void setBlueResistance (double ohms) noexcept { blueResistor.setResistance (ohms); }
    void setDriveResistance (double ohms) noexcept { feedbackSource.setResistance (ohms); }
    void setWhiteResistance (double ohms) noexcept { whiteResistor.setResistance (ohms); }

    /** One sample: the input voltage in, the voltage across the 10 nF out. */
    double process (double x) noexcept
    {
        inputSource.setVoltage (x);
        inputSource.process();
        const double e = inputBias.voltage();

        invertingInput.setVoltage (e);
        groundReference.process();
        // The ground leg draws this current out of the inverting input: the
        // element's own port current runs the other way.
        feedbackSource.setCurrent (-invertingInput.current());

        clippingDiodes.process();
        const double vd = feedbackCap.voltage();

        amplifierOutput.setVoltage (outputVoltage = e + vd);
        amplifierOutput.process();
        return outputCap.voltage();
    }

    double inputNodeVoltage() const noexcept { return inputBias.voltage(); }
    double amplifierOutputVoltage() const noexcept { return outputVoltage; }
    double feedbackVoltage() const noexcept { return feedbackCap.voltage(); }
    double blueResistance() const noexcept { return blueResistor.resistance(); }
    double driveResistance() const noexcept { return feedbackSource.resistance(); }
    double whiteResistance() const noexcept { return whiteResistor.resistance(); }

private:
    template <typename A, typename B> using Series = kxdsp::wdf::Series<double, A, B>;
    template <typename A, typename B> using Parallel = kxdsp::wdf::Parallel<double, A, B>;
    template <typename A> using Inverter = kxdsp::wdf::PolarityInverter<double, A>;
    template <typename A> using VoltageSource = kxdsp::wdf::IdealVoltageSource<double, A>;
    using Capacitor = kxdsp::wdf::Capacitor<double>;
    using Resistor = kxdsp::wdf::Resistor<double>;

    // 1: input coupling.
    kxdsp::wdf::ResistiveVoltageSource<double> inputBias { saffrel::inputBiasResistance, saffrel::bias };
    Capacitor inputCap { saffrel::inputCapacitance };
    Series<decltype (inputBias), Capacitor> inputLoop { inputBias, inputCap };
    Inverter<decltype (inputLoop)> inputLoopInverted { inputLoop };
    VoltageSource<decltype (inputLoopInverted)> inputSource { inputLoopInverted };

    // 2: ground leg, with the inverting input as a source at e behind 3.3 kOhm.
    Capacitor groundSmallCap { saffrel::groundLegSmallCap };
    Capacitor groundBigCap { saffrel::groundLegBigCap };
    Resistor blueResistor { saffrel::blueMax };
    Series<Capacitor, Resistor> blueLeg { groundBigCap, blueResistor };
    Parallel<Capacitor, decltype (blueLeg)> groundNetwork { groundSmallCap, blueLeg };
    kxdsp::wdf::ResistiveVoltageSource<double> invertingInput { saffrel::groundLegResistance };
    Inverter<decltype (invertingInput)> invertingInputInverted { invertingInput };
    Series<decltype (groundNetwork), decltype (invertingInputInverted)> groundLeg { groundNetwork, invertingInputInverted };
    VoltageSource<decltype (groundLeg)> groundReference { groundLeg, saffrel::bias };

    // 3: feedback network under the diode pair.
    Capacitor feedbackCap { saffrel::feedbackCapacitance };
    kxdsp::wdf::ResistiveCurrentSource<double> feedbackSource { saffrel::driveMax };
    Parallel<Capacitor, decltype (feedbackSource)> feedbackNetwork { feedbackCap, feedbackSource };
    kxdsp::wdf::DiodePair<double, decltype (feedbackNetwork)> clippingDiodes { feedbackNetwork, saffrel::diodeIs, saffrel::diodeVt };

    // 4: output low-pass.
    Resistor whiteResistor { saffrel::whiteMin };
    Capacitor outputCap { saffrel::outputCapacitance };
    Series<Resistor, Capacitor> outputFilter { whiteResistor, outputCap };
    Inverter<decltype (outputFilter)> outputFilterInverted { outputFilter };
    VoltageSource<decltype (outputFilterInverted)> amplifierOutput { outputFilterInverted };
    double outputVoltage = 0.0;
};

} // namespace kx::pedals
