/*
 * Checks a gain that ramps to a new value, linearly or in decibels. Blocks of ones go through it,
 * so the output samples are the gain values themselves. Ramp state lives in the gain object
 * between calls, so successive blocks continue one ramp.
 */
#include "dsp/kit/RampedGain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
// Returns the first channel after processing two channels of ones, and copies the second out on
// request. Each call advances the gain by numSamples, so the order of calls matters.
template <typename Gain>
std::vector<float> rampOfOnes (Gain& gain, int numSamples, std::vector<float>* secondChannel = nullptr)
{
    std::vector<float> a ((size_t) numSamples, 1.0f), b ((size_t) numSamples, 1.0f);
    float* channels[] = { a.data(), b.data() };
    gain.process (channels, 2, numSamples);
    if (secondChannel != nullptr)
        *secondChannel = b;
    return a;
}
} // namespace

TEST (RampedGain, StartsAtUnityAndLeavesTheBlockUntouched)
{
    kxdsp::RampedGain<float> gain;
    gain.prepare (48000.0, 0.05);
    for (float v : rampOfOnes (gain, 64))
        EXPECT_EQ (v, 1.0f);
}

TEST (RampedGain, ANewValueRampsLinearlyOverTheSetTimeThenHolds)
{
    kxdsp::RampedGain<float> gain;
    gain.prepare (1000.0, 0.01); // 10 samples
    gain.setGainLinear (0.0f);
    std::vector<float> second;
    const auto first = rampOfOnes (gain, 16, &second);
    // The first sample has already moved one step: 0.9 at i = 0, and 0 at i = 9.
    for (int i = 0; i < 10; ++i)
        EXPECT_NEAR (first[(size_t) i], 1.0f - 0.1f * (float) (i + 1), 1e-6f) << i;
    for (int i = 10; i < 16; ++i)
        EXPECT_EQ (first[(size_t) i], 0.0f);
    EXPECT_EQ (first, second); // every channel gets the same ramp
    EXPECT_FALSE (gain.isRamping());
}

TEST (RampedGain, ARampCarriesOverBlocksAndResetEndsIt)
{
    kxdsp::RampedGain<float> gain;
    gain.prepare (1000.0, 0.01);
    gain.setGainLinear (2.0f);
    EXPECT_NEAR (rampOfOnes (gain, 4).back(), 1.4f, 1e-6f);
    // Eight of ten steps of 0.1 are done here, so reset has to skip the last two.
    EXPECT_NEAR (rampOfOnes (gain, 4).back(), 1.8f, 1e-6f);
    gain.reset();
    EXPECT_EQ (rampOfOnes (gain, 4).front(), 2.0f);
    gain.setGainLinear (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (gain.getTargetGain(), 2.0f);
}

TEST (RampedGain, InDecibelsARampMovesInEqualRatiosAndLinearlyFromSilence)
{
    kxdsp::RampedGain<float, kxdsp::GainRampPath::decibels> gain;
    gain.prepare (1000.0, 0.01);
    gain.setGainLinear (0.0f);
    // Ends the ramp down from unity, so that the next one starts at exactly 0.
    gain.reset();
    gain.setGainLinear (0.5f); // from silence: a straight line
    const auto fromSilence = rampOfOnes (gain, 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_NEAR (fromSilence[(size_t) i], 0.05f * (float) (i + 1), 1e-6f) << i;

    gain.setGainLinear (50.0f); // +40 dB: 4 dB a sample
    const auto up = rampOfOnes (gain, 12);
    for (int i = 0; i < 10; ++i)
        EXPECT_NEAR (20.0f * std::log10 (up[(size_t) i] / 0.5f), 4.0f * (float) (i + 1), 1e-3f) << i;
    // Exact, unlike the samples before it: the ramp must land on its target without leftover
    // rounding error.
    EXPECT_EQ (up[9], 50.0f);
    EXPECT_EQ (up[11], 50.0f);
}
