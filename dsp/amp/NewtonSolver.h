#pragma once

// The damped Newton iteration with restarts that every triode solver of the amp
// uses: up to iterationLimit + 1 iterations from the prediction with damping 1;
// then restarts from the last accepted solution, each with the damping
// multiplied by dampingMultiplier and the limit doubled, until the limit reaches
// giveUpLimit and the sample fails.  With the defaults a sample gets at most
// 10 iterations at damping 1, 19 at 0.72 and 37 at 0.5184.

#include <cstdint>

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

/** Runs one sample's iteration.  step (damping) performs one Newton iteration on the
    working values with that damping and returns true when the undamped step passed the
    tolerance; restart() puts the working values back to the last accepted solution.
    Returns false when the sample failed. */
template <typename Step, typename Restart>
bool runDampedNewton (const NewtonSettings& settings, NewtonCounters& counters, Step&& step, Restart&& restart) noexcept
{
    double damping = 1.0;
    int limit = settings.iterationLimit;
    int counter = 0;
    int iterations = 0;
    ++counters.samples;

    for (;;)
    {
        if (counter > limit)
        {
            damping *= settings.dampingMultiplier;
            restart();
            limit *= 2;
            counter = 0;
            if (limit >= settings.giveUpLimit)
            {
                counters.iterations += static_cast<std::uint64_t> (iterations);
                counters.lastIterations = iterations;
                ++counters.failures;
                return false;
            }
        }

        ++iterations;
        if (step (damping))
        {
            counters.iterations += static_cast<std::uint64_t> (iterations);
            counters.lastIterations = iterations;
            return true;
        }
        ++counter;
    }
}

} // namespace kx::amp
