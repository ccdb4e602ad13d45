#include "dsp/stages/delay/MaxonDelayDSP.h"

#include "dsp/kit/VectorOps.h"

#include <cmath>

namespace
{
constexpr float halfPi = 1.57079632679489662f;

// Glide of a delay-time change (the lines' clock), and of the other controls.
constexpr double delayTimeRampSeconds = 0.08, controlRampSeconds = 0.02, gainRampSeconds = 0.05;

// Saturation of every repeat.
constexpr float repeatDrive = 0.75f;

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
    const int channels = settings.monoLayout ? 1 : 2;
    sampleRate = (float) newSampleRate;
    maximumBlockSize = newMaximumBlockSize > 0 ? newMaximumBlockSize : 1;

    bucketBrigade.prepare (newSampleRate, channels);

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

    bucketBrigade.setFilterFreq (lineFilterHz);
    if (topologySmoother.isSmoothing() || topologySmoother.getSmoothedBuffer()[0] != topologySmoother.getCurrentValue())
        runLoop<Kernel::crossfade> (left, right, n);
    else if (topologySmoother.getCurrentValue() == 1.0f)
        runLoop<Kernel::pingPong> (left, right, n);
    else
        runLoop<Kernel::stereo> (left, right, n);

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
    runLoop<Kernel::mono> (samples, nullptr, n);

    float* channels[] = { samples };
    mixWithDry (channels, 1, n);
    needsRefresh = false;
}

template <MaxonDelayDSP::Kernel kernel>
void MaxonDelayDSP::runLoop (float* left, float* right, int n) noexcept
{
    const float* delaySamples = delayTimeSmoother.getSmoothedBuffer();
    const float* feedback = feedbackSmoother.getSmoothedBuffer();
    const float* width = widthSmoother.getSmoothedBuffer();
    const float* normalisation = mixNormalisationSmoother.getSmoothedBuffer();
    const float* pingPongAmount = topologySmoother.getSmoothedBuffer();
    const bool normaliseInput = settings.inputIsDuplicatedMono;

    // In ping-pong each line carries its echoes at the level they are heard
    // at (the trim of its tap, kept above a floor so that the loop can
    // divide by it), pushed and read back through the same scale; the output
    // taps add what a trim below the floor takes off.  So the echoes that a
    // switch of topology finds in the lines are heard at the level they had,
    // whichever routing takes them on.  Ping-pong alone plays exactly as
    // with the trims at its taps.
    const auto carried = [] (float trim) noexcept { return trim > 1.0e-3f ? trim : 1.0e-3f; };
    const float leftTrim = settings.pingPongTrim, rightTrim = settings.pingPongTrim * settings.pingPongRightTrim;
    const float scale0 = carried (leftTrim), scale1 = carried (rightTrim);
    const float tap0 = leftTrim / scale0, tap1 = rightTrim / scale1;

    // A line's output, saturated at the level of the signal it stands for and
    // low-passed inside the loop.
    const auto repeat = [this] (int line, float scale) noexcept {
        const float popped = bucketBrigade.popSample (line);
        const float saturated = kernel == Kernel::stereo ? std::tanh (repeatDrive * popped) : scale * std::tanh (repeatDrive * popped / scale);
        return loopLowPass.processSample (saturated, line);
    };

    const auto step = [&] (int i) noexcept {
        bucketBrigade.setDelay (delaySamples[i]);
        const float fb = feedback[i];
        if constexpr (kernel == Kernel::mono)
        {
            const float e0 = loopHighPass.processSample (repeat (0, 1.0f), 0);
            bucketBrigade.pushSample (0, left[i] + fb * e0);
            left[i] = e0;
        }
        else
        {
            // While the routings crossfade, each line's scale moves with them.
            const float p = kernel == Kernel::crossfade ? pingPongAmount[i] : (kernel == Kernel::pingPong ? 1.0f : 0.0f);
            const float u0 = repeat (0, 1.0f + p * (scale0 - 1.0f));
            const float u1 = repeat (1, 1.0f + p * (scale1 - 1.0f));
            const float e0 = loopHighPass.processSample (u0, 0);
            const float e1 = loopHighPass.processSample (u1, 1);
            if constexpr (kernel == Kernel::stereo)
            {
                bucketBrigade.pushSample (0, left[i] + fb * e0);
                bucketBrigade.pushSample (1, right[i] + fb * e1);
                left[i] = outputLowPass.processSample (e0, 0);
                right[i] = outputLowPass.processSample (e1, 1);
            }
            else
            {
                // The whole input enters the left line; its echo feeds the
                // right line (at the right line's scale), whose echo returns
                // with the feedback.
                float input = left[i] + right[i];
                if (normaliseInput)
                    input *= normalisation[i];
                float push0 = scale0 * input + fb * (scale0 / scale1) * e1, push1 = (scale1 / scale0) * e0;
                const float a = tap0 * e0, b = tap1 * e1;
                const float w = 0.5f * width[i] + 0.5f;
                float outLeft = w * a + (1.0f - w) * b, outRight = w * b + (1.0f - w) * a;
                if constexpr (kernel == Kernel::crossfade)
                {
                    // Both routings mixed, into the same lines: the repeats
                    // already in them carry on in the other topology.  The
                    // loop's gain stays below 1 all the way (at most
                    // (1 - p) fb + p sqrt (fb) for a mix p).
                    push0 = left[i] + fb * e0 + p * (push0 - left[i] - fb * e0);
                    push1 = right[i] + fb * e1 + p * (push1 - right[i] - fb * e1);
                    outLeft = e0 + p * (outLeft - e0);
                    outRight = e1 + p * (outRight - e1);
                }
                bucketBrigade.pushSample (0, push0);
                bucketBrigade.pushSample (1, push1);
                left[i] = outputLowPass.processSample (outLeft, 0);
                right[i] = outputLowPass.processSample (outRight, 1);
            }
        }
    };

    if (loopLowPassSmoother.isSmoothing())
    {
        const float* cutoff = loopLowPassSmoother.getSmoothedBuffer();
        for (int i = 0; i < n; ++i)
        {
            loopLowPass.calcCoefs (cutoff[i], sampleRate);
            step (i);
        }
        return;
    }

    loopLowPass.calcCoefs (loopLowPassSmoother.getCurrentValue(), sampleRate);
    loopHighPass.calcCoefs (settings.loopHighPassHz, sampleRate);
    if constexpr (kernel != Kernel::mono)
        outputLowPass.calcCoefs (settings.outputLowPassHz, sampleRate);
    for (int i = 0; i < n; ++i)
        step (i);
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
