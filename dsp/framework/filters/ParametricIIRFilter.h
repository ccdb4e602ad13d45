#pragma once

// Circuit filters whose analog coefficients follow float parameters, and a
// smoother that glides such a filter's parameters toward targets while it runs.

#include "dsp/framework/filters/IIRFilter.h"

#include <cstdint>

namespace kxdsp
{

/** An IIRFilter of order N with P float parameters (each 0.5 after construction).  A derived
    circuit class computes its analog polynomials from the parameters in computeCoefficients(),
    which must write all N + 1 entries of both analog arrays and end with
    updateDigitalCoefficients().  Its constructor calls computeCoefficients() once. */
template <typename T, int N, int P, template <typename> class Structure = TDFII,
          ZTransformMethod Method = ZTransformMethod::bilinear>
class ParametricIIRFilter : public IIRFilter<T, N, Structure, Method>
{
    static_assert (P >= 1, "a parametric filter has at least one parameter");

public:
    static constexpr int numParameters = P;

    explicit ParametricIIRFilter (float rate) : IIRFilter<T, N, Structure, Method> (rate)
    {
        parameters.fill (0.5f);
    }

    /** With recompute: parameterWillChange (old value still stored), store, computeCoefficients.
        Without: the store alone.  The index is not validated (0 <= index < P). */
    virtual void setParameter (int index, float value, bool recompute)
    {
        if (recompute)
        {
            parameterWillChange (index, value);
            parameters[static_cast<std::size_t> (index)] = value;
            computeCoefficients();
        }
        else
        {
            parameters[static_cast<std::size_t> (index)] = value;
        }
    }

    virtual void computeCoefficients() {}
    virtual void parameterWillChange (int /*index*/, float /*value*/) {}

    float getParameter (int index) const noexcept { return parameters[static_cast<std::size_t> (index)]; }

protected:
    std::array<float, P> parameters;
};

/** Base of the power amplifier's reactive filter; adds nothing to ParametricIIRFilter. */
template <typename T, int N, int P, template <typename> class Structure = TDFII,
          ZTransformMethod Method = ZTransformMethod::bilinear>
class PowerAmpFilter : public ParametricIIRFilter<T, N, P, Structure, Method>
{
public:
    using ParametricIIRFilter<T, N, P, Structure, Method>::ParametricIIRFilter;
};

/** Owns a parametric filter and moves its parameters toward targets by 1 % of the remaining
    distance once per update interval (about every 1/44100 s at any rate), recomputing the
    coefficients once per update, until every parameter is within 0.001 of its target. */
template <typename T, typename Filter>
class FilterParameterChangeSmoother : public BaseIIRFilter<T>
{
public:
    static constexpr int numParameters = Filter::numParameters;

    /** Takes over a constructed filter whose coefficients are computed. */
    explicit FilterParameterChangeSmoother (std::unique_ptr<Filter> wrappedFilter)
        : BaseIIRFilter<T> (44100.0f), filter (std::move (wrappedFilter))
    {
        updateInterval = intervalForRate (filter->getSampleRate());
        for (int i = 0; i < numParameters; ++i)
            targets[static_cast<std::size_t> (i)] = filter->getParameter (i);
    }

    float getSampleRate() const noexcept override { return filter->getSampleRate(); }

    void setSampleRate (float rate) noexcept override
    {
        filter->setSampleRate (rate);
        updateInterval = intervalForRate (filter->getSampleRate());
    }

    /** Clears the filter's state; a movement in progress keeps running. */
    void reset() noexcept override { filter->reset(); }

    T processSample (T x) noexcept override
    {
        if (active)
        {
            if (sampleCounter % static_cast<std::uint64_t> (updateInterval) == 0)
                updateParameters();
            ++sampleCounter;
        }
        return filter->processSample (x);
    }

    void processBlock (const T* in, T* out, int count) noexcept override
    {
        for (int i = 0; i < count; ++i)
            out[i] = processSample (in[i]);
    }

    void getImpulseResponse (T* out, int length, float rate) override { filter->getImpulseResponse (out, length, rate); }

    /** Starts (or redirects) a movement; the sample counter keeps its value. */
    void setTargetParameter (int index, float value) noexcept
    {
        targets[static_cast<std::size_t> (index)] = value;
        active = true;
    }

    /** Puts every parameter at its target at once (one recomputation) and ends
        the movement: for a filter that must start where its controls are. */
    void jumpToTargets() noexcept
    {
        for (int i = 0; i < numParameters; ++i)
            filter->setParameter (i, targets[static_cast<std::size_t> (i)], false);
        filter->computeCoefficients();
        active = false;
    }

    bool isActive() const noexcept { return active; }
    int getUpdateInterval() const noexcept { return updateInterval; }
    std::uint64_t getSampleCounter() const noexcept { return sampleCounter; }
    Filter& getFilter() noexcept { return *filter; }
    const Filter& getFilter() const noexcept { return *filter; }

private:
    static int intervalForRate (float rate) noexcept
    {
        const float ratio = rate / 44100.0f;
        const int r = ratio >= 2.0f && ratio < 2147483647.0f ? static_cast<int> (ratio) : 1;
        return r >= 2 ? r : 1;
    }

    void updateParameters() noexcept
    {
        bool done = true;
        for (int i = 0; i < numParameters; ++i)
        {
            const float p = filter->getParameter (i);
            const float t = targets[static_cast<std::size_t> (i)];
            const float v = ((1.0f - smoothingFactor) * p) + (smoothingFactor * t);
            filter->setParameter (i, v, false);
            const float distance = v - t;
            if ((distance < 0.0f ? -distance : distance) > tolerance)
                done = false;
        }
        filter->computeCoefficients();
        if (done)
            active = false;
    }

    std::unique_ptr<Filter> filter;
    bool active = false;
    std::uint64_t sampleCounter = 0;
    int updateInterval = 1;
    float tolerance = 0.001f;
    float smoothingFactor = 0.01f;
    alignas (16) std::array<float, static_cast<std::size_t> (numParameters)> targets {};
};

} // namespace kxdsp
