/*
 * Holds the coefficients and sample histories of filter sections, prints their transfer functions,
 * and computes the gain and magnitude response of first- and second-order sections. Coefficient k
 * belongs to s^k in the analog arrays and to z^-k in the digital ones. Gains are read from the
 * analog pair and responses from the digital pair, so both must be filled before those calls. The
 * responses normalise by the first digital denominator coefficient, which must not be zero.
 */
#include "dsp/framework/filters/AnalogSections.h"

#include "dsp/framework/filters/PolynomialRoots.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace kxdsp
{
namespace
{
template <typename T>
std::unique_ptr<T[]> zeroedArray (int size)
{
    // The trailing parentheses value-initialise the array; without them a double array would start
    // with indeterminate values.
    return std::unique_ptr<T[]> (new T[static_cast<std::size_t> (size)]());
}

// Coefficients {1, -0.5} print as "1.000000 + -0.500000*z^-1" in digital form; the sign stays with
// the number. The array needs order + 1 entries.
template <typename T>
TString polynomialText (const T* c, int order, bool digital)
{
    TString text (static_cast<double> (c[0]));
    for (int k = 1; k <= order; ++k)
    {
        text = text + " + " + TString (static_cast<double> (c[k]));
        if (digital)
            text = text + "*z^-" + TString (k);
        else if (k == 1)
            text = text + "*s";
        else
            text = text + "*s^" + TString (k);
    }
    return text;
}

template <typename T>
TString transferFunctionText (const T* numerator, const T* denominator, int order, bool digital, const TString& gainText)
{
    const char* header = digital ? "Digital Filter TF = " : "Analog Filter TF = ";
    const TString headerText (header);
    // Blanks as wide as the header, so numerator and denominator start in the same column as the
    // fraction rule between them.
    const std::string pad (static_cast<std::size_t> (headerText.length()), ' ');

    const TString num = polynomialText (numerator, order, digital);
    const TString den = polynomialText (denominator, order, digital);
    const std::string rule (static_cast<std::size_t> (std::max (num.length(), den.length())), '-');

    TString line = headerText + rule.c_str();
    // An empty gain text means no gain is shown, which is how the plain coefficient printout
    // leaves it out.
    if (! digital && gainText.length() > 0)
        line = line + " Gain = " + gainText;

    // Starting from a TString makes every + a concatenation; two plain character pointers cannot
    // be added.
    return TString ("\n") + pad.c_str() + num + "\n" + line + "\n" + pad.c_str() + den + "\n";
}

// Roots are stored as real and imaginary pairs, so root 1 occupies entries 2 and 3.
inline double complexMagnitude (const double* roots, int index) noexcept
{
    return std::hypot (roots[2 * index], roots[2 * index + 1]);
}
} // namespace

//==============================================================================
template <typename T>
TFilterCoefficients<T>::TFilterCoefficients (int filterOrder)
    : order (filterOrder),
      analogDenominator (zeroedArray<T> (filterOrder + 1)),
      analogNumerator (zeroedArray<T> (filterOrder + 1)),
      digitalDenominator (zeroedArray<T> (filterOrder + 1)),
      digitalNumerator (zeroedArray<T> (filterOrder + 1))
{
}

template <typename T>
void TFilterCoefficients<T>::clear() noexcept
{
    std::fill_n (analogDenominator.get(), order + 1, T (0));
    std::fill_n (analogNumerator.get(), order + 1, T (0));
    std::fill_n (digitalDenominator.get(), order + 1, T (0));
    std::fill_n (digitalNumerator.get(), order + 1, T (0));
}

template <typename T>
TString TFilterCoefficients<T>::toDigitalString() const
{
    return transferFunctionText (digitalNumerator.get(), digitalDenominator.get(), order, true, TString (""));
}

template <typename T>
TString TFilterCoefficients<T>::toAnalogString() const
{
    return toAnalogString (TString (""));
}

template <typename T>
TString TFilterCoefficients<T>::toAnalogString (const TString& gainText) const
{
    return transferFunctionText (analogNumerator.get(), analogDenominator.get(), order, false, gainText);
}

//==============================================================================
template <typename T>
TBaseFilter<T>::TBaseFilter (int filterOrder, int length)
    : TFilterCoefficients<T> (filterOrder), historyLength (length < 0 ? filterOrder : length)
{
    if (historyLength >= 0)
    {
        inputHistory = zeroedArray<T> (historyLength + 1);
        outputHistory = zeroedArray<T> (historyLength + 1);
    }
}

template <typename T>
TString TBaseFilter<T>::toAnalogString() const
{
    return this->toAnalogString (TString (static_cast<double> (getGain())));
}

template <typename T>
void TBaseFilter<T>::clearState() noexcept
{
    if (historyLength < 0)
        return;
    std::fill_n (inputHistory.get(), historyLength + 1, T (0));
    std::fill_n (outputHistory.get(), historyLength + 1, T (0));
}

template <typename T>
void TBaseFilter<T>::copyState (const TBaseFilter& other) noexcept
{
    // Copies the slots both filters have: lengths 2 and 4 share three. Slots beyond these keep
    // their old values, and coefficients are not touched.
    const int n = std::min (historyLength, other.historyLength) + 1;
    if (n <= 0)
        return;
    std::copy_n (other.inputHistory.get(), n, inputHistory.get());
    std::copy_n (other.outputHistory.get(), n, outputHistory.get());
}

template <typename T>
T TBaseFilter<T>::getMagnitudeResponse (bool, T) const noexcept
{
    return T (0);
}

template <typename T>
void TBaseFilter<T>::processBlock (const T* in, T* out, int count) noexcept
{
    // Each input is read before the output of the same index is written, so in and out may be the
    // same buffer.
    for (int i = 0; i < count; ++i)
        out[i] = processSample (in[i]);
}

//==============================================================================
template <typename T>
T TBilinearFilter<T>::getGain() const noexcept
{
    // Picks the ratio of largest size and keeps its sign: numerator {1, -3} over {1, 1} gives -3.
    // A 0/0 ratio is NaN, fails the comparison and is skipped.
    T best = 0;
    for (int k = 0; k <= this->order; ++k)
    {
        const T r = this->analogNumerator[k] / this->analogDenominator[k];
        if (std::fabs (r) > std::fabs (best))
            best = r;
    }
    return best;
}

template <typename T>
T TBilinearFilter<T>::getMagnitudeResponse (bool inDecibels, T omega) const noexcept
{
    const T a0 = this->digitalDenominator[0];
    const T b0 = this->digitalNumerator[0] / a0;
    const T b1 = this->digitalNumerator[1] / a0;
    const T a1 = this->digitalDenominator[1] / a0;
    const T c = std::cos (omega);
    // Squared magnitude of (b0 + b1*z^-1) / (1 + a1*z^-1) on the unit circle, with omega in
    // radians per sample. For b0 = b1 = 0.5 and a1 = 0 it is 1 at omega 0 and 0 at pi.
    const T r = (b0 * b0 + b1 * b1 + 2 * b0 * b1 * c) / (1 + a1 * a1 + 2 * a1 * c);
    T magnitude = std::sqrt (std::fabs (r));
    if (r < 0)
        magnitude = -magnitude;
    return inDecibels ? 20 * std::log10 (magnitude) : magnitude;
}

//==============================================================================
template <typename T>
T TBiquadraticFilter<T>::getGain() const noexcept
{
    const T* p = this->analogNumerator.get();
    const T* q = this->analogDenominator.get();
    // A constant numerator has no zeros to find, so the gain is simply the ratio at s = 0.
    if (p[2] == 0 && p[1] == 0)
        return p[0] / q[0];

    // Fixed local storage: the gain runs on the audio thread whenever a cascade is rebuilt.
    double numerator[3] = { p[0], p[1], p[2] };
    double denominator[3] = { q[0], q[1], q[2] };
    double zeros[4] = {};
    double poles[4] = {};
    // The degree drops to 1 when p[2] is zero, because a polynomial with a zero leading
    // coefficient has one root fewer.
    findPolynomialRoots (numerator, zeros, p[2] != 0 ? 2 : 1);
    findPolynomialRoots (denominator, poles, 2);

    // Each zero-to-pole ratio counts only when it exceeds 1. For (s^2 + 4) / (s^2 + s + 1) the
    // zeros have size 2 and the poles size 1, so the result is 1 * 2 * 2 = 4.
    const T g0 = std::max (T (1), complexMagnitude (zeros, 0) / complexMagnitude (poles, 0));
    const T g1 = p[2] != 0 ? std::max (T (1), complexMagnitude (zeros, 1) / complexMagnitude (poles, 1)) : T (1);
    return (p[2] != 0 ? p[2] : T (1)) * g0 * g1;
}

template <typename T>
T TBiquadraticFilter<T>::getMagnitudeResponse (bool inDecibels, T omega) const noexcept
{
    const T a0 = this->digitalDenominator[0];
    const T b0 = this->digitalNumerator[0] / a0;
    const T b1 = this->digitalNumerator[1] / a0;
    const T b2 = this->digitalNumerator[2] / a0;
    const T a1 = this->digitalDenominator[1] / a0;
    const T a2 = this->digitalDenominator[2] / a0;
    const T s = std::sin (omega / 2);
    // Equals 2 - 2*cos(omega). Writing the response in phi keeps the sums at omega 0 apart from
    // the frequency terms, which loses less precision at low frequencies than cosines close to 1.
    const T phi = 4 * s * s;
    const T sb = b0 + b1 + b2;
    const T sa = 1 + a1 + a2;
    // Squared numerator magnitude. With b = {0.25, 0.5, 0.25} and omega = pi/2, phi is 2 and u = 1
    // + 2 * (0.125 - 0.25 - 0.25) = 0.25; with a1 = a2 = 0 that is about -6 dB, or 0.5 linear.
    const T u = sb * sb + phi * (b0 * b2 * phi - 4 * b0 * b2 - b1 * (b0 + b2));
    const T w = sa * sa + phi * (a2 * phi - 4 * a2 - a1 * (1 + a2));
    const T level = 10 * std::log10 (u) - 10 * std::log10 (w);
    return inDecibels ? level : std::pow (T (10), T (0.05) * level);
}

// The member templates are defined in this source file, so other sources can link only against the
// types instantiated here; another sample type needs its own four lines.
template class TFilterCoefficients<double>;
template class TBaseFilter<double>;
template class TBilinearFilter<double>;
template class TBiquadraticFilter<double>;

} // namespace kxdsp
