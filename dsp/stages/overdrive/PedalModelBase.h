#pragma once

// Base of the pedal circuit models: one channel of doubles, a sample rate and
// a table of indexed, named parameters.  Plain C++ (no JUCE).

#include <cstdint>
#include <vector>

namespace kx::pedals
{

template <typename T>
class AudioProcessor
{
public:
    struct Parameter
    {
        int index;
        const char* name;
        float value;
        float defaultValue;
    };

    AudioProcessor (float rate, std::vector<Parameter> table) : sampleRate (rate), parameters (std::move (table)) {}
    virtual ~AudioProcessor() = default;
    AudioProcessor (const AudioProcessor&) = delete;
    AudioProcessor& operator= (const AudioProcessor&) = delete;

    /** in and out may be the same buffer. */
    virtual void process (const T* in, T* out, int numSamples) noexcept { processBlock (in, out, numSamples); }
    virtual void prepareToPlay (float) {}
    virtual void setParameter (int, float) {}
    virtual void reset() {}
    virtual void processBlock (const T* in, T* out, int numSamples) noexcept = 0;

    float getSampleRate() const noexcept { return sampleRate; }
    int getNumParameters() const noexcept { return static_cast<int> (parameters.size()); }
    const Parameter& getParameter (int index) const { return parameters[static_cast<std::size_t> (index)]; }

protected:
    float sampleRate;
    std::vector<Parameter> parameters;
};

/** What a Newton solver did: calls, iterations, calls whose result was not
    finite (the last good state was kept) and calls that hit the step limit. */
struct NewtonStatistics
{
    std::uint64_t solves = 0, iterations = 0, failures = 0, unconverged = 0;

    NewtonStatistics& operator+= (const NewtonStatistics& other) noexcept
    {
        solves += other.solves;
        iterations += other.iterations;
        failures += other.failures;
        unconverged += other.unconverged;
        return *this;
    }
};

/** A control value outside lo..hi acts as the nearest end; NaN as lo. */
inline float clampControl (float value, float lo, float hi) noexcept
{
    return value >= lo ? (value <= hi ? value : hi) : lo;
}

} // namespace kx::pedals
