#pragma once

// The speaker network's step on eight lanes (AVX2), for the processors that
// have it.  SpeakerLstmWide.cpp is built for AVX2 and defines nothing that code
// without AVX2 could call except the two process functions below, which run
// only after wideStepAvailable() said yes.  Every lane computes exactly what
// SpeakerLstmNetwork::processSample computes on four lanes (the same
// operations in the same order), so the outputs are the same to the bit.

namespace kx::speaker::wide
{
/** True where the processor runs AVX2 and the step has not been switched off. */
bool wideStepAvailable() noexcept;

/** For tests and benchmarks: false keeps every network on the four-lane step. */
void allowWideStep (bool allowed) noexcept;

/** One network's weights and state, laid out for the eight-lane step. */
template <int N>
struct NetworkView
{
    const float* kernel;    // 4N, 32-byte aligned; gate values in the order input, forget, candidate, output
    const float* bias;      // 4N, 32-byte aligned
    const float* recurrent; // N/2 groups of N rows of 8: group g, row j = the weights of h[j] into gate values 8g..8g+7
    const float* dense;     // N
    float denseBias;
    float* h;               // N: the output state, read and updated
    float* c;               // N: the cell state, read and updated
};

/** Steps the network once per input sample (no recurrent delay) and writes its
    outputs; output may be input. */
void process (const NetworkView<20>& network, const float* input, float* output, int numSamples) noexcept;
void process (const NetworkView<12>& network, const float* input, float* output, int numSamples) noexcept;
} // namespace kx::speaker::wide
