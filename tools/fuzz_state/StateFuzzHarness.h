#pragma once

// One input through every reader of state bytes that can come from outside:
// the block reader, the processor's full-state restore (the standalone shell's
// "filterState" and "Load a saved state"), a preset load, the restore of a
// previous state, and the user-IR memory-block and WAV decoders.  Shared by
// the libFuzzer target and the corpus replay test.
//
// The first byte picks how the rest is used, so the fuzzer reaches the XML
// and IR readers without having to find the envelope first:
//   0: the rest is a whole block;  1: the rest is XML text, wrapped in a block;
//   2: the rest is the memory-block text of a user-IR slot.

#include "modules/KX_core/base/KastolProcessorBase.h"
#include "modules/KX_core/state/StateBlock.h"
#include "processor/parameters/MorvaneParameters.h"
#include "processor/presets/PluginStateAndPresetManager.h"

#include <cmath>
#include <cstdint>

namespace kxfuzz
{
/** The shape of the cabinet's user-IR record. */
struct SlotRecord
{
    std::function<void (int)> updateProcessorAfterIRChange = [] (int) {};
    juce::StringArray slotNames { "", "" }, slotFolders { "", "" };
    juce::Array<double> slotSampleRates { 44100.0, 44100.0 };

    void storeIRInfo (int slot, const juce::String& name, const juce::String& folder, double rate)
    {
        slotNames.set (slot, name);
        slotFolders.set (slot, folder);
        if (slot < slotSampleRates.size())
            slotSampleRates.set (slot, rate);
        else
            slotSampleRates.add (rate);
    }
};

/** The processor base with the product's parameters and state manager. */
struct HarnessProcessor final : KastolProcessorBase
{
    HarnessProcessor() : KastolProcessorBase (&parameters)
    {
        manager = std::make_unique<PluginStateAndPresetManager> (*this, parameters, undoManager, &irRecord, guiState);
        manager->setUltraQualityFlag (&ultraQuality);
        initializeStateAndPresetManager (*manager);
    }

    void prepareToPlay (double, int) override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }

    juce::AudioProcessorValueTreeState parameters { *this, &undoManager, "PARAMETERS", MorvaneParameters::createParameterLayout() };
    SlotRecord irRecord;
    std::atomic<bool> ultraQuality { true };
    std::unique_ptr<PluginStateAndPresetManager> manager;
};

struct Outcome
{
    bool documentRead = false;
    juce::StringArray problems;
    juce::String violation; // a broken invariant: the fuzzer treats it as a crash
};

inline juce::String checkInvariants (HarnessProcessor& p)
{
    for (size_t slot = 0; slot < 2; ++slot)
    {
        const auto& b = p.userIRBuffers[slot];
        if (b.getNumChannels() > kx::state::maxUserIRChannels || b.getNumSamples() > kx::state::maxUserIRSamples)
            return "user IR " + juce::String ((int) slot) + " holds " + juce::String (b.getNumChannels()) + " x "
                 + juce::String (b.getNumSamples());
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            for (int i = 0; i < b.getNumSamples(); ++i)
                if (! std::isfinite (b.getSample (ch, i)))
                    return "user IR holds a non-finite sample";
    }

    for (auto* parameter : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            const auto v = ranged->convertFrom0to1 (ranged->getValue());
            const auto& r = ranged->getNormalisableRange();
            if (! std::isfinite (v) || v < r.start - 1e-3f || v > r.end + 1e-3f)
                return ranged->getParameterID() + " = " + juce::String (v);
        }

    if (! juce::isPositiveAndBelow (p.currentSection.load(), 5))
        return "current section " + juce::String (p.currentSection.load());
    if (p.manager->lastUIWidth < 700 || p.manager->lastUIWidth > 5000)
        return "editor width " + juce::String (p.manager->lastUIWidth);
    for (auto rate : p.irRecord.slotSampleRates)
        if (! std::isfinite (rate))
            return "a non-finite slot rate";
    return {};
}

/** For the fuzzer: one processor for the whole run, never destroyed (JUCE's
    own statics are gone by the time static destructors would run). */
inline HarnessProcessor& processForWholeRun()
{
    static auto* juceInit = new juce::ScopedJuceInitialiser_GUI();
    static auto* processor = new HarnessProcessor();
    juce::ignoreUnused (juceInit);
    return *processor;
}

inline Outcome runStateInput (HarnessProcessor& processor, const std::uint8_t* data, size_t size)
{
    Outcome outcome;

    const int mode = size > 0 ? data[0] % 3 : 0;
    const auto* payload = size > 0 ? data + 1 : data;
    const auto payloadSize = size > 0 ? size - 1 : 0;

    if (mode == 2)
    {
        // Attribute texts reach the decoder as valid strings (the block's text
        // is checked as UTF-8 before parsing), so only such texts are tried.
        if (! juce::CharPointer_UTF8::isValidString (reinterpret_cast<const char*> (payload), (int) payloadSize))
            return outcome;
        const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (payload), (int) payloadSize);
        juce::MemoryBlock decoded;
        juce::String error;
        kx::state::decodeMemoryBlockText (text, decoded, kx::state::maxUserIRBlobBytes, error);
        auto ir = kx::state::decodeUserIR (text, true, 0.0);
        if (ir.samples.getNumChannels() > kx::state::maxUserIRChannels || ir.samples.getNumSamples() > kx::state::maxUserIRSamples)
            outcome.violation = "decoded IR out of bounds";
        return outcome;
    }

    juce::MemoryBlock block;
    if (mode == 1)
    {
        juce::MemoryOutputStream out (block, false);
        out.writeInt ((int) kx::state::blockMagic);
        out.writeInt ((int) payloadSize);
        out.write (payload, payloadSize);
        out.writeByte (0);
    }
    else
    {
        block.append (payload, payloadSize);
    }

    outcome.documentRead = (bool) kx::state::readBlock (block.getData(), block.getSize());

    // The processor's own restore path, then a preset load and an undo restore.
    processor.setStateInformation (block.getData(), (int) block.getSize());
    juce::String name;
    auto preset = processor.manager->setState (block.getData(), block.getSize(), false, name);
    outcome.problems.addArray (preset.problems);
    auto restore = processor.manager->restoreLastState (block.getData(), block.getSize());
    outcome.problems.addArray (restore.problems);

    outcome.violation = checkInvariants (processor);
    return outcome;
}
} // namespace kxfuzz
