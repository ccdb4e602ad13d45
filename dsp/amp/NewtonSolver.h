#pragma once

// The damped Newton iteration with restarts that every triode solver of the amp
// uses: up to iterationLimit + 1 iterations from the prediction with damping 1;
// then restarts from the last accepted solution, each with the damping
// multiplied by dampingMultiplier and the limit doubled, until the limit reaches
// giveUpLimit and the sample fails.  With the defaults a sample gets at most
// 10 iterations at damping 1, 19 at 0.72 and 37 at 0.5184.

#include <cstdint>

// Forced inline: the drive cells' AVX code (DriveStagesAvx.cpp) uses these too and
// must not leave out-of-line copies that code without AVX could end up calling.
#define KX_NEWTON_INLINE inline __attribute__ ((always_inline))

namespace kx::amp
{

struct NewtonSettings
{
    double dampingMultiplier = 0.72;
    int iterationLimit = 9;
    int giveUpLimit = 40;
};

struct NewtonCounters
{
    std::uint64_t samples = 0;    // solver calls
    std::uint64_t iterations = 0; // Newton iterations over all calls
    std::uint64_t failures = 0;   // calls that did not converge
    int lastIterations = 0;       // iterations of the last call
};

/** The policy's state for one independent iteration (one sample of one network,
    or one lane of networks iterated side by side). */
class NewtonIteration
{
public:
    KX_NEWTON_INLINE explicit NewtonIteration (const NewtonSettings& s) noexcept : settings (s), limit (s.iterationLimit) {}

    enum class Next
    {
        iterate, // iterate from the working values
        restart, // put the working values back to the last accepted solution, then iterate
        fail     // the sample has failed
    };

    /** Before each iteration. */
    KX_NEWTON_INLINE Next next() noexcept
    {
        if (counter <= limit)
            return Next::iterate;
        damping *= settings.dampingMultiplier;
        limit *= 2;
        counter = 0;
        return limit >= settings.giveUpLimit ? Next::fail : Next::restart;
    }

    /** After each iteration, with whether its undamped step passed the tolerance. */
    KX_NEWTON_INLINE void iterated (bool converged) noexcept
    {
        ++iterations;
        if (! converged)
            ++counter;
    }

    /** Adds this sample to the counters. */
    KX_NEWTON_INLINE void record (NewtonCounters& counters, bool converged) const noexcept
    {
        ++counters.samples;
        counters.iterations += static_cast<std::uint64_t> (iterations);
        counters.lastIterations = iterations;
        if (! converged)
            ++counters.failures;
    }

    double damping = 1.0;
    int iterations = 0;

private:
    const NewtonSettings& settings;
    int limit;
    int counter = 0;
};

/** Runs one sample's iteration.  step (damping) performs one Newton iteration on the
    working values with that damping and returns true when the undamped step passed the
    tolerance; restart() puts the working values back to the last accepted solution.
    Returns false when the sample failed. */
template <typename Step, typename Restart>
KX_NEWTON_INLINE bool runDampedNewton (const NewtonSettings& settings, NewtonCounters& counters, Step&& step, Restart&& restart) noexcept
{
    NewtonIteration iteration (settings);
    for (;;)
    {
        const auto next = iteration.next();
        if (next == NewtonIteration::Next::fail)
        {
            iteration.record (counters, false);
            return false;
        }
        if (next == NewtonIteration::Next::restart)
            restart();
        const bool converged = step (iteration.damping);
        iteration.iterated (converged);
        if (converged)
        {
            iteration.record (counters, true);
            return true;
        }
    }
}

} // namespace kx::amp

#undef KX_NEWTON_INLINE
