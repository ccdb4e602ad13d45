#pragma once

// "Saffrel Sky": the second overdrive pedal for one channel, in double
// precision.  A 35 Hz high-pass, a cubic soft clipper and a -14 dB pad feed a
// wave digital model of the pedal's clipping amplifier (SaffrelSkyCircuit);
// a second 35 Hz high-pass removes its bias and a smoothed level finishes it.
// Not thread-safe: one caller per instance.

#include <cstdint>
#include <memory>

namespace kx::pedals
{

class SaffrelSkyDSP
{
public:
    SaffrelSkyDSP();
    ~SaffrelSkyDSP();

    SaffrelSkyDSP (const SaffrelSkyDSP&) = delete;
    SaffrelSkyDSP& operator= (const SaffrelSkyDSP&) = delete;

    /** Sizes the buffers (allocates), starts the circuit from rest at the
        rate, sets its pots from the current controls, prepares the level
        ramp (10 ms) and designs both high-pass filters.  A rate that is not
        positive and finite is ignored. */
    void prepareToPlay (int maximumBlockSize, double sampleRate);

    /** Controls, taking effect at the next process: drive 0.2..1, blue and
        white 0..1, level 0.1..1.2.  A value outside acts as the nearest end. */
    void setDrive (float value);
    void setBlue (float value);
    void setWhite (float value);
    void setLevel (float value);

    /** Runs the samples in place; blocks longer than prepared run in pieces.
        Non-finite samples enter as silence.  No allocation. */
    void process (float* samples, int numSamples) noexcept;

    struct Impl;
    Impl& getImpl() noexcept { return *impl; }

private:
    std::unique_ptr<Impl> impl;
};

} // namespace kx::pedals
