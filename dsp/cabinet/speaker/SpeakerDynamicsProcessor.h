#pragma once

// The speaker-dynamics chain stage ("ZOLT"): follows the cabinet and runs each
// channel through an LSTM loudspeaker model.  "ZOLT-Amount" (0..150) sets how
// hard the models are driven and how much of their output is mixed in; while
// both cabinets are off the stage passes the block untouched.

#include "dsp/cabinet/speaker/SpeakerDynamicsModel.h"
#include "dsp/stages/base/ParameterConnectedProcessor.h"

#include <array>
#include <atomic>
#include <memory>

namespace kx::speaker
{
/** What the stage hands its models for one amount. */
struct SpeakerModelInputs
{
    float inputGainDb = 0.0f;
    float inputTrimDb = 0.0f;
    float mixAmount = 0.0f;
};

/** A change of the amount glides there over 50 ms, as every continuous control
    does, and reaches the models a millisecond at a time (ControlGlide). */
class SpeakerDynamicsProcessor : public ParameterConnectedProcessor
{
public:
    explicit SpeakerDynamicsProcessor (juce::AudioProcessorValueTreeState& state,
                                       SpeakerModelFiles files = SpeakerModelFiles::embedded());
    ~SpeakerDynamicsProcessor() override;

    /** Prepares both models (reloading their networks and clearing their
        state) and pushes every value.  A model file that cannot be read is
        logged, and the stage then stays bypassed until the next prepare. */
    void prepare (const juce::dsp::ProcessSpec& spec) override;
    void process (const juce::dsp::ProcessContextReplacing<float>& context) override;
    void reset() override {}

    void connectParameters() override;
    void pushAllParameters() override;
    void updateChangedParameters() override;

    /** The three model inputs for an amount, with amountEnd the top of the
        "ZOLT-Amount" range. */
    static SpeakerModelInputs modelInputsFor (float amount, float amountEnd) noexcept;

    /** True while both cabinets are off or the models could not be loaded:
        the models are then neither run nor reset. */
    bool isBypassed() const noexcept { return bypassed || modelError.isNotEmpty(); }
    /** Empty, or why the models could not be loaded at the last prepare. */
    const juce::String& getModelError() const noexcept { return modelError; }

    /** Model 0 serves channel 0, model 1 channel 1. */
    SpeakerDynamicsModel& getModel (int channel) noexcept { return *models[(size_t) (channel > 0 ? 1 : 0)]; }
    const SpeakerModelInputs& getAppliedInputs() const noexcept { return applied; }

    /** Ultra quality or offline rendering: the 20-unit networks run instead
        of the 12-unit ones from the next block on.  Written by the processor. */
    std::atomic<bool> highQuality { false };

    /** The amount on its way to the models (the parameter's value once there). */
    float getGlidingAmount() const noexcept { return amountGlide.getCurrent(); }

private:
    void applyInputs (const SpeakerModelInputs& inputs, bool force) noexcept;
    void advanceAmount (int numSamples) noexcept;
    void runModels (juce::dsp::AudioBlock<float> block) noexcept;
    void applyNetworkChoice() noexcept;
    float amountRangeEnd() const noexcept;

    std::array<std::unique_ptr<SpeakerDynamicsModel>, 2> models;
    ConnectedParameter amount, leftEnable, rightEnable;
    ControlGlide amountGlide;
    int pieceLength = 1 << 20; // until prepared, a block is one piece
    bool appliedHighQuality = false;
    bool bypassed = false;
    SpeakerModelInputs applied { 0.0f, 0.0f, 0.55f };
    juce::String modelError;
};
} // namespace kx::speaker
