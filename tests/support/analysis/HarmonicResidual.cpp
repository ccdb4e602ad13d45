/*
 * Splits a signal into whole windows and finds what DC and the harmonics of a known fundamental
 * cannot account for in each. One orthonormal basis is built per call, then projected out of a
 * scratch copy of each window, with the energy summed before and after. Decibels wait for a second
 * loop, because the quiet floor needs the mean energy of all windows.
 */
#include "tests/support/analysis/HarmonicResidual.h"

#include <algorithm>
#include <cmath>

namespace kxtest
{
namespace
{
    // v minus its part along the unit vector q.
    void removeComponent (const std::vector<double>& q, std::vector<double>& v) noexcept
    {
        double dot = 0.0;
        for (size_t i = 0; i < v.size(); ++i)
            dot += q[i] * v[i];
        for (size_t i = 0; i < v.size(); ++i)
            v[i] -= dot * q[i];
    }

    // An orthonormal basis of DC and the harmonics' sines and cosines over one
    // window (Gram-Schmidt, run twice for accuracy).  Every window uses the
    // same basis: a window that starts later only shifts each harmonic's
    // phase, which stays inside the span of its sine and cosine.
    std::vector<std::vector<double>> harmonicBasis (int length, double sampleRate, const HarmonicResidualSettings& s)
    {
        const double pi = 3.14159265358979323846;
        // With the defaults at 48 kHz this is min (20000, 22800), so 220 Hz gives 90 harmonics,
        // the last at 19800 Hz.
        const double top = std::min (s.highestHarmonicHz, 0.95 * 0.5 * sampleRate);
        std::vector<std::vector<double>> raw;
        raw.emplace_back ((size_t) length, 1.0);
        for (int k = 1; k * s.fundamentalHz <= top; ++k)
        {
            const double w = 2.0 * pi * k * s.fundamentalHz / sampleRate;
            std::vector<double> sine ((size_t) length), cosine ((size_t) length);
            for (int i = 0; i < length; ++i)
            {
                sine[(size_t) i] = std::sin (w * i);
                cosine[(size_t) i] = std::cos (w * i);
            }
            raw.push_back (std::move (sine));
            raw.push_back (std::move (cosine));
        }

        std::vector<std::vector<double>> basis;
        for (auto& v : raw)
        {
            // Components are removed one at a time, which equals a least-squares fit only while
            // the basis stays orthogonal; the second pass takes out what rounding left behind.
            for (int pass = 0; pass < 2; ++pass)
                for (const auto& q : basis)
                    removeComponent (q, v);
            double norm = 0.0;
            for (double x : v)
                norm += x * x;
            norm = std::sqrt (norm);
            // Scaling such a remainder to unit length would turn rounding noise into a direction
            // of its own, and real residual would be fitted away along it.
            if (norm < 1.0e-9 * std::sqrt ((double) length)) // dependent on the others
                continue;
            for (double& x : v)
                x /= norm;
            basis.push_back (std::move (v));
        }
        return basis;
    }
} // namespace

HarmonicResidual measureHarmonicResidual (const float* samples, int numSamples, double sampleRate, const HarmonicResidualSettings& settings)
{
    HarmonicResidual result;
    const int length = (int) std::lround (settings.windowSeconds * sampleRate);
    // A fundamental of zero would keep the harmonic loop from ending; the negated test turns away
    // NaN too.
    if (samples == nullptr || length < 8 || numSamples < length || ! (settings.fundamentalHz > 0.0))
        return result;

    const auto basis = harmonicBasis (length, sampleRate, settings);
    const int windows = numSamples / length;
    std::vector<double> energy ((size_t) windows), residual ((size_t) windows), x ((size_t) length);

    double meanEnergy = 0.0;
    for (int w = 0; w < windows; ++w)
    {
        double e = 0.0;
        for (int i = 0; i < length; ++i)
        {
            x[(size_t) i] = samples[w * length + i];
            e += x[(size_t) i] * x[(size_t) i];
        }
        for (const auto& q : basis)
            removeComponent (q, x);
        double r = 0.0;
        for (double v : x)
            r += v * v;
        energy[(size_t) w] = e;
        residual[(size_t) w] = r;
        meanEnergy += e / windows;
    }

    // The tiny lower bound keeps the division and the logarithm finite when all samples are zero.
    const double floor = std::max (settings.quietFloor * meanEnergy, 1.0e-30);
    for (int w = 0; w < windows; ++w)
    {
        const double db = 10.0 * std::log10 (std::max (residual[(size_t) w], 1.0e-30) / std::max (energy[(size_t) w], floor));
        result.windowDb.push_back (db);
        // The first window always replaces the -300 default; on a tie the earlier window stays.
        if (w == 0 || db > result.worstDb)
        {
            result.worstDb = db;
            result.worstSeconds = (double) w * length / sampleRate;
        }
    }
    return result;
}

} // namespace kxtest
