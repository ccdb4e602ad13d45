#pragma once

#include "modules/KX_core/state/StateAndPresetManagerWithExternalIR.h"
#include "processor/presets/PluginPresets.h"

#include <atomic>
#include <optional>

/** The product's state manager: the embedded default, reset and factory
    presets, the product's items of the state block (section switches, ultra
    quality, mono input, the first-load flag and the screen on show), the
    parameters that presets leave out, section switches per A/B snapshot, and
    the modified mark when a user IR file changes. */
class PluginStateAndPresetManager : public StateAndPresetManagerWithExternalIR
{
public:
    PluginStateAndPresetManager (juce::AudioProcessor& processor,
                                 juce::AudioProcessorValueTreeState& parameters,
                                 juce::UndoManager& undoManager,
                                 std::unique_ptr<UserIRSlotRecord> userIRManager,
                                 juce::ValueTree guiState);

    /** Takes the processor's user-IR record (ExternalIRProcessorManager) by
        address only; it may be constructed after the manager. */
    template <class IRRecord>
    PluginStateAndPresetManager (juce::AudioProcessor& processor,
                                 juce::AudioProcessorValueTreeState& parameters,
                                 juce::UndoManager& undoManager,
                                 IRRecord* userIRManager,
                                 juce::ValueTree guiState)
        : PluginStateAndPresetManager (processor, parameters, undoManager,
                                       std::make_unique<UserIRSlotRecordFor<IRRecord>> (userIRManager), std::move (guiState))
    {
    }

    void fillFactoryPresetNames() override;
    bool loadFactoryPreset (const juce::String& name) override;
    /** The product's preset bar (PluginPresetManagerComponent), recorded as the
        manager's bar and owned by the caller. flag: show Undo and Redo. */
    std::unique_ptr<PresetBar> createPresetManagerComponent (juce::AudioProcessorEditor& editor, int flag) override;
    void onSnapshotSwitched (bool toB) override;
    void onSnapshotCopied (bool fromB) override;

    void setUltraQualityFlag (bool* flag) noexcept;
    void setUltraQualityFlag (std::atomic<bool>* flag) noexcept;
    bool ultraQualityDefault = false;

    /** Called with the full path of a newly chosen user IR file, before it loads. */
    void setExternalIRName (int slot, const juce::String& path);
    const juce::String& getUserIRFile (int slot) const { return userIRFiles[(size_t) juce::jlimit (0, 1, slot)]; }

    /** The embedded block of a factory preset, looked up by the resource name
        made from the preset name ("80's Rhythm" -> "_80s_Rhythm_xml"). */
    struct EmbeddedBlock
    {
        const void* data = nullptr;
        int size = 0;
    };
    static std::optional<EmbeddedBlock> getFactoryPresetData (const juce::String& name);
    /** An embedded block by its resource name ("Zero_xml"). */
    static std::optional<EmbeddedBlock> getEmbeddedResource (const char* resourceName);
    static juce::String toResourceName (const juce::String& presetName);
    /** Every embedded resource name, in list order. */
    static juce::StringArray getEmbeddedResourceNames();

    const std::shared_ptr<const PluginPresets> presets;

protected:
    bool applyDefaultPreset() override;
    bool applyResetEverything() override;
    void writeExtraState (juce::XmlElement& state, bool fullState) override;
    void readExtraState (const juce::XmlElement& state, bool fullState, StateLoadResult& result) override;

private:
    bool loadEmbedded (const char* resourceName, const juce::String& presetName);
    bool hasUltraQualityFlag() const noexcept { return ultraQualityPlain != nullptr || ultraQualityAtomic != nullptr; }
    bool getUltraQuality() const noexcept;
    void setUltraQuality (bool) noexcept;

    std::array<juce::String, numUserIRSlots> userIRFiles;
    bool* ultraQualityPlain = nullptr;
    std::atomic<bool>* ultraQualityAtomic = nullptr;
    juce::Value monoInputValue;
};
