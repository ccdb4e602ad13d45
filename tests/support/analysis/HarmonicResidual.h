#pragma once

// How clean a rendered sine stays while controls move: in every short window
// the output is fitted (least squares) with a constant mix of the sine's
// fundamental, its harmonics and DC, and what the fit leaves over is the
// residual.  A steady sine through any time-invariant chain, however
// distorted, leaves almost nothing; a gain that glides slowly leaves a little;
// a step, a kink or a dropout in the waveform leaves a lot.  The worst window
// says whether a control move is heard as a click.  Plain C++: no JUCE.

#include <vector>

namespace kxtest
{
struct HarmonicResidualSettings
{
    double fundamentalHz = 220.0;
    /** Length of each window (windows do not overlap). */
    double windowSeconds = 0.01;
    /** Harmonics up to this frequency (and below 95 % of half the rate) are fitted. */
    double highestHarmonicHz = 20000.0;
    /** A window quieter than this share of the mean energy of all windows is
        judged against that floor instead of its own energy (-20 dB), so a
        near-silent window does not make its noise look like a click. */
    double quietFloor = 0.01;
};

struct HarmonicResidual
{
    /** Residual of each window in dB relative to the window's signal. */
    std::vector<double> windowDb;
    /** The largest of them, and where its window starts (seconds from the first sample measured). */
    double worstDb = -300.0;
    double worstSeconds = 0.0;
};

/** Measures numSamples samples (whole windows only; a shorter tail is left
    out).  Gives an empty result when not even one window fits. */
HarmonicResidual measureHarmonicResidual (const float* samples, int numSamples, double sampleRate,
                                          const HarmonicResidualSettings& settings = {});

} // namespace kxtest
