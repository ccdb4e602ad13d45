#include "dsp/kit/smoothing/SmoothedBufferValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using kxdsp::SmoothedBufferValue;
using kxdsp::SmoothingType;

TEST (SmoothedBufferValue, ALinearRampReachesTheMappedTargetAfterExactlyItsLength)
{
    // A level smoother: 10 ms at 88.2 kHz given in single precision is 881 samples.
    SmoothedBufferValue<double> level;
    level.mappingFunction = [] (double L) { return (std::pow (10.0, L) - 1.0) / 9.0 * 2.0; };
    level.prepare (88200.0, 1024);
    level.setRampLength (0.01f);
    ASSERT_EQ (level.getRampLengthInSamples(), 881);

    level.process (1.0, 16); // the first block after prepare stands at its target
    EXPECT_EQ (level.getSmoothedBuffer()[0], 2.0);
    EXPECT_FALSE (level.isSmoothing());

    level.process (0.1, 1024);
    const double target = (std::pow (10.0, 0.1) - 1.0) / 9.0 * 2.0;
    const double* g = level.getSmoothedBuffer();
    const double step = (target - 2.0) / 881.0;
    EXPECT_NEAR (g[0], 2.0 + step, 1e-15);
    EXPECT_NEAR (g[439], 2.0 + 440.0 * step, 1e-12);
    EXPECT_NE (g[879], target);
    EXPECT_EQ (g[880], target);
    EXPECT_EQ (g[1023], target);
    EXPECT_FALSE (level.isSmoothing());
}

TEST (SmoothedBufferValue, RampsCarryOverBlocksAndANewTargetStartsFromWhereTheValueIs)
{
    SmoothedBufferValue<float> s;
    s.prepare (1000.0, 8);
    s.setRampLength (0.004); // 4 samples
    s.reset (0.0f);
    s.process (4.0f, 2);
    EXPECT_EQ (s.getSmoothedBuffer()[0], 1.0f);
    EXPECT_EQ (s.getSmoothedBuffer()[1], 2.0f);
    EXPECT_TRUE (s.isSmoothing());
    s.process (0.0f, 4); // from 2 back to 0 over a full ramp again
    const float expected[] { 1.5f, 1.0f, 0.5f, 0.0f };
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ (s.getSmoothedBuffer()[i], expected[i]) << i;

    s.process (0.0f, 8); // nothing moves: a constant block
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (s.getSmoothedBuffer()[i], 0.0f);

    s.process (3.0f, 100); // longer than prepared: only the buffer's 8 values are written
    EXPECT_EQ (s.getSmoothedBuffer()[7], 3.0f);
    s.process (std::numeric_limits<float>::quiet_NaN(), 8); // a non-finite target is ignored
    EXPECT_EQ (s.getTargetValue(), 3.0f);
    EXPECT_EQ (s.getSmoothedBuffer()[7], 3.0f);
}

TEST (SmoothedBufferValue, AMultiplicativeRampMovesByEqualRatiosAndJumpsThroughZero)
{
    SmoothedBufferValue<double, SmoothingType::multiplicative> s;
    s.mappingFunction = [] (double ms) { return ms * 0.001 * 48000.0; }; // milliseconds to samples
    s.prepare (1000.0, 4);
    s.setRampLength (0.003);
    s.reset (1.0);
    EXPECT_DOUBLE_EQ (s.getCurrentValue(), 48.0);
    s.process (8.0, 4);
    EXPECT_NEAR (s.getSmoothedBuffer()[0], 96.0, 1e-12);
    EXPECT_NEAR (s.getSmoothedBuffer()[1], 192.0, 1e-12);
    EXPECT_EQ (s.getSmoothedBuffer()[2], 384.0);
    EXPECT_EQ (s.getSmoothedBuffer()[3], 384.0);

    s.process (0.0, 4); // no ratio leads to 0: it stands there at once
    EXPECT_EQ (s.getSmoothedBuffer()[0], 0.0);
    s.process (-2.0, 4);
    EXPECT_EQ (s.getSmoothedBuffer()[0], -96.0);
    s.reset();
    EXPECT_FALSE (s.isSmoothing());
}
