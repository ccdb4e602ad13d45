// Built with -mavx and called only where the processor has AVX (see
// PartitionedConvolution.cpp): eight bins at a time, with the same operations
// in the same order per bin as the four-bin path, so the sums are the same.
#include <immintrin.h>

namespace kx::cabinet
{
void multiplyAccumulateBinsAvx (const float* const* x, const float* h, int hStride, int count, int bins,
                                const float* add, float* out) noexcept
{
    for (int b = 0; b < bins; b += 8)
    {
        __m256 accR = add != nullptr ? _mm256_loadu_ps (add + b) : _mm256_setzero_ps();
        __m256 accI = add != nullptr ? _mm256_loadu_ps (add + bins + b) : _mm256_setzero_ps();
        const float* hj = h;
        for (int j = 0; j < count; ++j, hj += hStride)
        {
            const float* xj = x[j];
            const __m256 xr = _mm256_loadu_ps (xj + b), xi = _mm256_loadu_ps (xj + bins + b);
            const __m256 hr = _mm256_loadu_ps (hj + b), hi = _mm256_loadu_ps (hj + bins + b);
            accR = _mm256_add_ps (accR, _mm256_sub_ps (_mm256_mul_ps (xr, hr), _mm256_mul_ps (xi, hi)));
            accI = _mm256_add_ps (accI, _mm256_add_ps (_mm256_mul_ps (xr, hi), _mm256_mul_ps (xi, hr)));
        }
        _mm256_storeu_ps (out + b, accR);
        _mm256_storeu_ps (out + bins + b, accI);
    }
    _mm256_zeroupper();
}
} // namespace kx::cabinet
