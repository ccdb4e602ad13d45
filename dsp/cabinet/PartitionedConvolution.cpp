/*
 * Convolves channels with a long impulse response by partitioned FFT overlap-add, without delaying
 * the output. The constructor cuts the response into partitions and stores their spectra; each
 * channel keeps a ring of input-block spectra. When a block starts, process has sumOlderPartitions
 * add up what past blocks contribute through partitions 1 and up, then handles partition 0 afresh
 * for every piece of input that arrives. The pointer list, product spectrum and inverse result are
 * shared by the channels, so calls to process on one object must not overlap.
 */
#include "dsp/cabinet/PartitionedConvolution.h"

#include <algorithm>
#include <atomic>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#if defined(__x86_64__) || defined(__i386__)
namespace kx::cabinet
{
// PartitionedConvolutionAvx.cpp: the bins' loop of multiplyAccumulate, eight at a time.
void multiplyAccumulateBinsAvx (const float* const* x, const float* h, int hStride, int count, int bins,
                                const float* add, float* out) noexcept;
} // namespace kx::cabinet
#endif

namespace
{
// Asked once, at start-up, so the audio thread never waits on it.
const bool processorHasAvx = []
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx") != 0;
#else
    return false;
#endif
}();

std::atomic<bool> wideVectorsAllowed { true };

// Gives the smallest power of two that is at least maxBlockSize and at least 4: 480 becomes 512,
// and 0 becomes 4. With the FFT sizes chosen in the constructor, bins is then a multiple of 8, so
// the vector loops need no remainder step.
int blockSizeFor (int maxBlockSize)
{
    int b = 4;
    while (b < maxBlockSize)
        b *= 2;
    return b;
}

/** The bins' loop of multiplyAccumulate, four at a time. */
void multiplyAccumulateBins (const float* const* x, const float* h, int hStride, int count, int bins,
                             const float* add, float* out) noexcept
{
#if defined(__SSE2__)
    // Running over the partitions inside each group of bins keeps the sums in registers and writes
    // out once per group.
    for (int b = 0; b < bins; b += 4)
    {
        __m128 accR = add != nullptr ? _mm_loadu_ps (add + b) : _mm_setzero_ps();
        __m128 accI = add != nullptr ? _mm_loadu_ps (add + bins + b) : _mm_setzero_ps();
        const float* hj = h;
        for (int j = 0; j < count; ++j, hj += hStride)
        {
            const float* xj = x[j];
            const __m128 xr = _mm_loadu_ps (xj + b), xi = _mm_loadu_ps (xj + bins + b);
            const __m128 hr = _mm_loadu_ps (hj + b), hi = _mm_loadu_ps (hj + bins + b);
            accR = _mm_add_ps (accR, _mm_sub_ps (_mm_mul_ps (xr, hr), _mm_mul_ps (xi, hi)));
            accI = _mm_add_ps (accI, _mm_add_ps (_mm_mul_ps (xr, hi), _mm_mul_ps (xi, hr)));
        }
        _mm_storeu_ps (out + b, accR);
        _mm_storeu_ps (out + bins + b, accI);
    }
#else
    for (int b = 0; b < bins; ++b)
    {
        float accR = add != nullptr ? add[b] : 0.0f;
        float accI = add != nullptr ? add[bins + b] : 0.0f;
        const float* hj = h;
        for (int j = 0; j < count; ++j, hj += hStride)
        {
            const float* xj = x[j];
            accR += xj[b] * hj[b] - xj[bins + b] * hj[bins + b];
            accI += xj[b] * hj[bins + b] + xj[bins + b] * hj[b];
        }
        out[b] = accR;
        out[bins + b] = accI;
    }
#endif
}

/** out = sum over j of x[j] h[j] (complex, bin by bin) for spectra of N
    floats (bins re, then bins im; re[0] DC and im[0] Nyquist, both real),
    plus add when it is not null. */
void multiplyAccumulate (const float* const* x, const float* h, int hStride, int count, int bins,
                         const float* add, float* out) noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    if (processorHasAvx && wideVectorsAllowed.load (std::memory_order_relaxed))
    {
        kx::cabinet::multiplyAccumulateBinsAvx (x, h, hStride, count, bins, add, out);
    }
    else
#endif
    {
        multiplyAccumulateBins (x, h, hStride, count, bins, add, out);
    }

    // Bin 0 holds two real terms, DC and Nyquist.
    float dc = add != nullptr ? add[0] : 0.0f;
    float nyquist = add != nullptr ? add[bins] : 0.0f;
    const float* hj = h;
    for (int j = 0; j < count; ++j, hj += hStride)
    {
        dc += x[j][0] * hj[0];
        nyquist += x[j][bins] * hj[bins];
    }
    // Replaces what the bins' loop wrote for bin 0, which it took for one complex number. With DC
    // 2 and Nyquist 3 in x, 5 and 7 in h, the loop gives -11 and 29, while the right values are 10
    // and 21. As add is read again after that loop, add and out must be separate arrays.
    out[0] = dc;
    out[bins] = nyquist;
}
} // namespace

bool PartitionedConvolution::allowWideVectors (bool allowed) noexcept
{
    // The return value tells whether the processor has AVX, not whether it is now in use: passing
    // false on an AVX machine still returns true.
    wideVectorsAllowed.store (allowed);
    return processorHasAvx;
}


// Each size feeds the next, so the members must be declared in this order. A block plus a
// partition fills the FFT exactly, so their convolution, one sample shorter, never wraps round.
// With 4096 response samples, a block of 512 gives fftSize 1024, stride 1 and 8 partitions; a
// block of 64 gives fftSize 256, partitions of 192, stride 3, 22 partitions and a ring of 64. An
// empty response still gets one partition, of zeros.
PartitionedConvolution::PartitionedConvolution (const float* impulseResponse, int irLength, int maxBlockSize, int numChannels)
    : blockSize (blockSizeFor (maxBlockSize)),
      fftSize (blockSize > 128 ? 2 * blockSize : 4 * blockSize),
      bins (fftSize / 2),
      partitionLength (fftSize - blockSize),
      stride (partitionLength / blockSize),
      numPartitions (std::max (1, (std::max (irLength, 0) + partitionLength - 1) / partitionLength)),
      ringLength ((numPartitions - 1) * stride + 1),
      fft (fftSize),
      partitions ((size_t) (numPartitions * fftSize)),
      channels ((size_t) std::max (numChannels, 1)),
      olderSpectra ((size_t) numPartitions),
      spectrum ((size_t) fftSize),
      result ((size_t) fftSize)
{
    std::vector<float> padded ((size_t) fftSize);
    // The 1/fftSize factor goes into the partitions once, so process need not scale after its
    // inverse transform.
    const auto scale = 1.0f / (float) fftSize;
    for (int j = 0; j < numPartitions; ++j)
    {
        std::fill (padded.begin(), padded.end(), 0.0f);
        const int start = j * partitionLength;
        const int n = std::min (partitionLength, irLength - start);
        for (int i = 0; i < n; ++i)
            padded[(size_t) i] = impulseResponse[start + i] * scale;
        float* h = partitions.data() + (size_t) (j * fftSize);
        fft.forward (padded.data(), h, h + bins);
    }

    for (auto& c : channels)
    {
        // Only the first blockSize samples are ever filled; the rest stay zero as the padding the
        // FFT needs.
        c.block.resize ((size_t) fftSize);
        c.spectra.resize ((size_t) (ringLength * fftSize));
        c.tail.resize ((size_t) fftSize);
        c.overlap.resize ((size_t) (fftSize - blockSize));
    }
    reset();
}

// Forgets all past input but keeps the partitions. Zeroed ring slots add nothing until real blocks
// replace them.
void PartitionedConvolution::reset() noexcept
{
    for (auto& c : channels)
    {
        std::fill (c.block.begin(), c.block.end(), 0.0f);
        std::fill (c.spectra.begin(), c.spectra.end(), 0.0f);
        std::fill (c.tail.begin(), c.tail.end(), 0.0f);
        std::fill (c.overlap.begin(), c.overlap.end(), 0.0f);
        c.position = 0;
        c.newest = 0;
    }
}

void PartitionedConvolution::sumOlderPartitions (Channel& c) noexcept
{
    // Partition j meets the block that started j partitions (j * stride blocks) ago.
    const int count = numPartitions - 1;
    if (count == 0)
        return;
    for (int j = 1; j <= count; ++j)
    {
        // Adding ringLength * stride keeps the dividend positive. With stride 3, a ring of 64 and
        // newest 5, partition 2 needs the block six back: 5 - 6 + 192 = 191, which is slot 63.
        const int slot = (c.newest - j * stride + ringLength * stride) % ringLength;
        olderSpectra[(size_t) (j - 1)] = c.spectra.data() + (size_t) (slot * fftSize);
    }
    multiplyAccumulate (olderSpectra.data(), partitions.data() + fftSize, fftSize, count, bins, nullptr, c.tail.data());
}

void PartitionedConvolution::process (int channel, const float* input, float* output, int numSamples) noexcept
{
    // The channel is not range-checked and must be below the count given to the constructor. Input
    // is copied before the same stretch of output is written, so both may be the same buffer.
    auto& c = channels[(size_t) channel];
    const int overlapLength = fftSize - blockSize;

    while (numSamples > 0)
    {
        // A call may cross a block's end: at position 500 of 512, 100 samples are handled as 12
        // and then 88.
        const int n = std::min (numSamples, blockSize - c.position);
        std::copy (input, input + n, c.block.data() + c.position);

        // Older blocks no longer change, so this sum holds for the whole block, however many
        // pieces it arrives in.
        if (c.position == 0)
            sumOlderPartitions (c);

        // Each piece transforms the block so far again into the same ring slot; the last one
        // leaves the full spectrum that later blocks use.
        float* x = c.spectra.data() + (size_t) (c.newest * fftSize);
        fft.forward (c.block.data(), x, x + bins);
        const float* current = x;
        multiplyAccumulate (&current, partitions.data(), fftSize, 1, bins, numPartitions > 1 ? c.tail.data() : nullptr,
                            spectrum.data());
        fft.inverse (spectrum.data(), spectrum.data() + bins, result.data());

        // Input still to come cannot affect these samples, so they are final although the block is
        // incomplete.
        for (int i = 0; i < n; ++i)
            output[i] = result[(size_t) (c.position + i)] + c.overlap[(size_t) (c.position + i)];

        c.position += n;
        input += n;
        output += n;
        numSamples -= n;

        if (c.position == blockSize)
        {
            // What this block adds to the next ones, on top of what earlier blocks added.
            for (int i = 0; i < overlapLength; ++i)
                c.overlap[(size_t) i] = result[(size_t) (blockSize + i)]
                                        + (blockSize + i < overlapLength ? c.overlap[(size_t) (blockSize + i)] : 0.0f);
            // Old samples left here would enter the next block's transform ahead of their
            // replacements. The ring slot then taken over is ringLength blocks old, one more than
            // the last partition reaches back.
            std::fill (c.block.begin(), c.block.begin() + blockSize, 0.0f);
            c.newest = (c.newest + 1) % ringLength;
            c.position = 0;
        }
    }
}
