#include "processor/ReleasedTail.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace kx::chain
{
namespace
{
    constexpr double historyMs = 32.0;
    // The repeats searched for: 2 ms (a high note's period) to 25 ms (below
    // the lowest string), matched over the last 5 ms; the repeat takes over
    // from the last samples within 1 ms.
    constexpr double shortestLagMs = 2.0, longestLagMs = 25.0, matchMs = 5.0, junctureMs = 1.0;
    // The low end that is kept small, and for how long after the change.
    constexpr double lowEndHz = 60.0, judgedMs = 50.0;

    int samplesOf (double ms, double sampleRate) { return juce::jmax (1, (int) std::lround (ms * 0.001 * sampleRate)); }
} // namespace

double ReleasedTail::LowPass::process (double x) noexcept
{
    for (int stage = 0; stage < 2; ++stage)
    {
        auto& z1 = z[(size_t) (2 * stage)];
        auto& z2 = z[(size_t) (2 * stage + 1)];
        const auto y = k[0] * x + z1;
        z1 = k[1] * x - k[3] * y + z2;
        z2 = k[2] * x - k[4] * y;
        x = y;
    }
    return x;
}

void ReleasedTail::prepare (int numChannels, double sampleRate, double releaseMs)
{
    length = samplesOf (releaseMs, sampleRate);
    shortestLag = samplesOf (shortestLagMs, sampleRate);
    longestLag = juce::jmax (shortestLag, samplesOf (longestLagMs, sampleRate));
    match = samplesOf (matchMs, sampleRate);
    juncture = samplesOf (junctureMs, sampleRate);
    judged = juce::jmax (length, samplesOf (judgedMs, sampleRate));
    historyLength = juce::jmax (longestLag + match + 1, samplesOf (historyMs, sampleRate));
    history.setSize (numChannels, historyLength);
    released.setSize (numChannels, length);
    mono.assign ((size_t) historyLength, 0.0f);
    history.clear();
    released.clear();
    writePosition = 0;
    position = 2 * length;

    const auto design = juce::dsp::IIR::Coefficients<double>::makeLowPass (sampleRate, juce::jmin (lowEndHz, 0.4 * sampleRate));
    lowPassAtRest = {};
    for (size_t i = 0; i < 5; ++i)
        lowPassAtRest.k[i] = design->coefficients[i];

    // The bumps: sin^2 over the release, times (2t - 1)^i; and what the
    // low-pass makes of each over the judged time.
    for (int i = 0; i < numBumps; ++i)
    {
        auto& bump = bumps[(size_t) i];
        auto& response = bumpResponses[(size_t) i];
        bump.resize ((size_t) length);
        response.resize ((size_t) judged);
        for (int n = 0; n < length; ++n)
        {
            const auto t = (n + 0.5) / length;
            const auto s = std::sin (juce::MathConstants<double>::pi * t);
            bump[(size_t) n] = s * s * std::pow (2.0 * t - 1.0, i);
        }
        auto lowPass = lowPassAtRest;
        for (int n = 0; n < judged; ++n)
            response[(size_t) n] = lowPass.process (n < length ? bump[(size_t) n] : 0.0);
    }

    std::array<std::array<double, numBumps>, numBumps> products {};
    for (int i = 0; i < numBumps; ++i)
        for (int j = 0; j < numBumps; ++j)
            for (int n = 0; n < judged; ++n)
                products[(size_t) i][(size_t) j] += bumpResponses[(size_t) i][(size_t) n] * bumpResponses[(size_t) j][(size_t) n];

    // The inverse by cofactors; a release too short to hold three bumps apart is not corrected.
    const auto& m = products;
    const auto cofactor = [&m] (int r, int c)
    {
        const auto r1 = (r + 1) % 3, r2 = (r + 2) % 3, c1 = (c + 1) % 3, c2 = (c + 2) % 3;
        return m[(size_t) r1][(size_t) c1] * m[(size_t) r2][(size_t) c2] - m[(size_t) r1][(size_t) c2] * m[(size_t) r2][(size_t) c1];
    };
    const auto determinant = m[0][0] * cofactor (0, 0) + m[0][1] * cofactor (0, 1) + m[0][2] * cofactor (0, 2);
    const auto scale = m[0][0] * m[1][1] * m[2][2];
    corrects = std::isfinite (determinant) && scale > 0.0 && std::abs (determinant) > 1.0e-9 * scale;
    for (int r = 0; r < numBumps; ++r)
        for (int c = 0; c < numBumps; ++c)
            inverse[(size_t) r][(size_t) c] = corrects ? cofactor (c, r) / determinant : 0.0;
}

void ReleasedTail::remember (const juce::AudioBuffer<float>& block, int numSamples) noexcept
{
    const auto channels = juce::jmin (block.getNumChannels(), history.getNumChannels());
    const auto count = juce::jmin (numSamples, historyLength);
    const auto first = numSamples - count;
    for (int i = 0; i < count; ++i)
    {
        for (int ch = 0; ch < history.getNumChannels(); ++ch)
            history.setSample (ch, writePosition, ch < channels ? block.getSample (ch, first + i) : 0.0f);
        writePosition = (writePosition + 1) % historyLength;
    }
}

float ReleasedTail::past (int channel, int back) const noexcept
{
    return history.getSample (channel, (writePosition - 1 - back + 2 * historyLength) % historyLength);
}

void ReleasedTail::release() noexcept
{
    const auto lag = findRepeat();
    for (int ch = 0; ch < history.getNumChannels(); ++ch)
    {
        playOn (ch, lag);
        if (corrects)
            takeOutTheLowEnd (ch);
    }
    position = 0;
}

// The repeat at the level of the last stretch played, faded out; over the
// first millisecond it takes over from the last samples mirrored through the
// last one (which continues them in value and slope).
void ReleasedTail::playOn (int ch, int lag) noexcept
{
    double recent = 0.0, earlier = 0.0;
    for (int j = 0; j < match; ++j)
    {
        recent += (double) past (ch, j) * past (ch, j);
        earlier += (double) past (ch, j + lag) * past (ch, j + lag);
    }
    const auto gain = earlier > 0.0 ? (float) juce::jmin (1.0, std::sqrt (recent / earlier)) : 0.0f;
    const auto last = past (ch, 0);
    const auto takeOver = juce::jmin (length, juncture);
    for (int n = 0; n < length; ++n)
    {
        auto sample = gain * past (ch, lag - 1 - n % lag);
        if (n < takeOver)
        {
            const auto w = (float) (n + 1) / (float) (takeOver + 1);
            sample = w * sample + (1.0f - w) * (2.0f * last - past (ch, juce::jmin (n + 1, historyLength - 1)));
        }
        released.setSample (ch, n, sample * (1.0f - (float) n / (float) length));
    }
}

// Least squares: the bumps' weights c minimise the low-passed energy of
// (what was played) + (the release) + c . bumps over the judged time.
void ReleasedTail::takeOutTheLowEnd (int ch) noexcept
{
    auto lowPass = lowPassAtRest;
    for (int back = historyLength - 1; back >= 0; --back)
        lowPass.process (past (ch, back));

    std::array<double, numBumps> products {};
    for (int n = 0; n < judged; ++n)
    {
        const auto y = lowPass.process (n < length ? released.getSample (ch, n) : 0.0f);
        for (int i = 0; i < numBumps; ++i)
            products[(size_t) i] -= bumpResponses[(size_t) i][(size_t) n] * y;
    }

    std::array<double, numBumps> weights {};
    for (int r = 0; r < numBumps; ++r)
        for (int c = 0; c < numBumps; ++c)
            weights[(size_t) r] += inverse[(size_t) r][(size_t) c] * products[(size_t) c];

    auto* out = released.getWritePointer (ch);
    for (int n = 0; n < length; ++n)
    {
        double correction = 0.0;
        for (int i = 0; i < numBumps; ++i)
            correction += weights[(size_t) i] * bumps[(size_t) i][(size_t) n];
        out[n] += (float) correction;
    }
}

// The lag at which the last `match` samples (of all channels summed) best
// match the samples that lag earlier, by normalised correlation: searched at
// every fourth lag on every second sample first, then around the best of
// those on every sample.
int ReleasedTail::findRepeat() noexcept
{
    for (int i = 0; i < historyLength; ++i) // oldest first
    {
        float sum = 0.0f;
        for (int ch = 0; ch < history.getNumChannels(); ++ch)
            sum += past (ch, historyLength - 1 - i);
        mono[(size_t) i] = sum;
    }
    const auto* end = mono.data() + historyLength - match;
    const auto correlation = [end, this] (int lag, int stride)
    {
        double xy = 0.0, xx = 0.0, yy = 0.0;
        for (int j = 0; j < match; j += stride)
        {
            const double a = end[j], b = end[j - lag];
            xy += a * b;
            xx += a * a;
            yy += b * b;
        }
        return xx > 0.0 && yy > 0.0 ? xy / std::sqrt (xx * yy) : -1.0;
    };
    const auto best = [&] (int from, int to, int step, int stride)
    {
        int found = from;
        double highest = -2.0;
        for (int lag = from; lag <= to; lag += step)
            if (const auto c = correlation (lag, stride); c > highest)
            {
                highest = c;
                found = lag;
            }
        return found;
    };
    constexpr int coarse = 4;
    const auto rough = best (shortestLag, longestLag, coarse, 2);
    return best (juce::jmax (shortestLag, rough - coarse + 1), juce::jmin (longestLag, rough + coarse - 1), 1, 1);
}

void ReleasedTail::apply (juce::AudioBuffer<float>& block, int numSamples) noexcept
{
    if (! isActive())
        return;
    const auto channels = juce::jmin (block.getNumChannels(), released.getNumChannels());
    for (int i = 0; i < numSamples && isActive(); ++i, ++position)
    {
        const bool releasing = position < length;
        const auto newGain = releasing ? 0.0f : (float) (position - length) / (float) length;
        for (int ch = 0; ch < channels; ++ch)
            block.setSample (ch, i, releasing ? released.getSample (ch, position) : newGain * block.getSample (ch, i));
        for (int ch = channels; ch < block.getNumChannels(); ++ch)
            block.setSample (ch, i, newGain * block.getSample (ch, i));
    }
}
} // namespace kx::chain
