#pragma once

// A value per lane: one double, or four side by side that every operation
// handles as two SSE2 pairs.  Element access by index; arithmetic lane by lane.
//
// Everything here is forced inline: code built for AVX includes this header too,
// and must not leave out-of-line copies that other code could end up calling.

#include "dsp/framework/tubes/TriodeModels.h"

#include <cmath>

#include <type_traits>

namespace kx::amp
{

#define KX_LANES_INLINE inline __attribute__ ((always_inline))

using kxdsp::Double2;
// Four doubles: one AVX register in code built for AVX, two SSE2 registers elsewhere.
typedef double Double4 __attribute__ ((vector_size (32)));

template <int L>
struct Lanes;

template <>
struct Lanes<1>
{
    // The unit that arithmetic runs on: a lane, or a pair of lanes.
    using Block = double;
    static constexpr int numBlocks = 1;

    double value[1] {};

    KX_LANES_INLINE Block& block (int) noexcept { return value[0]; }
    KX_LANES_INLINE const Block& block (int) const noexcept { return value[0]; }
    template <typename B>
    KX_LANES_INLINE B& as (int) noexcept
    {
        return value[0];
    }
    template <typename B>
    KX_LANES_INLINE const B& as (int) const noexcept
    {
        return value[0];
    }

    Lanes() noexcept = default;
    KX_LANES_INLINE Lanes (double x) noexcept : value { x } {}

    KX_LANES_INLINE double& operator[] (int) noexcept { return value[0]; }
    KX_LANES_INLINE double operator[] (int) const noexcept { return value[0]; }
    KX_LANES_INLINE double* data() noexcept { return value; }
    KX_LANES_INLINE const double* data() const noexcept { return value; }

    friend KX_LANES_INLINE Lanes operator+ (Lanes a, Lanes b) noexcept { return a.value[0] + b.value[0]; }
    friend KX_LANES_INLINE Lanes operator- (Lanes a, Lanes b) noexcept { return a.value[0] - b.value[0]; }
    friend KX_LANES_INLINE Lanes operator* (Lanes a, Lanes b) noexcept { return a.value[0] * b.value[0]; }
    friend KX_LANES_INLINE Lanes operator/ (Lanes a, Lanes b) noexcept { return a.value[0] / b.value[0]; }
    friend KX_LANES_INLINE Lanes operator- (Lanes a) noexcept { return -a.value[0]; }
};

template <>
struct alignas (32) Lanes<4>
{
    using Block = Double2;
    static constexpr int numBlocks = 2;

    KX_LANES_INLINE Block& block (int h) noexcept { return pair[h]; }
    KX_LANES_INLINE const Block& block (int h) const noexcept { return pair[h]; }

    // The lanes as blocks of B: the pair h (Double2) or all four (Double4).
    template <typename B>
    KX_LANES_INLINE B& as (int h) noexcept
    {
        if constexpr (std::is_same_v<B, Double4>)
            return quad;
        else
            return pair[h];
    }
    template <typename B>
    KX_LANES_INLINE const B& as (int h) const noexcept
    {
        if constexpr (std::is_same_v<B, Double4>)
            return quad;
        else
            return pair[h];
    }

    union
    {
        Double2 pair[2];
        Double4 quad;
        double value[4];
    };

    KX_LANES_INLINE Lanes() noexcept : pair { Double2 { 0.0, 0.0 }, Double2 { 0.0, 0.0 } } {}
    KX_LANES_INLINE Lanes (double x) noexcept : pair { Double2 { x, x }, Double2 { x, x } } {}
    KX_LANES_INLINE Lanes (Double2 lo, Double2 hi) noexcept : pair { lo, hi } {}
    KX_LANES_INLINE Lanes (const Lanes& other) noexcept : pair { other.pair[0], other.pair[1] } {}
    KX_LANES_INLINE Lanes& operator= (const Lanes& other) noexcept
    {
        pair[0] = other.pair[0];
        pair[1] = other.pair[1];
        return *this;
    }

    KX_LANES_INLINE double& operator[] (int lane) noexcept { return value[lane]; }
    KX_LANES_INLINE double operator[] (int lane) const noexcept { return value[lane]; }
    KX_LANES_INLINE double* data() noexcept { return value; }
    KX_LANES_INLINE const double* data() const noexcept { return value; }

    friend KX_LANES_INLINE Lanes operator+ (const Lanes& a, const Lanes& b) noexcept { return { a.pair[0] + b.pair[0], a.pair[1] + b.pair[1] }; }
    friend KX_LANES_INLINE Lanes operator- (const Lanes& a, const Lanes& b) noexcept { return { a.pair[0] - b.pair[0], a.pair[1] - b.pair[1] }; }
    friend KX_LANES_INLINE Lanes operator* (const Lanes& a, const Lanes& b) noexcept { return { a.pair[0] * b.pair[0], a.pair[1] * b.pair[1] }; }
    friend KX_LANES_INLINE Lanes operator/ (const Lanes& a, const Lanes& b) noexcept { return { a.pair[0] / b.pair[0], a.pair[1] / b.pair[1] }; }
    friend KX_LANES_INLINE Lanes operator- (const Lanes& a) noexcept { return { -a.pair[0], -a.pair[1] }; }
};

// Whether |x| <= limit, lane by lane, as a mask (false for a NaN).  Templates, so that
// the four-lane form exists only in code built for AVX.
template <typename B>
KX_LANES_INLINE auto withinMask (B x, double limit) noexcept
{
    if constexpr (std::is_same_v<B, double>)
        return std::abs (x) <= limit;
    else
        return (x <= B {} + limit) & (x >= B {} - limit);
}

// Whether a mask of withinMask is set in every lane.
template <typename Mask>
KX_LANES_INLINE bool allSet (Mask inside) noexcept
{
    if constexpr (std::is_same_v<Mask, bool>)
        return inside;
    else if constexpr (sizeof (Mask) == 16)
        return (inside[0] & inside[1]) != 0;
    else
        return (inside[0] & inside[1] & inside[2] & inside[3]) != 0;
}

// How many blocks of B hold L lanes.
template <typename B, int L>
constexpr int blocksOf = L * static_cast<int> (sizeof (double)) / static_cast<int> (sizeof (B));

template <int L>
KX_LANES_INLINE Lanes<L>& operator+= (Lanes<L>& a, const Lanes<L>& b) noexcept
{
    return a = a + b;
}

template <int L>
KX_LANES_INLINE Lanes<L>& operator-= (Lanes<L>& a, const Lanes<L>& b) noexcept
{
    return a = a - b;
}

#undef KX_LANES_INLINE

} // namespace kx::amp
