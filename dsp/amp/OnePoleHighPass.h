#pragma once

// First-order high-pass behind the preamp's triode stages (DC blockers) and in
// the power amp ("Depth").  y = a (x - x' + y'), a = k / (k + 1), k = fs / (2 pi fc).

#include <cmath>

namespace kx::amp
{

struct OnePoleHighPass
{
    double coefficient = 0.9998575444391725; // 1 Hz at 44100 Hz
    double cutoff = 1.0;                     // Hz
    double sampleRate = 44100.0;             // Hz
    double lastInput = 0.0, lastOutput = 0.0;
    double initialInput = 0.0, initialOutput = 0.0;

    static double coefficientFor (double rate, double hz) noexcept
    {
        const double y = rate / (2.0 * M_PI * hz);
        return y / (y + 1.0);
    }

    // A cutoff that is not positive and finite is ignored.
    void setCutoff (double hz) noexcept
    {
        if (! (hz > 0.0 && hz < 1.0e300))
            return;
        cutoff = hz;
        coefficient = coefficientFor (sampleRate, cutoff);
    }

    // Keeps the signal state.
    void setSampleRate (double rate) noexcept
    {
        sampleRate = rate;
        coefficient = coefficientFor (sampleRate, cutoff);
    }

    // The state that reset returns to; also applied at once.
    void setStartingState (double input, double output) noexcept
    {
        initialInput = lastInput = input;
        initialOutput = lastOutput = output;
    }

    void reset() noexcept
    {
        lastInput = initialInput;
        lastOutput = initialOutput;
    }

    double process (double x) noexcept
    {
        const double y = coefficient * (x - lastInput + lastOutput);
        lastInput = x;
        lastOutput = y;
        return y;
    }
};

} // namespace kx::amp
