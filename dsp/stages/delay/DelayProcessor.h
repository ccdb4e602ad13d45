#pragma once

#include "dsp/stages/base/ParameterConnectedProcessor.h"
#include "dsp/stages/delay/MaxonDelayDSP.h"

#include <array>
#include <atomic>
#include <cstdint>

/** The delay pedal's stage: turns the pedal's parameters (in their own units)
    and the tempo into settings of its bucket-brigade model, and hands the
    model the pedal's fixed voicing.  Its process does nothing: the processor
    calls updateChangedParameters and then runs the model itself (and reads
    "Delay-On" to fade the delay in and out). */
class DelayProcessor : public ParameterConnectedProcessor
{
public:
    /** Length of each "Delay-Note" choice in seconds at 1 BPM (a quarter note is 60). */
    static constexpr std::array<double, 13> delayNoteLengths { 15.0, 22.5, 20.0, 30.0, 45.0, 40.0, 60.0, 90.0, 80.0, 120.0, 180.0, 160.0, 240.0 };

    explicit DelayProcessor (juce::AudioProcessorValueTreeState& state);

    /** pushAllParameters, then the model's prepareToPlay. */
    void prepare (const juce::dsp::ProcessSpec& spec) override;
    void process (const juce::dsp::ProcessContextReplacing<float>&) override {}
    /** Empties the model's lines. */
    void reset() override { delayModel.reset(); }

    void connectParameters() override;
    void pushAllParameters() override;
    void updateChangedParameters() override;

    /** A new tempo (beats per minute); zero, negative or NaN is ignored.
        While synced, the delay glides to the note's new length. */
    void setTempo (double bpm) noexcept;
    double getTempoBpm() const noexcept { return tempoBpm; }
    /** The tempo truncated to whole beats, safe to read from any thread (tap tempo). */
    float readHostBpm() const noexcept { return (float) hostBpm.load (std::memory_order_relaxed); }

    MaxonDelayDSP& getModel() noexcept { return delayModel; }
    const MaxonDelayDSP& getModel() const noexcept { return delayModel; }

    /** Written by the processor before every delay step: the block's two
        channels are copies of one input channel. */
    bool inputIsDuplicatedMono = false;
    /** Written by the processor's prepareToPlay: exactly one input and one
        output channel (one line, no ping-pong). */
    bool monoLayout = false;

    // The pedal's fixed voicing.
    static constexpr float loopLowPassHz = 2500.0f, pingPongWidth = 0.8f, outputLowPassHz = 2720.0f;
    static constexpr float loopHighPassHz = 100.0f, pingPongTrimDb = -2.0f, pingPongRightTrimDb = -3.0f, wetTrimDb = -1.8f;

private:
    float syncedTimeMs (double bpm) const noexcept;
    float currentTimeMs() const noexcept;
    bool isSynced() const noexcept { return cachedInRange (syncParameter) > 0.5f; }
    bool pingPongWanted() const noexcept { return cachedInRange (pingPongParameter) > 0.5f && ! monoLayout; }

    std::atomic<std::int32_t> hostBpm { 120 };
    MaxonDelayDSP delayModel;
    double tempoBpm = 120.0;
    ConnectedParameter timeParameter, noteParameter, feedbackParameter, mixParameter, pingPongParameter, syncParameter;
    bool pushedInputIsDuplicatedMono = false, pushedMonoLayout = false;
};
