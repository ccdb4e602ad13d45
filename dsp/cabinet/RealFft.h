#pragma once

#include <vector>

/** Fourier transform of N real samples (N a power of two, at least 16), for
    the cabinet's convolution.  Plain C++ with SSE2.

    A spectrum is X[k] = sum x[n] e^(-2 pi i k n / N) for k = 0 .. N/2, held in
    two arrays of N/2 floats: re[k] and im[k] for k = 1 .. N/2 - 1, re[0] the
    DC term and im[0] the Nyquist term (both real).

    The N real samples are transformed as N/2 complex ones (even samples the
    real parts, odd the imaginary) by a radix-2 decimation in time, then split
    into the real signal's spectrum.  The object holds its own scratch, so one
    object serves one thread at a time; nothing allocates after construction. */
class RealFft
{
public:
    explicit RealFft (int size);

    int getSize() const noexcept { return size; }

    /** input: N samples; re, im: N/2 floats each. */
    void forward (const float* input, float* re, float* im) noexcept;

    /** The inverse of forward, unscaled: output = N times the signal whose
        spectrum is given.  re, im are read only; output: N samples. */
    void inverse (const float* re, const float* im, float* output) noexcept;

private:
    /** The complex transform of the half size, in place, on bit-reversed input. */
    static void transform (float* re, float* im, int n, const float* twiddleRe, const float* twiddleIm) noexcept;

    int size, half;
    std::vector<int> bitReversed;              // half entries
    std::vector<float> twiddleRe, twiddleIm;   // half entries: stage of span h at h .. 2h - 1
    std::vector<float> splitRe, splitIm;       // half / 2 + 1 entries: e^(-2 pi i k / N)
    std::vector<float> workRe, workIm;         // half entries
};
