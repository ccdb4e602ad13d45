// Renders a file through a chain stage on the product's parameter tree: the
// stage is built, its parameters set by ID (--set), prepared at the file's
// rate times the oversampling factor, and run block by block as the
// processor runs it.

#include "tools/stage_render/StageRegistry.h"

#include "processor/parameters/MorvaneParameters.h"
#include "tests/support/ParameterTreeProcessor.h"

#include <cstdio>

namespace kxrender
{

namespace
{
    // Prints one line for each parameter whose ID starts with one of the prefixes; an empty list
    // selects all of them.
    void printParameters (juce::AudioProcessorValueTreeState& tree, juce::AudioProcessor& processor,
                          const std::vector<juce::String>& prefixes)
    {
        for (auto* p : processor.getParameters())
        {
            // Parameters without a range have nothing to print here and are skipped.
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
            if (ranged == nullptr)
                continue;
            const auto id = ranged->getParameterID();
            bool listed = prefixes.empty();
            for (const auto& prefix : prefixes)
                listed = listed || id.startsWith (prefix);
            if (! listed)
                continue;
            const auto& range = ranged->getNormalisableRange();
            // The default is stored normalised from 0 to 1 and is converted to the parameter's own
            // units, so on a linear range of 0 to 10 a stored 0.5 prints as 5.
            std::printf ("%-28s %g .. %g, default %g\n", id.toRawUTF8(), (double) range.start, (double) range.end,
                         (double) range.convertFrom0to1 (ranged->getDefaultValue()));
        }
        juce::ignoreUnused (tree);
    }
} // namespace

std::string applySetting (kxtest::ParameterTreeProcessor& tree, const std::string& assignment)
{
    // The last equals sign separates the two parts, so "OVD1-Drive=7.5" sets OVD1-Drive to 7.5.
    const auto eq = assignment.rfind ('=');
    if (eq == std::string::npos)
        return "--set needs ID=VALUE, got \"" + assignment + "\"";
    const juce::String id (assignment.substr (0, eq));
    auto* parameter = tree.parameters.getParameter (id);
    if (parameter == nullptr)
        return "unknown parameter ID \"" + id.toStdString() + "\" (see STAGE --list)";
    double number = 0.0;
    // Switches and choices need a number too, as words are refused. "ID=" leaves an empty text,
    // which also fails.
    if (! parseNumber (assignment.substr (eq + 1), number))
        return "bad value in \"" + assignment + "\"";
    const auto& range = parameter->getNormalisableRange();
    // A value outside the range is announced but does not stop the run.
    if (number < range.start || number > range.end)
        std::printf ("%s: %g is outside %g .. %g, the nearest end is used\n", id.toRawUTF8(), number, (double) range.start, (double) range.end);
    tree.setPlain (id, (float) number);
    return {};
}

// Settings take effect in the tree as they are read, so a later --set of the same ID wins. With
// "--set" at index 4 the function returns 1 with i at 5, and the caller's loop goes on at 6. An
// option that lacks its value returns 0 and ends in the caller's "unknown or incomplete" message.
int parseSharedOption (const Arguments& args, size_t& i, kxtest::ParameterTreeProcessor& tree, int& block, bool& normalise)
{
    const auto& a = args[i];
    const bool hasValue = i + 1 < args.size();
    if (a == "--set" && hasValue)
    {
        if (const auto error = applySetting (tree, args[++i]); ! error.empty())
            return -fail (error);
        return 1;
    }
    if (a == "--block" && hasValue)
    {
        // atoi gives 0 for text that is not a number, which the range check then refuses.
        block = std::atoi (args[++i].c_str());
        if (block < 1 || block > 65536)
            return -fail ("--block must be 1 to 65536");
        return 1;
    }
    if (a == "--normalise")
    {
        normalise = true;
        return 1;
    }
    return 0;
}

void printTreeParameters (kxtest::ParameterTreeProcessor& tree, const std::vector<juce::String>& prefixes)
{
    printParameters (tree.parameters, tree, prefixes);
}

namespace
{
    // Runs a stage through its own prepare, process and reset. It owns the stage, while the
    // parameter tree the stage was built on belongs to the caller and must outlive it.
    class TreeStageUnderTest : public StageUnderTest
    {
    public:
        explicit TreeStageUnderTest (std::unique_ptr<ParameterConnectedProcessor> s) : stage (std::move (s)) {}

        void prepare (const juce::dsp::ProcessSpec& newSpec) override
        {
            spec = newSpec;
            // The layout flag goes in before the preparation, as in runTreeStage.
            stage->isStereo = spec.numChannels > 1;
            stage->prepare (spec);
        }
        void process (juce::dsp::AudioBlock<float> block) override
        {
            stage->process (juce::dsp::ProcessContextReplacing<float> (block));
        }
        void reset() override
        {
            stage->reset();
            // Uses the spec saved by the last prepare(), so prepare() must have been called before
            // reset().
            stage->prepare (spec);
        }

    private:
        std::unique_ptr<ParameterConnectedProcessor> stage;
        juce::dsp::ProcessSpec spec {};
    };

    // Sends preparation, blocks and restarts through the functions supplied with the stage instead
    // of the stage's own methods.
    class DrivenStageUnderTest : public StageUnderTest
    {
    public:
        DrivenStageUnderTest (std::unique_ptr<ParameterConnectedProcessor> s, StageDrive d,
                              std::function<void (ParameterConnectedProcessor&)> r)
            : stage (std::move (s)), drive (std::move (d)), restart (std::move (r))
        {
        }

        void prepare (const juce::dsp::ProcessSpec& spec) override
        {
            stage->isStereo = spec.numChannels > 1;
            // Blocks come here with the channels the caller chose and are never widened, so the
            // flag is false even for a drive with widenMono set.
            drive.prepare (*stage, spec, false);
        }
        void process (juce::dsp::AudioBlock<float> block) override { drive.process (*stage, block); }
        void reset() override { restart (*stage); }

    private:
        std::unique_ptr<ParameterConnectedProcessor> stage;
        StageDrive drive;
        std::function<void (ParameterConnectedProcessor&)> restart;
    };
} // namespace

std::unique_ptr<StageUnderTest> makeTreeStage (std::unique_ptr<ParameterConnectedProcessor> stage)
{
    return std::make_unique<TreeStageUnderTest> (std::move (stage));
}

std::unique_ptr<StageUnderTest> makeDrivenStage (std::unique_ptr<ParameterConnectedProcessor> stage, StageDrive drive,
                                                 std::function<void (ParameterConnectedProcessor&)> restart)
{
    return std::make_unique<DrivenStageUnderTest> (std::move (stage), std::move (drive), std::move (restart));
}

int runTreeStage (const Arguments& args, const std::vector<juce::String>& prefixes, const StageFactory& create, const StageReport& describe,
                  const StageDrive& drive)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    // Created after the JUCE initialiser and before the stage, so the stage is destroyed first and
    // the tree it refers to is still there.
    kxtest::ParameterTreeProcessor tree { MorvaneParameters::createParameterLayout() };

    if (! args.empty() && args[0] == "--list")
    {
        printParameters (tree.parameters, tree, prefixes);
        return 0;
    }
    if (args.size() < 2)
        return fail ("usage: stage_render STAGE IN.wav|guitar-di OUT.wav [--set ID=VALUE]... [--oversample 1|2|4|8] "
                     "[--block N] [--input-volts V] [--normalise] | STAGE --list");

    // treeStage passes no drive, which leaves process empty; that is how the two kinds of stage
    // are told apart.
    const bool driven = drive.process != nullptr;
    // Driven stages default to the file's rate, the others to 4 times that rate.
    int oversample = driven ? 1 : 4, block = 256;
    double inputVolts = 1.0;
    bool normalise = false;
    // The first two arguments are the input and output names, so options start at index 2.
    for (size_t i = 2; i < args.size(); ++i)
    {
        const auto& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (const auto shared = parseSharedOption (args, i, tree, block, normalise); shared != 0)
        {
            if (shared < 0)
                return 1;
        }
        else if (a == "--oversample" && hasValue)
        {
            oversample = std::atoi (args[++i].c_str());
            if (oversample != 1 && oversample != 2 && oversample != 4 && oversample != 8)
                return fail ("--oversample must be 1, 2, 4 or 8");
        }
        else if (a == "--input-volts" && hasValue)
        {
            if (! parseNumber (args[++i], inputVolts) || ! (inputVolts > 0.0 && inputVolts < 1000.0))
                return fail ("--input-volts must be above 0 and below 1000");
        }
        else
            return fail ("unknown or incomplete option \"" + a + "\"");
    }

    Audio audio;
    if (! readInput (args[0], 2, audio))
        return 1;
    // Scales the input so that full scale stands for the given voltage: with 2 V a peak of 0.25
    // reaches the stage as 0.5. The output is not scaled back, so the reported peak includes this
    // gain.
    audio.samples.applyGain ((float) inputVolts);

    const bool widened = drive.widenMono && audio.samples.getNumChannels() == 1;
    if (widened)
    {
        // The third argument keeps the existing samples. Without it channel 0 could be lost before
        // it is copied to channel 1.
        audio.samples.setSize (2, audio.samples.getNumSamples(), true);
        audio.samples.copyFrom (1, 0, audio.samples, 0, 0, audio.samples.getNumSamples());
    }

    // Built after the options are read, so the tree already holds the values given with --set.
    auto stage = create (tree.parameters);
    const int channels = audio.samples.getNumChannels();
    stage->isStereo = channels > 1;
    // Rate and block size are those after up-sampling: 48 kHz, factor 4 and blocks of 256 give 192
    // kHz and 1024 samples, the largest block the callback below receives.
    const juce::dsp::ProcessSpec spec { audio.sampleRate * oversample, (juce::uint32) (block * oversample), (juce::uint32) channels };
    if (driven)
        drive.prepare (*stage, spec, widened);
    else
        stage->prepare (spec);
    // With a factor of 1 the signal still passes through here, so both kinds of stage share one
    // block loop.
    renderOversampled (audio.samples, oversample, block, [&] (juce::dsp::AudioBlock<float>& up) {
        if (driven)
            drive.process (*stage, up);
        else
            stage->process (juce::dsp::ProcessContextReplacing<float> (up));
    });

    const float peak = normaliseIfAsked (audio.samples, normalise);
    if (! writeWav (args[1], audio.samples, audio.sampleRate))
        return 1;
    std::printf ("rendered %d samples x %d channels at %g Hz (stage at %g Hz), output peak %.4f%s\n",
                 audio.samples.getNumSamples(), channels, audio.sampleRate, audio.sampleRate * oversample, (double) peak,
                 normalise ? " before normalising" : "");
    // Asked for after the render, since figures such as the solver counts build up in the stage
    // while it runs.
    if (describe)
        std::printf ("%s\n", describe (*stage).c_str());
    return 0;
}

} // namespace kxrender
