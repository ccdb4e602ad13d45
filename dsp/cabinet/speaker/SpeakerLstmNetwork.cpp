#include "dsp/cabinet/speaker/SpeakerLstmNetwork.h"

#include <limits>

namespace kx::speaker::simd
{
__m128 exp4 (__m128 z) noexcept
{
    // Cephes expf: z = k ln2 + r with ln2 split into 0.693359375 and
    // -2.12194440e-4 so that k ln2 is exact; e^r by a degree-6 polynomial.
    constexpr float limit = 88.3762589f;
    const auto overflow = _mm_cmpge_ps (z, _mm_set1_ps (limit));
    const auto underflow = _mm_cmple_ps (z, _mm_set1_ps (-limit));

    // Clamped so that 2^k stays a normal float (or 0 at k = -127); beyond
    // the clamp the masks below decide.
    const auto zc = _mm_max_ps (_mm_min_ps (z, _mm_set1_ps (88.0f)), _mm_set1_ps (-88.0f));
    const auto k = _mm_cvtps_epi32 (_mm_mul_ps (zc, _mm_set1_ps (1.44269502f))); // round to nearest
    const auto kf = _mm_cvtepi32_ps (k);
    auto r = _mm_sub_ps (zc, _mm_mul_ps (kf, _mm_set1_ps (0.693359375f)));
    r = _mm_add_ps (r, _mm_mul_ps (kf, _mm_set1_ps (0.000212194442f)));

    auto p = _mm_set1_ps (0.00139977958f);
    p = _mm_add_ps (_mm_mul_ps (p, r), _mm_set1_ps (0.00839556288f));
    p = _mm_add_ps (_mm_mul_ps (p, r), _mm_set1_ps (0.0416654013f));
    p = _mm_add_ps (_mm_mul_ps (p, r), _mm_set1_ps (0.166662768f));
    p = _mm_add_ps (_mm_mul_ps (p, r), _mm_set1_ps (0.5f));
    p = _mm_add_ps (_mm_add_ps (_mm_mul_ps (p, _mm_mul_ps (r, r)), r), _mm_set1_ps (1.0f));

    // 2^k from the exponent bits; k = -127 gives 0, which only ever meets a 1 + e^z.
    const auto twoToK = _mm_castsi128_ps (_mm_slli_epi32 (_mm_add_epi32 (k, _mm_set1_epi32 (127)), 23));
    auto result = _mm_mul_ps (p, twoToK);
    result = _mm_andnot_ps (underflow, result);
    const auto infinity = _mm_set1_ps (std::numeric_limits<float>::infinity());
    return _mm_or_ps (_mm_andnot_ps (overflow, result), _mm_and_ps (overflow, infinity));
}

__m128 tanh4 (__m128 z) noexcept
{
    const auto signMask = _mm_set1_ps (-0.0f);
    const auto sign = _mm_and_ps (z, signMask);
    const auto a = _mm_andnot_ps (signMask, z);

    // Small arguments: odd polynomial.
    const auto s = _mm_mul_ps (a, a);
    auto poly = _mm_set1_ps (-0.00570498873f);
    poly = _mm_add_ps (_mm_mul_ps (poly, s), _mm_set1_ps (0.020639088f));
    poly = _mm_add_ps (_mm_mul_ps (poly, s), _mm_set1_ps (-0.0537397154f));
    poly = _mm_add_ps (_mm_mul_ps (poly, s), _mm_set1_ps (0.133314416f));
    poly = _mm_add_ps (_mm_mul_ps (poly, s), _mm_set1_ps (-0.333332807f));
    const auto small = _mm_add_ps (a, _mm_mul_ps (_mm_mul_ps (a, s), poly));

    // Large arguments: 1 - 2 / (e^2a + 1), which reaches exactly 1.
    const auto one = _mm_set1_ps (1.0f);
    const auto e2a = exp4 (_mm_add_ps (a, a));
    const auto large = _mm_sub_ps (one, _mm_div_ps (_mm_set1_ps (2.0f), _mm_add_ps (e2a, one)));

    const auto useSmall = _mm_cmplt_ps (a, _mm_set1_ps (0.625f));
    const auto magnitude = _mm_or_ps (_mm_and_ps (useSmall, small), _mm_andnot_ps (useSmall, large));
    return _mm_or_ps (magnitude, sign);
}

__m128 sigmoid4 (__m128 z) noexcept
{
    const auto one = _mm_set1_ps (1.0f);
    return _mm_div_ps (one, _mm_add_ps (one, exp4 (_mm_sub_ps (_mm_setzero_ps(), z))));
}
} // namespace kx::speaker::simd

namespace kx::speaker
{
template class SpeakerLstmNetwork<20>;
template class SpeakerLstmNetwork<12>;
} // namespace kx::speaker
