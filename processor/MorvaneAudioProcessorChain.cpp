// The processor's block chain and its stage steps (audio thread).

#include "processor/MorvaneAudioProcessor.h"

#include "dsp/kit/Crossfade.h"

#include <optional>
#include <utility>

namespace
{
constexpr float minus6dB = 0.5011872f;
constexpr float minus3dB = 0.70794576f;
constexpr float plus1dB = 1.1220185f;
constexpr float minus1dB = 0.8912509f;
// 2^-23: below this the input meter counts as silence and the amp model rests.
constexpr float silenceLevel = 1.1920929e-7f;

juce::dsp::AudioBlock<float> blockOf (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    return juce::dsp::AudioBlock<float> (buffer.getArrayOfWritePointers(), (size_t) buffer.getNumChannels(), (size_t) numSamples);
}

void rampAllChannels (juce::AudioBuffer<float>& buffer, int numSamples, float from, float to) noexcept
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        buffer.applyGainRamp (ch, 0, numSamples, from, to);
}
} // namespace

// A host may hand over more samples than it announced to prepareToPlay. The
// chain's scratch buffers hold only the announced size, so a longer block runs
// in pieces instead of growing them on the audio thread.
void MorvaneAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const auto maxBlock = (int) processSpec.maximumBlockSize;
    const auto total = buffer.getNumSamples();

    if (total <= maxBlock)
    {
        processPreparedBlock (buffer, midi);
        return;
    }

    for (int start = 0; start < total; start += maxBlock)
    {
        juce::AudioBuffer<float> piece (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                        juce::jmin (maxBlock, total - start));
        processPreparedBlock (piece, midi);
    }
}

void MorvaneAudioProcessor::processPreparedBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto numIns = getTotalNumInputChannels();
    const auto numOuts = getTotalNumOutputChannels();
    const auto n = buffer.getNumSamples();

    if (numIns < 1 || numOuts < 1 || buffer.getNumChannels() < 1)
    {
        resetPeakLevels();
        return;
    }

    serveLatencyRealignment();

    // Preset loads: the output fades out, stays silent while the state loads,
    // and fades back in afterwards.  The block that starts a load is processed
    // before it fades, so no unprocessed input reaches the outputs.  The input
    // itself is never faded: the stages that keep their state through a load
    // (the pedals, the amp) would take a fade from the running signal down to
    // silence as a step, and answer it with a burst.
    bool fadeOutAfterChain = false;
    // A load that started and ended between two blocks fades in from silence
    // as well: its tails are cleared.  Its output never faded out, so the last
    // few milliseconds that were played are let go first (releasedTail), and
    // the new state is heard only after them.  A load under way wins over the
    // end of the one before it: the tails are cleared when the last one ends.
    //
    // At the end of a load the amp takes the loaded values at once, and every
    // switch of the chain (pedals, amp, sections, effects) stands where the
    // loaded state has it: none is still fading while the new state fades in.
    // When the amp has to start a new channel (or switch setting) from rest,
    // or a stage comes in that did not run, the chain runs unheard while they
    // warm up on the signal, and the output then fades in as slowly as the
    // amp's own change of voice: out of rest, an amp heard at once on a
    // running signal swells by up to 11 dB for a few tens of milliseconds.
    // A load that brings other impulse responses to the cabinet is silent
    // until they are in the convolution as well (the building thread starts
    // on them as the load ends); the warm-up runs meanwhile.
    const auto load = presetLoad.take();
    if (load.loading)
        loadSeen = true;
    if (! load.loading && load.ended)
    {
        if (load.began || loadSeen)
        {
            if (blockFadeGain > 0.0f)
                releasedTail.release();
            clearEffectTails();
            const bool ampRestarted = ampTakesLoadedValues();
            const bool switchesMoved = landSwitches();
            waitForTheLoadedCabinet();
            const bool restart = ampRestarted || switchesMoved || waitingForCabinet;
            loadWarmUpLeft = restart ? loadWarmUpSamples : 0;
            loadFadeInLength = restart ? loadFadeInSamples : n;
            blockFadeGain = 0.0f;
        }
        loadSeen = false;
        loadFadeInPending = true;
    }
    else if (load.loading)
    {
        if (blockFadeGain == 0.0f || n == 0)
        {
            buffer.clear();
            releasedTail.apply (buffer, n);
            releasedTail.remember (buffer, n);
            return;
        }
        fadeOutAfterChain = true;
    }

    if (n == 0)
        return;

    // Until the cabinet has its impulse responses the outputs stay silent.
    if (! isCabinetReady())
    {
        buffer.clear();
        releasedTail.remember (buffer, n);
        return;
    }

    // After a load: silent while the amp and the stages that came in warm up
    // (loadWarmUpLeft, counted from the load's end) and until the cabinet has
    // the loaded state's IR, then faded in over loadFadeInLength samples, to
    // the sample.
    int silentSamples = 0;
    const bool fadingIn = ! load.loading && loadFadeInPending;
    if (fadingIn)
    {
        if (waitingForCabinet)
            serveCabinetWait (n);
        silentSamples = waitingForCabinet ? n : juce::jmin (n, loadWarmUpLeft);
        loadWarmUpLeft = juce::jmax (0, loadWarmUpLeft - n);
    }

    runChain (buffer, numIns, numOuts, n);

    if (fadeOutAfterChain)
    {
        rampAllChannels (buffer, n, blockFadeGain, 0.0f);
        blockFadeGain = 0.0f;
    }
    else if (fadingIn)
    {
        fadeInAfterTheLoad (buffer, silentSamples, n);
    }
    releasedTail.apply (buffer, n);
    releasedTail.remember (buffer, n);
    if (! fadeOutAfterChain && wrapperType == wrapperType_Standalone)
        runPracticeTools (buffer, n);

    resetFades = false;
}

void MorvaneAudioProcessor::runChain (juce::AudioBuffer<float>& buffer, int numIns, int numOuts, int n)
{
    using kx::chain::ScopedStageTime;
    using Stage = kx::chain::StageTimes::Stage;
    const auto monoToStereo = isMonoToStereo();
    const auto monoToMono = isMonoToMono();
    {
        const ScopedStageTime time (stageTimes, Stage::input);
        if (numIns < numOuts && ! buffer.hasBeenCleared())
            for (int ch = numIns; ch < juce::jmin (numOuts, buffer.getNumChannels()); ++ch)
                buffer.clear (ch, 0, n);

        routeInput (buffer, n, monoToStereo);
        tunerCollector.pushBlock (workBuffer);

        // Input gain, meters.
        applyInputVolume (n);
        raisePeak (inputPeakLeft, workBuffer.getMagnitude (0, 0, n));
        if (workBuffer.getNumChannels() > 1)
            raisePeak (inputPeakRight, workBuffer.getMagnitude (1, 0, n));
        levelMeter.process (blockOf (workBuffer, n));
    }

    const auto numWorking = workBuffer.getNumChannels();
    auto block = blockOf (workBuffer, n);

    // Gate settings follow the amp channel; the gate itself is part of the amp section.
    if (const auto channel = channelSwitchParam->load(); (float) currentChannel != channel)
    {
        currentChannel = (int) channel;
        applyGateRow (currentChannel);
    }

    const auto threshold = gateThresholdParam->load();
    if (threshold > gateThresholdRangeStart && isSectionEnabled (1))
    {
        const ScopedStageTime time (stageTimes, Stage::gate);
        auto& gate = numWorking > 1 ? stereoGate : monoGate;
        if (threshold != lastGateThreshold)
        {
            kx::chain::gateWithThresholdRamp (gate, block, lastGateThreshold, threshold);
            (numWorking > 1 ? monoGate : stereoGate).setThreshold (threshold);
            lastGateThreshold = threshold;
        }
        else
        {
            gate.process (block);
        }
    }

    passTempoToDelay();

    // Stage flags.
    const bool stereo = numWorking > 1;
    for (auto& set : stageSets)
    {
        set.do808.isStereo = stereo;
        set.saffrel.isStereo = stereo;
        set.amp.isStereo = stereo;
        set.preCabFilters.isStereo = stereo;
    }
    eq.isStereo = stereo;
    speakerDynamics.isStereo = stereo;
    reverb.monoSource = monoToStereo;
    reverb.isStereo = stereo || monoToStereo;
    reverb.singleChannel = monoToMono;
    delay.inputIsDuplicatedMono = monoToStereo;

    // Oversampled section: pedals and amp.  A change of quality runs the
    // incoming stage set beside the one heard, unheard until it has settled,
    // and then crossfades to it.
    {
        const bool inputSilent = levelMeter.getPeakLevel (0) < silenceLevel && levelMeter.getPeakLevel (1) < silenceLevel;
        const auto wanted = oversamplingChoice.load (std::memory_order_relaxed);
        if (resetFades)
        {
            heardChoice = wanted;
            incomingChoice = -1;
        }
        if (incomingChoice < 0 && wanted != heardChoice)
        {
            incomingChoice = wanted;
            oversamplers[(size_t) incomingChoice].reset();
            qualityWarmUpLeft = qualityWarmUpSamples;
            qualityMix = 0.0f;
        }

        if (incomingChoice < 0)
        {
            runOversampledSection (block, heardChoice, inputSilent);
        }
        else
        {
            kx::chain::sizeScratch (qualityBuffer, numWorking, n);
            for (int ch = 0; ch < numWorking; ++ch)
                qualityBuffer.copyFrom (ch, 0, workBuffer, ch, 0, n);
            auto incoming = blockOf (qualityBuffer, n);

            // Both sets see the same switch fades.
            const auto fadesBefore = fades;
            runOversampledSection (block, heardChoice, inputSilent);
            const auto fadesAfter = fades;
            fades = fadesBefore;
            runOversampledSection (incoming, incomingChoice, inputSilent);
            fades = fadesAfter;

            const bool towardsIncoming = wanted == incomingChoice;
            if (towardsIncoming && qualityWarmUpLeft > 0)
            {
                qualityWarmUpLeft -= n;
            }
            else
            {
                qualityMix = kxdsp::crossfadeTowards (workBuffer.getArrayOfWritePointers(), qualityBuffer.getArrayOfReadPointers(), numWorking, n,
                                                      qualityMix, fadeStep, towardsIncoming);
                if (qualityMix == 1.0f)
                {
                    stageSets[(size_t) heardChoice].amp.endInputJump();
                    heardChoice = std::exchange (incomingChoice, -1);
                }
                else if (qualityMix == 0.0f && ! towardsIncoming)
                    incomingChoice = -1;
            }
        }
    }

    // Cabinet with speaker dynamics, EQ, latency alignment.
    const auto on = switchTargets();
    if (kx::chain::runCrossfadedStage (block, fadeBuffer, fades.cab, on.cab == 1.0f, resetFades, fadeStep,
                                       [this] (juce::dsp::AudioBlock<float> b) { processCabinetStage (b); }))
        postCabHighPass.reset();

    kx::chain::runCrossfadedStage (block, fadeBuffer, fades.eq, on.eq == 1.0f, resetFades, fadeStep,
                                   [this] (juce::dsp::AudioBlock<float> b)
                                   {
                                       const ScopedStageTime time (stageTimes, Stage::eq);
                                       eq.process (juce::dsp::ProcessContextReplacing<float> (b));
                                   });

    {
        // A change of the active stages' latency glides the alignment delay to
        // its new length over the fade time: a few samples in 50 ms, a pitch
        // change far below hearing, where fading the line out and in again dipped
        // the level twice.
        const ScopedStageTime time (stageTimes, Stage::alignment);
        const auto [total, current] = computeLatencySamples();
        const auto target = (float) juce::jlimit (0, total, total - current);
        if (resetFades && latencyDelay.getDelay() != target)
            realignLatency();
        fades.latency = 1.0f;
        runLatencyDelay (block, target);
    }

    // Widening and pan; from here on the chain buffer has the route's output channels.
    if (monoToStereo)
    {
        const ScopedStageTime time (stageTimes, Stage::widening);
        widenAndPan (n);
    }
    auto& chain = monoToStereo ? stereoBuffer : workBuffer;
    auto chainBlock = blockOf (chain, n);

    if (kx::chain::runCrossfadedStage (chainBlock, fadeBuffer, fades.delay, on.delay == 1.0f, resetFades, fadeStep,
                                       [this] (juce::dsp::AudioBlock<float> b)
                                       {
                                           const ScopedStageTime time (stageTimes, Stage::delay);
                                           processDelayStage (b);
                                       }))
        delay.getModel().reset();

    if (kx::chain::runCrossfadedStage (chainBlock, fadeBuffer, fades.reverb, on.reverb == 1.0f, resetFades, fadeStep,
                                       [this] (juce::dsp::AudioBlock<float> b)
                                       {
                                           const ScopedStageTime time (stageTimes, Stage::reverb);
                                           processReverbStage (b);
                                       }))
        reverb.clearTails();

    const ScopedStageTime timeOutput (stageTimes, Stage::output);
    outputGain.setTargetValue (decibelsToGainOrSilence (outputVolumeParam->load()));
    outputGain.applyGain (chain, n);

    kx::chain::copyBack (chain, buffer, numOuts, n);

    raisePeak (outputPeakLeft, buffer.getMagnitude (0, 0, n));
    if (numOuts > 1 && buffer.getNumChannels() > 1)
        raisePeak (outputPeakRight, buffer.getMagnitude (1, 0, n));
}

//==============================================================================
// "Input-Volume" glides to a new value.  A jump of it with nothing but the amp
// in the signal's way (no pedal, the amp on) is taken by the amp as a change
// of voice: the input glides there in dB while the amp feeds each voice its
// own level, and a further change waits until the amp has changed over.
void MorvaneAudioProcessor::applyInputVolume (int n) noexcept
{
    auto& amp = stageSets[(size_t) heardChoice].amp;
    const float target = decibelsToGainOrSilence (inputVolumeParam->load());
    if (target != inputGain.getTargetValue() && ! amp.isTakingInputJump())
    {
        const float now = inputGain.getCurrentValue();
        const auto on = switchTargets();
        const bool onlyTheAmp = ! resetFades && incomingChoice < 0 && fades.saffrel == 0.0f && fades.do808 == 0.0f && on.saffrel == 0.0f
                                && on.do808 == 0.0f && fades.amp == 1.0f && on.amp == 1.0f;
        if (onlyTheAmp && now > 0.0f && target > 0.0f && std::abs (juce::Decibels::gainToDecibels (target / now)) >= inputJumpDb
            && amp.takeInputJump (target / now, volumeGlideSeconds))
        {
            inputJumpGain.setCurrentAndTargetValue (now);
            inputJumpGain.setTargetValue (target);
            inputGain.setCurrentAndTargetValue (target);
        }
        else
        {
            inputGain.setTargetValue (target);
        }
    }
    if (inputJumpGain.isSmoothing())
        inputJumpGain.applyGain (workBuffer, n);
    else
        inputGain.applyGain (workBuffer, n);
}

void MorvaneAudioProcessor::runOversampledSection (juce::dsp::AudioBlock<float> block, int choice, bool inputSilent) noexcept
{
    using kx::chain::ScopedStageTime;
    using Stage = kx::chain::StageTimes::Stage;
    auto& oversampler = oversamplers[(size_t) choice];
    auto& set = stageSets[(size_t) choice];
    // The same fade time as every other switch, at every factor.
    const float oversampledStep = fadeStep / (float) oversamplingFactors[(size_t) choice];
    const auto on = switchTargets();

    std::optional<ScopedStageTime> timeUp (std::in_place, stageTimes, Stage::oversampling);
    auto up = oversampler.processSamplesUp (block);
    timeUp.reset();

    kx::chain::runCrossfadedStage (up, oversampledFadeBuffer, fades.saffrel, on.saffrel == 1.0f, resetFades,
                                   oversampledStep,
                                   [this, &set] (juce::dsp::AudioBlock<float> b)
                                   {
                                       const ScopedStageTime time (stageTimes, Stage::saffrel);
                                       set.saffrel.process (juce::dsp::ProcessContextReplacing<float> (b));
                                   });
    kx::chain::runCrossfadedStage (up, oversampledFadeBuffer, fades.do808, on.do808 == 1.0f, resetFades,
                                   oversampledStep,
                                   [this, &set] (juce::dsp::AudioBlock<float> b)
                                   {
                                       const ScopedStageTime time (stageTimes, Stage::vaz1);
                                       set.do808.process (juce::dsp::ProcessContextReplacing<float> (b));
                                   });
    if (kx::chain::runCrossfadedStage (up, oversampledFadeBuffer, fades.amp, on.amp == 1.0f, resetFades,
                                       oversampledStep,
                                       [this, &set, inputSilent] (juce::dsp::AudioBlock<float> b)
                                       {
                                           const ScopedStageTime time (stageTimes, Stage::amp);
                                           processAmpStage (b, set, inputSilent);
                                       }))
        set.amp.endInputJump();

    const ScopedStageTime timeDown (stageTimes, Stage::oversampling);
    oversampler.processSamplesDown (block);
}

//==============================================================================
void MorvaneAudioProcessor::routeInput (juce::AudioBuffer<float>& host, int n, bool monoToStereo)
{
    const auto numIns = getTotalNumInputChannels();

    if (monoToStereo)
    {
        kx::chain::sizeScratch (workBuffer, 1, n);
        kx::chain::sizeScratch (stereoBuffer, 2, n);
        kx::chain::sizeScratch (fadeBuffer, 2, n);
        workBuffer.clear();
        stereoBuffer.clear();

        if (numIns >= 2)
        {
            if (! host.hasBeenCleared())
                for (int ch = 0; ch < 2; ++ch)
                    host.applyGain (ch, 0, n, minus6dB);
            workBuffer.copyFrom (0, 0, host, 0, 0, n);
            workBuffer.addFrom (0, 0, host, 1, 0, n);
        }
        else
        {
            workBuffer.copyFrom (0, 0, host, 0, 0, n);
        }
        return;
    }

    const auto numWorking = juce::jlimit (1, 2, numIns);
    kx::chain::sizeScratch (workBuffer, numWorking, n);
    kx::chain::sizeScratch (fadeBuffer, numWorking, n);
    workBuffer.clear();
    for (int ch = 0; ch < numWorking; ++ch)
        workBuffer.copyFrom (ch, 0, host, ch, 0, n);
}

void MorvaneAudioProcessor::widenAndPan (int n)
{
    stereoBuffer.copyFrom (0, 0, workBuffer, 0, 0, n);
    stereoBuffer.copyFrom (1, 0, workBuffer, 0, 0, n);

    if (hostIsProTools)
        stereoBuffer.applyGain (0, n, minus3dB);

    if (const auto pan = panParam->load(); pan != lastPan)
    {
        panner.setPan (pan / 100.0f);
        lastPan = pan;
        delay.getModel().setMixNormalisation ((pan / 100.0f + 1.0f) * 0.5f);
    }

    auto block = blockOf (stereoBuffer, n);
    panner.process (juce::dsp::ProcessContextReplacing<float> (block));
}

void MorvaneAudioProcessor::passTempoToDelay() noexcept
{
    double bpm = 0.0;
    if (wrapperType == wrapperType_Standalone)
    {
        bpm = (double) metronome.getBpm();
    }
    else if (auto* head = getPlayHead())
    {
        const auto position = head->getPosition();
        if (! position.hasValue())
            return;
        bpm = position->getBpm().orFallback (120.0);
    }
    else
    {
        return;
    }

    if (bpm != delay.getTempoBpm())
        delay.setTempo (bpm);
}

//==============================================================================
// The amp model turns the signal over (it lags its input by 100 to 180
// degrees from 150 Hz up, on every channel), so the stage turns it back: the
// switch that takes the amp in or out then crossfades two signals that agree
// in polarity instead of cancelling each other half-way.  An amp that holds
// still on silence passes its input as it is, and that is left alone.
void MorvaneAudioProcessor::processAmpStage (juce::dsp::AudioBlock<float> block, StageSet& set, bool inputSilent) noexcept
{
    const juce::dsp::ProcessContextReplacing<float> context (block);
    set.amp.inputSilent = inputSilent; // it holds still once at rest on silence
    set.amp.process (context);
    if (! set.amp.isHolding()) // a held block passes the amp untouched
        block.negate();
    set.preCabFilters.process (context);
    block.multiplyBy (minus3dB);
}

void MorvaneAudioProcessor::processCabinetStage (juce::dsp::AudioBlock<float> block) noexcept
{
    using kx::chain::ScopedStageTime;
    using Stage = kx::chain::StageTimes::Stage;
    std::optional<ScopedStageTime> timeCabinet (std::in_place, stageTimes, Stage::cabinet);
    cab.process (juce::dsp::ProcessContextReplacing<float> (block));
    block.multiplyBy (plus1dB);
    timeCabinet.reset();
    kx::chain::runCrossfadedStage (block, oversampledFadeBuffer, fades.speakerDynamics, switchTargets().speakerDynamics == 1.0f, resetFades, fadeStep,
                                   [this] (juce::dsp::AudioBlock<float> b)
                                   {
                                       const ScopedStageTime time (stageTimes, Stage::speakerDynamics);
                                       speakerDynamics.process (juce::dsp::ProcessContextReplacing<float> (b));
                                   });
    timeCabinet.emplace (stageTimes, Stage::cabinet);
    block.multiplyBy (minus1dB);
    postCabHighPass.process (juce::dsp::ProcessContextReplacing<float> (block));
}

void MorvaneAudioProcessor::processDelayStage (juce::dsp::AudioBlock<float> block) noexcept
{
    delay.updateChangedParameters();
    auto& model = delay.getModel();
    const auto n = (int) block.getNumSamples();
    // With the buses at most stereo, the chain buffer has one channel only on a
    // mono device (one input widened to two outputs runs on two), so the one-loop
    // path serves every one-channel buffer.  Handing channel 0 to the stereo
    // path as both sides would, in place, apply the wet gain twice and add the
    // dry signal twice to the same samples.
    if (delay.monoLayout || block.getNumChannels() < 2)
        model.processMono (block.getChannelPointer (0), n);
    else
        model.process (block.getChannelPointer (0), block.getChannelPointer (1), n);
}

void MorvaneAudioProcessor::processReverbStage (juce::dsp::AudioBlock<float> block) noexcept
{
    reverb.processStep (block);
}

//==============================================================================
void MorvaneAudioProcessor::runLatencyDelay (juce::dsp::AudioBlock<float> block) noexcept
{
    const auto n = block.getNumSamples();
    for (size_t ch = 0; ch < juce::jmin ((size_t) 2, block.getNumChannels()); ++ch)
    {
        auto* samples = block.getChannelPointer (ch);
        for (size_t i = 0; i < n; ++i)
        {
            latencyDelay.pushSample ((int) ch, samples[i]);
            samples[i] = latencyDelay.popSample ((int) ch);
        }
    }
}

void MorvaneAudioProcessor::runLatencyDelay (juce::dsp::AudioBlock<float> block, float targetDelay) noexcept
{
    const auto start = latencyDelay.getDelay();
    if (start == targetDelay)
    {
        runLatencyDelay (block);
        return;
    }

    // Every glide takes the fade time, at a speed set when it begins; both
    // channels follow the same course.
    if (targetDelay != latencyGlideTarget)
    {
        latencyGlideTarget = targetDelay;
        latencyGlideStep = std::abs (targetDelay - start) * fadeStep;
    }
    const auto n = block.getNumSamples();
    const auto step = latencyGlideStep;
    const auto delayAt = [&] (size_t i)
    {
        const auto moved = step * (float) (i + 1);
        return targetDelay > start ? juce::jmin (targetDelay, start + moved) : juce::jmax (targetDelay, start - moved);
    };
    for (size_t ch = 0; ch < juce::jmin ((size_t) 2, block.getNumChannels()); ++ch)
    {
        auto* samples = block.getChannelPointer (ch);
        for (size_t i = 0; i < n; ++i)
        {
            latencyDelay.pushSample ((int) ch, samples[i]);
            samples[i] = latencyDelay.popSample ((int) ch, delayAt (i));
        }
    }
    latencyDelay.setDelay (n > 0 ? delayAt (n - 1) : start);
}

void MorvaneAudioProcessor::realignLatency() noexcept
{
    const auto [total, current] = computeLatencySamples();
    latencyDelay.setDelay ((float) juce::jlimit (0, total, total - current));
    latencyDelay.reset();
}

void MorvaneAudioProcessor::serveLatencyRealignment() noexcept
{
    if (latencyRealignRequested.exchange (false))
        realignLatency();
}

// End of a state load: the delay and the reverb start without the old tails,
// and the filters that still hold the audio from before the load (oversampling,
// alignment line, cabinet) start empty, so the fade-in starts from silence.
void MorvaneAudioProcessor::clearEffectTails()
{
    delay.pushAllParameters();
    delay.getModel().reset();
    reverb.clearTails();

    for (auto& oversampler : oversamplers)
        oversampler.reset();
    latencyDelay.reset();
    cab.reset();
    postCabHighPass.reset();
}

// End of a state load, while the output is silent: the amps that play (the
// quality's, and the one a change of quality brings in) take the loaded values
// at once.  Were they to change voice as they do for a switch while heard, the
// old channel would play on through the change's warm-up and crossfade, behind
// a fade-in that already has the new output volume, pedals and stages after
// the amp.  True when an amp stands at rest on a new setup and must warm up.
bool MorvaneAudioProcessor::ampTakesLoadedValues()
{
    bool restarted = false;
    for (const auto choice : { heardChoice, incomingChoice })
        if (choice >= 0)
            restarted = stageSets[(size_t) choice].amp.takeValuesAtOnce() || restarted;
    return restarted;
}

// End of a state load: when the loaded state has another cabinet or
// microphone (or any other change of the cabinet's IR), its fade-in waits
// until the cabinet's IR-building thread has the new IR in the convolution,
// so that the new amp is never heard through the old cabinet.
void MorvaneAudioProcessor::waitForTheLoadedCabinet() noexcept
{
    waitingForCabinet = false;
    if (switchTargets().cab != 1.0f)
        return;
    cab.checkParameters();
    loadCabinetRequest = cab.requestedIRs();
    waitingForCabinet = ! cab.hasIRsFor (loadCabinetRequest);
    cabinetWaitLeft = cabinetWaitSamples;
}

// A block while the load waits for its cabinet: the new IR takes over at
// once (the output is silent).  The high-pass after the cabinet starts empty
// again with it: while the load waited it followed the previous cabinet's low
// end, and letting that go would still be heard after the fade-in, more or
// less as the IR came sooner or later.  Past the bound the load is heard with
// the IR there is, and the new one follows with the cabinet's crossfade; the
// building thread puts a line in the log.
void MorvaneAudioProcessor::serveCabinetWait (int n) noexcept
{
    cab.takeNewIRAtOnce();
    if (cab.hasIRsFor (loadCabinetRequest))
    {
        waitingForCabinet = false;
        postCabHighPass.reset();
    }
    else if (cabinetWaitLeft <= 0)
    {
        waitingForCabinet = false;
        loadsHeardBeforeTheirCabinet.fetch_add (1);
        cab.reportLateIRs ((int) std::lround (1000.0 * (cabinetWaitSamples - cabinetWaitLeft) / processSpec.sampleRate));
    }
    else
    {
        cabinetWaitLeft -= n;
    }
}

// The block after the load's silence: its first `silent` samples are
// cleared, then the gain rises from blockFadeGain by 1 / loadFadeInLength a
// sample until it reaches 1.
void MorvaneAudioProcessor::fadeInAfterTheLoad (juce::AudioBuffer<float>& buffer, int silent, int n) noexcept
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        buffer.clear (ch, 0, silent);
    const auto step = 1.0f / (float) juce::jmax (1, loadFadeInLength);
    const auto rising = juce::jmin (n - silent, (int) std::ceil ((1.0f - blockFadeGain) / step));
    if (rising > 0)
    {
        const auto reached = juce::jmin (1.0f, blockFadeGain + (float) rising * step);
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.applyGainRamp (ch, silent, rising, blockFadeGain, reached);
        blockFadeGain = reached;
    }
    loadFadeInPending = blockFadeGain < 1.0f;
}

// Where every crossfaded switch is headed: 1 on, 0 off (the latency
// alignment is always on; its delay glides instead).
MorvaneAudioProcessor::FadeStates MorvaneAudioProcessor::switchTargets() const noexcept
{
    const auto target = [] (bool on) { return on ? 1.0f : 0.0f; };
    FadeStates t;
    t.saffrel = target (isSectionEnabled (0) && isOn (saffrelOnParam));
    t.do808 = target (isSectionEnabled (0) && isOn (do808OnParam));
    t.amp = target (isSectionEnabled (1) && isOn (ampPowerParam));
    t.cab = target (isSectionEnabled (2) && (isOn (speakerLeftEnableParam) || isOn (speakerRightEnableParam)));
    t.speakerDynamics = target (isNotZero (zoltEnableParam));
    t.eq = target (isSectionEnabled (3));
    t.latency = 1.0f;
    t.delay = target (isSectionEnabled (4) && isNotZero (delayOnParam));
    t.reverb = target (isSectionEnabled (4) && isNotZero (reverbOnParam));
    return t;
}

// End of a state load, while the output is silent: every switch takes the
// loaded state's setting at once, and the alignment delay its length.  The
// stages switched off are cleared with the tails.  True when a stage comes in
// that did not run before: it has to warm up unheard.  (The first block after
// prepareToPlay sets every switch anyway, on stages that start afresh.)
bool MorvaneAudioProcessor::landSwitches() noexcept
{
    if (resetFades)
        return false;
    const auto targets = switchTargets();
    const auto arriving = [] (float state, float target) { return target == 1.0f && state < 1.0f; };
    const bool stageComesIn = arriving (fades.saffrel, targets.saffrel) || arriving (fades.do808, targets.do808) || arriving (fades.amp, targets.amp)
                              || arriving (fades.cab, targets.cab) || arriving (fades.speakerDynamics, targets.speakerDynamics)
                              || arriving (fades.eq, targets.eq) || arriving (fades.delay, targets.delay) || arriving (fades.reverb, targets.reverb);
    fades = targets;
    realignLatency();
    return stageComesIn;
}

void MorvaneAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    const auto n = buffer.getNumSamples();
    if (n == 0 || ! latencyLinePrepared)
        return;

    if (getTotalNumInputChannels() == 1 && getTotalNumOutputChannels() == 2 && buffer.getNumChannels() > 1 && ! buffer.hasBeenCleared())
        buffer.copyFrom (1, 0, buffer, 0, 0, n);

    const auto total = (float) computeLatencySamples().first;
    if (latencyDelay.getDelay() != total)
    {
        latencyDelay.setDelay (total);
        latencyDelay.reset();
    }

    const auto maxBlock = (int) processSpec.maximumBlockSize;
    for (int start = 0; start < n; start += maxBlock)
    {
        auto part = blockOf (buffer, n).getSubBlock ((size_t) start, (size_t) juce::jmin (maxBlock, n - start));
        runLatencyDelay (part);
    }
}

// The recorder takes the block before the clicks are added, so recordings
// never contain the metronome.
void MorvaneAudioProcessor::runPracticeTools (juce::AudioBuffer<float>& host, int n) noexcept
{
    if (recorder.isRecording())
        recorder.writeBlock (host.getArrayOfReadPointers(), n);

    if (metronome.isTapTempoActive())
        metronome.processTapTempo (host);

    if (metronome.isPlaying())
    {
        const auto channels = juce::jmin (2, host.getNumChannels());
        kx::chain::sizeScratch (clickBuffer, channels, n);
        clickBuffer.clear();
        metronome.renderBlock (clickBuffer);
        for (int ch = 0; ch < channels; ++ch)
            host.addFrom (ch, 0, clickBuffer, ch, 0, n);
    }
}
