/*
 * Checks the bucket-brigade delay and its filters at 48 kHz by feeding in impulses and sines and
 * measuring what comes back. The filter bank is tested alone first, against the Butterworth
 * formula and the exact exponential. The delay tests then go through a helper that pops before it
 * pushes, or repeat that order by hand, and judge the returned samples by peak, by energy-weighted
 * time or by exact equality. Lines keep their state between runs, so a later run of zeros brings
 * out what an earlier one stored.
 */
#include "dsp/kit/bbd/BBDDelayLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double fs = 48000.0;

using Line = kxdsp::bbd::BBDDelayLine<65536>;

// Pushes the signal through channel 0 and returns what pops out, sample for sample.
std::vector<float> run (Line& line, const std::vector<float>& input, int channel = 0)
{
    std::vector<float> out;
    out.reserve (input.size());
    for (float x : input)
    {
        // The pop comes first because pushSample already computes the output for the next host
        // sample; out[i] is then the output at the time of input[i], and an echo's index equals
        // its delay.
        out.push_back (line.popSample (channel));
        line.pushSample (channel, x);
    }
    return out;
}

std::vector<float> sine (double hz, int numSamples)
{
    std::vector<float> x ((size_t) numSamples);
    for (int i = 0; i < numSamples; ++i)
        x[(size_t) i] = (float) std::sin (2.0 * pi * hz * i / fs);
    return x;
}

float peakFrom (const std::vector<float>& x, int start)
{
    float peak = 0.0f;
    for (size_t i = (size_t) start; i < x.size(); ++i)
        peak = std::max (peak, std::abs (x[i]));
    return peak;
}

// Centre of gravity of the echo of an impulse, in samples.
double echoTime (const std::vector<float>& y)
{
    // Weighting by the square keeps the filters' negative swings from cancelling positive ones. A
    // silent signal would give 0 / 0, so the caller needs an echo in y.
    double weighted = 0.0, total = 0.0;
    for (size_t i = 0; i < y.size(); ++i)
    {
        const double e = (double) y[i] * y[i];
        weighted += e * (double) i;
        total += e;
    }
    return weighted / total;
}
} // namespace

TEST (BBDFilterBank, IsAFourthOrderButterworthLowPass)
{
    kxdsp::bbd::FilterBank bank;
    bank.design (9000.0, fs);
    EXPECT_NEAR (bank.direct, 1.0f, 1e-6f);
    EXPECT_NEAR (std::abs (bank.response (1.0e-3, fs)), 1.0, 1e-6);
    EXPECT_NEAR (std::abs (bank.response (9000.0, fs)), std::sqrt (0.5), 1e-6);
    // Twice the cut-off gives 1 / sqrt (1 + 2^8), about 0.062. The response is the analog one, so
    // no frequency warping enters the ratio.
    EXPECT_NEAR (std::abs (bank.response (18000.0, fs)), 1.0 / std::sqrt (1.0 + std::pow (2.0, 8.0)), 1e-6);
}

TEST (BBDFilterBank, TabulatedPhasesMatchTheExactExponential)
{
    kxdsp::bbd::FilterBank bank;
    bank.design (9000.0, 44100.0);
    // Steps of 0.0123 fall between the table's 1/65536 grid points. Rounding moves t by at most
    // 1/131072, which with a pole of about 1.28 rad per sample is an error near 1e-5, well inside
    // the tolerance.
    for (int section = 0; section < kxdsp::bbd::FilterBank::numSections; ++section)
        for (double t = 0.0; t <= 1.0; t += 0.0123)
        {
            const auto a = bank.phase (section, t), b = bank.exactPhase (section, t);
            EXPECT_NEAR (a.re, b.re, 1e-4f) << t;
            EXPECT_NEAR (a.im, b.im, 1e-4f) << t;
        }
}

TEST (BBDDelayLine, AnImpulseArrivesAfterTheSetDelay)
{
    struct Case
    {
        float delaySamples;
    };
    // The delays run from 30 ms to 6 s. At 1440 samples about 45 ticks of each phase fall in one
    // host sample; at 288000 a tick comes only every 4.4 samples, so many pushes run none.
    for (const Case c : { Case { 1440.0f }, Case { 15840.0f }, Case { 43680.0f }, Case { 288000.0f } })
    {
        Line line;
        line.prepare (fs, 1);
        line.setDelay (c.delaySamples);
        std::vector<float> input ((size_t) c.delaySamples + 2000, 0.0f);
        input[0] = 1.0f;
        const auto y = run (line, input);
        // The filters add a fraction of a millisecond; an echo within 0.25 ms.
        EXPECT_NEAR (echoTime (y), c.delaySamples, 0.25e-3 * fs) << c.delaySamples;
    }
}

TEST (BBDDelayLine, PassesTheBandBelowItsFiltersAndStopsTheBandAbove)
{
    struct Case
    {
        double hz;
        float minGain, maxGain;
    };
    // At 20 kHz one filter passes about 0.041 and the two in series about 0.0017, so the 0.01
    // limit needs both. At 2 kHz there are 24 samples per period, which can miss the crest by
    // almost 1 %, hence the lower 0.98.
    for (const Case c : { Case { 200.0, 0.99f, 1.01f }, Case { 2000.0, 0.98f, 1.01f }, Case { 20000.0, 0.0f, 0.01f } })
    {
        Line line;
        line.prepare (fs, 1);
        line.setDelay (1440.0f);
        const auto y = run (line, sine (c.hz, 8000));
        // Starting at 3000 skips the 1440 samples of delay and the onset of the sine.
        const float gain = peakFrom (y, 3000);
        EXPECT_GE (gain, c.minGain) << c.hz;
        EXPECT_LE (gain, c.maxGain) << c.hz;
    }
}

TEST (BBDDelayLine, PopBeforePushAndChannelsAreIndependent)
{
    Line line;
    line.prepare (fs, 2);
    line.setDelay (100.0f);
    EXPECT_EQ (line.popSample (0), 0.0f);
    std::vector<float> impulse (400, 0.0f);
    impulse[0] = 1.0f;
    const auto left = run (line, impulse, 0);
    const auto right = run (line, std::vector<float> (400, 0.0f), 1);
    EXPECT_GT (peakFrom (left, 0), 0.1f);
    EXPECT_EQ (peakFrom (right, 0), 0.0f);
}

TEST (BBDDelayLine, ResetEmptiesTheLinesOrOneOfThem)
{
    Line line;
    line.prepare (fs, 1);
    line.setDelay (500.0f);
    // 400 samples into a 500-sample delay leave the sine still in the buckets, so anything the
    // reset missed would come out in the next run.
    run (line, sine (300.0, 400));
    line.reset();
    EXPECT_EQ (peakFrom (run (line, std::vector<float> (1000, 0.0f)), 0), 0.0f);

    // One line emptied: the other still gives its echo, as if nothing happened.
    Line two, one;
    two.prepare (fs, 2);
    one.prepare (fs, 1);
    for (Line* l : { &two, &one })
        l->setDelay (500.0f);
    for (int ch : { 0, 1 })
        run (two, sine (300.0, 400), ch);
    run (one, sine (300.0, 400));
    two.reset (1);
    EXPECT_EQ (peakFrom (run (two, std::vector<float> (1000, 0.0f), 1), 0), 0.0f);
    // Exact equality holds because each line has its own buckets, filter states and tick times,
    // and both objects run the same arithmetic on them.
    EXPECT_EQ (run (two, std::vector<float> (1000, 0.0f), 0), run (one, std::vector<float> (1000, 0.0f)));
}

TEST (BBDDelayLine, AGlidingDelayBendsThePitchWithoutJumps)
{
    Line line;
    line.prepare (fs, 1);
    const auto x = sine (500.0, 60000);
    std::vector<float> y;
    for (size_t i = 0; i < x.size(); ++i)
    {
        // 300 ms, then exponential glides to 600 ms and back, 80 ms each, a new delay every sample
        const double t = (double) i / fs;
        // The exponent goes 0, 1, 0; half-way up, at t = 0.44 s, it is 0.5 and the delay about
        // 20365 samples.
        const double glide = t < 0.4 ? 0.0 : (t < 0.48 ? (t - 0.4) / 0.08 : (t < 0.8 ? 1.0 : std::max (0.0, 1.0 - (t - 0.8) / 0.08)));
        line.setDelay ((float) (14400.0 * std::pow (2.0, glide)));
        y.push_back (line.popSample (0));
        line.pushSample (0, x[i]);
    }
    float largestStep = 0.0f;
    for (size_t i = 1; i < y.size(); ++i)
    {
        // Checked here because std::max keeps its first argument when the second is NaN, so a NaN
        // step would go unnoticed below.
        ASSERT_TRUE (std::isfinite (y[i]));
        largestStep = std::max (largestStep, std::abs (y[i] - y[i - 1]));
    }
    // The sine moves at most 0.065 per sample; the repeats at most an octave higher.
    EXPECT_LT (largestStep, 0.15f);
    // Rules out passing on silence or a nearly lost signal.
    EXPECT_GT (largestStep, 0.03f);
}

TEST (BBDDelayLine, ADelayTooShortOrNotANumberIsHeldAtTheMinimum)
{
    Line line;
    line.prepare (fs, 1);
    line.setDelay (0.0f);
    // With 65536 stages the minimum is 65536 / 1024 = 64 samples, that is 1024 ticks of each phase
    // per host sample.
    EXPECT_EQ (line.getDelay(), Line::minimumDelaySamples);
    line.setDelay (std::nanf (""));
    EXPECT_EQ (line.getDelay(), Line::minimumDelaySamples);
    line.setDelay (std::numeric_limits<float>::infinity());
    EXPECT_EQ (line.getDelay(), Line::maximumDelaySamples);
    line.setDelay (Line::minimumDelaySamples);
    std::vector<float> impulse (200, 0.0f);
    impulse[0] = 1.0f;
    EXPECT_NEAR (echoTime (run (line, impulse)), Line::minimumDelaySamples, 12.0);
}
