#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <functional>
#include <utility>

#include "modules/KX_core/base/KXLogger.h"
#include "modules/KX_core/base/PresetLoadSignal.h"
#include "modules/KX_core/practice/MetronomeEngine.h"
#include "modules/KX_core/practice/RecorderEngine.h"
#include "modules/KX_core/practice/TunerSampleCollector.h"
#include "modules/KX_core/practice/WebsiteNews.h"

class StateAndPresetManager;

/** Values of the "channelConfig" property of "GuiState". */
enum ChannelConfig
{
    monoToMono = 0,
    stereo = 1,
    monoToStereo = 2
};

/** The maker's shared processor base.

    Fixes the bus layout (stereo "Input" and "Output", at most two channels each),
    owns what the product's processing and its editor share (undo manager,
    "GuiState", section switches, processing spec, user-IR buffers, latency
    alignment line, logger) and hands the full state to the state manager.

    Values that the audio thread reads each block (section switches, current
    section, mono input mode) are held as atomics; the message thread writes them.
*/
class KastolProcessorBase : public juce::AudioProcessor,
                            private juce::ValueTree::Listener
{
public:
    static constexpr int numSections = 5;
    static constexpr int maxBusChannels = 2;

    explicit KastolProcessorBase (juce::AudioProcessorValueTreeState* parameterTreeToUse);
    ~KastolProcessorBase() override;

    //==============================================================================
    const juce::String getName() const override { return "QRT Mor_Vane 100"; }
    void releaseResources() override {}
    double getTailLengthSeconds() const override { return 0.0; }

    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    bool isMidiEffect() const override { return false; }
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    void numChannelsChanged() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    /** The base's own quality choice; this product never creates it. */
    virtual juce::AudioProcessorValueTreeState::ParameterLayout createBaseParameters();
    virtual void onProcessorConstructed() {}
    virtual void reloadUltraQualitySetting() {}
    /** Called on the loading thread when a state load ends, before the audio
        thread is told of the end. */
    virtual void stateLoadEnding() {}
    /** Latency figures in samples at the device rate: {total, current}. */
    virtual std::pair<int, int> computeLatencySamples() { return { 0, 0 }; }
    static BusesProperties getBusesProperties();

    //==============================================================================
    /** Writes computeChannelConfig() into "channelConfig". */
    void updateChannelConfig();
    int computeChannelConfig() const;

    /** Mono input mode as the audio thread sees it. */
    bool isMonoInputMode() const noexcept { return monoInputModeForAudio.load (std::memory_order_relaxed); }

    /** Stores the manager (owned by the product) and wires it to the base's
        flags, buffers, switches and current section; then loads the default
        state into both snapshots. */
    void initializeStateAndPresetManager (StateAndPresetManager& manager);

    /** Full-state transfer installed by the state manager. */
    struct StateHooks
    {
        std::function<void (juce::MemoryBlock&)> getFullState;
        std::function<void (const void*, int)> setFullState;
        std::function<void()> loadDefaultState;
    };
    StateHooks stateHooks;

    bool isSectionEnabled (int index) const noexcept
    {
        return juce::isPositiveAndBelow (index, numSections) && sectionEnabled[(size_t) index].load (std::memory_order_relaxed);
    }
    void setSectionEnabled (int index, bool shouldBeEnabled) noexcept
    {
        if (juce::isPositiveAndBelow (index, numSections))
            sectionEnabled[(size_t) index].store (shouldBeEnabled, std::memory_order_relaxed);
    }

    /** Settings key of the store-version document's address. */
    static constexpr const char* storeVersionAddressKey = "store-version-address";
    /** The address from the settings, or the built-in default. */
    static juce::URL getStoreVersionAddress();

    //==============================================================================
    juce::AudioProcessorValueTreeState* parameterTree;

    // Practice tools: audio side, used by the standalone build.
    RecorderEngine recorder;
    MetronomeEngine metronome;
    TunerSampleCollector tunerCollector; // holds the pitch detector and the tuner flags
    WebsiteNews websiteNews { getStoreVersionAddress() };

    StateAndPresetManager* stateManager = nullptr;
    juce::UndoManager undoManager { 30000, 30 };
    juce::ValueTree guiState { "GuiState" };

    std::atomic<int> currentSection { 1 };
    std::array<std::atomic<bool>, numSections> sectionEnabled;

    juce::dsp::ProcessSpec processSpec { 44100.0, 128, 2 };
    juce::AudioParameterChoice* dspQualityParam = nullptr;

    /** Raised by the state manager's hooks around every state load; served by processBlock. */
    PresetLoadSignal presetLoad;
    bool firstLoadInProTools = true;

    std::array<juce::AudioBuffer<float>, 2> userIRBuffers;
    std::array<juce::AudioBuffer<float>*, 2> userIRBufferPointers { &userIRBuffers[0], &userIRBuffers[1] };

    juce::dsp::DelayLine<float> latencyDelay { 0 };

private:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;

    std::atomic<bool> monoInputModeForAudio { true };

    static_assert (std::atomic<bool>::is_always_lock_free);
    static_assert (std::atomic<int>::is_always_lock_free);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KastolProcessorBase)
};
