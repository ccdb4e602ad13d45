// The level meter: its peak follower, its clip lamp and where it draws the bar.

#include "editor/LevelMeter.h"
#include "editor/tests/EditorTestSupport.h"

#include <gtest/gtest.h>

// The push that lights the lamp counts as the first of the sixty updates, so 59 more (2 to 60)
// keep it lit.
TEST (LevelMeter, SinglePeakAtFullScaleLightsTheLampForSixtyUpdates)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    LevelMeter meter ("input level meter");

    meter.pushLevel (1.0f);
    EXPECT_TRUE (meter.clip);
    EXPECT_FLOAT_EQ (meter.shownLevel, 1.0f);

    float expected = 1.0f;
    for (int update = 2; update <= 60; ++update)
    {
        meter.pushLevel (0.0f);
        // Multiplied step by step, so that the expected value gathers the same rounding as a level
        // that decays on each update.
        expected *= 0.95f;
        EXPECT_TRUE (meter.clip) << "update " << update;
        EXPECT_FLOAT_EQ (meter.shownLevel, expected);
    }
    meter.pushLevel (0.0f);
    EXPECT_FALSE (meter.clip) << "out on the 61st update";
}

TEST (LevelMeter, RepeatedEqualPeakChangesNothing)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    LevelMeter meter ("output level meter");

    // Unchanged here means equal to the level shown, not to the last push: the zeros in the test
    // above repeat too, yet they run the hold down because the level is still falling.
    for (int update = 0; update < 200; ++update)
        meter.pushLevel (1.0f);
    EXPECT_TRUE (meter.clip) << "an unchanged value never counts the hold down";
    EXPECT_EQ (meter.clipHold, 59);

    // Attack is instant, a lower peak decays the level; below full scale never lights.
    LevelMeter quiet ("input level meter");
    quiet.pushLevel (0.5f);
    EXPECT_FLOAT_EQ (quiet.shownLevel, 0.5f);
    quiet.pushLevel (0.1f);
    EXPECT_FLOAT_EQ (quiet.shownLevel, 0.475f);
    quiet.pushLevel (0.999f);
    EXPECT_FLOAT_EQ (quiet.shownLevel, 0.999f);
    EXPECT_FALSE (quiet.clip);
}

TEST (LevelMeter, BarLengthFollowsTheLevelInDecibels)
{
    // The 60 dB up to full scale fill 0.96 of the bar, 0.016 for each dB: 0.5 is -6.02 dB, so
    // 53.98 x 0.016 = 0.864. From 0.001 (-60 dB) down the fraction stays 0, and from 1.3335 (+2.5
    // dB) up it stays 1.
    const std::vector<std::pair<float, float>> cases {
        { 0.0f, 0.0f }, { 0.001f, 0.0f }, { 0.0001f, 0.0f }, { 0.5f, (-6.0206f + 60.0f) * 0.96f / 60.0f },
        { 1.0f, 0.96f }, { 1.3335f, 1.0f }, { 10.0f, 1.0f },
    };
    for (const auto& [level, fraction] : cases)
        EXPECT_NEAR (LevelMeter::barFraction (level), fraction, 1.0e-4f) << level;
    EXPECT_NEAR (LevelMeter::barFraction (0.5f), 0.864f, 1.0e-3f);
}

TEST (LevelMeter, PaintsTheBarFromTheLeftAndTheLampAtTheRightEnd)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    LevelMeter meter ("input level meter");
    meter.setFloatBounds (0.0f, 0.0f, 400.0f, 20.0f);

    auto snapshot = [&] { return meter.createComponentSnapshot (meter.getLocalBounds(), true, 1.0f); };

    auto silent = snapshot();
    EXPECT_EQ (silent.getPixelAt (5, 10).getAlpha(), 0) << "no bar, no background";

    meter.pushLevel (0.5f); // 0.864 of 0.908 x 400 = 313.8 pixels
    auto half = snapshot();
    EXPECT_GT (half.getPixelAt (300, 10).getRed(), 150);
    EXPECT_EQ (half.getPixelAt (330, 10).getAlpha(), 0);
    EXPECT_EQ (half.getPixelAt (300, 2).getAlpha(), 0) << "the bar is half the meter's height";

    meter.pushLevel (1.0f);
    auto clipped = snapshot();
    // The lamp: x = W - 1.2 H = 376, 0.4 H = 8 wide, full height.
    const auto lamp = clipped.getPixelAt (380, 2);
    // Row 2 is clear of the bar and column 380 is the middle of the lamp, so this colour is the
    // lamp's alone.
    EXPECT_EQ (lamp.getRed(), 228);
    EXPECT_EQ (lamp.getGreen(), 49);
}
