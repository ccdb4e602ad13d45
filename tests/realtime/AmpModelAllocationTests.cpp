#include "dsp/amp/QRTMorvane100.h"
#include "tests/support/AllocationProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using kx::amp::QRTMorvane100;

std::vector<double> strum (int numSamples, double sampleRate)
{
    std::vector<double> x ((size_t) numSamples);
    for (int i = 0; i < numSamples; ++i)
        x[(size_t) i] = 0.4 * std::sin (2.0 * M_PI * 110.0 * i / sampleRate) * std::exp (-3.0 * i / sampleRate);
    return x;
}

// Every channel, both tube sets, controls moved between blocks, in place and
// out of place, odd block lengths: processing never allocates.
TEST (AmpModelRealTime, ProcessAllocatesNothing)
{
    constexpr double rate = 48000.0;
    QRTMorvane100 model ((float) rate);
    const auto input = strum (4096, rate);
    std::vector<double> output (input.size()), inPlace = input;

    const int numParameters = model.getNumParameters();
    ASSERT_GT (numParameters, 0);

    long allocations = 0;
    for (int round = 0; round < 6; ++round)
    {
        // Controls are set before the probe: a change may rebuild state off the audio path.
        for (int p = 0; p < numParameters; ++p)
            model.setParameter (p, (float) std::fmod (0.17 * (p + 1) * (round + 1), 1.0));

        kxtest::AllocationProbe probe;
        int offset = 0;
        for (int length : { 1, 64, 127, 512, 1000, 2392 })
        {
            model.process (input.data() + offset, output.data() + offset, length);
            offset += length;
        }
        model.process (inPlace.data(), inPlace.data(), (int) inPlace.size());
        allocations += probe.allocations();
    }

    EXPECT_EQ (allocations, 0);
    for (double v : output)
        ASSERT_TRUE (std::isfinite (v));
}
} // namespace

namespace
{
// The chain stage hands changed controls to the model on the audio thread,
// between blocks: setting a control allocates nothing either.
TEST (AmpModelRealTime, SetParameterAllocatesNothing)
{
    QRTMorvane100 model (48000.0f);
    long allocations = 0;
    for (int round = 0; round < 4; ++round)
        for (int p = 0; p < model.getNumParameters(); ++p)
        {
            kxtest::AllocationProbe probe;
            model.setParameter (p, (float) std::fmod (0.37 * (p + 1) * (round + 1), 1.0));
            allocations += probe.allocations();
        }
    EXPECT_EQ (allocations, 0);
}
} // namespace
