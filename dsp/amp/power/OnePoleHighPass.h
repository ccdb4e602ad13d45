#pragma once

// First-order high-pass y = a (x - lastInput + lastOutput), a = y0/(y0 + 1)
// with y0 = fs/(2 pi fc): the amp's DC blockers and its depth filter.

namespace kx::amp
{

struct OnePoleHighPass
{
    double coefficient = 0.9998575444391725; // 1 Hz at 44100 Hz
    double cutoff = 1.0;                     // Hz
    double sampleRate = 44100.0;             // Hz
    double lastInput = 0.0;
    double lastOutput = 0.0;
    double initialInput = 0.0;  // what reset gives lastInput
    double initialOutput = 0.0; // what reset gives lastOutput

    static double coefficientFor (double cutoffHz, double rate) noexcept
    {
        const double y = rate / (2.0 * 3.141592653589793 * cutoffHz);
        return y / (y + 1.0);
    }

    /** Keeps the signal state; a cutoff that is not positive and finite is ignored. */
    void setCutoff (double cutoffHz) noexcept
    {
        if (! (cutoffHz > 0.0 && cutoffHz < 1.0e300))
            return;
        cutoff = cutoffHz;
        coefficient = coefficientFor (cutoff, sampleRate);
    }

    /** Keeps the signal state; a rate that is not positive and finite is ignored. */
    void setSampleRate (double rate) noexcept
    {
        if (! (rate > 0.0 && rate < 1.0e300))
            return;
        sampleRate = rate;
        coefficient = coefficientFor (cutoff, sampleRate);
    }

    void reset() noexcept
    {
        lastInput = initialInput;
        lastOutput = initialOutput;
    }

    double processSample (double x) noexcept
    {
        const double y = coefficient * (x - lastInput + lastOutput);
        lastInput = x;
        lastOutput = y;
        return y;
    }

    /** In place. */
    void process (double* samples, int count) noexcept
    {
        double x1 = lastInput, y1 = lastOutput;
        const double a = coefficient;
        for (int i = 0; i < count; ++i)
        {
            const double x = samples[i];
            y1 = a * (x - x1 + y1);
            x1 = x;
            samples[i] = y1;
        }
        lastInput = x1;
        lastOutput = y1;
    }
};

} // namespace kx::amp
