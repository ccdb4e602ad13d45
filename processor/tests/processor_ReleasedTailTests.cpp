// The output let go at a change between two blocks: it goes on from the last
// sample played without a step and fades out, and what it leaves below 60 Hz
// is no more than a plain fade of the note as it would have gone on leaves
// there (a note cut short, or played backwards, thumps).

#include "processor/ReleasedTail.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
constexpr double rate = 48000.0;
constexpr int releaseLength = 240; // 5 ms

struct Note
{
    const char* name;
    std::function<double (double seconds)> wave;
};

double pi() { return juce::MathConstants<double>::pi; }

// Notes as an amp's output plays them: a low E with its harmonics, a plain
// 110 Hz tone, and a low chord.
const Note notes[] {
    { "low E", [] (double t) { return 0.3 * std::sin (2 * pi() * 82.4 * t) + 0.15 * std::sin (2 * pi() * 164.8 * t + 0.5) + 0.08 * std::sin (2 * pi() * 247.2 * t + 1.0); } },
    { "110 Hz", [] (double t) { return 0.4 * std::sin (2 * pi() * 110.0 * t); } },
    { "chord E A D", [] (double t) { return 0.15 * (std::sin (2 * pi() * 82.4 * t) + std::sin (2 * pi() * 110.0 * t + 1.0) + std::sin (2 * pi() * 146.8 * t + 2.0)); } },
};

/** Energy below 60 Hz (two second-order low-passes) of `signal` over its last `judged` samples. */
double lowEnergy (const std::vector<float>& signal, int judged)
{
    auto design = juce::dsp::IIR::Coefficients<float>::makeLowPass (rate, 60.0);
    juce::dsp::IIR::Filter<float> first (design), second (design);
    double energy = 0.0;
    for (size_t i = 0; i < signal.size(); ++i)
    {
        const auto y = second.processSample (first.processSample (signal[i]));
        if (i + (size_t) judged >= signal.size())
            energy += (double) y * y;
    }
    return energy;
}
} // namespace

TEST (ReleasedTail, GoesOnFromTheLastSampleAndLeavesNoMoreLowEndThanAPlainFade)
{
    const int played = 4800, after = 2400; // 100 ms played, 50 ms judged after the change
    for (const auto& note : notes)
    {
        for (int phase = 0; phase < 12; ++phase)
        {
            const int end = played + phase * 37; // ends all over the note's period
            kx::chain::ReleasedTail tail;
            tail.prepare (2, rate);
            juce::AudioBuffer<float> block (2, end);
            for (int i = 0; i < end; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    block.setSample (ch, i, (float) note.wave (i / rate));
            tail.remember (block, end);
            tail.release();

            juce::AudioBuffer<float> next (2, after);
            next.clear();
            tail.apply (next, after);

            std::vector<float> letGo, plainFade;
            float largestStep = 0.0f;
            for (int i = 0; i < end; ++i)
            {
                letGo.push_back (block.getSample (0, i));
                plainFade.push_back (block.getSample (0, i));
                if (i > 0)
                    largestStep = std::max (largestStep, std::abs (block.getSample (0, i) - block.getSample (0, i - 1)));
            }
            for (int i = 0; i < after; ++i)
            {
                letGo.push_back (next.getSample (0, i));
                const auto fade = i < releaseLength ? 1.0f - (float) i / (float) releaseLength : 0.0f;
                plainFade.push_back (fade * (float) note.wave ((end + i) / rate));
            }

            const auto what = std::string (note.name) + ", let go " + std::to_string (end) + " samples in";
            EXPECT_LE (std::abs (next.getSample (0, 0) - block.getSample (0, end - 1)), 1.5f * largestStep) << what;
            EXPECT_EQ (next.getSample (1, 0), next.getSample (0, 0)) << what;
            const auto excessDb = 10.0 * std::log10 (lowEnergy (letGo, after) / lowEnergy (plainFade, after));
            EXPECT_LE (excessDb, 1.0) << what << ": below 60 Hz against a plain fade of the note";
        }
    }
}

// The new output is held back while the old one goes, then faded in over as long.
TEST (ReleasedTail, HoldsTheNewOutputBackThenFadesItIn)
{
    kx::chain::ReleasedTail tail;
    tail.prepare (1, rate);
    juce::AudioBuffer<float> block (1, 1000);
    block.clear();
    tail.remember (block, 1000);
    tail.release();
    for (int i = 0; i < 1000; ++i)
        block.setSample (0, i, 1.0f);
    tail.apply (block, 1000);
    EXPECT_EQ (block.getSample (0, releaseLength - 1), 0.0f);
    EXPECT_NEAR (block.getSample (0, releaseLength + releaseLength / 2), 0.5f, 0.01f);
    EXPECT_EQ (block.getSample (0, 2 * releaseLength), 1.0f);
    EXPECT_FALSE (tail.isActive());
}
