#pragma once

// Inside of SaffrelSkyDSP: the controls, the pre-shaping filter and clipper,
// the circuit, the DC blocker and the level ramp.

#include "dsp/kit/smoothing/SmoothedBufferValue.h"
#include "dsp/stages/overdrive/SaffrelSkyCircuit.h"
#include "dsp/stages/overdrive/SaffrelSkyDSP.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace kx::pedals
{

/** First-order high-pass from the bilinear transform prewarped at its corner. */
struct FirstOrderHighPass
{
    double b0 = 1.0, b1 = 0.0, a1 = 0.0, state = 0.0;

    void design (double cornerHz, double sampleRate) noexcept;

    double process (double x) noexcept
    {
        const double y = b0 * x + state;
        state = b1 * x - a1 * y;
        return y;
    }
};

struct SaffrelSkyDSP::Impl
{
    static constexpr double highPassCorner = 35.0;               // Hz
    static constexpr double pad = 0.19952623149688792;           // -14 dB ahead of the circuit
    static constexpr double padMakeUp = 5.011872336272724;       // +14 dB after it
    static constexpr float levelRampSeconds = 0.01f;

    /** u = clamp (2x/3, -1, 1), 1.5 (u - u^3/3): unity slope at 0, exactly
        +-1 from |x| = 1.5 on. */
    static double softClip (double x) noexcept
    {
        const double u = std::fmin (std::fmax (x * (2.0 / 3.0), -1.0), 1.0);
        return 1.5 * (u - u * u * u / 3.0);
    }

    /** Level control to gain: (10^L - 1) / 9 * 2. */
    static double levelGain (double level) noexcept { return (std::pow (10.0, level) - 1.0) / 9.0 * 2.0; }

    static double blueResistanceFor (float blue) noexcept;
    static double driveResistanceFor (float drive) noexcept;
    static double whiteResistanceFor (float white) noexcept;

    void process (float* samples, int numSamples) noexcept;

    float drive = 0.5f, blue = 0.5f, white = 0.5f, level = 0.5f;
    double sampleRate = 44100.0;
    std::vector<double> buffer;
    FirstOrderHighPass inputHighPass, outputHighPass; // states carry over a new prepare, but for the output's rest
    std::unique_ptr<SaffrelSkyCircuit> circuit = std::make_unique<SaffrelSkyCircuit> (44100.0);
    kxdsp::SmoothedBufferValue<double> levelSmoother;
    std::uint64_t processedSamples = 0; // every sample that ran through the chain
};

} // namespace kx::pedals
