/*
 * Bridges an abrupt change of sound by extrapolating the output already played, then fading the
 * new output in. prepare() sizes every buffer and solves in advance what depends only on the
 * sample rate and the release length. After that, remember() feeds a ring of recent output,
 * release() turns the ring into a finished tail per channel, and apply() spends that tail across
 * as many blocks as it takes. The shared `position` drives the last part: below `length` the tail
 * plays, from there to twice `length` the new output rises, and beyond that apply() does nothing.
 */
#include "processor/ReleasedTail.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

namespace kx::chain
{
namespace
{
    // Longer than the stretch the prediction needs, because takeOutTheLowEnd() also runs the whole
    // history through its low-pass to settle the filter's state.
    constexpr double historyMs = 32.0;
    // The prediction: from the last 20 ms, of order 32 at 48 kHz (in
    // proportion at other rates), its autocorrelation smoothed by a Gaussian
    // lag window 40 Hz wide.
    constexpr double predictedFromMs = 20.0, lagWindowHz = 40.0;
    constexpr int orderAt48kHz = 32;
    // The low end that is kept small, for how long after the change, and the
    // price on the bumps' energy against it.
    constexpr double lowEndHz = 60.0, judgedMs = 50.0, bumpPrice = 1.0e-2;

    int samplesOf (double ms, double sampleRate) { return juce::jmax (1, (int) std::lround (ms * 0.001 * sampleRate)); }
} // namespace

// Both stages share the coefficients k but own two state values each, z[0..1] and z[2..3]; the
// output of the first becomes the input of the second.
double ReleasedTail::LowPass::process (double x) noexcept
{
    for (int stage = 0; stage < 2; ++stage)
    {
        auto& z1 = z[(size_t) (2 * stage)];
        auto& z2 = z[(size_t) (2 * stage + 1)];
        const auto y = k[0] * x + z1;
        // z1 has to be updated first, as it takes the z2 of the previous sample.
        z1 = k[1] * x - k[3] * y + z2;
        z2 = k[2] * x - k[4] * y;
        x = y;
    }
    return x;
}

void ReleasedTail::prepare (int numChannels, double sampleRate, double releaseMs)
{
    length = samplesOf (releaseMs, sampleRate);
    // Never shorter than the release, so the bump responses cover each bump whole.
    judged = juce::jmax (length, samplesOf (judgedMs, sampleRate));
    predictedFrom = samplesOf (predictedFromMs, sampleRate);
    // At 48 kHz this gives 32, at 96 kHz 64; from 192 kHz upwards it stays at 128.
    order = juce::jlimit (8, 4 * orderAt48kHz, (int) std::lround (orderAt48kHz * sampleRate / 48000.0));
    historyLength = juce::jmax (predictedFrom, samplesOf (historyMs, sampleRate));
    history.setSize (numChannels, historyLength);
    released.setSize (numChannels, length);
    history.clear();
    released.clear();
    writePosition = 0;
    // Twice the length means inactive, so apply() leaves blocks alone until release() is called.
    position = 2 * length;

    windowed.assign ((size_t) predictedFrom, 0.0);
    window.resize ((size_t) predictedFrom);
    for (int i = 0; i < predictedFrom; ++i)
        window[(size_t) i] = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * (i + 0.5) / predictedFrom);
    lagWindow.resize ((size_t) order + 1);
    for (int k = 0; k <= order; ++k)
        lagWindow[(size_t) k] = std::exp (-0.5 * std::pow (juce::MathConstants<double>::twoPi * lagWindowHz * k / sampleRate, 2.0));
    correlation.assign ((size_t) order + 1, 0.0);
    coefficients.assign ((size_t) order + 1, 0.0);
    previous.assign ((size_t) order + 1, 0.0);
    // The first `order` entries hold played samples that seed the recursion; the tail proper
    // starts after them.
    predicted.assign ((size_t) (order + length), 0.0);

    const auto design = juce::dsp::IIR::Coefficients<double>::makeLowPass (sampleRate, juce::jmin (lowEndHz, 0.4 * sampleRate));
    lowPassAtRest = {};
    for (size_t i = 0; i < 5; ++i)
        lowPassAtRest.k[i] = design->coefficients[i];

    // The bumps: sin^2 over the release, times (2t - 1)^i; and what the
    // low-pass makes of each over the judged time.
    std::array<double, numBumps> bumpEnergy {};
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
            bumpEnergy[(size_t) i] += bump[(size_t) n] * bump[(size_t) n];
        }
        // A fresh copy starts each bump from a silent filter. Zeros are fed after the bump ends
        // because the low-pass still rings, and that ringing counts too.
        auto lowPass = lowPassAtRest;
        for (int n = 0; n < judged; ++n)
            response[(size_t) n] = lowPass.process (n < length ? bump[(size_t) n] : 0.0);
    }

    std::array<std::array<double, numBumps>, numBumps> products {};
    for (int i = 0; i < numBumps; ++i)
    {
        for (int j = 0; j < numBumps; ++j)
            for (int n = 0; n < judged; ++n)
                products[(size_t) i][(size_t) j] += bumpResponses[(size_t) i][(size_t) n] * bumpResponses[(size_t) j][(size_t) n];
        // The price sits on the diagonal only, where it limits how large the weights can grow.
        products[(size_t) i][(size_t) i] += bumpPrice * bumpEnergy[(size_t) i];
    }

    // The inverse by cofactors; a release too short to hold three bumps apart is not corrected.
    const auto& m = products;
    // Taking the indices cyclically gives the cofactor its sign, so no separate (-1)^(r+c) is
    // needed.
    const auto cofactor = [&m] (int r, int c)
    {
        const auto r1 = (r + 1) % 3, r2 = (r + 2) % 3, c1 = (c + 1) % 3, c2 = (c + 2) % 3;
        return m[(size_t) r1][(size_t) c1] * m[(size_t) r2][(size_t) c2] - m[(size_t) r1][(size_t) c2] * m[(size_t) r2][(size_t) c1];
    };
    const auto determinant = m[0][0] * cofactor (0, 0) + m[0][1] * cofactor (0, 1) + m[0][2] * cofactor (0, 2);
    const auto scale = m[0][0] * m[1][1] * m[2][2];
    // The determinant is compared with the product of the diagonal, which makes the test
    // independent of scale. With a length of 1 the second and third bumps are zero, so scale is 0
    // and the correction is off.
    corrects = std::isfinite (determinant) && scale > 0.0 && std::abs (determinant) > 1.0e-9 * scale;
    for (int r = 0; r < numBumps; ++r)
        for (int c = 0; c < numBumps; ++c)
            inverse[(size_t) r][(size_t) c] = corrects ? cofactor (c, r) / determinant : 0.0;
}

// Of a block longer than the ring only the end is kept: 2048 samples into a ring of 1536 start at
// sample 512. Channels the block lacks are filled with silence.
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
    // The added 2 * historyLength keeps the left side of % from going negative: with writePosition
    // 0, back 0 and a ring of 1536, 3071 % 1536 gives 1535, the newest sample.
    return history.getSample (channel, (writePosition - 1 - back + 2 * historyLength) % historyLength);
}

// The order matters: the correction reads the tail predict() has just written and adds to it.
// Called during a running release, it overwrites the tail and starts over.
void ReleasedTail::release() noexcept
{
    for (int ch = 0; ch < history.getNumChannels(); ++ch)
    {
        predict (ch);
        if (corrects)
            takeOutTheLowEnd (ch);
    }
    position = 0;
}

// Linear prediction by the autocorrelation method (Levinson-Durbin) over the
// last predictedFrom samples under a Hann window, run on from the last
// `order` samples played, and faded out.  Silence predicts silence.
void ReleasedTail::predict (int ch) noexcept
{
    for (int i = 0; i < predictedFrom; ++i)
        windowed[(size_t) i] = past (ch, predictedFrom - 1 - i) * window[(size_t) i];
    for (int k = 0; k <= order; ++k)
    {
        double sum = 0.0;
        for (int i = k; i < predictedFrom; ++i)
            sum += windowed[(size_t) i] * windowed[(size_t) (i - k)];
        correlation[(size_t) k] = sum * lagWindow[(size_t) k];
    }

    // Clearing first matters because the recursion below may stop early, or not run at all on
    // silence; the remaining coefficients must then be zero.
    std::fill (coefficients.begin(), coefficients.end(), 0.0);
    coefficients[0] = 1.0;
    auto error = correlation[0] * (1.0 + 1.0e-9);
    for (int i = 1; i <= order && error > 0.0; ++i)
    {
        auto sum = correlation[(size_t) i];
        for (int j = 1; j < i; ++j)
            sum += coefficients[(size_t) j] * correlation[(size_t) (i - j)];
        // With correlations 1 and 0.9, the first pass gives a reflection of about -0.9: the next
        // sample is predicted as 0.9 times the last, and the error falls to about 0.19.
        const auto reflection = -sum / error;
        // The update reads the old coefficients from both ends, so it needs a copy that is not
        // being overwritten.
        std::copy (coefficients.begin(), coefficients.end(), previous.begin());
        for (int j = 1; j < i; ++j)
            coefficients[(size_t) j] = previous[(size_t) j] + reflection * previous[(size_t) (i - j)];
        coefficients[(size_t) i] = reflection;
        error *= 1.0 - reflection * reflection;
    }

    for (int i = 0; i < order; ++i)
        predicted[(size_t) i] = past (ch, order - 1 - i);
    for (int n = order; n < order + length; ++n)
    {
        double sum = 0.0;
        for (int j = 1; j <= order; ++j)
            sum -= coefficients[(size_t) j] * predicted[(size_t) (n - j)];
        // Each result feeds the following ones, so a non-finite value is replaced before it can
        // spread.
        predicted[(size_t) n] = std::isfinite (sum) ? sum : 0.0;
    }
    for (int n = 0; n < length; ++n)
        released.setSample (ch, n, (float) predicted[(size_t) (order + n)] * (1.0f - (float) n / (float) length));
}

// Least squares: the bumps' weights c minimise the low-passed energy of
// (what was played) + (the release) + c . bumps over the judged time, plus
// bumpPrice times the bumps' own energy.
void ReleasedTail::takeOutTheLowEnd (int ch) noexcept
{
    auto lowPass = lowPassAtRest;
    // Runs oldest to newest and discards the output; only the filter state left at the moment of
    // the change is wanted.
    for (int back = historyLength - 1; back >= 0; --back)
        lowPass.process (past (ch, back));

    std::array<double, numBumps> products {};
    for (int n = 0; n < judged; ++n)
    {
        // After the release the input is taken as silence; the new output fading in plays no part
        // in the weights.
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

// With a length of 240, positions 0 to 239 replace the input with the tail, 240 to 479 scale it
// from 0 to 239/240, and from 480 it passes unchanged, even in mid-block.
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
        // Channels without a tail are silent during the release, then fade in with the others.
        for (int ch = channels; ch < block.getNumChannels(); ++ch)
            block.setSample (ch, i, newGain * block.getSample (ch, i));
    }
}
} // namespace kx::chain
