#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <functional>

#include "dsp/cabinet/CabProcessor.h"
#include "processor/HalfBandOversampler.h"
#include "dsp/cabinet/ExternalIRProcessorManager.h"
#include "dsp/cabinet/speaker/SpeakerDynamicsProcessor.h"
#include "dsp/stages/amp/AmpProcessor.h"
#include "dsp/stages/delay/DelayProcessor.h"
#include "dsp/stages/eq/EQProcessor.h"
#include "dsp/stages/eq/PreCabFiltersProcessor.h"
#include "dsp/stages/overdrive/DO808Processor.h"
#include "dsp/stages/overdrive/SaffrelProcessor.h"
#include "dsp/stages/reverb/ReverbProcessor.h"
#include "modules/KX_core/base/KastolProcessorBase.h"
#include "modules/KX_core/meter/TreeConnectedLevelMeterProcessor.h"
#include "processor/ChainSteps.h"
#include "processor/ReleasedTail.h"

class PluginStateAndPresetManager;

/** The product's audio processor.

    Owns the parameter tree "PARAMETERS", the state manager and every stage of
    the chain, and runs it once per block: preset-load fades, input routing
    (mono, stereo, or mono widened to stereo), tuner feed, "Input-Volume",
    input meters, noise gate, the oversampled pedals and amp (2x normal, 4x
    ultra, 8x offline), cabinet and speaker dynamics, graphic EQ, latency
    alignment, widening with "Pan", delay, reverb, "Output-Volume", output
    meters, and the recorder and metronome of the standalone program.

    Every on/off switch of the chain crossfades over 50 ms; the latency it
    reports is the same whatever is switched on (an alignment delay fills the
    difference).  After prepareToPlay nothing on the audio thread allocates,
    locks or touches a file. */
class MorvaneAudioProcessor : public KastolProcessorBase
{
public:
    MorvaneAudioProcessor();
    ~MorvaneAudioProcessor() override;

    //==============================================================================
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using KastolProcessorBase::processBlock;
    using KastolProcessorBase::processBlockBypassed;

    double getTailLengthSeconds() const override;
    /** The product editor, from editorFactory(); none while no factory is installed. */
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    /** Builds the product editor. The editor library lives above the processor, so the
        program that links it installs the factory (MorvaneAudioProcessorEditor::
        installAsProductEditor); tools and tests without it get no editor. */
    static std::function<juce::AudioProcessorEditor* (MorvaneAudioProcessor&)>& editorFactory();
    void setStateInformation (const void* data, int sizeInBytes) override;

    void reloadUltraQualitySetting() override;
    /** The cabinet starts on the impulse responses of a loaded state before
        the audio thread hears of the load's end. */
    void stateLoadEnding() override { cab.stateChanged(); }
    /** {total, current}: the latency the processor reports (the same for
        every switch setting at a rate) and that of the stages now active. */
    std::pair<int, int> computeLatencySamples() override;

    //==============================================================================
    // Quality: 2x oversampling (normal), 4x (ultra) or 8x (offline rendering).

    /** Sets the ultra-quality flag; a plug-in build also keeps it in the
        settings.  Takes effect with applyQualityChoice. */
    void setUltraQuality (bool shouldBeUltra);
    /** Recomputes the oversampling choice from the flag and offline rendering;
        the next block uses it. */
    void applyQualityChoice();
    /** 0 = 2x, 1 = 4x, 2 = 8x. */
    int getOversamplingChoice() const noexcept { return oversamplingChoice.load (std::memory_order_relaxed); }

    /** 4x instead of 2x oversampling; saved with the full state in the standalone. */
    std::atomic<bool> ultraQuality { false };

    //==============================================================================
    bool isMonoToMono() const;
    bool isMonoToStereo() const;

    void resetPeakLevels() noexcept;
    float takeInputPeakLeft() noexcept { return inputPeakLeft.exchange (0.0f); }
    float takeInputPeakRight() noexcept { return inputPeakRight.exchange (0.0f); }
    float takeOutputPeakLeft() noexcept { return outputPeakLeft.exchange (0.0f); }
    float takeOutputPeakRight() noexcept { return outputPeakRight.exchange (0.0f); }

    /** Gain of a level in dB; at or below -100 dB is silence. */
    static float decibelsToGainOrSilence (float dB) noexcept;

    //==============================================================================
    juce::AudioProcessorValueTreeState parameters;
    ExternalIRProcessorManager externalIRManager { 2 };

    /** The product's state manager: the object behind the base's stateManager,
        with the product's own operations (factory presets, user-IR names). */
    PluginStateAndPresetManager& getPluginStateManager() noexcept { return *pluginStateManager; }

    std::function<void()> onStereoConfigChange = [] {};
    std::function<void()> onUltraQualityChange = [] {};
    std::function<void()> onChannelConfigUpdate = [] {};

    /** Whether the editor shows its developer panels "FLT DEV", "AMP DEV" and
        "OS DEV"; kept here so that they outlive the editor. */
    std::array<bool, 3> editorViewFlags { false, false, false };

    //==============================================================================
    // The stages, for tests, tools and benchmarks.

    /** The pedals and the amp of one oversampling choice, prepared at 2, 4 or 8
        times the device rate.  The pre-cabinet voicing runs on the same
        oversampled signal, so each set has its own, designed for its rate. */
    struct StageSet
    {
        explicit StageSet (juce::AudioProcessorValueTreeState& tree) : do808 (tree), saffrel (tree), amp (tree), preCabFilters (tree) {}
        DO808Processor do808;
        SaffrelProcessor saffrel;
        AmpProcessor amp;
        PreCabFiltersProcessor preCabFilters;
    };
    static constexpr int numStageSets = 3;
    static constexpr std::array<int, numStageSets> oversamplingFactors { 2, 4, 8 };

    StageSet& getStageSet (int choice) noexcept { return stageSets[(size_t) choice]; }
    CabProcessor& getCabinet() noexcept { return cab; }
    EQProcessor& getEQ() noexcept { return eq; }
    DelayProcessor& getDelay() noexcept { return delay; }
    ReverbProcessor& getReverb() noexcept { return reverb; }
    kx::speaker::SpeakerDynamicsProcessor& getSpeakerDynamics() noexcept { return speakerDynamics; }

    /** The fade state of each crossfaded switch, 0 = off .. 1 = on. */
    struct FadeStates
    {
        float saffrel = 0.0f, do808 = 0.0f, amp = 0.0f, cab = 0.0f, speakerDynamics = 0.0f, eq = 0.0f, latency = 0.0f,
              delay = 0.0f, reverb = 0.0f;
    };
    const FadeStates& getFadeStates() const noexcept { return fades; }
    float getFadeStep() const noexcept { return fadeStep; }

    using GateSettings = kx::chain::RecordedNoiseGate::Settings;
    const GateSettings& getGateSettings (int numChannels) const noexcept
    {
        return (numChannels > 1 ? stereoGate : monoGate).getSettings();
    }
    float getLastGateThreshold() const noexcept { return lastGateThreshold; }

    /** The delay of the latency-alignment line, in samples. */
    float getAlignmentDelay() const noexcept { return latencyDelay.getDelay(); }

    /** Benchmarks only: when set, every stage step adds its thread CPU time here. */
    kx::chain::StageTimes* stageTimes = nullptr;

    /** True once the cabinet has both impulse responses in its convolution;
        until then the processor outputs silence. */
    bool isCabinetReady() const noexcept;

    /** After a state load that changes the cabinet's IR the output stays
        silent until the new IR is in the convolution, at most this long; then
        the load is heard with the IR there is (the new one follows with a
        crossfade, and the log says so). */
    static constexpr double cabinetWaitSeconds = 0.5;
    /** How many loads were heard before their cabinet's IR (the bound above
        passed): a machine too busy to build it in time. */
    int getLoadsHeardBeforeTheirCabinet() const noexcept { return loadsHeardBeforeTheirCabinet.load(); }

private:
    struct GateRow
    {
        float ratio, attackMs, releaseMs;
    };
    /** Per amp channel ("Amp-Channel-Switch" index; any other index uses the last row). */
    static constexpr std::array<GateRow, 3> gateRows { { { 3.0f, 1.5f, 200.0f }, { 4.0f, 1.0f, 100.0f }, { 4.3f, 1.0f, 60.0f } } };
    static constexpr float initialGateThresholdDb = -55.0f;

    /** The chain for a block of at most processSpec.maximumBlockSize samples. */
    void processPreparedBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&);
    /** Everything between the routing and the copy back. */
    void runChain (juce::AudioBuffer<float>& host, int numIns, int numOuts, int n);

    void loadUserIRIntoCabinet (int slot);
    void switchUserIRParameterOn (int slot);

    void applyGateRow (int channelIndex) noexcept;
    void clearEffectTails();
    bool ampTakesLoadedValues();
    FadeStates switchTargets() const noexcept;
    bool landSwitches() noexcept;
    void waitForTheLoadedCabinet() noexcept;
    void serveCabinetWait (int numSamples) noexcept;
    void fadeInAfterTheLoad (juce::AudioBuffer<float>& buffer, int silent, int numSamples) noexcept;
    void serveLatencyRealignment() noexcept;
    void realignLatency() noexcept;
    void runLatencyDelay (juce::dsp::AudioBlock<float> block) noexcept;
    /** The same with the delay gliding towards targetDelay. */
    void runLatencyDelay (juce::dsp::AudioBlock<float> block, float targetDelay) noexcept;
    /** "Input-Volume" on the working buffer's first n samples. */
    void applyInputVolume (int n) noexcept;
    /** Saffrel Sky, VAZ-1 and the amp at oversampling choice `choice`. */
    void runOversampledSection (juce::dsp::AudioBlock<float> block, int choice, bool inputSilent) noexcept;

    // Stage steps.
    void processAmpStage (juce::dsp::AudioBlock<float> block, StageSet& set, bool inputSilent) noexcept;
    void processCabinetStage (juce::dsp::AudioBlock<float> block) noexcept;
    void processDelayStage (juce::dsp::AudioBlock<float> block) noexcept;
    void processReverbStage (juce::dsp::AudioBlock<float> block) noexcept;

    static void raisePeak (std::atomic<float>& peak, float magnitude) noexcept;
    void routeInput (juce::AudioBuffer<float>& host, int n, bool monoToStereo);
    void widenAndPan (int n);
    void runPracticeTools (juce::AudioBuffer<float>& host, int numSamples) noexcept;
    void passTempoToDelay() noexcept;

    static bool isOn (const std::atomic<float>* raw) noexcept { return raw->load (std::memory_order_relaxed) > 0.5f; }
    static bool isNotZero (const std::atomic<float>* raw) noexcept { return raw->load (std::memory_order_relaxed) != 0.0f; }

    //==============================================================================
    std::unique_ptr<PluginStateAndPresetManager> pluginStateManager; // reached as stateManager through the base

    std::atomic<float> inputPeakLeft { 0.0f }, inputPeakRight { 0.0f };
    std::atomic<float> outputPeakLeft { 0.0f }, outputPeakRight { 0.0f };
    static_assert (std::atomic<float>::is_always_lock_free);

    juce::AudioBuffer<float> workBuffer, stereoBuffer, clickBuffer, fadeBuffer, oversampledFadeBuffer;
    kx::chain::RecordedNoiseGate monoGate, stereoGate;

    std::array<StageSet, numStageSets> stageSets;
    CabProcessor cab;
    EQProcessor eq;
    DelayProcessor delay;
    ReverbProcessor reverb;
    kx::speaker::SpeakerDynamicsProcessor speakerDynamics;

    juce::dsp::Panner<float> panner;
    float lastPan = 0.0f;
    juce::dsp::StateVariableTPTFilter<float> postCabHighPass;

    kx::TreeConnectedLevelMeterProcessor<2> levelMeter { 60.0f };

    std::atomic<float>* gateThresholdParam = nullptr;
    std::atomic<float>* inputVolumeParam = nullptr;
    std::atomic<float>* outputVolumeParam = nullptr;
    std::atomic<float>* saffrelOnParam = nullptr;
    std::atomic<float>* do808OnParam = nullptr;
    std::atomic<float>* ampPowerParam = nullptr;
    std::atomic<float>* speakerLeftEnableParam = nullptr;
    std::atomic<float>* speakerRightEnableParam = nullptr;
    std::atomic<float>* panParam = nullptr;
    std::atomic<float>* channelSwitchParam = nullptr;
    std::atomic<float>* zoltEnableParam = nullptr;
    std::atomic<float>* delayOnParam = nullptr;
    std::atomic<float>* reverbOnParam = nullptr;
    float gateThresholdRangeStart = -127.0f;
    bool hostIsProTools = false; // detected once, off the audio thread

    int currentChannel = 1;
    float lastGateThreshold = -130.0f;
    // "Input-Volume" and "Output-Volume" as gains, each gliding to a new value
    // over volumeGlideSeconds sample by sample, so a turned or jumped volume
    // never steps; both start at silence, so the first blocks fade in.
    static constexpr double volumeGlideSeconds = 0.05;
    juce::SmoothedValue<float> inputGain { 0.0f }, outputGain { 0.0f };
    // A jump of "Input-Volume" that the amp takes as a change of voice
    // (inputJumpDb or more, nothing but the amp in the signal's way): the
    // input glides there in dB, as the amp divides it out of each voice's
    // input, and the next value waits until the amp has changed over.
    static constexpr float inputJumpDb = 6.0f;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> inputJumpGain { 1.0f };
    float blockFadeGain = 0.0f;
    bool loadSeen = false; // a block has seen the state load now under way
    // After a load the output fades in once the chain has run unheard for
    // loadWarmUpLeft samples and the cabinet has the loaded state's IR: over
    // the first block after the load or, when the amp warmed up, over
    // loadFadeInSamples, as the amp changes voice.
    bool loadFadeInPending = false;
    int loadWarmUpLeft = 0, loadFadeInLength = 0;
    int loadWarmUpSamples = 0, loadFadeInSamples = 0;
    // A load's wait for its cabinet's IR (the cabinet's request number), at most cabinetWaitSamples.
    bool waitingForCabinet = false;
    juce::uint32 loadCabinetRequest = 0;
    int cabinetWaitLeft = 0, cabinetWaitSamples = 0;
    std::atomic<int> loadsHeardBeforeTheirCabinet { 0 };
    kx::chain::ReleasedTail releasedTail; // 5 ms, let go when a load ends between two blocks

    std::array<HalfBandOversampler, numStageSets> oversamplers;
    std::atomic<int> oversamplingChoice { 0 };
    // The stage set heard, and the one a change of quality brings in (-1: none):
    // it runs unheard for qualityWarmUpSamples, then the two are crossfaded by
    // qualityMix (0 = heard, 1 = incoming) over the fade time.
    int heardChoice = 0, incomingChoice = -1;
    int qualityWarmUpSamples = 0, qualityWarmUpLeft = 0;
    float qualityMix = 0.0f;
    juce::AudioBuffer<float> qualityBuffer;

    FadeStates fades;
    float fadeStep = 0.01f;
    bool resetFades = true;

    /** Raised by a state restore on the message thread; the next block re-sets
        the alignment delay before it uses the line. */
    std::atomic<bool> latencyRealignRequested { false };
    float latencyGlideTarget = -1.0f, latencyGlideStep = 0.0f; // the alignment delay's glide
    bool latencyLinePrepared = false; // a bypassed block before prepareToPlay passes unchanged

    static_assert (std::atomic<int>::is_always_lock_free);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvaneAudioProcessor)
};
