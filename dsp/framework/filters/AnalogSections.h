#pragma once

// Low-order sections of a factorised filter: each holds the analog transfer
// function of one factor of a filter's polynomials and its digital version, and
// runs in direct form I.  Arrays are allocated when a section is built; nothing
// after that allocates except the text forms.

#include "dsp/framework/core/TString.h"

#include <array>
#include <memory>

namespace kxdsp
{

/** Coefficient storage of a section: analog denominator, analog numerator, digital denominator,
    digital numerator, order + 1 doubles each (analog index = power of s, digital index = power
    of z^-1). */
template <typename T>
class TFilterCoefficients
{
public:
    explicit TFilterCoefficients (int filterOrder);
    TFilterCoefficients (const TFilterCoefficients&) = delete;
    TFilterCoefficients& operator= (const TFilterCoefficients&) = delete;

    /** Zeroes the four coefficient arrays. */
    virtual void clear() noexcept;
    virtual TString toDigitalString() const;
    virtual TString toAnalogString() const;
    virtual ~TFilterCoefficients() = default;
    /** The analog transfer function; the gain text follows the rule when it is not empty. */
    virtual TString toAnalogString (const TString& gainText) const;

    const int order;
    std::unique_ptr<T[]> analogDenominator;
    std::unique_ptr<T[]> analogNumerator;
    std::unique_ptr<T[]> digitalDenominator;
    std::unique_ptr<T[]> digitalNumerator;
};

/** Abstract section with input and output histories (entry 1 is x[n-1], entry 2 x[n-2]). */
template <typename T>
class TBaseFilter : public TFilterCoefficients<T>
{
public:
    /** A negative history length means the order itself. */
    TBaseFilter (int filterOrder, int historyLength);

    using TFilterCoefficients<T>::toAnalogString;
    /** The analog transfer function with the section's gain. */
    TString toAnalogString() const override;

    /** Zeroes both histories; the coefficients stay. */
    virtual void clearState() noexcept;
    /** Takes over another section's histories (as many entries as this section has). */
    virtual void copyState (const TBaseFilter& other) noexcept;
    virtual T getGain() const noexcept = 0;
    /** omega in radians per sample (2 pi f / fs). */
    virtual T getMagnitudeResponse (bool inDecibels, T omega) const noexcept;
    virtual T processSample (T x) noexcept = 0;
    virtual void processBlock (const T* in, T* out, int count) noexcept;

    void reset() noexcept { clearState(); }
    int getHistoryLength() const noexcept { return historyLength; }

    std::unique_ptr<T[]> inputHistory;
    std::unique_ptr<T[]> outputHistory;

protected:
    int historyLength;
};

/** Gain only: y = b0 x. */
template <typename T>
class TZeroOrderFilter : public TBaseFilter<T>
{
public:
    TZeroOrderFilter() : TBaseFilter<T> (0, -1) {}
    T getGain() const noexcept override { return this->digitalNumerator[0]; }
    T processSample (T x) noexcept override { return x * this->digitalNumerator[0]; }
};

/** First-order section: one real pole and at most one real zero. */
template <typename T>
class TBilinearFilter : public TBaseFilter<T>
{
public:
    TBilinearFilter() : TBaseFilter<T> (1, 2) {}

    /** The analog ratio num_k / den_k of largest magnitude (the larger of the DC and the
        high-frequency gain, sign included). */
    T getGain() const noexcept override;
    T getMagnitudeResponse (bool inDecibels, T omega) const noexcept override;

    T processSample (T x) noexcept override
    {
        T* xh = this->inputHistory.get();
        T* yh = this->outputHistory.get();
        const T* b = this->digitalNumerator.get();
        const T* a = this->digitalDenominator.get();
        const T y = (b[0] * x + b[1] * xh[1]) - a[1] * yh[1];
        xh[2] = xh[1];
        xh[1] = x;
        yh[2] = yh[1];
        yh[1] = y;
        return y;
    }

    /** The same recursion with the history in locals; in and out may be the same buffer. */
    void processBlock (const T* in, T* out, int count) noexcept override
    {
        T* xh = this->inputHistory.get();
        T* yh = this->outputHistory.get();
        const T b0 = this->digitalNumerator[0], b1 = this->digitalNumerator[1], a1 = this->digitalDenominator[1];
        T x1 = xh[1], x2 = xh[2], y1 = yh[1], y2 = yh[2];
        for (int i = 0; i < count; ++i)
        {
            const T x = in[i];
            const T y = (b0 * x + b1 * x1) - a1 * y1;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            out[i] = y;
        }
        xh[1] = x1;
        xh[2] = x2;
        yh[1] = y1;
        yh[2] = y2;
    }
};

template <typename T>
class TBilinearFilterExtended : public TBilinearFilter<T>
{
};

/** Second-order section: a pair of poles and up to two zeros. */
template <typename T>
class TBiquadraticFilter : public TBaseFilter<T>
{
public:
    TBiquadraticFilter() : TBaseFilter<T> (2, -1) {}

    /** Numerator top coefficient times max(1, |zero k| / |pole k|) per zero, or p0 / q0 for a
        constant numerator. */
    T getGain() const noexcept override;
    T getMagnitudeResponse (bool inDecibels, T omega) const noexcept override;

    T processSample (T x) noexcept override
    {
        T* xh = this->inputHistory.get();
        T* yh = this->outputHistory.get();
        const T* b = this->digitalNumerator.get();
        const T* a = this->digitalDenominator.get();
        const T y = ((b[0] * x + b[1] * xh[1]) + b[2] * xh[2]) - a[1] * yh[1] - a[2] * yh[2];
        xh[2] = xh[1];
        xh[1] = x;
        yh[2] = yh[1];
        yh[1] = y;
        return y;
    }

    /** The same recursion with the history in locals; in and out may be the same buffer. */
    void processBlock (const T* in, T* out, int count) noexcept override
    {
        T* xh = this->inputHistory.get();
        T* yh = this->outputHistory.get();
        const T* b = this->digitalNumerator.get();
        const T* a = this->digitalDenominator.get();
        const T b0 = b[0], b1 = b[1], b2 = b[2], a1 = a[1], a2 = a[2];
        T x1 = xh[1], x2 = xh[2], y1 = yh[1], y2 = yh[2];
        for (int i = 0; i < count; ++i)
        {
            const T x = in[i];
            const T y = ((b0 * x + b1 * x1) + b2 * x2) - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            out[i] = y;
        }
        xh[1] = x1;
        xh[2] = x2;
        yh[1] = y1;
        yh[2] = y2;
    }
};

/** N + 1 coefficients in ascending powers, zero at construction. */
template <typename T, int N>
class FixedOrderPolynomial
{
public:
    virtual ~FixedOrderPolynomial() = default;
    std::array<T, N + 1> coefficients {};
};

extern template class TFilterCoefficients<double>;
extern template class TBaseFilter<double>;
extern template class TBilinearFilter<double>;
extern template class TBiquadraticFilter<double>;

} // namespace kxdsp
