/*
 * Checks the two signal generators by measuring what they return: sample-for-sample equality, peak
 * level, RMS level in windows, and energy above a cutoff. Small helpers reduce a signal to one
 * number or filter a copy of it, and the tests compare those numbers with bounds. Each test
 * renders its own signals and shares no state with the others, so their order does not matter.
 */
#include "tests/support/signals/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace kxtest;

namespace
{
    // The end is clamped to the signal's length, so the default covers everything from the start
    // index on. An empty range gives 0.
    double peakOf (const std::vector<double>& x, std::size_t from = 0, std::size_t to = SIZE_MAX)
    {
        double p = 0.0;
        for (std::size_t i = from; i < std::min (to, x.size()); ++i)
            p = std::max (p, std::abs (x[i]));
        return p;
    }

    // Mean square in dB re 1 V: a constant 0.1 gives -20. The end is not clamped, so callers must
    // keep from < to <= x.size(). All-zero input gives minus infinity.
    double rmsDb (const std::vector<double>& x, std::size_t from, std::size_t to)
    {
        double e = 0.0;
        for (std::size_t i = from; i < to; ++i)
            e += x[i] * x[i];
        return 10.0 * std::log10 (e / static_cast<double> (to - from));
    }

    // Four RBJ second-order high-passes in a row (48 dB per octave), for measuring
    // what lies above a frequency.
    std::vector<double> highPassed (std::vector<double> x, double hz, double rate)
    {
        const double w = 2.0 * M_PI * hz / rate, alpha = std::sin (w) / (2.0 * 0.7071), c = std::cos (w), a0 = 1.0 + alpha;
        const double b0 = (1.0 + c) / 2.0 / a0, b1 = -(1.0 + c) / a0, a1 = -2.0 * c / a0, a2 = (1.0 - alpha) / a0;
        for (int section = 0; section < 4; ++section)
        {
            // Each section filters the previous one's output in place and must start from cleared
            // state.
            double s1 = 0.0, s2 = 0.0;
            for (double& v : x)
            {
                // Both state updates need the input after v has been overwritten with the output.
                const double in = v;
                v = b0 * in + s1;
                s1 = b1 * in - a1 * v + s2;
                s2 = b0 * in - a2 * v;
            }
        }
        return x;
    }
} // namespace

TEST (GuitarDI, SameSeedGivesTheSameSignalAndALongerRenderExtendsAShorterOne)
{
    // The first rate returns the played signal directly; the second goes through the resampler, so
    // both paths must be repeatable.
    for (double rate : { kGuitarDIRate, 4.0 * kGuitarDIRate })
    {
        const int n = static_cast<int> (3.0 * rate);
        const auto a = guitarDI (n, rate, 7);
        const auto b = guitarDI (n, rate, 7);
        const auto longer = guitarDI (n + static_cast<int> (rate), rate, 7);
        const auto other = guitarDI (n, rate, 8);
        ASSERT_EQ (a.size(), static_cast<std::size_t> (n));
        EXPECT_EQ (a, b) << rate;
        EXPECT_TRUE (std::equal (a.begin(), a.end(), longer.begin())) << rate;
        EXPECT_NE (a, other) << rate;
    }
}

TEST (GuitarDI, PeaksNearHalfAVoltWithLoudPhrasesDecaysAndANoiseFloor)
{
    for (std::uint64_t seed : { 1u, 2u, 3u })
    {
        const double rate = kGuitarDIRate;
        const auto x = guitarDI (static_cast<int> (kGuitarDISeconds * rate), rate, seed);
        EXPECT_GT (peakOf (x), 0.4) << "seed " << seed;
        EXPECT_LT (peakOf (x), 0.65) << "seed " << seed;

        // 100 ms windows: played phrases, tails decaying by tens of dB, never digital silence.
        const auto window = static_cast<std::size_t> (0.1 * rate);
        // Starting values lie beyond any expected level, so the first window replaces both.
        double loudest = -400.0, quietest = 400.0;
        for (std::size_t i = 0; i + window <= x.size(); i += window)
        {
            const double db = rmsDb (x, i, i + window);
            loudest = std::max (loudest, db);
            quietest = std::min (quietest, db);
        }
        EXPECT_GT (loudest, -25.0) << "seed " << seed;
        EXPECT_GT (loudest - quietest, 40.0) << "seed " << seed;
        // The generator's noise of 3e-5 V RMS is about -90.5 dB, which leaves some 10 dB of room
        // here.
        EXPECT_GT (quietest, -100.0) << "seed " << seed;
    }
}

TEST (GuitarDI, OtherRatesCarryTheSamePerformanceBandLimited)
{
    const int n = static_cast<int> (4.0 * kGuitarDIRate);
    const auto played = guitarDI (n, kGuitarDIRate);
    const auto at192 = guitarDI (4 * n, 4.0 * kGuitarDIRate);

    // On the playing rate's instants the oversampled signal passes through the played one.
    double error = 0.0;
    // Output 4i falls on input i, but the kernel cuts off at 21.6 kHz and so also weighs
    // neighbouring samples; hence a tolerance instead of equality.
    for (int i = 0; i < n; ++i)
        error = std::max (error, std::abs (at192[static_cast<std::size_t> (4 * i)] - played[static_cast<std::size_t> (i)]));
    EXPECT_LT (error, 1e-3 * peakOf (played));

    // Nothing lies above the playing rate's band: what a steep 32 kHz high-pass
    // leaves is 70 dB below the signal.
    const auto above = highPassed (at192, 32000.0, 4.0 * kGuitarDIRate);
    EXPECT_LT (rmsDb (above, 0, above.size()) - rmsDb (at192, 0, at192.size()), -70.0);

    // At 44.1 kHz the sampling instants differ, so only the peaks are compared.
    const auto at441 = guitarDI (static_cast<int> (4.0 * 44100.0), 44100.0);
    EXPECT_NEAR (peakOf (at441), peakOf (played), 0.03 * peakOf (played));
}

TEST (GuitarDI, NothingForAnEmptyLengthOrAnUnusableRate)
{
    EXPECT_TRUE (guitarDI (0, 48000.0).empty());
    EXPECT_TRUE (guitarDI (-5, 48000.0).empty());
    EXPECT_TRUE (guitarDI (100, 0.0).empty());
    // NaN fails every comparison, so it is caught by the negated range check.
    EXPECT_TRUE (guitarDI (100, std::nan ("")).empty());
}

TEST (DecayingChord, PeaksAtTheGivenVoltageAndDecaysExponentially)
{
    const double rate = 48000.0;
    const auto x = decayingChord (static_cast<int> (6.0 * rate), rate, 0.5, 0.4);
    EXPECT_DOUBLE_EQ (peakOf (x), 0.5);
    // The four partials beat with a period of several seconds; 1 s windows far
    // apart still show the exp (-0.4 t) envelope to within a few dB.
    const auto second = static_cast<std::size_t> (rate);
    // The windows start 5 s apart, so the envelope predicts exp (-2), about -17.4 dB.
    const double first = peakOf (x, 0, second), late = peakOf (x, 5 * second, 6 * second);
    EXPECT_NEAR (20.0 * std::log10 (late / first), 20.0 * std::log10 (std::exp (-0.4 * 5.0)), 3.0);
    EXPECT_TRUE (decayingChord (0, rate, 0.5).empty());
}
