#include "dsp/stages/delay/MaxonDelayDSP.h"

#include "dsp/kit/VectorOps.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace
{
constexpr float halfPi = 1.57079632679489662f;

// Glide of a delay-time change (the lines' clock), and of the other controls.
constexpr double delayTimeRampSeconds = 0.08, controlRampSeconds = 0.02, gainRampSeconds = 0.05;

// Saturation of every repeat.
constexpr float repeatDrive = 0.75f;

// How long a pair's lines must stay silent, beyond the delay, before the pair
// stops: the lines' own filters ring for well under this.
constexpr double settleSeconds = 0.01;

float decibelsToGain (float db) noexcept
{
    return db > -100.0f ? std::pow (10.0f, 0.05f * db) : 0.0f;
}

void storeIfFinite (float& field, float value) noexcept
{
    if (std::isfinite (value))
        field = value;
}
} // namespace

void MaxonDelayDSP::setDelayTime (float ms) noexcept { storeIfFinite (settings.delayTimeMs, ms); }
void MaxonDelayDSP::setLoopLowPassCutoff (float hz) noexcept { storeIfFinite (settings.loopLowPassHz, hz); }
void MaxonDelayDSP::setOutputLowPassCutoff (float hz) noexcept { storeIfFinite (settings.outputLowPassHz, hz); }
void MaxonDelayDSP::setLoopHighPassCutoff (float hz) noexcept { storeIfFinite (settings.loopHighPassHz, hz); }
void MaxonDelayDSP::setPingPongWidth (float width) noexcept { storeIfFinite (settings.pingPongWidth, width); }
void MaxonDelayDSP::setFeedback (float amount) noexcept { storeIfFinite (settings.feedback, amount); }
void MaxonDelayDSP::setMix (float dryWet) noexcept { storeIfFinite (settings.mix, dryWet); }

void MaxonDelayDSP::setWetTrimDecibels (float db) noexcept
{
    if (! std::isnan (db))
        settings.wetTrim = decibelsToGain (db);
}

void MaxonDelayDSP::setPingPongTrimDecibels (float db) noexcept
{
    if (! std::isnan (db))
        settings.pingPongTrim = decibelsToGain (db);
}

void MaxonDelayDSP::setPingPongRightTrimDecibels (float db) noexcept
{
    if (! std::isnan (db))
        settings.pingPongRightTrim = decibelsToGain (db);
}

void MaxonDelayDSP::setMixNormalisation (float p) noexcept
{
    if (std::isnan (p))
        return;
    p = p < 0.0f ? 0.0f : (p > 1.0f ? 1.0f : p);
    settings.mixNormalisation = 1.0f / (std::sqrt (p) + std::sqrt (1.0f - p));
}

void MaxonDelayDSP::prepareToPlay (double newSampleRate, int newMaximumBlockSize)
{
    if (! (newSampleRate > 0.0) || ! std::isfinite (newSampleRate))
        return;
    sampleRate = (float) newSampleRate;
    maximumBlockSize = newMaximumBlockSize > 0 ? newMaximumBlockSize : 1;

    bucketBrigade.prepare (newSampleRate, settings.monoLayout ? 1 : 4);
    resetLoopFilters();
    pairs = {};

    delayTimeSmoother.mappingFunction = [this] (float ms) { return ms * 0.001f * sampleRate; };
    const std::pair<kxdsp::SmoothedBufferValue<float, kxdsp::SmoothingType::linear>*, double> linear[] = {
        { &feedbackSmoother, controlRampSeconds },
        { &widthSmoother, controlRampSeconds },
        { &topologySmoother, settings.topologyRampSeconds },
        { &mixNormalisationSmoother, controlRampSeconds },
    };
    for (auto* smoother : { &delayTimeSmoother, &loopLowPassSmoother })
        smoother->prepare (newSampleRate, maximumBlockSize);
    delayTimeSmoother.setRampLength (delayTimeRampSeconds);
    loopLowPassSmoother.setRampLength (controlRampSeconds);
    for (auto [smoother, seconds] : linear)
    {
        smoother->prepare (newSampleRate, maximumBlockSize);
        smoother->setRampLength (seconds);
    }

    for (auto& channel : dryBuffer)
        channel.assign ((size_t) maximumBlockSize, 0.0f);

    dryGain.prepare (newSampleRate, gainRampSeconds);
    wetGain.prepare (newSampleRate, gainRampSeconds);

    topologySmoother.reset (settings.pingPongRequested ? 1.0f : 0.0f);
    needsRefresh = true;
}

void MaxonDelayDSP::resetLoopFilters() noexcept
{
    loopLowPass.reset();
    outputLowPass.reset();
    loopHighPass.reset();
}

void MaxonDelayDSP::reset() noexcept
{
    bucketBrigade.reset();
    resetLoopFilters();
    pairs = {};
    delayTimeSmoother.reset();
    loopLowPassSmoother.reset();
    feedbackSmoother.reset();
    widthSmoother.reset();
    topologySmoother.reset();
    mixNormalisationSmoother.reset();
    dryGain.reset();
    wetGain.reset();
}

void MaxonDelayDSP::process (float* left, float* right, int numSamples) noexcept
{
    if (maximumBlockSize == 0 || numSamples <= 0)
        return;
    if (bucketBrigade.getNumChannels() < 2) // prepared for the mono layout: one loop, heard on both sides
    {
        processMono (left, numSamples);
        kxdsp::vec::copy (right, left, numSamples);
        return;
    }
    for (int start = 0; start < numSamples; start += maximumBlockSize)
        processStereoPart (left + start, right + start, std::min (maximumBlockSize, numSamples - start));
}

void MaxonDelayDSP::processMono (float* samples, int numSamples) noexcept
{
    if (maximumBlockSize == 0 || numSamples <= 0)
        return;
    for (int start = 0; start < numSamples; start += maximumBlockSize)
        processMonoPart (samples + start, std::min (maximumBlockSize, numSamples - start));
}

void MaxonDelayDSP::refreshIfNeeded (bool stereo) noexcept
{
    if (! needsRefresh)
        return;
    delayTimeSmoother.reset (settings.delayTimeMs);
    loopLowPassSmoother.reset (settings.loopLowPassHz);
    loopLowPass.calcCoefs (settings.loopLowPassHz, sampleRate);
    loopLowPass.reset();
    feedbackSmoother.reset (settings.feedback);
    if (stereo)
    {
        widthSmoother.reset (settings.pingPongWidth);
        mixNormalisationSmoother.reset (settings.mixNormalisation);
        topologySmoother.reset (settings.pingPongRequested ? 1.0f : 0.0f);
    }
}

void MaxonDelayDSP::processStereoPart (float* left, float* right, int n) noexcept
{
    kxdsp::vec::copy (dryBuffer[0].data(), left, n);
    kxdsp::vec::copy (dryBuffer[1].data(), right, n);
    refreshIfNeeded (true);

    delayTimeSmoother.process (settings.delayTimeMs, n);
    loopLowPassSmoother.process (settings.loopLowPassHz, n);
    feedbackSmoother.process (settings.feedback, n);
    widthSmoother.process (settings.pingPongWidth, n);
    topologySmoother.process (settings.pingPongRequested ? 1.0f : 0.0f, n);
    mixNormalisationSmoother.process (settings.mixNormalisation, n);

    // The share moves in a straight line within a block: a pair takes input
    // in this block when it does at either end.
    const float firstShare = topologySmoother.getSmoothedBuffer()[0], lastShare = topologySmoother.getSmoothedBuffer()[n - 1];
    if (std::min (firstShare, lastShare) < 1.0f)
        pairs[stereoPair].running = true;
    if (std::max (firstShare, lastShare) > 0.0f)
        pairs[pingPongPair].running = true;

    bucketBrigade.setFilterFreq (lineFilterHz);
    // The shares are finite (the smoother moves between 0 and 1), so the
    // smaller is below 1 or the larger above 0: a pair always runs.
    const bool stereo = pairs[stereoPair].running, pingPong = pairs[pingPongPair].running;
    assert (stereo || pingPong);
    if (stereo && pingPong)
        runPairs<true, true> (left, right, n);
    else if (pingPong)
        runPairs<false, true> (left, right, n);
    else
        runPairs<true, false> (left, right, n);
    stopIfDiedAway (stereoPair, 1.0f - lastShare);
    stopIfDiedAway (pingPongPair, lastShare);

    float* channels[] = { left, right };
    mixWithDry (channels, 2, n);
    needsRefresh = false;
}

void MaxonDelayDSP::processMonoPart (float* samples, int n) noexcept
{
    kxdsp::vec::copy (dryBuffer[0].data(), samples, n);
    refreshIfNeeded (false);

    delayTimeSmoother.process (settings.delayTimeMs, n);
    loopLowPassSmoother.process (settings.loopLowPassHz, n);
    feedbackSmoother.process (settings.feedback, n);

    bucketBrigade.setFilterFreq (lineFilterHz);
    runMonoLoop (samples, n);

    float* channels[] = { samples };
    mixWithDry (channels, 1, n);
    needsRefresh = false;
}

// A line's output, saturated and low-passed inside the loop.
float MaxonDelayDSP::repeat (int line) noexcept
{
    return loopLowPass.processSample (std::tanh (repeatDrive * bucketBrigade.popSample (line)), line);
}

// The loop filters' designs for the block, then step (i) for every sample at
// the smoothed delay.  While the loop low-pass glides it is designed anew
// every sample and the other filters keep their designs.
template <typename Step>
void MaxonDelayDSP::designAndRun (int n, bool withOutputLowPass, Step&& step) noexcept
{
    const float* delaySamples = delayTimeSmoother.getSmoothedBuffer();
    if (loopLowPassSmoother.isSmoothing())
    {
        const float* cutoff = loopLowPassSmoother.getSmoothedBuffer();
        for (int i = 0; i < n; ++i)
        {
            loopLowPass.calcCoefs (cutoff[i], sampleRate);
            bucketBrigade.setDelay (delaySamples[i]);
            step (i);
        }
        return;
    }

    loopLowPass.calcCoefs (loopLowPassSmoother.getCurrentValue(), sampleRate);
    loopHighPass.calcCoefs (settings.loopHighPassHz, sampleRate);
    if (withOutputLowPass)
        outputLowPass.calcCoefs (settings.outputLowPassHz, sampleRate);
    for (int i = 0; i < n; ++i)
    {
        bucketBrigade.setDelay (delaySamples[i]);
        step (i);
    }
}

void MaxonDelayDSP::runMonoLoop (float* x, int n) noexcept
{
    const float* feedback = feedbackSmoother.getSmoothedBuffer();
    designAndRun (n, false, [&] (int i) noexcept {
        const float e0 = loopHighPass.processSample (repeat (0), 0);
        bucketBrigade.pushSample (0, x[i] + feedback[i] * e0);
        x[i] = e0;
    });
}

template <bool runStereo, bool runPingPong>
void MaxonDelayDSP::runPairs (float* left, float* right, int n) noexcept
{
    const float* share = topologySmoother.getSmoothedBuffer();
    const float* feedback = feedbackSmoother.getSmoothedBuffer();
    const float* width = widthSmoother.getSmoothedBuffer();
    const float* normalisation = mixNormalisationSmoother.getSmoothedBuffer();
    const bool normaliseInput = settings.inputIsDuplicatedMono;
    const float leftTrim = settings.pingPongTrim, rightTrim = settings.pingPongTrim * settings.pingPongRightTrim;

    const auto countQuiet = [] (Pair& pair, float a, float b, float inputShare) noexcept {
        const bool sounds = std::abs (a) > silentLevel || std::abs (b) > silentLevel || inputShare != 0.0f;
        pair.quietSamples = sounds ? 0 : std::min (pair.quietSamples + 1, 1 << 30);
    };

    designAndRun (n, true, [&] (int i) noexcept {
        const float fb = feedback[i], p = share[i];
        float outLeft = 0.0f, outRight = 0.0f;
        if constexpr (runStereo)
        {
            // Each side's own loop, fed with what is left of the input.  While
            // the input goes to ping-pong, each repeat crosses to the other
            // side: the echoes left in these lines alternate as ping-pong's
            // do, at their own pace.
            const float e0 = loopHighPass.processSample (repeat (0), 0);
            const float e1 = loopHighPass.processSample (repeat (1), 1);
            const float input = 1.0f - p;
            bucketBrigade.pushSample (0, input * left[i] + fb * (e0 + p * (e1 - e0)));
            bucketBrigade.pushSample (1, input * right[i] + fb * (e1 + p * (e0 - e1)));
            outLeft = e0;
            outRight = e1;
            countQuiet (pairs[stereoPair], e0, e1, input);
        }
        if constexpr (runPingPong)
        {
            // The whole input enters the left line; its echo feeds the right
            // line, whose echo returns with the feedback.  While the input
            // goes to stereo, the hand-over to the right line costs the
            // feedback too: the echoes left in these lines keep alternating,
            // at the pace of a stereo repeat.
            const float e2 = loopHighPass.processSample (repeat (2), 2);
            const float e3 = loopHighPass.processSample (repeat (3), 3);
            float input = left[i] + right[i];
            if (normaliseInput)
                input *= normalisation[i];
            bucketBrigade.pushSample (2, p * input + fb * e3);
            bucketBrigade.pushSample (3, (fb + p * (1.0f - fb)) * e2);
            const float a = leftTrim * e2, b = rightTrim * e3;
            const float w = 0.5f * width[i] + 0.5f;
            outLeft += w * a + (1.0f - w) * b;
            outRight += w * b + (1.0f - w) * a;
            countQuiet (pairs[pingPongPair], e2, e3, p);
        }
        left[i] = outputLowPass.processSample (outLeft, 0);
        right[i] = outputLowPass.processSample (outRight, 1);
    });
}

// A pair that takes no input and whose lines have given nothing audible for
// longer than the delay holds no echo any more: its lines and loop filters
// are emptied and it stops running until input comes to it again.
void MaxonDelayDSP::stopIfDiedAway (int pair, float inputShareAtEnd) noexcept
{
    auto& p = pairs[(size_t) pair];
    if (! p.running || inputShareAtEnd != 0.0f)
        return;
    if ((double) p.quietSamples < (double) bucketBrigade.getDelay() + settleSeconds * sampleRate)
        return;
    for (const int line : { 2 * pair, 2 * pair + 1 })
    {
        bucketBrigade.reset (line);
        loopLowPass.reset (line);
        loopHighPass.reset (line);
    }
    p = {};
}

void MaxonDelayDSP::mixWithDry (float* const* channels, int numChannels, int n) noexcept
{
    const float mix = settings.mix < 0.0f ? 0.0f : (settings.mix > 1.0f ? 1.0f : settings.mix);
    float* dry[] = { dryBuffer[0].data(), dryBuffer[1].data() };
    dryGain.setGainLinear (std::sqrt (1.0f - mix * mix));
    dryGain.process (dry, numChannels, n);
    wetGain.setGainLinear (std::sin (mix * halfPi) * settings.wetTrim);
    wetGain.process (channels, numChannels, n);
    for (int c = 0; c < numChannels; ++c)
        kxdsp::vec::add (channels[c], dry[c], n);
}
