#pragma once

#include "dsp/cabinet/RealFft.h"

#include <vector>

/** Convolution of one or more channels with one impulse response, without
    latency: uniformly partitioned overlap-add in the frequency domain.

    Blocks of B samples (the next power of two of the longest block the caller
    passes, at least 4) are transformed at N = 2B points with partitions of
    S = B samples of the IR; for B up to 128, N = 4B with partitions of 3B,
    which costs fewer products per sample for short blocks.  Every call
    transforms the block so far, so any number of samples comes out at once;
    the products with the older partitions are summed once per block.

    Plain C++ with SSE2 (the products with AVX where the processor has it).  The constructor allocates; reset and process do not.
    One thread at a time. */
class PartitionedConvolution
{
public:
    PartitionedConvolution (const float* impulseResponse, int irLength, int maxBlockSize, int numChannels);

    /** Clears every channel's history. */
    void reset() noexcept;

    /** Convolves numSamples of one channel; input may be output. */
    void process (int channel, const float* input, float* output, int numSamples) noexcept;

    /** Whether the products may use eight lanes where the processor has AVX
        (they do by default; the results are the same).  Returns whether it has. */
    static bool allowWideVectors (bool allowed) noexcept;

    int getBlockSize() const noexcept { return blockSize; }
    int getNumPartitions() const noexcept { return numPartitions; }

private:
    struct Channel
    {
        std::vector<float> block;   // the current block, zero-padded to N
        std::vector<float> spectra; // ring of the last blocks' spectra, N floats each
        std::vector<float> tail;    // the older partitions' sum for the current block
        std::vector<float> overlap; // N - B samples carried into the next blocks
        int position = 0, newest = 0;
    };

    void sumOlderPartitions (Channel& c) noexcept;

    int blockSize, fftSize, bins, partitionLength, stride, numPartitions, ringLength;
    RealFft fft;
    std::vector<float> partitions; // the IR's partitions' spectra, scaled by 1 / N
    std::vector<Channel> channels;
    std::vector<const float*> olderSpectra;
    std::vector<float> spectrum, result;
};
