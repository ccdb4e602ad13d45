/*
 * Adds reverb to a block in place: a copy of up to two channels goes through the trims, pre-delay,
 * tone filters and reverb, and is then summed with the scaled dry signal. Knob values arrive in
 * two ways: pushAllParameters sets them without a glide, while updateChangedParameters passes on
 * what moved and lets the pre-delay and mix glide. Both use the same apply methods, which read
 * cached values, so the cache has to be refreshed first. prepareWithSpec must run before the first
 * step, since it sizes the wet buffer and hands out the sample rate.
 */
#include "dsp/stages/reverb/ReverbProcessor.h"

#include <cmath>

namespace
{
// Mix law: wet (0.7 x)^1.2, dry sqrt (1 - (0.77 x)^2) for a mix x of 0..1.
constexpr double wetExponent = 1.2, wetFactor = 0.7, dryFactor = 0.77;

// Voicing of the wet signal.
constexpr float damping = 0.35f, stereoWidth = 0.5f, toneQ = 0.7f;
constexpr float lowShelfHz = 140.0f, lowShelfDb = -2.0f;
constexpr float firstPeakHz = 150.0f, firstPeakDb = 0.0f;
constexpr float secondPeakHz = 6600.0f, secondPeakDb = -1.8f;
constexpr float highShelfHz = 3200.0f, highShelfDb = -2.0f;
constexpr float lowPassHz = 6800.0f;

constexpr float monoSourceTrim = 0.70794576f;    // -3 dB
constexpr float singleChannelTrim = 1.9952624f;  // +6 dB

struct MixGains
{
    float dry, wet;
};

// A mix of 0 gives dry 1 and wet 0, 50 gives about 0.923 and 0.284, and 100 gives about 0.638 and
// 0.652. The square root is real only for a mix up to about 129.
MixGains mixLaw (float mixPercent) noexcept
{
    const double x = 0.01 * (double) mixPercent;
    return { (float) std::sqrt (1.0 - (dryFactor * x) * (dryFactor * x)), (float) std::pow (wetFactor * x, wetExponent) };
}

// Multiplies by a gain moving linearly from `from` (first sample) towards `to`
// (reached on the next block), as juce::AudioBuffer::applyGainRamp does.
void applyGainRamp (float* samples, int numSamples, float from, float to) noexcept
{
    // The exact comparison works because applyMixGains stores the target itself as the next start,
    // not the summed gain, which could be off by rounding.
    if (from == to)
    {
        if (from != 1.0f)
            juce::FloatVectorOperations::multiply (samples, from, numSamples);
        return;
    }
    const float step = (to - from) / (float) numSamples;
    for (int i = 0; i < numSamples; ++i)
    {
        samples[i] *= from;
        from += step;
    }
}
} // namespace

ReverbProcessor::ReverbProcessor (juce::AudioProcessorValueTreeState& state) : ParameterConnectedProcessor (state)
{
    settings.roomSize = 0.5f;
    settings.damping = 0.5f;
    settings.wetLevel = 0.33f;
    settings.dryLevel = 0.4f;
    settings.width = 1.0f;
    settings.freezeMode = 0.0f;
    connectParameters();
}

void ReverbProcessor::connectParameters()
{
    connect (mix, "Reverb-Mix");
    connect (size, "Reverb-Size");
    connect (lowCut, "Reverb-Low-Cut");
    connect (preDelayMs, "Reverb-Pre-Delay");
}

void ReverbProcessor::prepareWithSpec (const juce::dsp::ProcessSpec& newSpec)
{
    // Stored first because pushAllParameters, at the end, works out the delay and the filters from
    // this rate. The glides also need their rate before it jumps them to their values.
    spec = newSpec;
    // Two channels whatever the spec says: the step never runs more, and a
    // block with more channels than the spec must not reach past the line.
    const juce::dsp::ProcessSpec partSpec { spec.sampleRate, spec.maximumBlockSize, juce::jmax (2u, spec.numChannels) };
    preDelay.reset();
    preDelay.prepare (partSpec);
    reverb.reset();
    reverb.prepare (partSpec);
    // Takes the memory for two channels of the longest block now; the last flag lets later,
    // smaller sizes reuse it, so they do not allocate while audio runs.
    wetBuffer.setSize (2, (int) spec.maximumBlockSize, false, false, true);
    preDelayGlide.prepare (spec.sampleRate);
    mixGlide.prepare (spec.sampleRate);
    pushAllParameters();
}

void ReverbProcessor::clearTails() noexcept
{
    preDelay.reset();
    reverb.reset();
    pushAllParameters();
}

void ReverbProcessor::applySize()
{
    // A size of 0 gives a room size of 0.2, 5 gives 0.55 and 10 gives 0.9.
    settings.roomSize = cachedInRange (size) * 0.1f * 0.7f + 0.2f;
}

void ReverbProcessor::applyWidth()
{
    // Remembered so that updateChangedParameters can notice a change of isStereo, a plain flag
    // with no cached value. At width 0 juce's reverb mixes its two outputs equally, so both wet
    // channels come out alike.
    appliedStereo = isStereo;
    settings.width = isStereo ? stereoWidth : 0.0f;
}

void ReverbProcessor::applyPreDelay()
{
    // 20 ms at 48 kHz gives 960 samples. Fractions are cut off, and 0 ms still ends as one sample.
    const int samples = (int) ((double) (cachedInRange (preDelayMs) * 0.001f) * spec.sampleRate);
    // The step takes the line's output before pushing, so a delay below one
    // sample would return the sample pushed a whole line earlier.
    preDelaySamples = juce::jlimit (1, maximumPreDelaySamples, samples >= 2 ? samples : 1);
    preDelayGlide.setTarget ((float) preDelaySamples);
    // runPreDelay sets the delay only while a glide runs, so without one the line has to be told
    // here.
    if (! preDelayGlide.isGliding())
        preDelay.setDelay ((float) preDelaySamples);
}

void ReverbProcessor::applyMix()
{
    const auto gains = mixLaw (cachedInRange (mix));
    dryGain = gains.dry;
    wetGain = gains.wet;
    // The glide carries the percentage, not the gains, because the law is curved: on the way both
    // gains come from mixLaw, so dry and wet stay a matching pair.
    mixGlide.setTarget (cachedInRange (mix));
}

void ReverbProcessor::designToneFilter (int filter)
{
    const double rate = spec.sampleRate;
    if (rate < StageFilter::lowestDesignRate)
        return;

    using Designs = juce::dsp::IIR::ArrayCoefficients<float>;
    const auto hz = [rate] (float f) { return StageFilter::limitToHalfRate (rate, f); };
    auto& target = toneChain[(size_t) filter];
    switch (filter)
    {
        case 0: target.setDesign (Designs::makeHighPass (rate, hz (cachedInRange (lowCut)), toneQ)); break;
        case 1: target.setDesign (Designs::makeLowShelf (rate, hz (lowShelfHz), toneQ, trimToGain (lowShelfDb))); break;
        case 2: target.setDesign (Designs::makePeakFilter (rate, hz (firstPeakHz), toneQ, trimToGain (firstPeakDb))); break;
        case 3: target.setDesign (Designs::makePeakFilter (rate, hz (secondPeakHz), toneQ, trimToGain (secondPeakDb))); break;
        case 4: target.setDesign (Designs::makeHighShelf (rate, hz (highShelfHz), toneQ, trimToGain (highShelfDb))); break;
        default: target.setDesign (Designs::makeLowPass (rate, hz (lowPassHz), toneQ)); break;
    }
}

void ReverbProcessor::pushAllParameters()
{
    // All four values are loaded before the apply methods run, because those read the cache. A
    // parameter that is not connected keeps its cached value.
    for (auto* record : { &size, &preDelayMs, &mix, &lowCut })
        if (record->rawValue != nullptr)
            record->cachedValue = record->rawValue->load();

    applySize();
    settings.damping = damping;
    // The reverb puts out the wet signal alone; its balance with the dry signal is made in
    // applyMixGains.
    settings.wetLevel = 1.0f;
    settings.dryLevel = 0.0f;
    applyWidth();
    reverb.setParameters (settings);

    // Everything pushed takes effect at once; only later changes glide.
    applyPreDelay();
    preDelayGlide.jumpTo ((float) preDelaySamples);
    // applyPreDelay leaves the line alone when its new target starts a glide, so the delay is set
    // here after the jump.
    preDelay.setDelay ((float) preDelaySamples);
    applyMix();
    mixGlide.jumpTo (cachedInRange (mix));

    const juce::dsp::ProcessSpec filterSpec { spec.sampleRate, spec.maximumBlockSize, juce::jmax (2u, spec.numChannels) };
    for (int filter = 0; filter < numToneFilters; ++filter)
    {
        toneChain[(size_t) filter].reset();
        toneChain[(size_t) filter].prepare (filterSpec);
        designToneFilter (filter);
    }
}

void ReverbProcessor::updateChangedParameters()
{
    bool reverbChanged = false;
    if (isStereo != appliedStereo)
    {
        applyWidth();
        reverbChanged = true;
    }
    if (refreshIfChanged (size))
    {
        applySize();
        reverbChanged = true;
    }
    if (reverbChanged)
        reverb.setParameters (settings);

    if (refreshIfChanged (preDelayMs))
        applyPreDelay();
    if (refreshIfChanged (mix))
        applyMix();
    if (refreshIfChanged (lowCut))
        designToneFilter (0);
}

void ReverbProcessor::processStep (juce::dsp::AudioBlock<float> block) noexcept
{
    updateChangedParameters();

    // The wet buffer holds the prepared maximum block size; a longer block
    // runs in pieces.
    const auto chunk = (size_t) wetBuffer.getNumSamples();
    if (chunk == 0)
        return;
    for (size_t start = 0; start < block.getNumSamples(); start += chunk)
        processChunk (block.getSubBlock (start, juce::jmin (chunk, block.getNumSamples() - start)));
}

void ReverbProcessor::processChunk (juce::dsp::AudioBlock<float> block) noexcept
{
    const int numSamples = (int) block.getNumSamples();
    const int wetChannels = (int) juce::jmin ((size_t) 2, block.getNumChannels());
    if (wetChannels == 0)
        return;

    wetBuffer.setSize (wetChannels, numSamples, false, false, true);
    for (int c = 0; c < wetChannels; ++c)
        wetBuffer.copyFrom (c, 0, block.getChannelPointer ((size_t) c), numSamples);

    if (monoSource)
        wetBuffer.applyGain (monoSourceTrim);
    if (singleChannel)
        wetBuffer.applyGain (singleChannelTrim);

    runPreDelay (wetChannels, numSamples);

    juce::dsp::AudioBlock<float> wetBlock (wetBuffer);
    for (auto& filter : toneChain)
    {
        filter.process (wetBlock);
        StageFilter::clearNearZero (wetBlock);
    }
    reverb.process (juce::dsp::ProcessContextReplacing<float> (wetBlock));

    // The dry gain has to be applied before the wet signal is added, or it would scale both.
    applyMixGains (block, wetChannels, numSamples);

    for (int c = 0; c < wetChannels; ++c)
        juce::FloatVectorOperations::add (block.getChannelPointer ((size_t) c), wetBuffer.getReadPointer (c), numSamples);
}

// For every sample the line's output is taken first, then the wet sample
// pushed (so the delay is at least one sample).  A gliding delay moves every
// sample, read between samples.
void ReverbProcessor::runPreDelay (int wetChannels, int numSamples) noexcept
{
    if (preDelayGlide.isGliding())
    {
        for (int i = 0; i < numSamples; ++i)
        {
            // The glide moves once per sample, outside the channel loop; inside it, two channels
            // would get different delays and use up the glide twice as fast.
            preDelay.setDelay (preDelayGlide.advance (1));
            for (int c = 0; c < wetChannels; ++c)
            {
                auto* wet = wetBuffer.getWritePointer (c);
                const float delayed = preDelay.popSample (c);
                preDelay.pushSample (c, wet[i]);
                wet[i] = delayed;
            }
        }
        return;
    }

    for (int c = 0; c < wetChannels; ++c)
    {
        auto* wet = wetBuffer.getWritePointer (c);
        for (int i = 0; i < numSamples; ++i)
        {
            const float delayed = preDelay.popSample (c);
            preDelay.pushSample (c, wet[i]);
            wet[i] = delayed;
        }
    }
}

// The dry signal and the wet buffer each get a gain ramp from the gains last
// applied to the new ones; while the mix glides, the gains follow it in
// pieces of about a millisecond.
void ReverbProcessor::applyMixGains (juce::dsp::AudioBlock<float> block, int wetChannels, int numSamples) noexcept
{
    const auto rampPiece = [&] (int start, int length, MixGains to)
    {
        for (size_t c = 0; c < block.getNumChannels(); ++c)
            applyGainRamp (block.getChannelPointer (c) + start, length, previousDryGain, to.dry);
        for (int c = 0; c < wetChannels; ++c)
            applyGainRamp (wetBuffer.getWritePointer (c) + start, length, previousWetGain, to.wet);
        // Stored after the channel loops, since each channel must ramp from the same start. Both
        // begin at 0, so the first block ever played fades in.
        previousDryGain = to.dry;
        previousWetGain = to.wet;
    };

    if (! mixGlide.isGliding())
    {
        rampPiece (0, numSamples, { dryGain, wetGain });
        return;
    }
    const auto pieceLength = ControlGlide::pieceSamples (spec.sampleRate);
    for (int start = 0; start < numSamples; start += pieceLength)
    {
        const auto length = juce::jmin (pieceLength, numSamples - start);
        const auto mixPercent = mixGlide.advance (length);
        // The piece that ends the glide takes the gains applyMix worked out, not the law's value
        // for the glided percentage. The stored gains then equal them exactly, and the next block
        // takes the constant-gain path in applyGainRamp.
        rampPiece (start, length, mixGlide.isGliding() ? mixLaw (mixPercent) : MixGains { dryGain, wetGain });
    }
}
