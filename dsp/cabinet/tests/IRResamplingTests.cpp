#include <gtest/gtest.h>

#include "dsp/cabinet/IRResampling.h"

#include <cmath>

TEST (ResampleBuffer, LengthIsTheTruncatedQuotient)
{
    struct Case
    {
        double targetRate;
        int expected;
    };
    // A 12,000-sample grid IR at 48 kHz.
    const Case cases[] { { 44100.0, 11024 }, { 88200.0, 22049 }, { 96000.0, 24000 }, { 192000.0, 48000 }, { 32000.0, 8000 } };

    juce::AudioBuffer<float> grid (1, 12000);
    grid.clear();
    grid.setSample (0, 100, 1.0f);

    for (const auto& c : cases)
    {
        juce::AudioBuffer<float> out;
        resampleBuffer (grid, out, 48000.0 / c.targetRate);
        EXPECT_EQ (out.getNumSamples(), c.expected) << c.targetRate;
        EXPECT_EQ (out.getNumChannels(), 1) << c.targetRate;
    }
}

TEST (ResampleBuffer, KeepsEveryChannelAndItsFrequency)
{
    // 1 kHz in the left channel, 2 kHz in the right, at 48 kHz; converted to 96 kHz
    // each keeps its period (96 and 48 samples).
    juce::AudioBuffer<float> in (2, 4800);
    for (int n = 0; n < in.getNumSamples(); ++n)
    {
        in.setSample (0, n, std::sin (juce::MathConstants<float>::twoPi * 1000.0f * (float) n / 48000.0f));
        in.setSample (1, n, std::sin (juce::MathConstants<float>::twoPi * 2000.0f * (float) n / 48000.0f));
    }

    juce::AudioBuffer<float> out;
    resampleBuffer (in, out, 0.5);
    ASSERT_EQ (out.getNumChannels(), 2);
    ASSERT_EQ (out.getNumSamples(), 9600);

    for (int ch = 0; ch < 2; ++ch)
    {
        const int period = ch == 0 ? 96 : 48;
        double worst = 0.0;
        for (int n = 1000; n < 9000; ++n)
            worst = std::max (worst, (double) std::abs (out.getSample (ch, n) - out.getSample (ch, n + period)));
        EXPECT_LT (worst, 1.0e-3) << ch;
    }
}

TEST (ResampleBuffer, UnusableRatiosGiveNothing)
{
    juce::AudioBuffer<float> in (1, 100);
    in.clear();
    for (double ratio : { 0.0, -1.0, std::nan (""), std::numeric_limits<double>::infinity(), 1.0e-12, 1000.0 })
    {
        juce::AudioBuffer<float> out (1, 10);
        resampleBuffer (in, out, ratio);
        EXPECT_EQ (out.getNumSamples(), 0) << ratio;
    }
}
