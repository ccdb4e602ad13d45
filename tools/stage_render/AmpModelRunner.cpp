// The amp model alone, as amp_render has always run it: a channel and any of
// the 45 controls by name or index, at a multiple of the file's rate.
//
//   amp IN.wav OUT.wav [options]
//     --channel clean|drive1|drive2   preamp channel (default drive1)
//     --set NAME=VALUE                any of the 45 controls by name or index, repeatable
//     --oversample 1|2|4|8            run the model at a multiple of the file's rate (default 4)
//     --input-volts V                 volts at digital full scale of the input (default 1)
//     --path preamp|full              model path (default full: preamp and power amp)
//     --normalise                     scale the result to -1 dBFS peak
//   amp --list                        the controls and their defaults
//
// The first channel of the input is used; the output is mono, 24-bit.

#include "tools/stage_render/StageRegistry.h"

#include "dsp/amp/QRTMorvane100.h"
#include "dsp/amp/QRTMorvane100Impl.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace kx::amp;

namespace kxrender
{

namespace
{
    // Names are tried before numbers, and the first match wins. Blanks around either name are
    // ignored but case counts. Returns -1 when nothing fits, which the caller must test before
    // using the index.
    int findParameter (const std::string& name)
    {
        for (int i = 0; i < numAmpParameters; ++i)
            if (name == ampParameterInfo[i].name || juce::String (name).trim() == juce::String (ampParameterInfo[i].name).trim())
                return i;
        char* end = nullptr;
        const long index = std::strtol (name.c_str(), &end, 10);
        // The whole text must be a number within the table: "12" gives 12, while "12x" stops at
        // the x and is refused, as is a negative index.
        if (end != name.c_str() && *end == 0 && index >= 0 && index < numAmpParameters)
            return static_cast<int> (index);
        return -1;
    }

    // The number printed first is the index that --set accepts in place of the name.
    void printParameters()
    {
        for (int i = 0; i < numAmpParameters; ++i)
            std::printf ("%2d  \"%s\"  default %g\n", i, ampParameterInfo[i].name, static_cast<double> (ampParameterInfo[i].defaultValue));
    }
} // namespace

namespace
{
    // One model per channel, run in double precision as the amp stage runs them.
    class AmpModelUnderTest : public StageUnderTest
    {
    public:
        // Builds the models afresh, so no signal state survives a new spec. The chosen channel
        // does, because it is kept in a member and given to each new model.
        void prepare (const juce::dsp::ProcessSpec& newSpec) override
        {
            spec = newSpec;
            models.clear();
            for (juce::uint32 c = 0; c < spec.numChannels; ++c)
            {
                models.push_back (std::make_unique<QRTMorvane100> (44100.0f));
                models.back()->setParameter (pChannel, channel);
                // The rate given at construction is only a start; this sets the one the stage will
                // run at.
                models.back()->prepare ((float) spec.sampleRate);
            }
            // Sized here for the largest block, so that process need not allocate.
            work.assign (spec.maximumBlockSize, 0.0);
        }
        void process (juce::dsp::AudioBlock<float> block) override
        {
            // Bounded by what prepare was told: samples past the maximum block size and channels
            // without a model are left as they came. Before prepare both limits are zero and the
            // block passes unchanged.
            const auto n = juce::jmin (block.getNumSamples(), work.size());
            for (size_t c = 0; c < juce::jmin (block.getNumChannels(), models.size()); ++c)
            {
                auto* samples = block.getChannelPointer (c);
                for (size_t i = 0; i < n; ++i)
                    work[i] = samples[i];
                // Runs in place, with the same buffer as input and output. The conversion to
                // double and back happens around it because the block is float.
                models[c]->process (work.data(), work.data(), (int) n);
                for (size_t i = 0; i < n; ++i)
                    samples[i] = (float) work[i];
            }
        }
        // Resets each model's core in place; the models are not rebuilt, so prepare need not be
        // called again.
        void reset() override
        {
            for (auto& model : models)
                model->getCore().reset();
        }
        // Positions 0, 1 and 2 become 0, 0.5 and 1, the values that runAmpModel gives to clean,
        // drive1 and drive2. The switch holds a pointer to this stage and must not be used after
        // the stage is gone.
        std::vector<Switch> ownSwitches() override
        {
            return { { "channel", 3, [this] (int position)
                       {
                           // Stored as well as applied, so a switch thrown before prepare, when
                           // there are no models yet, still counts.
                           channel = 0.5f * (float) position;
                           for (auto& model : models)
                               model->setParameter (pChannel, channel);
                       } } };
        }

    private:
        juce::dsp::ProcessSpec spec {};
        // Position 1 of the switch, the same channel as the command line's default.
        float channel = 0.5f;
        std::vector<std::unique_ptr<QRTMorvane100>> models;
        // One buffer serves all channels, as they are processed one after another.
        std::vector<double> work;
    };
} // namespace

// The parameter state is not consulted: the stage takes its channel from its own switch.
std::unique_ptr<StageUnderTest> makeAmpModel (juce::AudioProcessorValueTreeState&)
{
    return std::make_unique<AmpModelUnderTest>();
}

// Reads all options before it opens the input, so a bad one ends the run with nothing written.
// Then it sets up the model, renders the samples in place and writes them at the file's own rate.
int runAmpModel (const Arguments& args)
{
    if (! args.empty() && args[0] == "--list")
    {
        printParameters();
        return 0;
    }
    if (args.size() < 2)
        return fail ("usage: amp_render IN.wav OUT.wav [--channel clean|drive1|drive2] [--set NAME=VALUE]... "
                     "[--oversample N] [--input-volts V] [--path preamp|full] [--normalise] | --list");

    float channelValue = 0.5f;
    int oversample = 4;
    double inputVolts = 1.0;
    bool preampPath = false, normalise = false;
    std::vector<std::pair<int, float>> settings;

    for (std::size_t i = 2; i < args.size(); ++i)
    {
        const std::string& a = args[i];
        // An option that lacks its value as the last argument matches none of the branches below
        // and ends in the final else, hence "incomplete" in that message.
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
            // Split at the last equals sign, so a control's name may contain one: "A=B=3" sets
            // "A=B" to 3.
            const auto eq = s.rfind ('=');
            if (eq == std::string::npos)
                return fail ("--set needs NAME=VALUE, got \"" + s + "\"");
            const int index = findParameter (s.substr (0, eq));
            if (index < 0)
                return fail ("unknown control \"" + s.substr (0, eq) + "\" (see --list)");
            double v = 0.0;
            if (! parseNumber (s.substr (eq + 1), v))
                return fail ("bad value in \"" + s + "\"");
            // Only collected here, since the model does not exist yet. The order is kept, so the
            // last of several values for one control is the one that stays.
            settings.emplace_back (index, static_cast<float> (v));
        }
        else if (a == "--oversample" && hasValue)
        {
            // Text that is not a number gives 0, which the test below refuses.
            oversample = std::atoi (args[++i].c_str());
            if (oversample != 1 && oversample != 2 && oversample != 4 && oversample != 8)
                return fail ("--oversample must be 1, 2, 4 or 8");
        }
        else if (a == "--input-volts" && hasValue)
        {
            inputVolts = std::atof (args[++i].c_str());
            // Written as a negated range so that NaN, for which both comparisons are false, is
            // refused too.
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

    Audio audio;
    if (! readInput (args[0], 1, audio))
        return 1;
    // From here a sample's value is in volts: with --input-volts 2, a sample of 0.5 reaches the
    // model as 1.0.
    audio.samples.applyGain (static_cast<float> (inputVolts));

    // A 48 kHz file at the default factor of 4 runs the model at 192 kHz.
    const double modelRate = audio.sampleRate * oversample;
    QRTMorvane100 model (44100.0f);
    model.setParameter (pChannel, channelValue);
    // Applied after the channel, so a --set that names the channel control overrides --channel.
    for (const auto& [index, value] : settings)
        model.setParameter (index, value);
    model.prepare (static_cast<float> (modelRate));
    model.getCore().setMode (preampPath ? 1 : 0);

    constexpr int block = 256;
    // Room for one block at the raised rate: 256 samples at a factor of 4 become 1024.
    std::vector<double> work (static_cast<std::size_t> (block * oversample));
    // The callback gets each block at the raised rate and must leave its result in it. Channel 0
    // is enough because the input was read as one channel.
    renderOversampled (audio.samples, oversample, block, [&] (juce::dsp::AudioBlock<float>& up)
    {
        const int m = static_cast<int> (up.getNumSamples());
        for (int i = 0; i < m; ++i)
            work[static_cast<std::size_t> (i)] = static_cast<double> (up.getSample (0, i));
        model.process (work.data(), work.data(), m);
        for (int i = 0; i < m; ++i)
            up.setSample (0, i, static_cast<float> (work[static_cast<std::size_t> (i)]));
    });

    const auto stats = model.getCore().newtonStatistics();
    // The peak is the one before any scaling, and the report says so when the result was
    // normalised.
    const float peak = normaliseIfAsked (audio.samples, normalise);
    if (! writeWav (args[1], audio.samples, audio.sampleRate))
        return 1;

    // The average falls back to 0 when there were no solves, which avoids dividing by zero.
    std::printf ("rendered %d samples at %g Hz (model at %g Hz), output peak %.4f%s, Newton iterations per solve %.3f, failures %llu\n",
                 audio.samples.getNumSamples(), audio.sampleRate, modelRate, static_cast<double> (peak), normalise ? " before normalising" : "",
                 stats.solves > 0 ? static_cast<double> (stats.iterations) / static_cast<double> (stats.solves) : 0.0,
                 static_cast<unsigned long long> (stats.failures));
    return 0;
}

} // namespace kxrender
