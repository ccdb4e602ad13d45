// render: plays a WAV file, or the guitar DI of the tests, through the whole
// processor as the standalone program would, but offline (8x oversampling and
// the larger speaker models), so that a preset can be heard without an audio
// device.  Prints the integrated loudness of the input and of the result, and
// how much of the result is distortion and how bright it is (Analysis.h).
//
//   render IN.wav|guitar-di[:SECONDS]|sine:HZ[:SECONDS[:PEAK]] OUT.wav [options]
//   render --list-presets
//
// Options:
//   --preset NAME        a factory preset, "Default Preset" or "Reset Everything"
//   --preset-file FILE   a preset file (".xml", as saved by the preset bar)
//   --state FILE         a full state block (as the standalone keeps it)
//   --set ID=VALUE       a parameter in its own units after the preset (repeatable)
//   --snapshot-b NAME    a factory preset in snapshot B, for a "snapshot B" event
//   --sections 11111     the five section switches (stomp, amp, cabinet, EQ, effects)
//   --quality offline|ultra|normal   offline (8x, the default) or a real-time quality
//   --input-gain-db DB   gain on the input before the processor (default 0)
//   --block N            device block size (default 256)
//   --keep-latency       keep the processor's latency at the start of the output
//   --normalise          scale the output to -1 dBFS peak
//   --event SECONDS ACTION  a control moved, a preset loaded or a switch
//                        thrown while the input plays (Performance.h; repeatable)
//   --float              write 32-bit float samples instead of 24-bit ones
//
// A sine input also gets the worst harmonic residual of the output: how far
// the worst 10 ms stray from a steady waveform (a click shows there).
//
// A mono input runs as the standalone's one input widened to two outputs; a
// stereo input as two inputs in stereo.  The output is a 24-bit stereo WAV at
// the input's rate.

#include "processor/MorvaneAudioProcessor.h"
#include "processor/presets/PluginPresets.h"
#include "processor/presets/PluginStateAndPresetManager.h"
#include "tools/render/Analysis.h"
#include "tools/render/Loudness.h"
#include "tools/render/Performance.h"
#include "tests/support/analysis/HarmonicResidual.h"
#include "tools/stage_render/RenderSupport.h"

#include <cstdio>
#include <string>
#include <vector>

namespace
{
using kxrender::fail;

int usage()
{
    std::fprintf (stderr, "usage: render IN.wav|guitar-di[:SECONDS] OUT.wav [--preset NAME | --preset-file FILE | --state FILE]\n"
                          "              [--set ID=VALUE]... [--snapshot-b NAME] [--sections 11111]\n"
                          "              [--quality offline|ultra|normal]\n"
                          "              [--input-gain-db DB] [--block N] [--keep-latency] [--normalise]\n"
                          "              [--event SECONDS ACTION]... [--float]\n"
                          "       render --list-presets\n");
    return 1;
}

bool readFile (const std::string& name, juce::MemoryBlock& data)
{
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (name);
    if (! file.existsAsFile() || file.getSize() > 64 * 1024 * 1024 || ! file.loadFileAsData (data))
    {
        fail ("cannot read \"" + file.getFullPathName().toStdString() + "\"");
        return false;
    }
    return true;
}

struct Options
{
    std::string input, output, preset, presetFile, stateFile, snapshotB, sections, quality = "offline";
    std::vector<std::pair<std::string, double>> settings;
    std::vector<kxrender::Event> events;
    double inputGainDb = 0.0;
    int block = 256;
    bool keepLatency = false, normalise = false, floatOutput = false;
};

bool parse (int argc, char** argv, Options& o)
{
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        const auto next = [&] (std::string& value)
        {
            if (i + 1 >= argc)
                return fail (a + " needs a value") == 0;
            value = argv[++i];
            return true;
        };
        std::string value;
        if (a == "--preset") { if (! next (o.preset)) return false; }
        else if (a == "--preset-file") { if (! next (o.presetFile)) return false; }
        else if (a == "--state") { if (! next (o.stateFile)) return false; }
        else if (a == "--snapshot-b") { if (! next (o.snapshotB)) return false; }
        else if (a == "--sections") { if (! next (o.sections)) return false; }
        else if (a == "--quality") { if (! next (o.quality)) return false; }
        else if (a == "--keep-latency") o.keepLatency = true;
        else if (a == "--normalise") o.normalise = true;
        else if (a == "--float") o.floatOutput = true;
        else if (a == "--event")
        {
            std::string action, error;
            double seconds = 0.0;
            if (! next (value) || ! kxrender::parseNumber (value, seconds))
                return fail ("--event wants SECONDS ACTION") == 0;
            kxrender::Event event;
            if (! next (action) || ! kxrender::parseEvent (seconds, action, event, error))
                return fail ("--event: " + error) == 0;
            o.events.push_back (event);
        }
        else if (a == "--set")
        {
            if (! next (value))
                return false;
            const auto eq = value.find ('=');
            double v = 0.0;
            if (eq == std::string::npos || ! kxrender::parseNumber (value.substr (eq + 1), v))
                return fail ("--set wants ID=VALUE, not \"" + value + "\"") == 0;
            o.settings.emplace_back (value.substr (0, eq), v);
        }
        else if (a == "--input-gain-db" || a == "--block")
        {
            double v = 0.0;
            if (! next (value) || ! kxrender::parseNumber (value, v))
                return fail (a + " wants a number") == 0;
            if (a == "--block")
            {
                if (v < 16 || v > 8192)
                    return fail ("--block must be 16 to 8192") == 0;
                o.block = (int) v;
            }
            else
            {
                o.inputGainDb = v;
            }
        }
        else if (a.rfind ("--", 0) == 0)
            return fail ("unknown option " + a) == 0;
        else
            positional.push_back (a);
    }
    if (positional.size() != 2)
        return false;
    o.input = positional[0];
    o.output = positional[1];
    if (o.quality != "offline" && o.quality != "ultra" && o.quality != "normal")
        return fail ("--quality is offline, ultra or normal") == 0;
    if (! o.sections.empty() && (o.sections.size() != 5 || o.sections.find_first_not_of ("01") != std::string::npos))
        return fail ("--sections wants five digits 0 or 1") == 0;
    if ((int) ! o.preset.empty() + (int) ! o.presetFile.empty() + (int) ! o.stateFile.empty() > 1)
        return fail ("give one of --preset, --preset-file and --state") == 0;
    return true;
}

bool applyPreset (MorvaneAudioProcessor& processor, const Options& o)
{
    auto& manager = processor.getPluginStateManager();
    if (! o.preset.empty())
    {
        if (! kxrender::loadPresetByName (processor, o.preset))
            return fail ("no factory preset \"" + o.preset + "\" (see --list-presets)") == 0;
    }
    else if (! o.presetFile.empty() || ! o.stateFile.empty())
    {
        juce::MemoryBlock data;
        if (! readFile (o.presetFile.empty() ? o.stateFile : o.presetFile, data))
            return false;
        juce::String name;
        const auto result = manager.setState (data.getData(), data.getSize(), o.presetFile.empty(), name);
        if (! result)
            return fail ("the file holds no usable state block") == 0;
    }

    if (! o.snapshotB.empty() && ! kxrender::loadPresetIntoSnapshotB (processor, o.snapshotB))
        return fail ("no factory preset \"" + o.snapshotB + "\" (see --list-presets)") == 0;

    for (const auto& [id, value] : o.settings)
        if (! kxrender::setParameter (processor, id, value))
            return fail ("no parameter \"" + id + "\"") == 0;
    for (size_t i = 0; i < o.sections.size(); ++i)
        processor.setSectionEnabled ((int) i, o.sections[i] == '1');
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    kxrender::programName = "render";
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    if (argc == 2 && std::string (argv[1]) == "--list-presets")
    {
        const auto presets = PluginPresets::getInstance();
        for (size_t c = 0; c < presets->categoryNames.size(); ++c)
            for (const auto& name : presets->categoryPresets[c])
                std::printf ("%s\t%s\n", presets->categoryNames[c].toRawUTF8(), name.toRawUTF8());
        return 0;
    }

    Options o;
    if (! parse (argc, argv, o))
        return usage();

    kxrender::Audio input;
    if (! kxrender::readInput (o.input, 2, input))
        return 1;
    input.samples.applyGain ((float) std::pow (10.0, o.inputGainDb / 20.0));
    const bool stereoInput = input.samples.getNumChannels() > 1;

    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    MorvaneAudioProcessor processor;
    if (! kxrender::setUpChannels (processor, stereoInput))
        return fail ("the processor refuses the channel layout");
    if (! applyPreset (processor, o))
        return 1;
    kxrender::prepareForRender (processor, o.quality, input.sampleRate, o.block);

    kxrender::EventPlayer events (processor, o.events);
    std::string error;
    if (! events.check (error))
        return fail (error);
    auto output = kxrender::renderPerformance (processor, input.samples, { o.block, o.keepLatency }, &events);
    if (! events.getFailure().empty())
        return fail (events.getFailure());
    const int length = output.getNumSamples();

    const auto inLufs = kxrender::integratedLoudness (input.samples, input.sampleRate);
    const auto outLufs = kxrender::integratedLoudness (output, input.sampleRate);
    const auto character = kxrender::characterOf (input.samples, output, input.sampleRate);
    const auto peak = kxrender::normaliseIfAsked (output, o.normalise);
    if (! kxrender::writeWav (o.output, output, input.sampleRate, o.floatOutput ? 32 : 24))
        return 1;

    static const char* qualityNames[] = { "normal (2x)", "ultra (4x)", "offline (8x)" };
    std::printf ("%s: %.1f s at %.0f Hz, quality %s, latency %d samples%s\n", o.output.c_str(), length / input.sampleRate,
                 input.sampleRate, qualityNames[processor.getOversamplingChoice()], processor.getLatencySamples(),
                 o.keepLatency ? " (kept)" : " (removed)");
    std::printf ("loudness: input %.1f LUFS, output %.1f LUFS; output peak %.1f dBFS\n", inLufs, outLufs,
                 20.0 * std::log10 (std::max (1.0e-10, (double) peak)));
    std::printf ("character: nonlinear share %.1f dB, spectral centroid %.0f Hz\n", character.nonlinearDb, character.centroidHz);
    if (input.sineHz > 0.0)
    {
        // Measured after the first 400 ms, where the chain still fades in and settles.
        kxtest::HarmonicResidualSettings settings;
        settings.fundamentalHz = input.sineHz;
        const int skip = std::min (length, (int) (0.4 * input.sampleRate));
        const auto residual = kxtest::measureHarmonicResidual (output.getReadPointer (0) + skip, length - skip, input.sampleRate, settings);
        if (! residual.windowDb.empty())
            std::printf ("residual: worst 10 ms %.1f dB at %.2f s\n", residual.worstDb, residual.worstSeconds + skip / input.sampleRate);
    }
    return 0;
}
