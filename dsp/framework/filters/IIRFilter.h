#pragma once

// Analog-prototype IIR filters.  A filter holds the coefficients of an analog
// numerator and denominator in s, digitises them with the bilinear transform at
// its sample rate and runs the result in transposed direct form II.
// Coefficient arrays are always passed in the order analog denominator, analog
// numerator, digital denominator, digital numerator.

#include "dsp/framework/core/Containers.h"
#include "dsp/framework/filters/BilinearTransform.h"

#include <array>
#include <limits>
#include <memory>
#include <type_traits>

namespace kxdsp
{

/** True for a positive, finite sample rate. */
inline bool isUsableSampleRate (float rate) noexcept
{
    return rate > 0.0f && rate <= std::numeric_limits<float>::max();
}

/** Analog-to-digital mapping of an IIRFilter; 0 is the bilinear transform without prewarping. */
enum class ZTransformMethod : int
{
    bilinear = 0
};

/** Abstract root of every IIR filter: one input, one output, a sample rate in Hz and a list of
    non-owned coefficient-change listeners. */
template <typename T>
class BaseIIRFilter
{
public:
    class CoefficentsChangeListener
    {
    public:
        virtual ~CoefficentsChangeListener() = default;
        /** Called after every coefficient recomputation; the arrays hold order + 1 values each and
            are valid during the call. */
        virtual void coefficientsChanged (BaseIIRFilter* filter,
                                          const T* analogDenominator, const T* analogNumerator,
                                          const T* digitalDenominator, const T* digitalNumerator,
                                          int order) = 0;
    };

    explicit BaseIIRFilter (float rate) : sampleRate (rate) {}
    BaseIIRFilter (const BaseIIRFilter&) = delete;
    BaseIIRFilter& operator= (const BaseIIRFilter&) = delete;
    virtual ~BaseIIRFilter() = default;

    virtual float getSampleRate() const noexcept { return sampleRate; }
    virtual void setSampleRate (float rate) noexcept { sampleRate = rate; }
    virtual void reset() noexcept = 0;
    virtual T processSample (T x) noexcept = 0;

    /** in and out may be the same buffer. */
    virtual void processBlock (const T* in, T* out, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
            out[i] = processSample (in[i]);
    }

    /** Impulse response digitised at rate, from a zero state of its own; the filter is untouched. */
    virtual void getImpulseResponse (T* out, int length, float rate) = 0;

    /** The listener list; the filter never owns or deletes its listeners. */
    PointersArray<CoefficentsChangeListener>& getListeners() noexcept { return listeners; }

protected:
    PointersArray<CoefficentsChangeListener> listeners { 16 };
    float sampleRate;
};

/** State of the transposed direct form II: order values and a zero reset template. */
template <typename T>
class TDFII
{
public:
    explicit TDFII (int filterOrder)
        : order (filterOrder),
          state (new T[static_cast<std::size_t> (filterOrder)]()),
          initialState (new T[static_cast<std::size_t> (filterOrder)]())
    {
    }

    virtual ~TDFII() = default;

    void reset() noexcept
    {
        for (int i = 0; i < order; ++i)
            state[i] = initialState[i];
    }

    /** One step of the recursion on the given state; a[0] is not read (the transform normalises it). */
    template <int N>
    static T step (T x, const T* b, const T* a, T* s) noexcept
    {
        const T y = b[0] * x + s[0];
        for (int i = 1; i < N; ++i)
            s[i - 1] = (b[i] * x + s[i]) - a[i] * y;
        s[N - 1] = b[N] * x - a[N] * y;
        return y;
    }

    const int order;
    std::unique_ptr<T[]> state;
    std::unique_ptr<T[]> initialState;
};

/** A fixed-order filter defined by its analog prototype.  Derived classes fill the analog arrays
    and call updateDigitalCoefficients(); a filter whose coefficients were never computed outputs
    zeros.  Coefficient changes and rate changes keep the signal state. */
template <typename T, int N, template <typename> class Structure = TDFII,
          ZTransformMethod Method = ZTransformMethod::bilinear>
class IIRFilter : public BaseIIRFilter<T>
{
    static_assert (std::is_same<T, double>::value, "the filter framework runs in double precision");
    static_assert (N >= 1 && N <= maxBilinearOrder, "filter order out of range");
    static_assert (Method == ZTransformMethod::bilinear, "only the bilinear transform is implemented");

public:
    static constexpr int order = N;
    using Coefficients = std::array<T, N + 1>;

    explicit IIRFilter (float rate) : BaseIIRFilter<T> (rate), structure (N) {}

    /** Re-digitises when the rate really changes; keeps the state.  A rate that is not a
        positive finite number is refused (the coefficients would become non-finite). */
    void setSampleRate (float rate) noexcept override
    {
        if (rate == this->getSampleRate() || ! isUsableSampleRate (rate))
            return;
        this->sampleRate = rate;
        updateDigitalCoefficients();
    }

    void reset() noexcept override { structure.reset(); }

    T processSample (T x) noexcept override
    {
        return Structure<T>::template step<N> (x, digitalNumerator.data(), digitalDenominator.data(),
                                               structure.state.get());
    }

    void processBlock (const T* in, T* out, int count) noexcept override
    {
        T* s = structure.state.get();
        for (int i = 0; i < count; ++i)
            out[i] = Structure<T>::template step<N> (in[i], digitalNumerator.data(), digitalDenominator.data(), s);
    }

    void getImpulseResponse (T* out, int length, float rate) override
    {
        Coefficients den = digitalDenominator;
        Coefficients num = digitalNumerator;
        if (! (rate == this->getSampleRate()))
            bilinearTransform (analogDenominator.data(), analogNumerator.data(), den.data(), num.data(), N, rate);

        std::array<T, N> s {};
        for (int i = 0; i < length; ++i)
            out[i] = Structure<T>::template step<N> (i == 0 ? T (1) : T (0), num.data(), den.data(), s.data());
    }

    /** Coefficient of s^k at index k; written by derived classes. */
    Coefficients analogDenominator {};
    Coefficients analogNumerator {};
    /** Coefficient of z^-k at index k; entry 0 of the denominator is 1 after every transform. */
    Coefficients digitalDenominator {};
    Coefficients digitalNumerator {};

protected:
    /** Digitises the analog arrays at the current rate and tells every listener. */
    void updateDigitalCoefficients() noexcept
    {
        bilinearTransform (analogDenominator.data(), analogNumerator.data(),
                           digitalDenominator.data(), digitalNumerator.data(), N, this->getSampleRate());

        auto& list = this->listeners;
        for (int i = 0; i < list.size(); ++i)
            list[i]->coefficientsChanged (this, analogDenominator.data(), analogNumerator.data(),
                                          digitalDenominator.data(), digitalNumerator.data(), N);
    }

    Structure<T> structure;
};

} // namespace kxdsp
