/*
 * Turns an input name into samples in memory, runs them through an oversampled callback in blocks,
 * and writes the result as a WAV file. Data passes through in one direction: readInput fills an
 * Audio, the caller processes its buffer in place, normaliseIfAsked measures and may scale it, and
 * writeWav stores it. Since the whole input is read before anything is written, the output may
 * replace the input file. The helpers that can fail print their message through fail() and return
 * false, so callers just stop; parseNumber is silent and leaves the message to its caller.
 */
#include "tools/stage_render/RenderSupport.h"

#include "tests/support/signals/TestSignals.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kxrender
{

std::string programName = "stage_render";

// The value 1 matters to callers: runners return it as their exit code, and parseSharedOption
// negates it to get its error result of -1.
int fail (const std::string& message)
{
    std::fprintf (stderr, "%s: %s\n", programName.c_str(), message.c_str());
    return 1;
}

// Names are tried as the guitar DI, then as a sine, then as a file. A real file called guitar-di
// can still be reached as ./guitar-di.
bool readInput (const std::string& name, int maxChannels, Audio& audio)
{
    const std::string prefix = std::string (guitarDIName) + ":";
    // The prefix includes the colon, so a file such as guitar-dish.wav is not taken for the DI.
    if (name == guitarDIName || name.rfind (prefix, 0) == 0)
    {
        double seconds = kxtest::kGuitarDISeconds;
        // The bare name skips the parsing and keeps the default length.
        if (name != guitarDIName && ! (parseNumber (name.substr (prefix.size()), seconds) && seconds > 0.0 && seconds <= 600.0))
        {
            fail ("\"" + name + "\": the guitar DI's length must be 0 to 600 seconds");
            return false;
        }
        const auto di = kxtest::guitarDI ((int) (seconds * kxtest::kGuitarDIRate), kxtest::kGuitarDIRate);
        audio.sampleRate = kxtest::kGuitarDIRate;
        audio.samples.setSize (1, (int) di.size());
        for (int i = 0; i < (int) di.size(); ++i)
            audio.samples.setSample (0, i, (float) di[(size_t) i]);
        return true;
    }

    const std::string sinePrefix = std::string (sineName) + ":";
    if (name.rfind (sinePrefix, 0) == 0)
    {
        // HZ[:SECONDS[:PEAK]]
        double values[3] = { 0.0, 2.0, 0.25 };
        auto rest = name.substr (sinePrefix.size());
        int count = 0;
        // Each pass takes one field up to the next colon. "sine:1000:3" gives 1000 Hz and 3 s,
        // leaves the peak at 0.25 and ends with count 2. A bad field or a fourth one leaves text
        // in rest, which the check below rejects.
        for (; count < 3 && ! rest.empty(); ++count)
        {
            const auto colon = rest.find (':');
            if (! parseNumber (rest.substr (0, colon), values[count]))
                break;
            rest = colon == std::string::npos ? std::string() : rest.substr (colon + 1);
        }
        const double rate = kxtest::kGuitarDIRate;
        if (count == 0 || ! rest.empty() || ! (values[0] > 0.0 && values[0] < 0.5 * rate) || ! (values[1] > 0.0 && values[1] <= 600.0)
            || ! (values[2] > 0.0 && values[2] <= 1.0))
        {
            fail ("\"" + name + "\": a sine is sine:HZ[:SECONDS[:PEAK]], below 24 kHz, up to 600 s, peak up to 1");
            return false;
        }
        audio.sampleRate = rate;
        audio.sineHz = values[0];
        audio.samples.setSize (1, (int) (values[1] * rate));
        // The phase comes from the sample index rather than a running sum, so rounding errors do
        // not build up over a long sine.
        for (int i = 0; i < audio.samples.getNumSamples(); ++i)
            audio.samples.setSample (0, i, (float) (values[2] * std::sin (2.0 * juce::MathConstants<double>::pi * values[0] * i / rate)));
        return true;
    }

    // getChildFile returns an absolute path as it is, so both relative and absolute names work.
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (name);
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
    {
        fail ("cannot read \"" + file.getFullPathName().toStdString() + "\"");
        return false;
    }
    // The upper limit keeps the length within an int, which JUCE's buffers use for sizes.
    if (reader->lengthInSamples <= 0 || reader->lengthInSamples > (1 << 30) || reader->numChannels < 1 || ! (reader->sampleRate > 0.0))
    {
        fail ("input is empty, too long or has no usable rate");
        return false;
    }
    const int length = (int) reader->lengthInSamples;
    const int channels = std::min ((int) reader->numChannels, maxChannels);
    audio.sampleRate = reader->sampleRate;
    audio.samples.setSize (channels, length);
    reader->read (&audio.samples, 0, length, 0, true, channels > 1);
    return true;
}

void renderOversampled (juce::AudioBuffer<float>& audio, int factor, int blockSize,
                        const std::function<void (juce::dsp::AudioBlock<float>&)>& process)
{
    juce::ScopedNoDenormals noDenormals;
    const auto channels = (size_t) audio.getNumChannels();
    // The oversampler takes the number of doublings, not the factor: 8 gives 3 stages and 1 gives
    // 0.
    juce::dsp::Oversampling<float> oversampler (channels, (size_t) std::log2 (factor),
                                                juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true);
    oversampler.initProcessing ((size_t) blockSize);

    juce::dsp::AudioBlock<float> whole (audio);
    for (int start = 0; start < audio.getNumSamples(); start += blockSize)
    {
        const int n = std::min (blockSize, audio.getNumSamples() - start);
        auto chunk = whole.getSubBlock ((size_t) start, (size_t) n);
        // The up-sampled block is a view of the oversampler's own buffer. The callback must change
        // it in place, because processSamplesDown reads the same buffer back into chunk.
        auto up = oversampler.processSamplesUp (chunk);
        process (up);
        oversampler.processSamplesDown (chunk);
    }
}

float normaliseIfAsked (juce::AudioBuffer<float>& audio, bool normalise)
{
    const float peak = audio.getMagnitude (0, audio.getNumSamples());
    // The target is 10^(-1/20), about 0.891, so a peak of 0.5 gets a gain of about 1.78. Silence
    // is left alone to avoid dividing by zero.
    if (normalise && peak > 0.0f)
        audio.applyGain (std::pow (10.0f, -1.0f / 20.0f) / peak);
    return peak;
}

bool writeWav (const std::string& name, const juce::AudioBuffer<float>& audio, double sampleRate, int bitsPerSample)
{
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (name);
    // JUCE opens an existing file for appending, so the old one has to go first.
    file.deleteFile();
    std::unique_ptr<juce::FileOutputStream> stream (file.createOutputStream());
    if (stream == nullptr)
    {
        fail ("cannot write \"" + file.getFullPathName().toStdString() + "\"");
        return false;
    }
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, (unsigned int) audio.getNumChannels(), bitsPerSample, {}, 0));
    if (writer == nullptr)
    {
        fail ("cannot create a WAV writer");
        return false;
    }
    // The writer now owns the stream and deletes it. When no writer was created, the unique_ptr
    // still does.
    stream.release();
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

bool parseNumber (const std::string& text, double& value)
{
    char* end = nullptr;
    value = std::strtod (text.c_str(), &end);
    // The whole text must be used up, so "12x" and an empty string fail, as does "1e999", which
    // overflows to infinity. The value is overwritten even on failure.
    return end != text.c_str() && *end == 0 && std::isfinite (value);
}

} // namespace kxrender
