// Renders a file through the cabinet stage at the file's own rate (the stage
// runs at the device rate, after the down-sampler), with the stock grids or
// the player's own IRs, and can write the mixed IR the stage convolves with.

#include "tools/stage_render/StageRegistry.h"

#include "dsp/cabinet/CabProcessor.h"
#include "dsp/cabinet/ExternalIRProcessorManager.h"
#include "processor/parameters/MorvaneParameters.h"

#include <cstdio>

namespace kxrender
{

namespace
{
    // Swallows what is sent to the JUCE logger. With no logger set, JUCE passes such text to the
    // debug output, where it could mix with the messages printed here.
    struct QuietLog : juce::Logger
    {
        void logMessage (const juce::String&) override {}
    };
} // namespace

namespace
{
    // Adapts the cabinet to the stage interface. Its IRs are built on the calling thread, so a
    // microphone switch is worked off in betweenBlocks() at a known point between two blocks.
    class CabinetUnderTest : public StageUnderTest
    {
    public:
        explicit CabinetUnderTest (juce::AudioProcessorValueTreeState& tree) : cab (tree, CabProcessor::BuildThread::caller)
        {
            // Two taps, unlike any stock IR.
            juce::AudioBuffer<float> ir (1, 64);
            // A new AudioBuffer holds undefined samples, so the 62 samples that are not taps must
            // be zeroed first.
            ir.clear();
            ir.setSample (0, 0, 1.0f);
            // With the tap at 0 this gives y[n] = x[n] - 0.4 x[n - 17], a second arrival about
            // 0.35 ms later at 48 kHz.
            ir.setSample (0, 17, -0.4f);
            for (int c = 0; c < 2; ++c)
                cab.loadExternalIR (c, ir, 48000.0);
        }

        void prepare (const juce::dsp::ProcessSpec& spec) override
        {
            // The layout flag and the rate are plain members that must be set before
            // prepareWithSpec(), in the same order as in runCabinet.
            cab.isStereo = spec.numChannels > 1;
            cab.sampleRate = spec.sampleRate;
            cab.prepareWithSpec (spec);
        }
        void process (juce::dsp::AudioBlock<float> block) override { cab.process (juce::dsp::ProcessContextReplacing<float> (block)); }
        void reset() override { cab.reset(); }
        void betweenBlocks() override { cab.buildPendingIRs(); }

    private:
        CabProcessor cab;
    };
} // namespace

std::unique_ptr<StageUnderTest> makeCabinet (juce::AudioProcessorValueTreeState& tree)
{
    return std::make_unique<CabinetUnderTest> (tree);
}

int runCabinet (const Arguments& args)
{
    // Declared first so that JUCE's message manager outlives the parameter tree and the cabinet
    // below.
    juce::ScopedJuceInitialiser_GUI juceInit;
    QuietLog quiet;
    juce::Logger::setCurrentLogger (&quiet);
    // Clears the global logger pointer on every return path. It is declared after quiet and
    // therefore destroyed before it, so the pointer never outlives the object.
    const struct Restore { ~Restore() { juce::Logger::setCurrentLogger (nullptr); } } restore;

    kxtest::ParameterTreeProcessor tree { MorvaneParameters::createParameterLayout() };

    // Handled before the argument count is checked, since --list stands alone.
    if (! args.empty() && args[0] == "--list")
    {
        printTreeParameters (tree, { "Speaker-" });
        std::printf ("microphones: 0-4 modern cabinet, 5-9 vintage cabinet (Dynamic 57, Tube 67, Dynamic 7A, Ribbon 121, Dynamic R20), 10 External IR\n");
        return 0;
    }
    if (args.size() < 2)
        return fail ("usage: stage_render cabinet IN.wav|guitar-di OUT.wav [--set Speaker-...=VALUE]... [--block N] "
                     "[--user-ir-left FILE] [--user-ir-right FILE] [--save-ir FILE] [--normalise] | cabinet --list");

    int block = 256;
    bool normalise = false;
    std::string userIR[2], saveIR;
    for (size_t i = 2; i < args.size(); ++i)
    {
        const auto& a = args[i];
        const bool hasValue = i + 1 < args.size();
        // A match moves i onto the option's value, so the loop continues behind it. A negative
        // result means the message is already printed.
        if (const auto shared = parseSharedOption (args, i, tree, block, normalise); shared != 0)
        {
            if (shared < 0)
                return 1;
        }
        else if ((a == "--user-ir-left" || a == "--user-ir-right") && hasValue)
            userIR[a == "--user-ir-left" ? 0 : 1] = args[++i];
        else if (a == "--save-ir" && hasValue)
            saveIR = args[++i];
        else if (a == "--oversample" && hasValue)
            ++i; // accepted like every stage's; the cabinet always runs at the device rate
        else
            return fail ("unknown or incomplete option \"" + a + "\"");
    }

    Audio audio;
    if (! readInput (args[0], 2, audio))
        return 1;

    CabProcessor cab (tree.parameters, CabProcessor::BuildThread::caller);
    for (int c = 0; c < 2; ++c)
    {
        // A side without a user IR keeps the microphone chosen in the tree.
        if (userIR[c].empty())
            continue;
        QuorelBuffer ir;
        double rate = 0.0;
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (userIR[c]);
        // The file's rate comes back through the last argument and goes to loadExternalIR with the
        // samples.
        if (const auto result = ExternalIRProcessorManager::loadImpulseResponseFile (file, ir, true, 0.0, &rate);
            result.failed())
            return fail (result.getErrorMessage().toStdString());
        if (! cab.loadExternalIR (c, ir, rate))
            return fail ("the cabinet refused " + userIR[c]);
        const char* side = c == 0 ? "Left" : "Right";
        // This runs after the options are parsed, so a user IR overrides a microphone given with
        // --set for the same side.
        tree.setPlain (juce::String ("Speaker-") + side + "-Microphone", 10.0f);
        tree.setPlain (juce::String ("Speaker-") + side + "-External-IR", 1.0f);
    }

    const int channels = audio.samples.getNumChannels();
    cab.isStereo = channels > 1;
    cab.sampleRate = audio.sampleRate;
    // The settings and user IRs must be in place by now, because the render loop makes no
    // buildPendingIRs() call.
    cab.prepareWithSpec ({ audio.sampleRate, (juce::uint32) block, (juce::uint32) channels });
    if (! cab.isReady())
        return fail ("the cabinet has no IR (are both cabinets' grids or IRs there?)");

    for (int start = 0; start < audio.samples.getNumSamples(); start += block)
    {
        // The last block may be shorter: 1000 samples in blocks of 256 run as 256, 256, 256 and
        // 232.
        const auto n = juce::jmin (block, audio.samples.getNumSamples() - start);
        juce::dsp::AudioBlock<float> part (audio.samples.getArrayOfWritePointers(), (size_t) channels, (size_t) start, (size_t) n);
        cab.process (juce::dsp::ProcessContextReplacing<float> (part));
    }

    // The peak is taken before any scaling, so the report shows the cabinet's real output level.
    const float peak = normaliseIfAsked (audio.samples, normalise);
    if (! writeWav (args[1], audio.samples, audio.sampleRate))
        return 1;

    // The mix is not touched by --normalise. Its file carries the render's rate, and if writing it
    // fails the rendered output is already on disk.
    const auto mix = cab.getLatestMix();
    if (! saveIR.empty() && ! writeWav (saveIR, mix, audio.sampleRate))
        return 1;

    std::printf ("rendered %d samples x %d channels at %g Hz, output peak %.4f%s\n", audio.samples.getNumSamples(), channels,
                 audio.sampleRate, (double) peak, normalise ? " before normalising" : "");
    std::printf ("mixed IR %d samples, output gain %.3f dB\n", mix.getNumSamples(), (double) cab.convolution.getOutputGainDb());
    return 0;
}

} // namespace kxrender
