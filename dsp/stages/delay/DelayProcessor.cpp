/*
 * Translates parameter values, tempo and layout flags into settings of the delay model. A full
 * push precedes the model's preparation; later updates send just what changed, judged by cached
 * parameter values and the last pushed flags. The delay time has two sources, the time parameter
 * or a note length at the current tempo, and the sync parameter picks between them.
 */
#include "dsp/stages/delay/DelayProcessor.h"

#include <cmath>

namespace
{
constexpr float feedbackPerPercent = 0.009f; // 100 % gives a repeat gain of 0.9
constexpr float mixPerPercent = 0.01f;
} // namespace

DelayProcessor::DelayProcessor (juce::AudioProcessorValueTreeState& state) : ParameterConnectedProcessor (state)
{
    static_assert (std::atomic<std::int32_t>::is_always_lock_free);
    connectParameters();
}

void DelayProcessor::connectParameters()
{
    connect (timeParameter, "Delay-Time");
    connect (noteParameter, "Delay-Note");
    connect (feedbackParameter, "Delay-Feedback");
    connect (mixParameter, "Delay-Mix");
    connect (pingPongParameter, "Delay-Ping-Pong");
    connect (syncParameter, "Delay-Sync");
}

float DelayProcessor::syncedTimeMs (double bpm) const noexcept
{
    // The choice index is rounded and then clamped, so it stays inside the table.
    const auto note = juce::jlimit (0, (int) delayNoteLengths.size() - 1, (int) std::lround (cachedInRange (noteParameter)));
    // Index 6 holds 60.0, so 120 BPM gives 60 / 120 * 1000 = 500 ms. The division relies on
    // setTempo letting through nothing but positive tempos.
    return (float) (delayNoteLengths[(size_t) note] / bpm * 1000.0);
}

float DelayProcessor::currentTimeMs() const noexcept
{
    return isSynced() ? syncedTimeMs (tempoBpm) : cachedInRange (timeParameter);
}

void DelayProcessor::pushAllParameters()
{
    // The cache must be filled first, since the calls below read it through currentTimeMs,
    // pingPongWanted and cachedInRange.
    for (auto* record : { &timeParameter, &noteParameter, &feedbackParameter, &mixParameter, &pingPongParameter, &syncParameter })
        if (record->rawValue != nullptr)
            record->cachedValue = record->rawValue->load();

    delayModel.setDelayTime (currentTimeMs());
    delayModel.setLoopLowPassCutoff (loopLowPassHz);
    delayModel.setOutputLowPassCutoff (outputLowPassHz);
    delayModel.setPingPongWidth (pingPongWidth);
    delayModel.setLoopHighPassCutoff (loopHighPassHz);
    delayModel.setPingPongTrimDecibels (pingPongTrimDb);
    delayModel.setPingPongRightTrimDecibels (pingPongRightTrimDb);
    delayModel.setFeedback (cachedInRange (feedbackParameter) * feedbackPerPercent);
    delayModel.setMix (cachedInRange (mixParameter) * mixPerPercent);
    delayModel.setMonoLayout (monoLayout);
    delayModel.setInputIsDuplicatedMono (inputIsDuplicatedMono);
    delayModel.setWetTrimDecibels (wetTrimDb);
    delayModel.setPingPong (pingPongWanted());
    pushedMonoLayout = monoLayout;
    pushedInputIsDuplicatedMono = inputIsDuplicatedMono;
}

void DelayProcessor::updateChangedParameters()
{
    // The refresh stands first so that it runs in either mode; swapped, it would be skipped while
    // synced.
    if (refreshIfChanged (timeParameter) && ! isSynced())
        delayModel.setDelayTime (cachedInRange (timeParameter));
    if (refreshIfChanged (noteParameter) && isSynced())
        delayModel.setDelayTime (syncedTimeMs (tempoBpm));
    // Comes after time and note, so a switch of mode picks up values that changed in the same
    // call, even if their own push was skipped under the old mode.
    if (refreshIfChanged (syncParameter))
        delayModel.setDelayTime (currentTimeMs());
    if (refreshIfChanged (feedbackParameter))
        delayModel.setFeedback (cachedInRange (feedbackParameter) * feedbackPerPercent);
    if (refreshIfChanged (mixParameter))
        delayModel.setMix (cachedInRange (mixParameter) * mixPerPercent);
    const bool pingPongChanged = refreshIfChanged (pingPongParameter);

    bool flagChanged = false;
    if (monoLayout != pushedMonoLayout)
    {
        delayModel.setMonoLayout (monoLayout);
        pushedMonoLayout = monoLayout;
        flagChanged = true;
    }
    if (inputIsDuplicatedMono != pushedInputIsDuplicatedMono)
    {
        delayModel.setInputIsDuplicatedMono (inputIsDuplicatedMono);
        pushedInputIsDuplicatedMono = inputIsDuplicatedMono;
        flagChanged = true;
    }
    // The layout flag is part of pingPongWanted, so the answer can change while the parameter
    // stays put.
    if (flagChanged || pingPongChanged)
        delayModel.setPingPong (pingPongWanted());
}

void DelayProcessor::prepare (const juce::dsp::ProcessSpec& spec)
{
    // The push has to come first: prepareToPlay reads the mono layout to choose one line or four,
    // and the ping-pong request to set its starting topology.
    pushAllParameters();
    delayModel.prepareToPlay (spec.sampleRate, (int) spec.maximumBlockSize);
}

void DelayProcessor::setTempo (double bpm) noexcept
{
    // The negated comparison also catches NaN, for which every ordering test is false.
    if (! (bpm > 0.0) || ! std::isfinite (bpm))
        return;
    tempoBpm = bpm;
    // Capped before the cast, because converting a double beyond the int32 range is undefined.
    hostBpm.store ((std::int32_t) juce::jmin (bpm, 2147483647.0), std::memory_order_relaxed);
    if (isSynced())
        delayModel.setDelayTime (syncedTimeMs (bpm));
}
