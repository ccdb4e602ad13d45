// Analog prototype sections of a factorised cascade.

#include "dsp/framework/filters/AnalogSections.h"
#include "dsp/framework/filters/BilinearTransform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>

namespace kxdsp
{
namespace
{
// Writes the lists from the lowest power of s upwards. Nothing checks their length, so a list must
// not be longer than order + 1, and a shorter one leaves the remaining entries as they were. The
// digital coefficients are not updated.
template <typename Section>
void setAnalog (Section& s, std::initializer_list<double> numerator, std::initializer_list<double> denominator)
{
    int k = 0;
    for (double v : numerator)
        s.analogNumerator[k++] = v;
    k = 0;
    for (double v : denominator)
        s.analogDenominator[k++] = v;
}

TEST (AnalogSections, HistoryLengthsFollowTheConstructionArguments)
{
    TBiquadraticFilter<double> biquad;
    TZeroOrderFilter<double> gain;
    TBilinearFilterExtended<double> firstOrder;
    EXPECT_EQ (biquad.getHistoryLength(), 2);
    EXPECT_EQ (gain.getHistoryLength(), 0);
    // The history is longer than the order of 1 needs, so code that walks the history must not
    // derive its length from the order.
    EXPECT_EQ (firstOrder.getHistoryLength(), 2);
    EXPECT_EQ (firstOrder.order, 1);
    EXPECT_EQ (biquad.order, 2);
    EXPECT_EQ (gain.order, 0);
}

TEST (AnalogSections, GainFigures)
{
    const struct
    {
        const char* name;
        std::initializer_list<double> numerator, denominator;
        double gain;
    } biquads[] = {
        { "constant numerator", { 3, 0, 0 }, { 2, 5, 7 }, 1.5 },
        { "zeros at +-2i over poles at +-i", { 4, 0, 1 }, { 1, 0, 1 }, 4.0 },
        { "zeros inside the poles", { 0.25, 0, 1 }, { 1, 0, 1 }, 1.0 },
        { "single zero at -4 over poles at +-i", { 4, 1, 0 }, { 1, 0, 1 }, 4.0 },
    };
    // The expected gains are the larger of the two ends of the response where both exist: (4 +
    // s^2)/(1 + s^2) goes from 4 at DC to 1 at high frequency, and (0.25 + s^2)/(1 + s^2) from
    // 0.25 to 1. The constant numerator gives 3 / 2.
    for (const auto& c : biquads)
    {
        TBiquadraticFilter<double> s;
        setAnalog (s, c.numerator, c.denominator);
        EXPECT_NEAR (s.getGain(), c.gain, 1e-12) << c.name;
    }

    TBilinearFilterExtended<double> firstOrder;
    setAnalog (firstOrder, { 2, -3 }, { 1, 1 });
    // The ratios by index are 2 / 1 and -3 / 1. The choice goes by absolute value, but the signed
    // ratio is returned.
    EXPECT_EQ (firstOrder.getGain(), -3.0) << "the larger of DC and high-frequency gain, sign included";
    setAnalog (firstOrder, { 2, 2 }, { 1, 1 });
    EXPECT_EQ (firstOrder.getGain(), 2.0) << "the earlier index wins a tie";

    TZeroOrderFilter<double> gain;
    // The zero-order section takes its gain from the digital numerator, whereas the sections above
    // were given only analog coefficients.
    gain.digitalNumerator[0] = 0.25;
    EXPECT_EQ (gain.getGain(), 0.25);
    EXPECT_EQ (gain.processSample (2.0), 0.5);
}

TEST (AnalogSections, MagnitudeResponses)
{
    TBilinearFilterExtended<double> firstOrder;
    setAnalog (firstOrder, { 1, 2.0e-4 }, { 1, 5.0e-4 });
    // The transform takes the denominator before the numerator, for input and output alike. It has
    // to run first because the expected values below are built from the digital coefficients.
    bilinearTransform (firstOrder.analogDenominator.get(), firstOrder.analogNumerator.get(),
                       firstOrder.digitalDenominator.get(), firstOrder.digitalNumerator.get(), 1, 48000.0f);
    const double* b = firstOrder.digitalNumerator.get();
    const double* a = firstOrder.digitalDenominator.get();
    // At omega 0, z^-1 is 1, so the response reduces to the sum of the numerator coefficients over
    // the sum of the denominator coefficients.
    EXPECT_NEAR (firstOrder.getMagnitudeResponse (true, 0.0), 20.0 * std::log10 (std::fabs ((b[0] + b[1]) / (a[0] + a[1]))), 1e-9);

    TBiquadraticFilter<double> biquad;
    setAnalog (biquad, { 1, 1.0e-4, 3.0e-9 }, { 1, 2.0e-4, 2.0e-8 });
    bilinearTransform (biquad.analogDenominator.get(), biquad.analogNumerator.get(),
                       biquad.digitalDenominator.get(), biquad.digitalNumerator.get(), 2, 48000.0f);
    // The frequencies are in radians per sample and stay below pi; 2.5 corresponds to about 19.1
    // kHz at 48 kHz.
    for (double omega : { 0.01, 0.3, 1.0, 2.5 })
    {
        const std::complex<double> zInv = std::polar (1.0, -omega);
        const double* bq = biquad.digitalNumerator.get();
        const double* aq = biquad.digitalDenominator.get();
        const auto h = (bq[0] + bq[1] * zInv + bq[2] * zInv * zInv) / (aq[0] + aq[1] * zInv + aq[2] * zInv * zInv);
        EXPECT_NEAR (biquad.getMagnitudeResponse (true, omega), 20.0 * std::log10 (std::abs (h)), 0.01) << omega;
        // The flag selects decibels or a linear factor. The 0.1 percent allowed here is close to
        // the 0.01 dB allowed above, which is a factor of about 1.0012.
        EXPECT_NEAR (biquad.getMagnitudeResponse (false, omega), std::abs (h), 1e-3 * std::abs (h)) << omega;
    }

    TZeroOrderFilter<double> gain;
    EXPECT_EQ (gain.getMagnitudeResponse (true, 1.0), 0.0);
}

TEST (AnalogSections, ClearAndClearStateTouchOnlyTheirOwnPart)
{
    TBiquadraticFilter<double> s;
    setAnalog (s, { 1, 1, 1 }, { 1, 1, 1 });
    s.digitalNumerator[0] = 1.0;
    s.processSample (1.0);
    // Two different inputs make the order of the history visible: index 1 holds the newest sample,
    // 2.0, and index 2 the one before it.
    s.processSample (2.0);

    s.clear();
    EXPECT_EQ (s.analogNumerator[0], 0.0);
    EXPECT_EQ (s.digitalNumerator[0], 0.0);
    EXPECT_EQ (s.inputHistory[1], 2.0);
    EXPECT_EQ (s.inputHistory[2], 1.0);

    // clear() has just zeroed this coefficient, so it needs a new nonzero value to show that
    // clearState() leaves it alone.
    s.analogNumerator[0] = 5.0;
    s.clearState();
    EXPECT_EQ (s.inputHistory[1], 0.0);
    EXPECT_EQ (s.outputHistory[1], 0.0);
    EXPECT_EQ (s.analogNumerator[0], 5.0);
}

TEST (AnalogSections, DirectFormOneStepsAndCopyState)
{
    TBiquadraticFilter<double> s;
    double* b = s.digitalNumerator.get();
    double* a = s.digitalDenominator.get();
    b[0] = 0.5; b[1] = 0.25; b[2] = 0.125; a[0] = 1.0; a[1] = -0.5; a[2] = 0.25;
    const double y0 = s.processSample (1.0);
    const double y1 = s.processSample (2.0);
    EXPECT_EQ (y0, 0.5);
    // The feedback term is subtracted, so a[1] = -0.5 adds to the output: 1.25 + 0.25 = 1.5. The
    // values are all exact in binary, which allows an exact comparison.
    EXPECT_EQ (y1, (0.5 * 2.0 + 0.25 * 1.0) - (-0.5) * y0);

    TBiquadraticFilter<double> copy;
    copy.copyState (s);
    EXPECT_EQ (copy.inputHistory[1], 2.0);
    // After two samples the older output sits at index 2, so finding y0 there shows that the
    // output history came across in the same order as the input history.
    EXPECT_EQ (copy.outputHistory[2], y0);
}

TEST (AnalogSections, TransferFunctionTexts)
{
    TBilinearFilterExtended<double> firstOrder;
    firstOrder.digitalNumerator[0] = 0.5;
    firstOrder.digitalNumerator[1] = 0.25;
    firstOrder.digitalDenominator[0] = 1.0;
    firstOrder.digitalDenominator[1] = -0.5;
    // The padding equals the length of "Digital Filter TF = ", which puts numerator and
    // denominator directly above and below the bar. The bar is as long as the longer of the two,
    // here the 25 characters of the denominator.
    const std::string pad20 (20, ' ');
    EXPECT_EQ (std::string (firstOrder.toDigitalString().toRawUTF8()),
               "\n" + pad20 + "0.500000 + 0.250000*z^-1\nDigital Filter TF = " + std::string (25, '-') + "\n"
                   + pad20 + "1.000000 + -0.500000*z^-1\n");

    TBiquadraticFilter<double> biquad;
    setAnalog (biquad, { 0, 0, 1 }, { 1, 0.5, 2 });
    const std::string pad19 (19, ' ');
    // A zero coefficient prints as a bare 0 but its term is kept, so the position of each power
    // remains visible. The analog label is one character shorter, hence the padding of 19.
    EXPECT_EQ (std::string (biquad.toAnalogString (TString ("")).toRawUTF8()),
               "\n" + pad19 + "0 + 0*s + 1.000000*s^2\nAnalog Filter TF = " + std::string (36, '-') + "\n"
                   + pad19 + "1.000000 + 0.500000*s + 2.000000*s^2\n");

    // Without arguments the section's gain follows the rule (here 1 / 1 of the constant case).
    setAnalog (biquad, { 2, 0, 0 }, { 1, 0.5, 2 });
    // The numerator is constant, so the gain is the ratio of the constant terms, 2 / 1, and it is
    // printed after the bar.
    const std::string withGain = biquad.toAnalogString().toRawUTF8();
    EXPECT_NE (withGain.find (std::string (36, '-') + " Gain = 2.000000\n"), std::string::npos) << withGain;
}

} // namespace
} // namespace kxdsp
