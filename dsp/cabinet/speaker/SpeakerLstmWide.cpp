// Built for AVX2 (see SpeakerLstmWide.h); everything here but the two process
// functions has internal linkage, so no code without AVX2 can reach it.

#include "dsp/cabinet/speaker/SpeakerLstmWide.h"

#include <immintrin.h>

#include <limits>

namespace kx::speaker::wide
{
namespace
{
    // The four-lane functions of SpeakerLstmNetwork.h on eight lanes, operation
    // for operation.
    [[gnu::always_inline]] inline __m256 exp8 (__m256 z) noexcept
    {
        constexpr float limit = 88.3762589f;
        const auto overflow = _mm256_cmp_ps (z, _mm256_set1_ps (limit), _CMP_GE_OS);
        const auto underflow = _mm256_cmp_ps (z, _mm256_set1_ps (-limit), _CMP_LE_OS);

        const auto zc = _mm256_max_ps (_mm256_min_ps (z, _mm256_set1_ps (88.0f)), _mm256_set1_ps (-88.0f));
        const auto k = _mm256_cvtps_epi32 (_mm256_mul_ps (zc, _mm256_set1_ps (1.44269502f)));
        const auto kf = _mm256_cvtepi32_ps (k);
        auto r = _mm256_sub_ps (zc, _mm256_mul_ps (kf, _mm256_set1_ps (0.693359375f)));
        r = _mm256_add_ps (r, _mm256_mul_ps (kf, _mm256_set1_ps (0.000212194442f)));

        auto p = _mm256_set1_ps (0.00139977958f);
        p = _mm256_add_ps (_mm256_mul_ps (p, r), _mm256_set1_ps (0.00839556288f));
        p = _mm256_add_ps (_mm256_mul_ps (p, r), _mm256_set1_ps (0.0416654013f));
        p = _mm256_add_ps (_mm256_mul_ps (p, r), _mm256_set1_ps (0.166662768f));
        p = _mm256_add_ps (_mm256_mul_ps (p, r), _mm256_set1_ps (0.5f));
        p = _mm256_add_ps (_mm256_add_ps (_mm256_mul_ps (p, _mm256_mul_ps (r, r)), r), _mm256_set1_ps (1.0f));

        const auto twoToK = _mm256_castsi256_ps (_mm256_slli_epi32 (_mm256_add_epi32 (k, _mm256_set1_epi32 (127)), 23));
        auto result = _mm256_mul_ps (p, twoToK);
        result = _mm256_andnot_ps (underflow, result);
        const auto infinity = _mm256_set1_ps (std::numeric_limits<float>::infinity());
        return _mm256_or_ps (_mm256_andnot_ps (overflow, result), _mm256_and_ps (overflow, infinity));
    }

    [[gnu::always_inline]] inline __m256 sigmoid8 (__m256 z) noexcept
    {
        const auto one = _mm256_set1_ps (1.0f);
        return _mm256_div_ps (one, _mm256_add_ps (one, exp8 (_mm256_sub_ps (_mm256_setzero_ps(), z))));
    }

    [[gnu::always_inline]] inline __m256 tanh8 (__m256 z) noexcept
    {
        const auto signMask = _mm256_set1_ps (-0.0f);
        const auto sign = _mm256_and_ps (z, signMask);
        const auto a = _mm256_andnot_ps (signMask, z);

        const auto s = _mm256_mul_ps (a, a);
        auto poly = _mm256_set1_ps (-0.00570498873f);
        poly = _mm256_add_ps (_mm256_mul_ps (poly, s), _mm256_set1_ps (0.020639088f));
        poly = _mm256_add_ps (_mm256_mul_ps (poly, s), _mm256_set1_ps (-0.0537397154f));
        poly = _mm256_add_ps (_mm256_mul_ps (poly, s), _mm256_set1_ps (0.133314416f));
        poly = _mm256_add_ps (_mm256_mul_ps (poly, s), _mm256_set1_ps (-0.333332807f));
        const auto small = _mm256_add_ps (a, _mm256_mul_ps (_mm256_mul_ps (a, s), poly));

        // Where every lane takes the polynomial, the exponential branch (the
        // longer chain) is left out: the lanes are the same either way.
        const auto useSmall = _mm256_cmp_ps (a, _mm256_set1_ps (0.625f), _CMP_LT_OS);
        if (_mm256_movemask_ps (useSmall) == 0xff)
            return _mm256_or_ps (small, sign);

        const auto one = _mm256_set1_ps (1.0f);
        const auto large = _mm256_sub_ps (one, _mm256_div_ps (_mm256_set1_ps (2.0f), _mm256_add_ps (exp8 (_mm256_add_ps (a, a)), one)));

        return _mm256_or_ps (_mm256_or_ps (_mm256_and_ps (useSmall, small), _mm256_andnot_ps (useSmall, large)), sign);
    }

    template <int N>
    void run (const NetworkView<N>& net, const float* input, float* output, int numSamples) noexcept
    {
        static_assert (N % 4 == 0, "gate blocks start on four-lane boundaries");
        constexpr int numGroups = N / 2;             // 4N gate values in groups of eight
        constexpr int candidateBegin = 2 * N, candidateEnd = 3 * N;
        constexpr int padding = 8;                   // the last cell group may read and write past N

        // z, h and c are worked on here; the padded lanes take part in the
        // cell update of the last group and are never used.
        alignas (32) float z[4 * N + padding] {};
        alignas (32) float h[N + padding] {};
        alignas (32) float c[N + padding] {};
        for (int k = 0; k < N; ++k)
        {
            h[k] = net.h[k];
            c[k] = net.c[k];
        }

        for (int i = 0; i < numSamples; ++i)
        {
            // z = kernel x + recurrent h + bias, with the four-lane step's two
            // accumulators (even and odd rows) in each lane.
            const auto xv = _mm256_set1_ps (input[i]);
            for (int g = 0; g < numGroups; ++g)
            {
                auto acc0 = _mm256_add_ps (_mm256_mul_ps (_mm256_load_ps (net.kernel + 8 * g), xv), _mm256_load_ps (net.bias + 8 * g));
                auto acc1 = _mm256_setzero_ps();
                const float* weights = net.recurrent + 8 * N * g;
                for (int j = 0; j + 1 < N; j += 2)
                {
                    acc0 = _mm256_add_ps (acc0, _mm256_mul_ps (_mm256_broadcast_ss (h + j), _mm256_load_ps (weights + 8 * j)));
                    acc1 = _mm256_add_ps (acc1, _mm256_mul_ps (_mm256_broadcast_ss (h + j + 1), _mm256_load_ps (weights + 8 * (j + 1))));
                }
                _mm256_store_ps (z + 8 * g, _mm256_add_ps (acc0, acc1));
            }

            // Sigmoid on the input, forget and output gates, tanh on the
            // candidate; a group that straddles two gate blocks takes each
            // lane from the function of its block.
            for (int k = 0; k < 4 * N; k += 8)
            {
                const auto v = _mm256_load_ps (z + k);
                const bool candidateLow = k >= candidateBegin && k < candidateEnd;
                const bool candidateHigh = k + 4 >= candidateBegin && k + 4 < candidateEnd;
                __m256 result;
                if (candidateLow && candidateHigh)
                    result = tanh8 (v);
                else if (! candidateLow && ! candidateHigh)
                    result = sigmoid8 (v);
                else if (candidateLow)
                    result = _mm256_blend_ps (sigmoid8 (v), tanh8 (v), 0x0f);
                else
                    result = _mm256_blend_ps (sigmoid8 (v), tanh8 (v), 0xf0);
                _mm256_store_ps (z + k, result);
            }

            // c' = f c + i g, h' = o tanh (c').
            for (int k = 0; k < N; k += 8)
            {
                const auto in = _mm256_loadu_ps (z + k);
                const auto f = _mm256_loadu_ps (z + N + k);
                const auto g = _mm256_loadu_ps (z + 2 * N + k);
                const auto o = _mm256_loadu_ps (z + 3 * N + k);
                const auto cell = _mm256_add_ps (_mm256_mul_ps (f, _mm256_load_ps (c + k)), _mm256_mul_ps (in, g));
                _mm256_store_ps (c + k, cell);
                _mm256_store_ps (h + k, _mm256_mul_ps (o, tanh8 (cell)));
            }

            // The dense output on four lanes, summed as the four-lane step sums it.
            auto acc = _mm_setzero_ps();
            for (int k = 0; k < N; k += 4)
                acc = _mm_add_ps (acc, _mm_mul_ps (_mm_loadu_ps (net.dense + k), _mm_load_ps (h + k)));
            alignas (16) float lanes[4];
            _mm_store_ps (lanes, acc);
            output[i] = ((lanes[0] + lanes[1]) + (lanes[2] + lanes[3])) + net.denseBias;
        }

        for (int k = 0; k < N; ++k)
        {
            net.h[k] = h[k];
            net.c[k] = c[k];
        }
    }
} // namespace

void process (const NetworkView<20>& network, const float* input, float* output, int numSamples) noexcept
{
    run (network, input, output, numSamples);
}

void process (const NetworkView<12>& network, const float* input, float* output, int numSamples) noexcept
{
    run (network, input, output, numSamples);
}
} // namespace kx::speaker::wide
