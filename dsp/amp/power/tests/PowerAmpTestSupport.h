#pragma once

// Helpers for the power-amp tests: build a reactive filter at given settings,
// evaluate its analog response, find its poles and zeros.

#include "dsp/amp/power/QRTMorvane100PowerAmpReactive.h"
#include "dsp/framework/filters/PolynomialRoots.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <memory>
#include <string>
#include <vector>

namespace kx::amp::testing
{

constexpr double twoPi = 6.283185307179586;

struct ReactiveSettings
{
    float presence = 0.5f, depth = 0.5f, feedback = 0.0f, level = 0.5f, feedbackTrim = 0.5f, loadModel = 0.3f;
};

inline std::unique_ptr<QRTMorvane100PowerAmpReactive> makeReactive (int variant, const ReactiveSettings& s,
                                                                   float rate = 44100.0f)
{
    auto f = std::make_unique<QRTMorvane100PowerAmpReactive> (variant, rate);
    using P = QRTMorvane100PowerAmpReactive;
    f->setParameter (P::presence, s.presence, false);
    f->setParameter (P::depth, s.depth, false);
    f->setParameter (P::feedback, s.feedback, false);
    f->setParameter (P::level, s.level, false);
    f->setParameter (P::feedbackTrim, s.feedbackTrim, false);
    f->setParameter (P::loadModel, s.loadModel, true);
    return f;
}

inline std::complex<double> polyAt (const double* c, int n, std::complex<double> s)
{
    std::complex<double> r = 0.0;
    for (int k = n; k >= 0; --k)
        r = r * s + c[k];
    return r;
}

inline double dcGain (const QRTMorvane100PowerAmpReactive& f)
{
    return f.analogNumerator[0] / f.analogDenominator[0];
}

/** |H(j 2 pi f)| of the analog prototype, in dB. */
inline double analogMagnitudeDb (const QRTMorvane100PowerAmpReactive& f, double hz)
{
    const std::complex<double> s (0.0, twoPi * hz);
    const auto h = polyAt (f.analogNumerator.data(), 9, s) / polyAt (f.analogDenominator.data(), 9, s);
    return 20.0 * std::log10 (std::abs (h));
}

/** |H(e^(j w))| of the digital coefficients, in dB. */
inline double digitalMagnitudeDb (const QRTMorvane100PowerAmpReactive& f, double hz)
{
    const double w = twoPi * hz / static_cast<double> (f.getSampleRate());
    const auto zInv = std::polar (1.0, -w);
    const auto h = polyAt (f.digitalNumerator.data(), 9, zInv) / polyAt (f.digitalDenominator.data(), 9, zInv);
    return 20.0 * std::log10 (std::abs (h));
}

/** Roots of an ascending coefficient array of nominal degree 9. */
inline std::vector<std::complex<double>> rootsOf (const double* ascending)
{
    std::array<double, 10> c {};
    std::copy (ascending, ascending + 10, c.begin());
    int degree = 9;
    while (degree > 0 && c[static_cast<std::size_t> (degree)] == 0.0)
        --degree;
    std::array<double, 20> roots {};
    const int n = kxdsp::findPolynomialRoots (c.data(), roots.data(), degree);
    std::vector<std::complex<double>> result;
    for (int k = 0; k < n; ++k)
        result.emplace_back (roots[static_cast<std::size_t> (2 * k)], roots[static_cast<std::size_t> (2 * k + 1)]);
    return result;
}

/** Expected roots as (real, imaginary) in some unit; a complex entry stands for its pair. */
struct RootSpec
{
    double re, im;
};

/** Every expected root (and its conjugate) has a computed root within relTol of its magnitude,
    and the counts agree.  unit converts the computed roots (rad/s) to the table's unit. */
inline bool rootsMatch (std::vector<std::complex<double>> roots, const std::vector<RootSpec>& expected, double unit,
                        double relTol, std::string& why)
{
    std::vector<std::complex<double>> want;
    for (const auto& e : expected)
    {
        want.emplace_back (e.re, e.im);
        if (e.im != 0.0)
            want.emplace_back (e.re, -e.im);
    }
    if (want.size() != roots.size())
    {
        why = "expected " + std::to_string (want.size()) + " roots, found " + std::to_string (roots.size());
        return false;
    }
    for (auto& r : roots)
        r /= unit;
    for (const auto& w : want)
    {
        auto best = roots.end();
        double bestDistance = 1e300;
        for (auto it = roots.begin(); it != roots.end(); ++it)
        {
            const double d = std::abs (*it - w);
            if (d < bestDistance)
            {
                bestDistance = d;
                best = it;
            }
        }
        if (bestDistance > relTol * std::abs (w))
        {
            why = "no root near (" + std::to_string (w.real()) + ", " + std::to_string (w.imag()) + "), nearest ("
                  + std::to_string (best->real()) + ", " + std::to_string (best->imag()) + ")";
            return false;
        }
        roots.erase (best);
    }
    return true;
}

} // namespace kx::amp::testing
