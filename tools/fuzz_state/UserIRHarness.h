#pragma once

// A user's impulse-response file, read the way the program reads it: the
// editor's folder listing (which names it offers for stepping), then the
// processor's loading into a slot, as a choice from the file chooser and as a
// step through the folder, and once more read for a stage at another rate.
// Returns a broken invariant, or an empty text.

#include "dsp/cabinet/ExternalIRProcessorManager.h"
#include "dsp/cabinet/UserIRFile.h"
#include "dsp/cabinet/ui/ExternalIREditorManager.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace kxfuzz
{
inline juce::String runUserIRFile (const juce::File& folder, const std::uint8_t* data, size_t size)
{
    const auto file = folder.getChildFile ("ir.wav");
    // (replaceWithData deletes the file for no data)
    if (! (size > 0 ? file.replaceWithData (data, size) : file.deleteFile() && file.create().wasOk()))
        return {};

    const auto listing = ExternalIREditorManager::listIRFolder (folder);
    if (listing.wavFiles != 1)
        return "the listing missed the file";
    const bool listed = listing.names.contains ("ir");

    ExternalIRProcessorManager slots (2);
    std::array<QuorelBuffer, 2> buffers;
    slots.setBuffer (0, &buffers[0]);
    slots.setBuffer (1, &buffers[1]);
    int updates = 0;
    slots.updateProcessorAfterIRChange = [&updates] (int) { ++updates; };

    const auto chosen = slots.loadNewIRFile (0, file, true);
    if (chosen.wasOk() && ! listed)
        return "a file the listing refused was loaded";
    if (chosen.failed() && (updates != 0 || buffers[0].getNumSamples() != 0 || slots.slotNames[0].isNotEmpty()))
        return "a refused file changed the slot";
    if (chosen.failed() && ! chosen.getErrorMessage().startsWith ("\"ir.wav\" "))
        return "a refusal that does not name the file: " + chosen.getErrorMessage();

    if (chosen.wasOk())
    {
        const auto& ir = buffers[0];
        const auto rate = slots.getSampleRate (0);
        const auto cap = rate > 48000.0 ? ExternalIRProcessorManager::maxSamplesAbove48k : ExternalIRProcessorManager::maxSamplesUpTo48k;
        if (ir.getNumChannels() < 1 || ir.getNumChannels() > ExternalIRProcessorManager::maxChannels)
            return "a slot with " + juce::String (ir.getNumChannels()) + " channels";
        if (ir.getNumSamples() < (int) userir::minFrames || ir.getNumSamples() > cap)
            return "a slot with " + juce::String (ir.getNumSamples()) + " samples";
        if (! (rate >= userir::minSampleRate && rate <= userir::maxSampleRate))
            return "a slot at " + juce::String (rate) + " Hz";
        for (int ch = 0; ch < ir.getNumChannels(); ++ch)
            for (int n = 0; n < ir.getNumSamples(); ++n)
                if (! std::isfinite (ir.getSample (ch, n)))
                    return "a slot sample that is not a number";
        if (updates != 1 || slots.slotNames[0] != "ir")
            return "a loaded file not recorded or not handed on";
    }

    // Stepping onto it loads the same, and a stage at 48 kHz converts it.
    if (slots.loadNewIRFile (1, file, false).wasOk() != chosen.wasOk())
        return "stepping and choosing disagree";
    QuorelBuffer converted;
    double fileRate = 0.0;
    if (ExternalIRProcessorManager::loadImpulseResponseFile (file, converted, true, 48000.0, &fileRate).wasOk() != chosen.wasOk())
        return "reading for a stage and choosing disagree";
    return {};
}
} // namespace kxfuzz
