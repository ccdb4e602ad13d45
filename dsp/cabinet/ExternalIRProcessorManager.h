#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <vector>

/** The sample buffer of a user-IR slot: channels of floats at the file's rate. */
using QuorelBuffer = juce::AudioBuffer<float>;

/** The processor's record of the user impulse-response slots (slot 0 the left
    cabinet, slot 1 the right one): the buffer each slot fills (owned by the
    processor base), the file name (without extension), folder and sample rate
    of the IR it holds, and the callbacks through which the processor reacts
    to a new IR. */
class ExternalIRProcessorManager
{
public:
    /** Files at 48 kHz and below keep at most this many samples ... */
    static constexpr int maxSamplesUpTo48k = 4096;
    /** ... files above 48 kHz this many. */
    static constexpr int maxSamplesAbove48k = 8192;
    /** Channels kept of a file with more. */
    static constexpr int maxChannels = 2;

    explicit ExternalIRProcessorManager (int numSlotsToUse);

    /** Every slot: no name, no folder, 44100 Hz. */
    void resetSlots();

    int getNumSlots() const noexcept { return numSlots; }

    void setBuffer (int slot, QuorelBuffer* buffer);
    QuorelBuffer* getBuffer (int slot) const noexcept;

    /** Loads a file into the slot (at most 4096 samples at 48 kHz and below,
        8192 above; no rate change), records its name, folder and rate, then
        calls processNewIncomingFile, setExternalIRParameter (when
        setParameter) and updateProcessorAfterIRChange.  A file that cannot be
        used changes nothing and runs no callback; the result says why. */
    juce::Result loadNewIRFile (int slot, const juce::File& file, bool setParameter);

    /** Records a slot's IR.  Every list grows to hold the slot's own index, so
        an IR stored for slot 3 first never lands under another slot. */
    void storeIRInfo (int slot, const juce::String& name, const juce::String& folder, double rate);

    /** The slot's rate, or 0 when none is recorded for it. */
    double getSampleRate (int slot) const noexcept;

    /** Reads an impulse response: refuses what userir::inspect refuses (no
        regular, sound WAV file; fewer than 2 or more than 10 s of samples; a
        rate outside 8 to 768 kHz; more than 8 channels) and files whose
        samples are not finite or only silence.  With capLength, keeps the first 4096 samples (48 kHz and
        below) or 8192 (above).  The destination gets the file's channels (at
        most maxChannels) converted from the file's rate to targetRate (no
        conversion when they are equal); fileRate receives the file's rate.
        On failure the destination is left as it was. */
    static juce::Result loadImpulseResponseFile (const juce::File& file, QuorelBuffer& destination, bool capLength,
                                                 double targetRate, double* fileRate = nullptr);

    std::function<void (int slot)> updateProcessorAfterIRChange = [] (int) {};
    std::function<void (int slot)> setExternalIRParameter = [] (int) {};
    std::function<void (const QuorelBuffer&, double)> processNewIncomingFile = [] (const QuorelBuffer&, double) {};

    juce::StringArray slotNames;
    juce::StringArray slotFolders;
    juce::Array<double> slotSampleRates;

private:
    int numSlots;
    std::vector<QuorelBuffer*> buffers;
};
