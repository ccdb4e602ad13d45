#pragma once

// The input (anti-aliasing) and output (reconstruction) filters of a
// bucket-brigade line, kept in continuous time so that the line can sample and
// hold at any clock instant between two host samples.  After Holters & Parker,
// "A combined model for a bucket brigade device and its input and output
// filters" (DAFx-18): the analog low-pass is split into first-order complex
// sections r / (s - p), one per conjugate pole pair (the pair's sum is twice
// the real part of one section).
//
// The filter is a 4th-order Butterworth low-pass (DC gain 1).  Times are in
// host samples, so every pole is in radians per host sample.

#include <array>
#include <cmath>
#include <complex>

namespace kxdsp::bbd
{
/** A complex number for the per-tick arithmetic: plain multiplies and adds
    (std::complex<float> multiplication checks for infinities on every call). */
struct Complex
{
    float re = 0.0f, im = 0.0f;
};

inline Complex operator* (Complex a, Complex b) noexcept { return { a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re }; }
inline Complex operator+ (Complex a, Complex b) noexcept { return { a.re + b.re, a.im + b.im }; }

class FilterBank
{
public:
    static constexpr int order = 4;
    static constexpr int numSections = order / 2;

    /** The 4th-order Butterworth at cutoffHz for a host running at sampleRate. */
    void design (double cutoffHz, double sampleRate)
    {
        const double pi = 3.14159265358979323846;
        const double wc = 2.0 * pi * cutoffHz / sampleRate; // rad per host sample

        std::array<std::complex<double>, order> poles;
        for (int k = 0; k < order; ++k)
            poles[(size_t) k] = std::polar (wc, pi * (0.5 + (2.0 * k + 1.0) / (2.0 * order)));

        direct = 0.0f;
        for (int m = 0; m < numSections; ++m) // poles 0 and 1 lie in the upper half plane
        {
            const auto p = poles[(size_t) m];
            auto residue = std::pow (wc, (double) order) * std::complex<double> (1.0, 0.0);
            for (int j = 0; j < order; ++j)
                if (j != m)
                    residue /= p - poles[(size_t) j];

            pole[(size_t) m] = p;
            const auto k = residue / p;
            gain[(size_t) m] = toComplex (k);
            poleStep[(size_t) m] = toComplex (std::exp (p));
            direct -= 2.0f * (float) k.real();

            for (int i = 0; i <= coarseSteps; ++i)
                coarse[(size_t) m][(size_t) i] = toComplex (std::exp (p * ((double) i / coarseSteps)));
            for (int i = 0; i < fineSteps; ++i)
                fine[(size_t) m][(size_t) i] = toComplex (std::exp (p * ((double) i / (coarseSteps * fineSteps))));
        }
    }

    /** e^(p t) of a section for 0 <= t <= 1 host sample, t rounded to 1/65536. */
    Complex phase (int section, double t) const noexcept
    {
        int u = (int) (t * (coarseSteps * fineSteps) + 0.5);
        u = u < 0 ? 0 : (u > coarseSteps * fineSteps ? coarseSteps * fineSteps : u);
        return coarse[(size_t) section][(size_t) (u / fineSteps)] * fine[(size_t) section][(size_t) (u % fineSteps)];
    }

    /** e^(p t) of a section for any t, computed exactly. */
    Complex exactPhase (int section, double t) const noexcept { return toComplex (std::exp (pole[(size_t) section] * t)); }

    /** The analog response at a frequency, for tests. */
    std::complex<double> response (double frequencyHz, double sampleRate) const
    {
        const std::complex<double> s (0.0, 2.0 * 3.14159265358979323846 * frequencyHz / sampleRate);
        std::complex<double> h = 0.0;
        for (int m = 0; m < numSections; ++m)
        {
            const auto p = pole[(size_t) m];
            const auto r = std::complex<double> (gain[(size_t) m].re, gain[(size_t) m].im) * p;
            h += r / (s - p) + std::conj (r) / (s - std::conj (p));
        }
        return h;
    }

    std::array<std::complex<double>, numSections> pole {}; // rad per host sample
    std::array<Complex, numSections> gain {};               // residue / pole
    std::array<Complex, numSections> poleStep {};           // e^p: one host sample
    float direct = 1.0f;                                    // DC gain, -2 sum Re(gain)

private:
    static constexpr int coarseSteps = 256, fineSteps = 256;

    static Complex toComplex (std::complex<double> z) noexcept { return { (float) z.real(), (float) z.imag() }; }

    std::array<std::array<Complex, coarseSteps + 1>, numSections> coarse {};
    std::array<std::array<Complex, fineSteps>, numSections> fine {};
};
} // namespace kxdsp::bbd
