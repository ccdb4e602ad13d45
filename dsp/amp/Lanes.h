#pragma once

// A value per lane: one double, or four side by side that every operation
// handles as two SSE2 pairs.  Element access by index; arithmetic lane by lane.

#include <cmath>

namespace kx::amp
{

typedef double Double2 __attribute__ ((vector_size (16)));

template <int L>
struct Lanes;

template <>
struct Lanes<1>
{
    double value[1] {};

    Lanes() noexcept = default;
    Lanes (double x) noexcept : value { x } {}

    double& operator[] (int) noexcept { return value[0]; }
    double operator[] (int) const noexcept { return value[0]; }
    double* data() noexcept { return value; }
    const double* data() const noexcept { return value; }

    friend Lanes operator+ (Lanes a, Lanes b) noexcept { return a.value[0] + b.value[0]; }
    friend Lanes operator- (Lanes a, Lanes b) noexcept { return a.value[0] - b.value[0]; }
    friend Lanes operator* (Lanes a, Lanes b) noexcept { return a.value[0] * b.value[0]; }
    friend Lanes operator/ (Lanes a, Lanes b) noexcept { return a.value[0] / b.value[0]; }
    friend Lanes operator- (Lanes a) noexcept { return -a.value[0]; }
};

template <>
struct alignas (16) Lanes<4>
{
    union
    {
        Double2 pair[2];
        double value[4];
    };

    Lanes() noexcept : pair { Double2 { 0.0, 0.0 }, Double2 { 0.0, 0.0 } } {}
    Lanes (double x) noexcept : pair { Double2 { x, x }, Double2 { x, x } } {}
    Lanes (Double2 lo, Double2 hi) noexcept : pair { lo, hi } {}
    Lanes (const Lanes& other) noexcept : pair { other.pair[0], other.pair[1] } {}
    Lanes& operator= (const Lanes& other) noexcept
    {
        pair[0] = other.pair[0];
        pair[1] = other.pair[1];
        return *this;
    }

    double& operator[] (int lane) noexcept { return value[lane]; }
    double operator[] (int lane) const noexcept { return value[lane]; }
    double* data() noexcept { return value; }
    const double* data() const noexcept { return value; }

    friend Lanes operator+ (const Lanes& a, const Lanes& b) noexcept { return { a.pair[0] + b.pair[0], a.pair[1] + b.pair[1] }; }
    friend Lanes operator- (const Lanes& a, const Lanes& b) noexcept { return { a.pair[0] - b.pair[0], a.pair[1] - b.pair[1] }; }
    friend Lanes operator* (const Lanes& a, const Lanes& b) noexcept { return { a.pair[0] * b.pair[0], a.pair[1] * b.pair[1] }; }
    friend Lanes operator/ (const Lanes& a, const Lanes& b) noexcept { return { a.pair[0] / b.pair[0], a.pair[1] / b.pair[1] }; }
    friend Lanes operator- (const Lanes& a) noexcept { return { -a.pair[0], -a.pair[1] }; }
};

// Whether |x| <= limit in every lane (false for a NaN).
inline bool allWithin (const Lanes<1>& x, double limit) noexcept
{
    return std::abs (x.value[0]) <= limit;
}

inline bool allWithin (const Lanes<4>& x, double limit) noexcept
{
    const Double2 hi { limit, limit }, lo { -limit, -limit };
    const auto inside = (x.pair[0] <= hi) & (x.pair[0] >= lo) & (x.pair[1] <= hi) & (x.pair[1] >= lo);
    return (inside[0] & inside[1]) != 0;
}

template <int L>
inline Lanes<L>& operator+= (Lanes<L>& a, const Lanes<L>& b) noexcept
{
    return a = a + b;
}

template <int L>
inline Lanes<L>& operator-= (Lanes<L>& a, const Lanes<L>& b) noexcept
{
    return a = a - b;
}

} // namespace kx::amp
