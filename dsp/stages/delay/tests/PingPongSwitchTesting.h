#pragma once

// Judging a switch of the delay's topology by ear, one side at a time: in
// short windows after the switch, how much louder the switched take is than
// the louder of two takes with either setting held from the start.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace delaytest
{
constexpr double pi = 3.14159265358979323846;

struct Stereo
{
    std::vector<float> left, right;
};

/** A plucked string (A2, 0.25 V at its peak, as a pickup gives it): partials
    that die away the faster the higher they are, damped by the hand after
    0.6 s; silence after it up to numSamples. */
inline std::vector<float> pluckedNote (int numSamples, double sampleRate)
{
    std::vector<float> x ((size_t) std::max (numSamples, 0), 0.0f);
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double t = (double) i / sampleRate;
        double v = 0.0;
        for (int h = 1; h <= 12; ++h)
            v += std::sin (2.0 * pi * 110.0 * h * t) / h * std::exp (-t * (2.0 + h));
        const double attack = std::min (1.0, t * 1000.0), damping = t < 0.6 ? 1.0 : std::exp (-(t - 0.6) * 30.0);
        x[i] = (float) (0.25 * v * attack * damping);
    }
    return x;
}

inline double windowDb (const std::vector<float>& x, size_t from, size_t length)
{
    double sum = 0.0;
    for (size_t i = from; i < std::min (x.size(), from + length); ++i)
        sum += (double) x[i] * x[i];
    return 10.0 * std::log10 (sum / (double) length + 1.0e-30);
}

struct Excess
{
    double db = -300.0;     // the switched take against the louder setting, in the worst window
    double afterSeconds = 0.0; // where that window starts, from the switch
};

/** The worst window on one side: windows of `window` samples over `length`
    samples from `from`; windows where both held takes lie more than
    `rangeDb` below their loudest window on that side are not judged (the
    tails' last whisper, below the rest of the take). */
inline Excess worstAgainstLouderSetting (const std::vector<float>& switched, const std::vector<float>& heldA, const std::vector<float>& heldB,
                                         size_t from, size_t length, size_t window, double sampleRate, double rangeDb = 60.0)
{
    double loudest = -300.0;
    for (size_t w = 0; w + window <= std::min (heldA.size(), heldB.size()); w += window)
        loudest = std::max ({ loudest, windowDb (heldA, w, window), windowDb (heldB, w, window) });
    Excess worst;
    for (size_t w = from; w + window <= std::min (from + length, switched.size()); w += window)
    {
        const double louder = std::max (windowDb (heldA, w, window), windowDb (heldB, w, window));
        if (louder < loudest - rangeDb)
            continue;
        const double excess = windowDb (switched, w, window) - louder;
        if (excess > worst.db)
            worst = { excess, (double) (w - from) / sampleRate };
    }
    return worst;
}
} // namespace delaytest
