#pragma once

// A gain that moves to each new value over a set time and otherwise
// multiplies by a constant.  Every channel of a block gets the same ramp.
// The ramp is a straight line in the gain, or in decibels (equal ratios per
// sample) between two gains that are not silence; a ramp from or to silence
// is linear either way.

#include "dsp/kit/VectorOps.h"

#include <cmath>

namespace kxdsp
{
enum class GainRampPath
{
    linear,
    decibels
};

template <typename T, GainRampPath Path = GainRampPath::linear>
class RampedGain
{
public:
    /** Sets the ramp length in samples from the rate; the gain stands still. */
    void prepare (double sampleRate, double rampSeconds) noexcept
    {
        rampSamples = sampleRate > 0.0 && rampSeconds > 0.0 ? (int) std::floor (rampSeconds * sampleRate) : 0;
        reset();
    }

    /** Ends a running ramp at its target. */
    void reset() noexcept
    {
        current = target;
        countdown = 0;
    }

    /** The gain ramps from where it stands to this value; a value that is not
        finite is ignored. */
    void setGainLinear (T newGain) noexcept
    {
        if (! std::isfinite (newGain) || newGain == target)
            return;
        target = newGain;
        if (rampSamples <= 0)
        {
            current = target;
            countdown = 0;
            return;
        }
        countdown = rampSamples;
        inRatios = Path == GainRampPath::decibels && current > T (0) && target > T (0);
        step = inRatios ? std::exp ((std::log (target) - std::log (current)) / (T) rampSamples) : (target - current) / (T) rampSamples;
    }

    T getTargetGain() const noexcept { return target; }
    T getCurrentGain() const noexcept { return current; }
    bool isRamping() const noexcept { return countdown > 0; }

    /** Applies the gain in place to numChannels channels of numSamples samples. */
    void process (T* const* channels, int numChannels, int numSamples) noexcept
    {
        int i = 0;
        if (countdown > 0)
        {
            const int rampLength = countdown < numSamples ? countdown : numSamples;
            for (; i < rampLength; ++i)
            {
                const T gain = nextRampValue();
                for (int c = 0; c < numChannels; ++c)
                    channels[c][i] *= gain;
            }
        }
        if (i < numSamples && current != T (1))
            for (int c = 0; c < numChannels; ++c)
                vec::multiply (channels[c] + i, current, numSamples - i);
    }

private:
    T nextRampValue() noexcept
    {
        --countdown;
        current = countdown > 0 ? (inRatios ? current * step : current + step) : target;
        return current;
    }

    T current = T (1), target = T (1), step = T (0);
    int countdown = 0;
    int rampSamples = 0;
    bool inRatios = false;
};
} // namespace kxdsp
