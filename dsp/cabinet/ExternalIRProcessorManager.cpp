/*
 * Keeps, for each user IR slot, a pointer to a sample buffer owned elsewhere and the name, folder
 * and rate of what it holds. A load finds the slot's buffer, has loadImpulseResponseFile check and
 * decode the file into a temporary, moves that into the buffer, then runs the callbacks around
 * storeIRInfo. setBuffer must have given the slot a buffer first, or the load fails. The static
 * loader touches no slot and can also convert the rate through resampleBuffer.
 */
#include "dsp/cabinet/ExternalIRProcessorManager.h"

#include "dsp/cabinet/IRResampling.h"
#include "dsp/cabinet/UserIRFile.h"
#include "modules/KX_core/log/KXNotices.h"

#include <cmath>

// A negative count becomes 0, and the buffer pointers stay null until setBuffer supplies them.
ExternalIRProcessorManager::ExternalIRProcessorManager (int numSlotsToUse)
    : numSlots (juce::jmax (0, numSlotsToUse)),
      buffers ((size_t) numSlots, nullptr)
{
    resetSlots();
}

void ExternalIRProcessorManager::resetSlots()
{
    // Clearing first drops entries that storeIRInfo added beyond numSlots; the buffer pointers and
    // their samples stay as they are.
    slotNames.clear();
    slotFolders.clear();
    slotSampleRates.clear();
    for (int slot = 0; slot < numSlots; ++slot)
    {
        slotNames.add ({});
        slotFolders.add ({});
        slotSampleRates.add (44100.0);
    }
}

void ExternalIRProcessorManager::setBuffer (int slot, QuorelBuffer* buffer)
{
    if (juce::isPositiveAndBelow (slot, numSlots))
        buffers[(size_t) slot] = buffer;
}

QuorelBuffer* ExternalIRProcessorManager::getBuffer (int slot) const noexcept
{
    return juce::isPositiveAndBelow (slot, numSlots) ? buffers[(size_t) slot] : nullptr;
}

void ExternalIRProcessorManager::storeIRInfo (int slot, const juce::String& name, const juce::String& folder, double rate)
{
    if (slot < 0)
        return;

    // With two slots, storing for slot 3 grows the lists to four entries; slot 2 gets empty texts
    // and rate 0.0, which getSampleRate also returns for an unrecorded slot.
    while (slotNames.size() <= slot)
        slotNames.add ({});
    while (slotFolders.size() <= slot)
        slotFolders.add ({});
    while (slotSampleRates.size() <= slot)
        slotSampleRates.add (0.0);

    slotNames.set (slot, name);
    slotFolders.set (slot, folder);
    slotSampleRates.set (slot, rate);
}

double ExternalIRProcessorManager::getSampleRate (int slot) const noexcept
{
    return juce::isPositiveAndBelow (slot, slotSampleRates.size()) ? slotSampleRates[slot] : 0.0;
}

juce::Result ExternalIRProcessorManager::loadNewIRFile (int slot, const juce::File& file, bool setParameter)
{
    juce::Logger::writeToLog ("Loading new IR file: " + file.getFullPathName());

    auto* buffer = getBuffer (slot);
    if (buffer == nullptr)
        return juce::Result::fail ("There is no user IR slot " + juce::String (slot) + ".");

    double rate = 0.0;
    // Decoding into a local keeps the slot's present IR if the file is refused; target rate 0.0
    // means no conversion.
    QuorelBuffer samples;
    if (auto result = loadImpulseResponseFile (file, samples, true, 0.0, &rate); result.failed())
    {
        kx::notice ("Loading new IR file failed: " + result.getErrorMessage());
        return result;
    }

    *buffer = std::move (samples);
    // The buffer already holds the new samples here, but the name, folder and rate lists still
    // describe the previous IR until storeIRInfo runs.
    processNewIncomingFile (*buffer, rate);
    storeIRInfo (slot, file.getFileNameWithoutExtension(), file.getParentDirectory().getFullPathName(), rate);
    if (setParameter)
        setExternalIRParameter (slot);
    updateProcessorAfterIRChange (slot);
    return juce::Result::ok();
}

juce::Result ExternalIRProcessorManager::loadImpulseResponseFile (const juce::File& file, QuorelBuffer& destination,
                                                                 bool capLength, double targetRate, double* fileRate)
{
    const auto name = "\"" + file.getFileName() + "\"";

    // Only a plain WAV rebuilt from the file's checked format and samples
    // reaches the framework's reader (see UserIRFile.h).
    juce::MemoryBlock wav;
    userir::Layout layout;
    // Exactly 48 kHz takes the lower cap: 12,000 frames become 4096 there and 8192 at 96 kHz,
    // about 85 ms either way.
    const auto framesToRead = [capLength] (const userir::Layout& l) {
        return capLength ? juce::jmin (l.numFrames, (juce::int64) (l.sampleRate > 48000.0 ? maxSamplesAbove48k : maxSamplesUpTo48k))
                         : l.numFrames;
    };
    if (auto result = userir::readPlainWav (file, framesToRead, wav, layout); result.failed())
        return result;

    juce::WavAudioFormat format;
    // The stream reads wav's memory without copying it, so wav must outlive the reader; being
    // declared earlier, it is destroyed later.
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (new juce::MemoryInputStream (wav, false), true));
    if (reader == nullptr || reader->numChannels != (unsigned int) layout.numChannels)
        return juce::Result::fail (name + " is not an audio file that can be read.");

    const auto rate = layout.sampleRate;
    const auto toRead = (int) reader->lengthInSamples;

    QuorelBuffer samples (juce::jmin ((int) reader->numChannels, maxChannels), toRead);
    samples.clear();
    if (! reader->read (samples.getArrayOfWritePointers(), samples.getNumChannels(), 0, toRead))
        return juce::Result::fail (name + " could not be read.");

    // One non-zero sample in any kept channel is enough; channels and samples dropped above do not
    // count.
    bool heard = false;
    for (int ch = 0; ch < samples.getNumChannels(); ++ch)
    {
        const auto* x = samples.getReadPointer (ch);
        for (int n = 0; n < toRead; ++n)
        {
            if (! std::isfinite (x[n]))
                return juce::Result::fail (name + " holds samples that are not numbers.");
            heard = heard || x[n] != 0.0f;
        }
    }
    if (! heard)
        return juce::Result::fail (name + " is silent.");

    if (fileRate != nullptr)
        *fileRate = rate;

    // Equal rates divide to exactly 1.0, so the comparison needs no tolerance and the samples are
    // moved, not interpolated.
    const auto ratio = targetRate > 0.0 ? rate / targetRate : 1.0;
    if (ratio != 1.0)
        resampleBuffer (samples, destination, ratio);
    else
        destination = std::move (samples);
    return juce::Result::ok();
}
