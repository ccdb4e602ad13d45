#pragma once

// What every renderer of stage_render shares: reading the input (a WAV file or
// the built-in guitar DI), running it through an oversampler around a
// processing function, and writing the result.

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#include <functional>
#include <string>

namespace kxrender
{

/** The program's name in messages (stage_render or amp_render). */
extern std::string programName;

/** Prints "PROGRAM: message" to stderr and returns 1. */
int fail (const std::string& message);

/** Input name that stands for the guitar DI of the tests (24 s at 48 kHz;
    "guitar-di:SECONDS" for another length). */
inline constexpr const char* guitarDIName = "guitar-di";

/** Input name prefix of a test sine: "sine:HZ[:SECONDS[:PEAK]]", 48 kHz,
    2 s and a peak of 0.25 unless given. */
inline constexpr const char* sineName = "sine";

struct Audio
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
    double sineHz = 0.0; // the frequency when the input is a test sine
};

/** Reads up to maxChannels channels of a WAV (or other basic format) file,
    the guitar DI or a test sine; false with a message on stderr when it cannot. */
bool readInput (const std::string& name, int maxChannels, Audio& audio);

/** Runs audio in blocks of blockSize through an oversampler by the factor
    (1, 2, 4 or 8, half-band polyphase IIR as in the processor), calling
    process on each up-sampled block. */
void renderOversampled (juce::AudioBuffer<float>& audio, int factor, int blockSize,
                        const std::function<void (juce::dsp::AudioBlock<float>&)>& process);

/** Scales to -1 dBFS peak when asked; returns the peak before. */
float normaliseIfAsked (juce::AudioBuffer<float>& audio, bool normalise);

/** Writes a WAV file of 24-bit (or 16- or 32-bit float) samples; false with a
    message on stderr when it cannot. */
bool writeWav (const std::string& name, const juce::AudioBuffer<float>& audio, double sampleRate, int bitsPerSample = 24);

/** Parses a finite number; false when the text is not one. */
bool parseNumber (const std::string& text, double& value);

} // namespace kxrender
