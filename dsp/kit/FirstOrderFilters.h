#pragma once

// First-order low-pass and high-pass filters: the bilinear transform of
// 1 / (s/wc + 1) and (s/wc) / (s/wc + 1), pre-warped at the cut-off
// (T = tan (pi fc / fs)), run in transposed direct form II with one state per
// channel.

#include <array>
#include <cmath>

namespace kxdsp
{
template <typename T, int MaxChannels = 2>
class FirstOrderFilter
{
public:
    static constexpr int maxChannels = MaxChannels;

    void reset() noexcept { state.fill (T (0)); }
    void reset (int channel) noexcept { state[(size_t) channel] = T (0); }

    T processSample (T x, int channel) noexcept
    {
        const T y = b0 * x + state[(size_t) channel];
        state[(size_t) channel] = b1 * x - a1 * y;
        return y;
    }

    T getB0() const noexcept { return b0; }
    T getB1() const noexcept { return b1; }
    T getA1() const noexcept { return a1; }

protected:
    /** tan (pi fc / fs) for a cut-off kept inside (0, 0.499 fs); a cut-off or
        rate that is not usable gives 0, which callers take as "keep the
        current design". */
    static T prewarp (T cutoffHz, T sampleRate) noexcept
    {
        if (! (sampleRate > T (0)) || ! std::isfinite (sampleRate) || ! (cutoffHz > T (0)))
            return T (0);
        const T limited = cutoffHz < T (0.499) * sampleRate ? cutoffHz : T (0.499) * sampleRate;
        return (T) std::tan (T (3.14159265358979323846) * limited / sampleRate);
    }

    T b0 = T (1), b1 = T (0), a1 = T (0);
    std::array<T, (size_t) MaxChannels> state {};
};

template <typename T, int MaxChannels = 2>
class FirstOrderLPF : public FirstOrderFilter<T, MaxChannels>
{
public:
    void calcCoefs (T cutoffHz, T sampleRate) noexcept
    {
        const T t = this->prewarp (cutoffHz, sampleRate);
        if (t <= T (0))
            return;
        this->b0 = this->b1 = t / (T (1) + t);
        this->a1 = (t - T (1)) / (t + T (1));
    }
};

template <typename T, int MaxChannels = 2>
class FirstOrderHPF : public FirstOrderFilter<T, MaxChannels>
{
public:
    void calcCoefs (T cutoffHz, T sampleRate) noexcept
    {
        const T t = this->prewarp (cutoffHz, sampleRate);
        if (t <= T (0))
            return;
        this->b0 = T (1) / (T (1) + t);
        this->b1 = -this->b0;
        this->a1 = (t - T (1)) / (t + T (1));
    }
};
} // namespace kxdsp
