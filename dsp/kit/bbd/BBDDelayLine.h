#pragma once

// A clocked bucket-brigade delay: Stages buckets per line, a two-phase clock
// whose rate follows the delay, and continuous-time input and output filters
// (BBDFilterBank.h).  On each input tick a bucket takes the input filter's
// output at that instant; on each output tick the oldest bucket is read and
// held, and its step enters the output filter.  Ticks fall anywhere between
// two host samples; the delay of a line is Stages clock periods.
//
// One object holds the lines of every channel, driven by one clock.  Per host
// sample: popSample (ch) returns the output that results from the
// inputs pushed up to the previous sample, pushSample (ch, x) takes the next
// input and runs the clock ticks up to the next host sample.

#include "dsp/kit/bbd/BBDFilterBank.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

namespace kxdsp::bbd
{
template <int Stages>
class BBDDelayLine
{
    static_assert (Stages >= 64 && (Stages & (Stages - 1)) == 0, "the bucket count is a power of two");

public:
    static constexpr int numStages = Stages;
    /** Shortest delay, in host samples: keeps the clock under 2048 ticks per
        sample of each phase, so that a tiny or broken delay cannot stall the
        audio thread. */
    static constexpr float minimumDelaySamples = Stages / 1024.0f > 2.0f ? Stages / 1024.0f : 2.0f;
    static constexpr float maximumDelaySamples = 1.0e9f;

    /** Allocates numChannels empty lines; filters at the current cut-off. */
    void prepare (double newSampleRate, int numChannels)
    {
        sampleRate = newSampleRate > 0.0 && std::isfinite (newSampleRate) ? newSampleRate : 48000.0;
        lines.assign ((size_t) (numChannels > 0 ? numChannels : 0), Line {});
        for (auto& line : lines)
            line.buckets.assign ((size_t) Stages, 0.0f);
        bank.design (cutoffHz, sampleRate);
        updateClock();
        reset();
    }

    /** Empties every line and its filters. */
    void reset() noexcept
    {
        for (auto& line : lines)
            empty (line);
    }

    /** Empties one line and its filters; the others keep sounding. */
    void reset (int channel) noexcept
    {
        if (channel >= 0 && channel < (int) lines.size())
            empty (lines[(size_t) channel]);
    }

    int getNumChannels() const noexcept { return (int) lines.size(); }

    /** Cut-off of the input and output filters, Hz. */
    void setFilterFreq (float newCutoffHz) noexcept
    {
        if (! (newCutoffHz > 0.0f) || ! std::isfinite (newCutoffHz) || newCutoffHz == cutoffHz)
            return;
        cutoffHz = newCutoffHz;
        bank.design (cutoffHz, sampleRate);
        updateClock();
    }

    /** Delay in host samples, limited to [minimumDelaySamples, maximumDelaySamples]. */
    void setDelay (float delaySamples) noexcept
    {
        if (! (delaySamples >= minimumDelaySamples)) // also catches NaN
            delaySamples = minimumDelaySamples;
        if (delaySamples > maximumDelaySamples)
            delaySamples = maximumDelaySamples;
        if (delaySamples == delay)
            return;
        delay = delaySamples;
        updateClock();
    }

    float getDelay() const noexcept { return delay; }
    float getFilterFreq() const noexcept { return cutoffHz; }
    const FilterBank& getFilterBank() const noexcept { return bank; }

    float popSample (int channel) const noexcept { return lines[(size_t) channel].output; }

    void pushSample (int channel, float x) noexcept
    {
        auto& line = lines[(size_t) channel];
        constexpr int n = FilterBank::numSections;

        // Input filter: its state at this host sample, with the held input
        // stepping to x.
        const float step = x - line.lastInput;
        line.lastInput = x;
        for (int m = 0; m < n; ++m)
        {
            line.inputState[m] = bank.poleStep[m] * line.inputState[m];
            line.inputState[m].re += step;
        }

        // Output ticks before input ticks: an output tick reads a bucket
        // written Stages - 1 clock periods ago, which no input tick of this
        // interval has reached yet.
        for (int m = 0; m < n; ++m)
            line.outputState[m] = bank.poleStep[m] * line.outputState[m];
        const double firstOutputTick = line.nextOutputTick;
        if (const int count = ticksBeforeNextSample (line.nextOutputTick); count > 0)
            runOutputTicks (line, firstOutputTick, count);

        const double firstInputTick = line.nextInputTick;
        if (const int count = ticksBeforeNextSample (line.nextInputTick); count > 0)
            runInputTicks (line, firstInputTick, count, x);

        float out = bank.direct * line.heldOutput;
        for (int m = 0; m < n; ++m)
            out += 2.0f * line.outputState[m].re;
        line.output = out;
    }

private:
    struct Line
    {
        std::vector<float> buckets;
        Complex inputState[FilterBank::numSections] {};  // sum of input steps, each decayed by e^(p t)
        Complex outputState[FilterBank::numSections] {}; // the same for output steps, times residue / pole
        float lastInput = 0.0f, heldOutput = 0.0f, output = 0.0f;
        std::uint32_t writeIndex = 0, readIndex = 1;
        double nextInputTick = 0.0, nextOutputTick = 0.0; // host samples from the current one
    };

    void empty (Line& line) noexcept
    {
        std::fill (line.buckets.begin(), line.buckets.end(), 0.0f);
        std::fill (std::begin (line.inputState), std::end (line.inputState), Complex {});
        std::fill (std::begin (line.outputState), std::end (line.outputState), Complex {});
        line.lastInput = line.heldOutput = line.output = 0.0f;
        line.writeIndex = 0;
        line.readIndex = 1;
        line.nextInputTick = 0.0;
        line.nextOutputTick = 0.5 * tickSpacing;
    }

    static constexpr int lanes = 4; // ticks handled together: independent chains the compiler can vectorise
    static constexpr int sections = FilterBank::numSections;
    static constexpr auto mask = (std::uint32_t) Stages - 1u;

    // How many ticks of one phase fall before the next host sample, counted
    // from the next tick at time t (host samples from now); moves t on to the
    // first tick after the next sample.
    int ticksBeforeNextSample (double& t) const noexcept
    {
        if (t >= 1.0)
        {
            t -= 1.0;
            return 0;
        }
        int count = (int) ((1.0 - t) / tickSpacing) + 1;
        while (count > 1 && t + (count - 1) * tickSpacing >= 1.0)
            --count;
        while (t + count * tickSpacing < 1.0)
            ++count;
        t += count * tickSpacing - 1.0;
        return count;
    }

    // Four ticks at a time in vector registers (GCC/Clang vector extension):
    // four independent chains per filter section.
    using Lanes = float __attribute__ ((vector_size (4 * sizeof (float))));
    static Lanes splat (float v) noexcept { return Lanes { v, v, v, v }; }

    struct ComplexLanes
    {
        Lanes re, im;

        void multiplyBy (Complex c) noexcept
        {
            const Lanes cr = splat (c.re), ci = splat (c.im);
            const Lanes newRe = re * cr - im * ci;
            im = re * ci + im * cr;
            re = newRe;
        }
    };

    // first times each lane of steps.
    static ComplexLanes spread (Complex first, const ComplexLanes& steps) noexcept
    {
        const Lanes fr = splat (first.re), fi = splat (first.im);
        return { fr * steps.re - fi * steps.im, fr * steps.im + fi * steps.re };
    }

    // Reads `count` buckets; each step of the held output enters the output
    // filter decayed to the next host sample: e^(p (1 - t_k)).
    void runOutputTicks (Line& line, double firstTick, int count) noexcept
    {
        ComplexLanes weight[sections], sum[sections];
        for (int m = 0; m < sections; ++m)
        {
            weight[m] = spread (bank.phase (m, 1.0 - firstTick), clockBackLanes[m]);
            sum[m] = { splat (0.0f), splat (0.0f) };
        }

        float held = line.heldOutput;
        for (int k = 0; k < count; k += lanes)
        {
            const int inGroup = count - k < lanes ? count - k : lanes;
            const auto first = line.readIndex & mask;
            Lanes dy = splat (0.0f);
            if (inGroup == lanes && first <= mask - lanes)
            {
                Lanes y;
                std::memcpy (&y, line.buckets.data() + first, sizeof (y));
                dy = y - Lanes { held, y[0], y[1], y[2] };
                held = y[3];
            }
            else
            {
                for (int l = 0; l < inGroup; ++l)
                {
                    const float y = line.buckets[(first + (std::uint32_t) l) & mask];
                    dy[l] = y - held;
                    held = y;
                }
            }
            line.readIndex += (std::uint32_t) inGroup;

            for (int m = 0; m < sections; ++m)
            {
                sum[m].re += dy * weight[m].re;
                sum[m].im += dy * weight[m].im;
                weight[m].multiplyBy (clockBackGroup[m]);
            }
        }
        line.heldOutput = held;

        for (int m = 0; m < sections; ++m)
        {
            const Complex total { sum[m].re[0] + sum[m].re[1] + sum[m].re[2] + sum[m].re[3],
                                  sum[m].im[0] + sum[m].im[1] + sum[m].im[2] + sum[m].im[3] };
            line.outputState[m] = line.outputState[m] + bank.gain[m] * total;
        }
    }

    // Fills `count` buckets with the input filter's output at each input tick:
    // the held input plus every section's state decayed to the tick.
    void runInputTicks (Line& line, double firstTick, int count, float x) noexcept
    {
        ComplexLanes tap[sections];
        for (int m = 0; m < sections; ++m)
            tap[m] = spread ((bank.gain[m] * line.inputState[m]) * bank.phase (m, firstTick), clockAheadLanes[m]);

        const Lanes direct = splat (bank.direct * x);
        for (int k = 0; k < count; k += lanes)
        {
            Lanes v = direct;
            for (int m = 0; m < sections; ++m)
            {
                v += tap[m].re + tap[m].re;
                tap[m].multiplyBy (clockAheadGroup[m]);
            }
            const int inGroup = count - k < lanes ? count - k : lanes;
            const auto first = line.writeIndex & mask;
            if (inGroup == lanes && first <= mask - lanes)
                std::memcpy (line.buckets.data() + first, &v, sizeof (v));
            else
                for (int l = 0; l < inGroup; ++l)
                    line.buckets[(first + (std::uint32_t) l) & mask] = v[l];
            line.writeIndex += (std::uint32_t) inGroup;
        }
    }

    // One clock period (an input and an output tick) lasts delay / Stages
    // host samples T; the lanes hold e^(+-p l T) for l = 0..3, the groups e^(+-4 p T).
    void updateClock() noexcept
    {
        tickSpacing = (double) delay / Stages;
        for (int m = 0; m < sections; ++m)
        {
            const auto step = std::exp (bank.pole[(size_t) m] * tickSpacing);
            std::complex<double> ahead = 1.0;
            for (int l = 0; l < lanes; ++l)
            {
                const auto back = 1.0 / ahead;
                clockAheadLanes[m].re[l] = (float) ahead.real();
                clockAheadLanes[m].im[l] = (float) ahead.imag();
                clockBackLanes[m].re[l] = (float) back.real();
                clockBackLanes[m].im[l] = (float) back.imag();
                ahead *= step;
            }
            const auto back = 1.0 / ahead;
            clockAheadGroup[m] = { (float) ahead.real(), (float) ahead.imag() };
            clockBackGroup[m] = { (float) back.real(), (float) back.imag() };
        }
    }

    FilterBank bank;
    std::vector<Line> lines;
    double sampleRate = 48000.0;
    float cutoffHz = 9000.0f;
    float delay = 1000.0f;
    double tickSpacing = 1000.0 / Stages;
    ComplexLanes clockAheadLanes[sections] {}, clockBackLanes[sections] {};
    Complex clockAheadGroup[sections] {}, clockBackGroup[sections] {};
};
} // namespace kxdsp::bbd
