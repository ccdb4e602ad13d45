#pragma once

// Test filters: parametric filters whose analog polynomials are set from outside
// or built from lists of roots.

#include "dsp/framework/filters/FilterFactorizer.h"
#include "dsp/framework/filters/ParametricIIRFilter.h"

#include <complex>
#include <random>
#include <vector>

namespace kxdsp::test
{

/** Polynomial coefficients (ascending powers) of gain * prod (s - r) over the given roots. */
inline std::vector<double> polynomialFromRoots (const std::vector<std::complex<double>>& roots, double gain)
{
    std::vector<std::complex<double>> c { gain };
    for (const auto& r : roots)
    {
        std::vector<std::complex<double>> next (c.size() + 1, 0.0);
        for (std::size_t k = 0; k < c.size(); ++k)
        {
            next[k + 1] += c[k];
            next[k] -= r * c[k];
        }
        c = next;
    }
    std::vector<double> out;
    for (const auto& v : c)
        out.push_back (v.real());
    return out;
}

/** A parametric filter of order N whose next analog polynomials are set by the test;
    computeCoefficients() copies them in, as a circuit law would compute them. */
template <int N, int P = 2>
class ScriptedFilter : public ParametricIIRFilter<double, N, P>
{
public:
    using Base = ParametricIIRFilter<double, N, P>;

    ScriptedFilter (float rate, const std::vector<double>& numerator, const std::vector<double>& denominator)
        : Base (rate)
    {
        setNext (numerator, denominator);
        computeCoefficients();
    }

    void setNext (const std::vector<double>& numerator, const std::vector<double>& denominator)
    {
        nextNumerator.fill (0.0);
        nextDenominator.fill (0.0);
        for (std::size_t k = 0; k < numerator.size() && k <= N; ++k)
            nextNumerator[k] = numerator[k];
        for (std::size_t k = 0; k < denominator.size() && k <= N; ++k)
            nextDenominator[k] = denominator[k];
    }

    void computeCoefficients() override
    {
        ++computeCount;
        this->analogNumerator = nextNumerator;
        this->analogDenominator = nextDenominator;
        this->updateDigitalCoefficients();
    }

    void parameterWillChange (int index, float value) override
    {
        ++willChangeCount;
        lastWillChangeIndex = index;
        valueBeforeChange = this->getParameter (index);
        announcedValue = value;
    }

    std::array<double, N + 1> nextNumerator {};
    std::array<double, N + 1> nextDenominator {};
    int computeCount = 0;
    int willChangeCount = 0;
    int lastWillChangeIndex = -1;
    float valueBeforeChange = 0.0f;
    float announcedValue = 0.0f;
};

/** count random roots (real or conjugate pairs) with magnitudes between 2 pi lowHz and
    2 pi highHz; stable ones lie in the left half plane, the others in either half. */
inline std::vector<std::complex<double>> randomRootSet (std::mt19937& rng, int count, bool stable,
                                                        double lowHz = 40.0, double highHz = 8000.0)
{
    const double twoPi = 6.283185307179586;
    std::uniform_real_distribution<double> logMagnitude (std::log (twoPi * lowHz), std::log (twoPi * highHz));
    std::uniform_real_distribution<double> angle (0.1, 1.45);
    std::uniform_int_distribution<int> coin (0, 1);
    std::vector<std::complex<double>> roots;
    while (static_cast<int> (roots.size()) < count)
    {
        const double magnitude = std::exp (logMagnitude (rng));
        const double sign = stable || coin (rng) == 0 ? -1.0 : 1.0;
        if (count - static_cast<int> (roots.size()) >= 2 && coin (rng) == 0)
        {
            const double a = angle (rng);
            const std::complex<double> r (sign * magnitude * std::cos (a), magnitude * std::sin (a));
            roots.push_back (r);
            roots.push_back (std::conj (r));
        }
        else
        {
            roots.emplace_back (sign * magnitude, 0.0);
        }
    }
    return roots;
}

} // namespace kxdsp::test
