#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

namespace kx::chain
{
/** The output that was playing, let go smoothly when the state behind it
    changed between two blocks (a preset load that began and ended while no
    block ran), so that it still fades out before the new state is heard.

    It keeps the last 32 ms of the output.  release() plays that output on as
    it was going, predicted from its last 20 ms (linear prediction of order 32
    at 48 kHz: the resonances of the notes that sound), faded out over the
    release.  Cutting a note short leaves the swing of its low end unfinished,
    which is heard as a thump; so three smooth bumps are added over the
    release (each zero at both its ends), weighted by least squares so that
    the output below 60 Hz (two second-order Butterworth low-passes in a row,
    four poles), from what was played before through the 50 ms after the
    change, holds as little energy as it can, with a small price on the bumps'
    own energy that keeps them quieter than the note.  Played backwards
    instead, the end of a low note swung back on itself and thumped.

    The new output is held back while the old one is let go, then faded in
    over as long.  Audio thread only; allocates only in prepare(). */
class ReleasedTail
{
public:
    void prepare (int numChannels, double sampleRate, double releaseMs = 5.0);

    /** Keeps the end of an output block; call it for every block, also silent ones. */
    void remember (const juce::AudioBuffer<float>& block, int numSamples) noexcept;

    /** Starts letting go of what was remembered last. */
    void release() noexcept;

    bool isActive() const noexcept { return position < 2 * length; }

    /** Plays the released output into a block of new output, which is held
        back until the release is over and then faded in. */
    void apply (juce::AudioBuffer<float>& block, int numSamples) noexcept;

private:
    /** Two second-order low-passes in a row, in double precision. */
    struct LowPass
    {
        std::array<double, 5> k {}; // b0, b1, b2, a1, a2
        std::array<double, 4> z {};

        double process (double x) noexcept;
    };

    /** The sample `back` samples before the last one remembered (0: the last). */
    float past (int channel, int back) const noexcept;
    void predict (int channel) noexcept;
    void takeOutTheLowEnd (int channel) noexcept;

    static constexpr int numBumps = 3;

    juce::AudioBuffer<float> history, released;
    // Linear prediction: the windowed stretch, its autocorrelation's lag
    // window, and the predictor's coefficients.
    std::vector<double> windowed, window, lagWindow, correlation, coefficients, previous, predicted;
    int order = 1, predictedFrom = 1;
    std::array<std::vector<double>, numBumps> bumps, bumpResponses;
    std::array<std::array<double, numBumps>, numBumps> inverse {}; // of the bumps' responses' products, with their price
    bool corrects = false;
    LowPass lowPassAtRest;
    int length = 1, historyLength = 1, judged = 1, writePosition = 0, position = 2;
};
} // namespace kx::chain
