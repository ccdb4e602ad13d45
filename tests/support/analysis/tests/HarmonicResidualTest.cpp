#include "tests/support/analysis/HarmonicResidual.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
constexpr double rate = 48000.0, pi = 3.14159265358979323846;

// One second of 220 Hz through a memoryless shaper, with a gain that follows
// the time in seconds.
std::vector<float> shapedSine (const std::function<double (double)>& gainAt, const std::function<double (double)>& shape)
{
    std::vector<float> out ((size_t) rate);
    for (size_t i = 0; i < out.size(); ++i)
    {
        const double t = (double) i / rate;
        out[i] = (float) (gainAt (t) * shape (0.5 * std::sin (2.0 * pi * 220.0 * t + 0.3)));
    }
    return out;
}

double worstOf (const std::vector<float>& x)
{
    return kxtest::measureHarmonicResidual (x.data(), (int) x.size(), rate).worstDb;
}

const auto linear = [] (double x) { return x; };
const auto distorted = [] (double x) { return std::tanh (6.0 * x) + 0.2 * x * x; };
} // namespace

TEST (HarmonicResidual, SteadySineLeavesNothingEvenWhenDistorted)
{
    EXPECT_LT (worstOf (shapedSine ([] (double) { return 1.0; }, linear)), -100.0);
    EXPECT_LT (worstOf (shapedSine ([] (double) { return 1.0; }, distorted)), -90.0);
}

TEST (HarmonicResidual, GainStepIsAClickAndItsWindowIsFound)
{
    // +1 dB at 0.5037 s, inside the window that starts at 0.50 s.
    const auto result = kxtest::measureHarmonicResidual (
        shapedSine ([] (double t) { return t < 0.5037 ? 1.0 : 1.122; }, distorted).data(), (int) rate, rate);
    EXPECT_GT (result.worstDb, -35.0);
    EXPECT_NEAR (result.worstSeconds, 0.50, 1.0e-9);
    EXPECT_EQ (result.windowDb.size(), 100u);
    EXPECT_LT (result.windowDb[10], -90.0);
}

TEST (HarmonicResidual, SlowGainGlideIsNotAClick)
{
    // 6 dB over the second, smoothly.
    EXPECT_LT (worstOf (shapedSine ([] (double t) { return std::pow (10.0, 0.3 * t); }, distorted)), -50.0);
}

TEST (HarmonicResidual, QuietWindowIsJudgedAgainstTheFloor)
{
    // A faint hiss alone in the first half would be 0 dB against itself.
    auto x = shapedSine ([] (double t) { return t < 0.5 ? 0.0 : 1.0; }, linear);
    for (size_t i = 0; i < 24000; ++i)
        x[i] = (float) (1.0e-6 * std::sin (1.7 * (double) i * (double) i));
    const auto result = kxtest::measureHarmonicResidual (x.data(), 24000 - 480, rate);
    EXPECT_GT (result.worstDb, -6.0); // alone, the hiss is most of its own residual
    EXPECT_LT (worstOf (x), -60.0);   // beside the sine it is judged against the floor
}

TEST (HarmonicResidual, TooShortGivesNothing)
{
    const std::vector<float> x (100, 0.5f);
    EXPECT_TRUE (kxtest::measureHarmonicResidual (x.data(), (int) x.size(), rate).windowDb.empty());
    EXPECT_TRUE (kxtest::measureHarmonicResidual (nullptr, 1000, rate).windowDb.empty());
}
