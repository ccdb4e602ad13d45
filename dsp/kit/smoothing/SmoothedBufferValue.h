#pragma once

// A control value smoothed into a buffer of per-sample values, one block at a
// time: process (target, n) fills n values moving towards the mapped target,
// linearly or multiplicatively over a fixed ramp, and a constant block when
// nothing moves.  The buffer is sized by prepare, so process never allocates.

#include <cmath>
#include <cstddef>
#include <functional>
#include <vector>

namespace kxdsp
{

enum class SmoothingType
{
    linear,        // equal steps; reaches the target after exactly the ramp length
    multiplicative // equal ratios (for times, frequencies, gains); values of one sign, never 0
};

template <typename T, SmoothingType Type = SmoothingType::linear>
class SmoothedBufferValue
{
public:
    /** Turns the value given to process or reset into the value that is
        smoothed (a level into a gain, milliseconds into samples ...).
        Identity unless set; set it outside the audio thread. */
    std::function<T (T)> mappingFunction = [] (T x) { return x; };

    /** Sizes the buffer for blocks of up to maximumBlockSize samples.  The
        next process stands at its target at once, without a ramp. */
    void prepare (double newSampleRate, int maximumBlockSize)
    {
        sampleRate = newSampleRate;
        buffer.assign (static_cast<std::size_t> (maximumBlockSize > 0 ? maximumBlockSize : 0), T (0));
        updateRampSamples();
        hasValue = false;
    }

    /** Ramp length in seconds; a ramp lasts floor (seconds * sample rate) samples. */
    void setRampLength (double seconds) noexcept
    {
        rampSeconds = seconds;
        updateRampSamples();
    }

    int getRampLengthInSamples() const noexcept { return rampSamples; }

    /** Stands at the mapped value at once. */
    void reset (T value) noexcept
    {
        const T mapped = mappingFunction (value);
        if (std::isfinite (mapped))
            standAt (mapped);
    }

    /** Stands at the current target at once. */
    void reset() noexcept { standAt (target); }

    /** Fills the first numSamples values of the buffer (at most its size),
        moving towards the mapped target.  A non-finite mapped target is ignored. */
    void process (T value, int numSamples) noexcept
    {
        const T mapped = mappingFunction (value);
        if (std::isfinite (mapped))
        {
            if (! hasValue)
                standAt (mapped);
            else if (mapped != target)
                startRamp (mapped);
        }

        const int n = numSamples < (int) buffer.size() ? (numSamples > 0 ? numSamples : 0) : (int) buffer.size();
        T* out = buffer.data();
        int i = 0;
        for (; i < n && countdown > 0; ++i)
            out[i] = nextRampValue();
        for (; i < n; ++i)
            out[i] = current;
    }

    const T* getSmoothedBuffer() const noexcept { return buffer.data(); }
    T getCurrentValue() const noexcept { return current; }
    T getTargetValue() const noexcept { return target; }
    bool isSmoothing() const noexcept { return countdown > 0; }

private:
    void updateRampSamples() noexcept
    {
        const double samples = std::floor (rampSeconds * sampleRate);
        rampSamples = samples > 0.0 && samples < 2147483647.0 ? static_cast<int> (samples) : 0;
    }

    void standAt (T value) noexcept
    {
        current = target = value;
        countdown = 0;
        hasValue = true;
    }

    void startRamp (T newTarget) noexcept
    {
        target = newTarget;
        const bool multiplicativeOk = Type == SmoothingType::linear
                                   || (current != T (0) && target != T (0) && (current > T (0)) == (target > T (0)));
        if (rampSamples <= 0 || ! multiplicativeOk)
        {
            standAt (newTarget);
            return;
        }
        countdown = rampSamples;
        if constexpr (Type == SmoothingType::linear)
            step = (target - current) / static_cast<T> (countdown);
        else
            step = std::exp ((std::log (std::abs (target)) - std::log (std::abs (current))) / static_cast<T> (countdown));
    }

    T nextRampValue() noexcept
    {
        if (--countdown == 0)
            current = target;
        else if constexpr (Type == SmoothingType::linear)
            current += step;
        else
            current *= step;
        return current;
    }

    std::vector<T> buffer;
    double sampleRate = 48000.0, rampSeconds = 0.05;
    int rampSamples = 0, countdown = 0;
    T current = T (0), target = T (0), step = T (0);
    bool hasValue = false;
};

} // namespace kxdsp
