#include "dsp/cabinet/RealFft.h"

#include <cassert>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
/** e^(-i pi j / h) in double precision, with the quarter turns exact. */
void rotation (int j, int h, float& re, float& im)
{
    if (4 * j == 2 * h)
    {
        re = 0.0f;
        im = -1.0f;
        return;
    }
    const auto angle = -3.14159265358979323846 * (double) j / (double) h;
    re = (float) std::cos (angle);
    im = (float) std::sin (angle);
}
} // namespace

RealFft::RealFft (int sizeToUse)
    : size (sizeToUse), half (sizeToUse / 2),
      bitReversed ((size_t) half), twiddleRe ((size_t) half), twiddleIm ((size_t) half),
      splitRe ((size_t) half / 2 + 1), splitIm ((size_t) half / 2 + 1), workRe ((size_t) half), workIm ((size_t) half)
{
    assert (size >= 16 && (size & (size - 1)) == 0);

    int bits = 0;
    while ((1 << bits) < half)
        ++bits;
    for (int n = 0; n < half; ++n)
    {
        int r = 0;
        for (int b = 0; b < bits; ++b)
            r |= ((n >> b) & 1) << (bits - 1 - b);
        bitReversed[(size_t) n] = r;
    }

    for (int h = 1; h < half; h *= 2)
        for (int j = 0; j < h; ++j)
            rotation (j, h, twiddleRe[(size_t) (h + j)], twiddleIm[(size_t) (h + j)]);

    for (int k = 0; k <= half / 2; ++k)
        rotation (k, half, splitRe[(size_t) k], splitIm[(size_t) k]);
}

void RealFft::transform (float* re, float* im, int n, const float* twRe, const float* twIm) noexcept
{
    // The first two stages as one radix-4 pass: their twiddles are 1 and -i.
    for (int g = 0; g < n; g += 4)
    {
        const float sr01 = re[g] + re[g + 1], si01 = im[g] + im[g + 1];
        const float dr01 = re[g] - re[g + 1], di01 = im[g] - im[g + 1];
        const float sr23 = re[g + 2] + re[g + 3], si23 = im[g + 2] + im[g + 3];
        const float dr23 = re[g + 2] - re[g + 3], di23 = im[g + 2] - im[g + 3];
        re[g] = sr01 + sr23;
        im[g] = si01 + si23;
        re[g + 2] = sr01 - sr23;
        im[g + 2] = si01 - si23;
        re[g + 1] = dr01 + di23;
        im[g + 1] = di01 - dr23;
        re[g + 3] = dr01 - di23;
        im[g + 3] = di01 + dr23;
    }

    // Then spans of 4 and more, four butterflies at a time.
    for (int h = 4; h < n; h *= 2)
    {
        for (int g = 0; g < n; g += 2 * h)
        {
            float* ar = re + g;
            float* ai = im + g;
            float* br = re + g + h;
            float* bi = im + g + h;
#if defined(__SSE2__)
            for (int j = 0; j < h; j += 4)
            {
                const __m128 wr = _mm_loadu_ps (twRe + h + j), wi = _mm_loadu_ps (twIm + h + j);
                const __m128 xr = _mm_loadu_ps (br + j), xi = _mm_loadu_ps (bi + j);
                const __m128 tr = _mm_sub_ps (_mm_mul_ps (xr, wr), _mm_mul_ps (xi, wi));
                const __m128 ti = _mm_add_ps (_mm_mul_ps (xr, wi), _mm_mul_ps (xi, wr));
                const __m128 yr = _mm_loadu_ps (ar + j), yi = _mm_loadu_ps (ai + j);
                _mm_storeu_ps (ar + j, _mm_add_ps (yr, tr));
                _mm_storeu_ps (ai + j, _mm_add_ps (yi, ti));
                _mm_storeu_ps (br + j, _mm_sub_ps (yr, tr));
                _mm_storeu_ps (bi + j, _mm_sub_ps (yi, ti));
            }
#else
            for (int j = 0; j < h; ++j)
            {
                const float wr = twRe[h + j], wi = twIm[h + j];
                const float tr = br[j] * wr - bi[j] * wi;
                const float ti = br[j] * wi + bi[j] * wr;
                const float yr = ar[j], yi = ai[j];
                ar[j] = yr + tr;
                ai[j] = yi + ti;
                br[j] = yr - tr;
                bi[j] = yi - ti;
            }
#endif
        }
    }
}

void RealFft::forward (const float* input, float* re, float* im) noexcept
{
    float* zr = workRe.data();
    float* zi = workIm.data();
    const int* rev = bitReversed.data();
    for (int n = 0; n < half; ++n)
    {
        zr[n] = input[2 * rev[n]];
        zi[n] = input[2 * rev[n] + 1];
    }

    transform (zr, zi, half, twiddleRe.data(), twiddleIm.data());

    // Z = E + i O holds the spectra E of the even and O of the odd samples:
    // E[k] = (Z[k] + conj Z[M - k]) / 2, O[k] = (Z[k] - conj Z[M - k]) / 2i,
    // and X[k] = E[k] + w^k O[k], X[M - k] = conj (E[k] - w^k O[k]), w = e^(-2 pi i / N).
    re[0] = zr[0] + zi[0];
    im[0] = zr[0] - zi[0];
    const int quarter = half / 2;
    for (int k = 1; k < quarter; ++k)
    {
        const int m = half - k;
        const float er = 0.5f * (zr[k] + zr[m]), ei = 0.5f * (zi[k] - zi[m]);
        const float orr = 0.5f * (zi[k] + zi[m]), oi = 0.5f * (zr[m] - zr[k]);
        const float cr = splitRe[(size_t) k], ci = splitIm[(size_t) k];
        const float tr = cr * orr - ci * oi, ti = cr * oi + ci * orr;
        re[k] = er + tr;
        im[k] = ei + ti;
        re[m] = er - tr;
        im[m] = ti - ei;
    }
    re[quarter] = zr[quarter];
    im[quarter] = -zi[quarter];
}

void RealFft::inverse (const float* re, const float* im, float* output) noexcept
{
    float* zr = workRe.data();
    float* zi = workIm.data();
    const int* rev = bitReversed.data();

    // Twice Z[k] = (X[k] + conj X[M - k]) + i (X[k] - conj X[M - k]) conj w^k,
    // written in bit-reversed order for the transform.
    zr[rev[0]] = re[0] + im[0];
    zi[rev[0]] = re[0] - im[0];
    const int quarter = half / 2;
    for (int k = 1; k < quarter; ++k)
    {
        const int m = half - k;
        const float er = re[k] + re[m], ei = im[k] - im[m];
        const float dr = re[k] - re[m], di = im[k] + im[m];
        const float cr = splitRe[(size_t) k], ci = splitIm[(size_t) k];
        const float orr = dr * cr + di * ci, oi = di * cr - dr * ci;
        zr[rev[k]] = er - oi;
        zi[rev[k]] = ei + orr;
        zr[rev[m]] = er + oi;
        zi[rev[m]] = orr - ei;
    }
    zr[rev[quarter]] = 2.0f * re[quarter];
    zi[rev[quarter]] = -2.0f * im[quarter];

    // The inverse transform is the forward one with real and imaginary parts swapped.
    transform (zi, zr, half, twiddleRe.data(), twiddleIm.data());

    for (int n = 0; n < half; ++n)
    {
        output[2 * n] = zr[n];
        output[2 * n + 1] = zi[n];
    }
}
