#pragma once

// The Wright omega function: w = omega(x) solves w + ln(w) = x for real x.
// It gives the closed-form wave reflection of an exponential diode in a wave
// digital filter.  An initial estimate (exponential, the series about x = 1,
// or the asymptotic form) is refined by two iterations of the fourth-order
// scheme of Fritsch, Shafer and Crowley, as in Lawrence, Corless and Jeffrey,
// "Algorithm 917: Complex double-precision evaluation of the Wright omega
// function" (ACM TOMS 38, 2012); the result is within a few ulp in double.

#include <cmath>
#include <limits>

namespace kxdsp::wdf
{

template <typename T>
T wrightOmega (T x) noexcept
{
    if (! (x == x))
        return x; // NaN in, NaN out
    if (x == std::numeric_limits<T>::infinity())
        return x;
    if (x < T (-36))
        return std::exp (x); // omega(x) = e^x (1 - e^x + ...): below e^-36 the correction is under an ulp

    T w;
    if (x < T (-2))
    {
        w = std::exp (x);
    }
    else if (x < T (1))
    {
        const T s = x - T (1);
        w = T (1) + s * (T (1) / T (2) + s * (T (1) / T (16) + s * (T (-1) / T (192) + s * (T (-1) / T (3072) + s * T (13) / T (61440)))));
    }
    else
    {
        const T l = std::log (x);
        w = x - l + l / x;
    }

    for (int iteration = 0; iteration < 2; ++iteration)
    {
        const T r = x - w - std::log (w);
        const T onePlusW = T (1) + w;
        const T q = onePlusW * (onePlusW + T (2) / T (3) * r);
        w = w * (T (1) + r / onePlusW * (q - r / T (2)) / (q - r));
    }
    return w;
}

} // namespace kxdsp::wdf
