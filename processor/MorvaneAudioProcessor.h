#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <functional>

#include "modules/KX_core/base/KastolProcessorBase.h"
#include "modules/KX_core/meter/TreeConnectedLevelMeterProcessor.h"
#include "dsp/cabinet/ExternalIRProcessorManager.h"

class PluginStateAndPresetManager;

/** The product's audio processor.

    Owns the parameter tree "PARAMETERS" and runs the block chain: input
    routing (mono, stereo, or mono widened to stereo), "Input-Volume", the
    input meters, widening with "Pan", "Output-Volume" and the output meters.
*/
class MorvaneAudioProcessor : public KastolProcessorBase
{
public:
    MorvaneAudioProcessor();
    ~MorvaneAudioProcessor() override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using KastolProcessorBase::processBlock;

    double getTailLengthSeconds() const override;
    juce::AudioProcessorEditor* createEditor() override;

    bool isMonoToMono() const;
    bool isMonoToStereo() const;

    void resetPeakLevels() noexcept;
    float takeInputPeakLeft() noexcept { return inputPeakLeft.exchange (0.0f); }
    float takeInputPeakRight() noexcept { return inputPeakRight.exchange (0.0f); }
    float takeOutputPeakLeft() noexcept { return outputPeakLeft.exchange (0.0f); }
    float takeOutputPeakRight() noexcept { return outputPeakRight.exchange (0.0f); }

    /** Gain of a level in dB; at or below -100 dB is silence. */
    static float decibelsToGainOrSilence (float dB) noexcept;

    juce::AudioProcessorValueTreeState parameters;
    ExternalIRProcessorManager externalIRManager { 2 };

    /** The product's state manager: the object behind the base's stateManager,
        with the product's own operations (factory presets, user-IR names). */
    PluginStateAndPresetManager& getPluginStateManager() noexcept { return *pluginStateManager; }

    /** 4x instead of 2x oversampling; saved with the full state in the standalone. */
    std::atomic<bool> ultraQuality { false };

    std::function<void()> onStereoConfigChange = [] {};
    std::function<void()> onChannelConfigUpdate = [] {};

private:
    std::unique_ptr<PluginStateAndPresetManager> pluginStateManager; // reached as stateManager through the base

    /** The chain for a block of at most processSpec.maximumBlockSize samples. */
    void processPreparedBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&);

    void loadUserIRIntoCabinet (int slot);
    void switchUserIRParameterOn (int slot);

    static void raisePeak (std::atomic<float>& peak, float magnitude) noexcept;
    void routeInput (const juce::AudioBuffer<float>& host, int numSamples, bool monoToStereo);
    void widenAndPan (int numSamples);
    static void copyBack (const juce::AudioBuffer<float>& chain, juce::AudioBuffer<float>& host, int numOutputs, int numSamples);

    std::atomic<float> inputPeakLeft { 0.0f }, inputPeakRight { 0.0f };
    std::atomic<float> outputPeakLeft { 0.0f }, outputPeakRight { 0.0f };
    static_assert (std::atomic<float>::is_always_lock_free);

    void runPracticeTools (juce::AudioBuffer<float>& host, int numSamples) noexcept;

    juce::AudioBuffer<float> workBuffer, stereoBuffer, clickBuffer;

    kx::TreeConnectedLevelMeterProcessor<2> levelMeter { 60.0f };

    juce::dsp::Panner<float> panner;
    float lastPan = 0.0f;

    std::atomic<float>* inputVolumeParam = nullptr;
    std::atomic<float>* outputVolumeParam = nullptr;
    std::atomic<float>* panParam = nullptr;

    float lastInputGainDb = -100.0f;
    float lastOutputGainDb = -100.0f;
    float blockFadeGain = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvaneAudioProcessor)
};
