// amp_render: runs a WAV file through the amp model at a chosen channel and
// settings, so that the sound can be checked by ear and by spectrum.
//
//   amp_render IN.wav OUT.wav [options]
//     --channel clean|drive1|drive2   preamp channel (default drive1)
//     --set NAME=VALUE                any of the 45 controls by name or index, repeatable
//     --oversample 1|2|4|8            run the model at a multiple of the file's rate (default 4)
//     --input-volts V                 volts at digital full scale of the input (default 1)
//     --path preamp|full              model path (default full: preamp and power amp)
//     --normalise                     scale the result to -1 dBFS peak
//     --list                          print the controls and their defaults
//
// The first channel of the input is used; the output is mono, 24-bit.

#include "dsp/amp/QRTMorvane100.h"
#include "dsp/amp/QRTMorvane100Impl.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace kx::amp;

namespace
{
    // Returns 1 so that main can print the message and leave with the failing exit code in one
    // statement.
    int fail (const std::string& message)
    {
        std::fprintf (stderr, "amp_render: %s\n", message.c_str());
        return 1;
    }

    // Tries names before numbers, exact or with surrounding blanks trimmed from both sides. An
    // index counts if the whole text is a number in range: "12" gives 12, while "12x" and an empty
    // text give -1.
    int findParameter (const std::string& name)
    {
        for (int i = 0; i < numAmpParameters; ++i)
            if (name == ampParameterInfo[i].name || juce::String (name).trim() == juce::String (ampParameterInfo[i].name).trim())
                return i;
        char* end = nullptr;
        const long index = std::strtol (name.c_str(), &end, 10);
        if (end != name.c_str() && *end == 0 && index >= 0 && index < numAmpParameters)
            return static_cast<int> (index);
        return -1;
    }

    void printParameters()
    {
        for (int i = 0; i < numAmpParameters; ++i)
            std::printf ("%2d  \"%s\"  default %g\n", i, ampParameterInfo[i].name, static_cast<double> (ampParameterInfo[i].defaultValue));
    }
} // namespace

int main (int argc, char** argv)
{
    std::vector<std::string> args (argv + 1, argv + argc);
    // The list is recognised as the first argument alone and needs no files.
    if (! args.empty() && args[0] == "--list")
    {
        printParameters();
        return 0;
    }
    if (args.size() < 2)
        return fail ("usage: amp_render IN.wav OUT.wav [--channel clean|drive1|drive2] [--set NAME=VALUE]... "
                     "[--oversample N] [--input-volts V] [--path preamp|full] [--normalise] | --list");

    // getChildFile leaves an absolute path as it is and resolves a relative one against the
    // working directory.
    const juce::File inFile = juce::File::getCurrentWorkingDirectory().getChildFile (args[0]);
    const juce::File outFile = juce::File::getCurrentWorkingDirectory().getChildFile (args[1]);

    float channelValue = 0.5f;
    int oversample = 4;
    double inputVolts = 1.0;
    bool preampPath = false, normalise = false;
    // Settings are kept in command-line order and applied once the model exists, so a bad option
    // ends the run before any audio work.
    std::vector<std::pair<int, float>> settings;

    for (std::size_t i = 2; i < args.size(); ++i)
    {
        const std::string& a = args[i];
        // An option that lacks its value matches none of the branches that need one and ends in
        // the last else, which is why that message says "incomplete".
        const bool hasValue = i + 1 < args.size();
        if (a == "--channel" && hasValue)
        {
            const std::string c = args[++i];
            if (c == "clean") channelValue = 0.0f;
            else if (c == "drive1") channelValue = 0.5f;
            else if (c == "drive2") channelValue = 1.0f;
            else return fail ("unknown channel \"" + c + "\" (clean, drive1 or drive2)");
        }
        else if (a == "--set" && hasValue)
        {
            const std::string s = args[++i];
            // Splits at the last equals sign, so a control name may contain one itself: "A=B=3"
            // gives the name "A=B" and the value 3.
            const auto eq = s.rfind ('=');
            if (eq == std::string::npos)
                return fail ("--set needs NAME=VALUE, got \"" + s + "\"");
            const int index = findParameter (s.substr (0, eq));
            if (index < 0)
                return fail ("unknown control \"" + s.substr (0, eq) + "\" (see --list)");
            char* end = nullptr;
            const float v = std::strtof (s.c_str() + eq + 1, &end);
            // Refuses an empty value, where strtof does not move end, trailing text such as "5x",
            // and infinities or NaN, which strtof accepts.
            if (end == s.c_str() + eq + 1 || *end != 0 || ! std::isfinite (v))
                return fail ("bad value in \"" + s + "\"");
            settings.emplace_back (index, v);
        }
        else if (a == "--oversample" && hasValue)
        {
            // atoi gives 0 for text that is no number, and the check below refuses 0.
            oversample = std::atoi (args[++i].c_str());
            if (oversample != 1 && oversample != 2 && oversample != 4 && oversample != 8)
                return fail ("--oversample must be 1, 2, 4 or 8");
        }
        else if (a == "--input-volts" && hasValue)
        {
            inputVolts = std::atof (args[++i].c_str());
            // Written as a negated range so that NaN, for which both comparisons are false, is
            // refused too. Values of 1000 and above are also refused.
            if (! (inputVolts > 0.0 && inputVolts < 1000.0))
                return fail ("--input-volts must be above 0");
        }
        else if (a == "--path" && hasValue)
        {
            const std::string p = args[++i];
            if (p != "preamp" && p != "full")
                return fail ("--path must be preamp or full");
            preampPath = p == "preamp";
        }
        else if (a == "--normalise")
            normalise = true;
        else
            return fail ("unknown or incomplete option \"" + a + "\"");
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (inFile));
    if (reader == nullptr)
        return fail ("cannot read \"" + inFile.getFullPathName().toStdString() + "\"");
    // The limit of 1,073,741,824 samples keeps the length within an int for the cast below; at 48
    // kHz that is a little over six hours.
    if (reader->lengthInSamples <= 0 || reader->lengthInSamples > (1 << 30))
        return fail ("input is empty or too long");

    const int length = static_cast<int> (reader->lengthInSamples);
    const double fileRate = reader->sampleRate;
    juce::AudioBuffer<float> in (1, length);
    // The last two arguments select the left channel and leave out the right, which gives the mono
    // input.
    reader->read (&in, 0, length, 0, true, false);

    // Flushes denormal numbers to zero for the rest of main, since decaying filter states can
    // otherwise slow the processing greatly.
    juce::ScopedNoDenormals noDenormals;

    // The model runs at the raised rate, for example 48000 * 4 = 192000 Hz, while the output file
    // keeps the input's rate.
    const double modelRate = fileRate * oversample;
    QRTMorvane100 model (44100.0f);
    model.setParameter (pChannel, channelValue);
    // Applied after the channel, so a setting for the same control comes later than --channel, and
    // of two settings for one control the last comes last.
    for (const auto& [index, value] : settings)
        model.setParameter (index, value);
    model.prepare (static_cast<float> (modelRate));
    model.getCore().setMode (preampPath ? 1 : 0);

    constexpr int block = 256;
    // The second argument is the number of doublings, not the factor: log2 of 4 is 2, and two
    // doublings give 4 times the rate.
    juce::dsp::Oversampling<float> os (1, static_cast<size_t> (std::log2 (oversample)),
                                       juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true);
    // Declares the largest chunk the oversampler will be given; the loop below must not exceed it.
    os.initProcessing (block);

    juce::AudioBuffer<float> out (1, length);
    // Holds one full chunk at the raised rate, 256 * 4 = 1024 values by default.
    std::vector<double> work (static_cast<std::size_t> (block * oversample));
    // The last chunk may be shorter: 600 samples run as 256, 256 and 88. The model and the
    // oversampler are kept across chunks because both carry state from one to the next.
    for (int start = 0; start < length; start += block)
    {
        const int n = std::min (block, length - start);
        juce::AudioBuffer<float> chunk (1, n);
        // Converts digital level to volts: with --input-volts 2, a sample of 0.5 enters the model
        // as 1 volt.
        for (int i = 0; i < n; ++i)
            chunk.setSample (0, i, static_cast<float> (in.getSample (0, start + i) * inputVolts));
        // This block refers to the samples of chunk and does not copy them, so the downsampling
        // step below writes its result into chunk.
        juce::dsp::AudioBlock<float> blockIn (chunk);
        auto up = os.processSamplesUp (blockIn);
        const int m = static_cast<int> (up.getNumSamples());
        for (int i = 0; i < m; ++i)
            work[static_cast<std::size_t> (i)] = static_cast<double> (up.getSample (0, i));
        // Runs in place on doubles. The result must go back into the oversampler's own block
        // before processSamplesDown, which reads from there.
        model.process (work.data(), work.data(), m);
        for (int i = 0; i < m; ++i)
            up.setSample (0, i, static_cast<float> (work[static_cast<std::size_t> (i)]));
        os.processSamplesDown (blockIn);
        out.copyFrom (0, start, chunk, 0, 0, n);
    }

    const auto stats = model.getCore().newtonStatistics();
    const float peak = out.getMagnitude (0, 0, length);
    // Minus 1 dBFS is a factor of about 0.891, so a peak of 2.0 gets a gain of about 0.446.
    // Silence is left alone, which avoids dividing by zero.
    if (normalise && peak > 0.0f)
        out.applyGain (std::pow (10.0f, -1.0f / 20.0f) / peak);

    // A JUCE file output stream appends to an existing file, so an old result has to be removed
    // first.
    outFile.deleteFile();
    std::unique_ptr<juce::FileOutputStream> stream (outFile.createOutputStream());
    if (stream == nullptr)
        return fail ("cannot write \"" + outFile.getFullPathName().toStdString() + "\"");
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), fileRate, 1, 24, {}, 0));
    if (writer == nullptr)
        return fail ("cannot create a WAV writer");
    // The writer owns the stream once it has been created, so the pointer lets go of it here to
    // avoid a double delete. Before the null check that would leak the stream on failure.
    stream.release();
    writer->writeFromAudioSampleBuffer (out, 0, length);

    // The peak was measured before any gain, hence the note in the text. The ratio falls back to 0
    // when there were no solves.
    std::printf ("rendered %d samples at %g Hz (model at %g Hz), output peak %.4f%s, Newton iterations per solve %.3f, failures %llu\n",
                 length, fileRate, modelRate, static_cast<double> (peak), normalise ? " before normalising" : "",
                 stats.solves > 0 ? static_cast<double> (stats.iterations) / static_cast<double> (stats.solves) : 0.0,
                 static_cast<unsigned long long> (stats.failures));
    return 0;
}
