#pragma once

// Control laws of the amp model: how a normalised control position (nominally
// 0 to 1) becomes a potentiometer position, a switch position, a component
// value or a cutoff.  Positions are computed in single precision on purpose:
// the component values that follow are defined by these float results.

#include <algorithm>

namespace kx::amp
{

// Smallest and largest potentiometer position: no pot half is ever 0 ohm.
constexpr float kPotMin = 0.005f;
constexpr float kPotMax = 0.995f;

// Resistances above this are open elements (conductance 0), in ohms.
constexpr double kOpenResistance = 1.0e8;

// Stored component sets mark an open element with 999 Mohm and a link with 1 ohm.
constexpr double kOpen = 999.0e6;
constexpr double kLink = 1.0;

// Limits a control value to its nominal 0..1 range.  Laws that are linear in
// the control (trims, switch positions, depth) use this so that out-of-range
// values act as the nearest end instead of producing negative components.
inline float clampUnit (float v) noexcept
{
    if (! (v >= 0.0f)) // NaN counts as 0
        return 0.0f;
    return v > 1.0f ? 1.0f : v;
}

inline float potClamp (float v) noexcept
{
    if (! (v == v))
        return kPotMin;
    return std::max (std::min (v, kPotMax), kPotMin);
}

// Two-segment taper through (0, 0), (0.5, a) and (1, 1), then clamped.
inline float potTaper (float v, float a) noexcept
{
    const float b = 2.0f * (1.0f - a);
    const float r = v <= 0.5f ? (v + v) * a : (v - 0.5f) * b + a;
    return potClamp (r);
}

// Rational taper x / (5.5 - 4.5 x) through (0, 0), (0.5, 0.1538) and (1, 1), then clamped.
// Past x = 11/9 the quotient turns negative, so a control above its range is
// taken as the top end first.
inline float potRationalTaper (float x) noexcept
{
    if (x > 1.0f)
        return kPotMax;
    return potClamp (x / (-4.5f * x + 5.5f));
}

// Three-position switch: 0 below 1/3, 1 below 2/3, 2 up to 1 inclusive.
inline int switchPosition (float v) noexcept
{
    int p = static_cast<int> (3.0f * clampUnit (v));
    if (p >= 3)
        p -= 1;
    return p;
}

// Conductance in siemens of a resistance in ohms; above 1e8 ohm the element is open.
inline double conductance (double ohms) noexcept
{
    return ohms > kOpenResistance ? 0.0 : 1.0 / ohms;
}

// Cutoff in Hz of the depth high-pass: 20 Hz at 0, 50 Hz at 0.75, 80 Hz at 1.
double depthCutoff (double v) noexcept;

// Power-amp level and makeup gain for a preamp level r (0..1), per tube type.
struct PowerAmpLevel
{
    double level;  // parameter 3 of the reactive power-amp filters
    double makeup; // gain after the depth high-pass
};
PowerAmpLevel powerAmpLevelFor (float r, bool el34) noexcept;

} // namespace kx::amp
