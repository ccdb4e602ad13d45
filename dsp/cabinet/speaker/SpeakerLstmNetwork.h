#pragma once

// One LSTM layer with a single input and N units, followed by one dense output
// unit: the recurrent network of the speaker-dynamics model.  The step works
// on groups of four gate values with SSE2 (x86-64's baseline), so N must be a
// multiple of four.

#include "dsp/cabinet/speaker/SpeakerLstmWide.h"

#include <juce_core/juce_core.h>

#include <emmintrin.h>

#include <array>
#include <limits>
#include <cstddef>
#include <vector>

namespace kx::speaker
{
/** The four gates in the order the model files list them. */
enum class Gate
{
    input = 0,
    forget = 1,
    candidate = 2,
    output = 3
};

namespace simd
{
/** e^z on four lanes: +inf from z >= 88.3762589 on, 0 at or below -88.3762589. */
inline __m128 exp4 (__m128 z) noexcept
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

/** 1 / (1 + e^-z) on four lanes; exactly 0 and 1 in saturation. */
inline __m128 sigmoid4 (__m128 z) noexcept
{
    const auto one = _mm_set1_ps (1.0f);
    return _mm_div_ps (one, _mm_add_ps (one, exp4 (_mm_sub_ps (_mm_setzero_ps(), z))));
}

/** tanh on four lanes: a + a^3 P(a^2) below |z| = 0.625 (accurate for the
    small candidate values a leaky integrator sums up), 1 - 2 / (e^(2|z|) + 1)
    above; the sign of z.  Exactly 0 at 0 and +-1 in saturation. */
inline __m128 tanh4 (__m128 z) noexcept
{
    const auto signMask = _mm_set1_ps (-0.0f);
    const auto sign = _mm_and_ps (z, signMask);
    const auto a = _mm_andnot_ps (signMask, z);

    const auto s = _mm_mul_ps (a, a);
    auto poly = _mm_set1_ps (-0.00570498873f);
    poly = _mm_add_ps (_mm_mul_ps (poly, s), _mm_set1_ps (0.020639088f));
    poly = _mm_add_ps (_mm_mul_ps (poly, s), _mm_set1_ps (-0.0537397154f));
    poly = _mm_add_ps (_mm_mul_ps (poly, s), _mm_set1_ps (0.133314416f));
    poly = _mm_add_ps (_mm_mul_ps (poly, s), _mm_set1_ps (-0.333332807f));
    const auto small = _mm_add_ps (a, _mm_mul_ps (_mm_mul_ps (a, s), poly));

    const auto one = _mm_set1_ps (1.0f);
    const auto large = _mm_sub_ps (one, _mm_div_ps (_mm_set1_ps (2.0f), _mm_add_ps (exp4 (_mm_add_ps (a, a)), one)));

    const auto useSmall = _mm_cmplt_ps (a, _mm_set1_ps (0.625f));
    return _mm_or_ps (_mm_or_ps (_mm_and_ps (useSmall, small), _mm_andnot_ps (useSmall, large)), sign);
}
} // namespace simd


template <int N>
class SpeakerLstmNetwork
{
    static_assert (N > 0 && N % 4 == 0, "the step works on groups of four units");

public:
    static constexpr int numUnits = N;
    /** Weights in a model file: kernel, recurrent kernel, bias, dense kernel and bias. */
    static constexpr int numWeights = 4 * N + 4 * N * N + 4 * N + N + 1;

    SpeakerLstmNetwork() { setRecurrentDelay (1); }

    /** Replaces every weight from the text of a model file (JSON, layout in
        SpeakerModelLoader.cpp) and sets the rate the network was trained at.
        On failure the network is left unusable (isLoaded false) and the
        result says what is wrong with the file.  Allocates: never call it
        while audio runs.  State and delay lines are left as they are. */
    juce::Result loadFromJson (const char* text, size_t numBytes, double trainedRate);

    bool isLoaded() const noexcept { return loaded; }
    double getModelRate() const noexcept { return modelRate; }

    /** Sizes the recurrent delay: with D > 1 the state fed back into the
        next step (and into the output) is D - 1 samples older, which keeps
        the network's time constants when it runs D times faster than it was
        trained.  Allocates.  Clears the state. */
    void setRecurrentDelay (int numSamples);
    int getRecurrentDelay() const noexcept { return (int) hDelay.size(); }

    /** Clears the output and cell states and the delay lines. */
    void reset() noexcept;

    /** One step: the network's output for the input sample x. */
    float processSample (float x) noexcept;

    /** processSample for every input sample in turn, the outputs written to
        output (which may be the input).  Runs the eight-lane step where the
        processor has it; the outputs are the same either way. */
    void process (const float* input, float* output, int numSamples) noexcept;

    float getKernelWeight (Gate gate, int unit) const noexcept { return kernel[column (gate, unit)]; }
    float getRecurrentWeight (Gate gate, int fromUnit, int unit) const noexcept
    {
        const auto col = column (gate, unit);
        return recurrent[(size_t) (col / 4)][(size_t) fromUnit][(size_t) (col % 4)];
    }
    float getBias (Gate gate, int unit) const noexcept { return bias[column (gate, unit)]; }
    float getDenseWeight (int unit) const noexcept { return dense[(size_t) unit]; }
    float getDenseBias() const noexcept { return denseBias; }
    float getOutputState (int unit) const noexcept { return h[(size_t) unit]; }
    float getCellState (int unit) const noexcept { return c[(size_t) unit]; }

    /** All weights of one network, in the order of the model file's gate
        blocks (input, forget, candidate, output): column g * N + k is unit k
        of gate g. */
    struct Weights
    {
        std::array<float, 4 * N> kernel {};
        std::array<std::array<float, 4 * N>, N> recurrent {};
        std::array<float, 4 * N> bias {};
        std::array<float, N> dense {};
        float denseBias = 0.0f;
    };
    void setWeights (const Weights& weights) noexcept;

private:
    static constexpr int numGroups = N; // 4N gate values in groups of four
    static size_t column (Gate gate, int unit) noexcept { return (size_t) ((int) gate * N + unit); }

    // Gate values z[4N] are computed in groups of four; recurrent[q][j] holds
    // the four weights of h[j] into group q, so a group's sum streams through
    // contiguous memory.
    alignas (32) std::array<float, 4 * N> kernel {};
    alignas (32) std::array<float, 4 * N> bias {};
    alignas (16) std::array<std::array<std::array<float, 4>, N>, numGroups> recurrent {};
    // The same weights in groups of eight gate values, for the eight-lane step.
    alignas (32) std::array<std::array<std::array<float, 8>, N>, N / 2> recurrentWide {};
    alignas (32) std::array<float, N> dense {};
    float denseBias = 0.0f;

    alignas (32) std::array<float, N> h {};
    alignas (32) std::array<float, N> c {};
    std::vector<std::array<float, N>> hDelay, cDelay;

    double modelRate = 48000.0;
    bool loaded = false;
};

template <int N>
void SpeakerLstmNetwork<N>::setWeights (const Weights& w) noexcept
{
    kernel = w.kernel;
    bias = w.bias;
    for (int col = 0; col < 4 * N; ++col)
    {
        for (int j = 0; j < N; ++j)
        {
            recurrent[(size_t) (col / 4)][(size_t) j][(size_t) (col % 4)] = w.recurrent[(size_t) j][(size_t) col];
            recurrentWide[(size_t) (col / 8)][(size_t) j][(size_t) (col % 8)] = w.recurrent[(size_t) j][(size_t) col];
        }
    }
    dense = w.dense;
    denseBias = w.denseBias;
}

template <int N>
void SpeakerLstmNetwork<N>::setRecurrentDelay (int numSamples)
{
    const auto length = (size_t) juce::jmax (1, numSamples);
    hDelay.assign (length, {});
    cDelay.assign (length, {});
    reset();
}

template <int N>
void SpeakerLstmNetwork<N>::reset() noexcept
{
    h.fill (0.0f);
    c.fill (0.0f);
    for (auto& entry : hDelay)
        entry.fill (0.0f);
    for (auto& entry : cDelay)
        entry.fill (0.0f);
}

template <int N>
float SpeakerLstmNetwork<N>::processSample (float x) noexcept
{
    alignas (16) std::array<float, 4 * N> z;
    __m128 hBroadcast[N];
    for (int j = 0; j < N; ++j)
        hBroadcast[j] = _mm_set1_ps (h[(size_t) j]);

    // z = kernel x + recurrent h + bias.
    const auto xv = _mm_set1_ps (x);
    for (int q = 0; q < numGroups; ++q)
    {
        auto acc0 = _mm_add_ps (_mm_mul_ps (_mm_load_ps (&kernel[(size_t) (4 * q)]), xv), _mm_load_ps (&bias[(size_t) (4 * q)]));
        auto acc1 = _mm_setzero_ps();
        const auto& weights = recurrent[(size_t) q];
        int j = 0;
        for (; j + 1 < N; j += 2)
        {
            acc0 = _mm_add_ps (acc0, _mm_mul_ps (hBroadcast[j], _mm_load_ps (weights[(size_t) j].data())));
            acc1 = _mm_add_ps (acc1, _mm_mul_ps (hBroadcast[j + 1], _mm_load_ps (weights[(size_t) j + 1].data())));
        }
        if (j < N)
            acc0 = _mm_add_ps (acc0, _mm_mul_ps (hBroadcast[j], _mm_load_ps (weights[(size_t) j].data())));
        _mm_store_ps (&z[(size_t) (4 * q)], _mm_add_ps (acc0, acc1));
    }

    // Activations in a loop of their own, so that the groups' long
    // exponential-and-division chains overlap.
    constexpr int candidateBegin = 2 * N, candidateEnd = 3 * N;
    for (int k = 0; k < candidateBegin; k += 4)
        _mm_store_ps (&z[(size_t) k], simd::sigmoid4 (_mm_load_ps (&z[(size_t) k])));
    for (int k = candidateBegin; k < candidateEnd; k += 4)
        _mm_store_ps (&z[(size_t) k], simd::tanh4 (_mm_load_ps (&z[(size_t) k])));
    for (int k = candidateEnd; k < 4 * N; k += 4)
        _mm_store_ps (&z[(size_t) k], simd::sigmoid4 (_mm_load_ps (&z[(size_t) k])));

    // c' = f c + i g, h' = o tanh (c'), group by group.
    auto& cNew = cDelay.back();
    auto& hNew = hDelay.back();
    for (int k = 0; k < N; k += 4)
    {
        const auto i = _mm_load_ps (&z[(size_t) k]);
        const auto f = _mm_load_ps (&z[(size_t) (N + k)]);
        const auto g = _mm_load_ps (&z[(size_t) (2 * N + k)]);
        const auto o = _mm_load_ps (&z[(size_t) (3 * N + k)]);
        const auto cell = _mm_add_ps (_mm_mul_ps (f, _mm_load_ps (&c[(size_t) k])), _mm_mul_ps (i, g));
        _mm_storeu_ps (&cNew[(size_t) k], cell);
        _mm_storeu_ps (&hNew[(size_t) k], _mm_mul_ps (o, simd::tanh4 (cell)));
    }

    // The state used from here on is the oldest entry of the delay lines.
    c = cDelay.front();
    h = hDelay.front();
    for (size_t d = 0; d + 1 < hDelay.size(); ++d)
    {
        hDelay[d] = hDelay[d + 1];
        cDelay[d] = cDelay[d + 1];
    }

    auto acc = _mm_setzero_ps();
    for (int k = 0; k < N; k += 4)
        acc = _mm_add_ps (acc, _mm_mul_ps (_mm_load_ps (&dense[(size_t) k]), _mm_load_ps (&h[(size_t) k])));
    alignas (16) float lanes[4];
    _mm_store_ps (lanes, acc);
    return ((lanes[0] + lanes[1]) + (lanes[2] + lanes[3])) + denseBias;
}

template <int N>
void SpeakerLstmNetwork<N>::process (const float* input, float* output, int numSamples) noexcept
{
    if (hDelay.size() == 1 && wide::wideStepAvailable())
    {
        const wide::NetworkView<N> view { kernel.data(), bias.data(), recurrentWide[0][0].data(), dense.data(), denseBias, h.data(), c.data() };
        wide::process (view, input, output, numSamples);
        hDelay.front() = h;
        cDelay.front() = c;
        return;
    }

    for (int i = 0; i < numSamples; ++i)
        output[i] = processSample (input[i]);
}

extern template class SpeakerLstmNetwork<20>;
extern template class SpeakerLstmNetwork<12>;

} // namespace kx::speaker
