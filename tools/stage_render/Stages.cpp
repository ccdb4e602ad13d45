// The stages stage_render can render through.  To add one: include its
// header, add a line to the table, and link its library in CMakeLists.txt.

#include "tools/stage_render/StageRegistry.h"

#include "dsp/cabinet/speaker/SpeakerDynamicsProcessor.h"
#include "dsp/stages/amp/AmpProcessor.h"
#include "dsp/stages/delay/DelayProcessor.h"
#include "dsp/stages/eq/EQProcessor.h"
#include "dsp/stages/eq/PreCabFiltersProcessor.h"
#include "dsp/stages/overdrive/DO808Processor.h"
#include "dsp/stages/overdrive/MaxonDO808XImpl.h"
#include "dsp/stages/overdrive/SaffrelProcessor.h"
#include "dsp/stages/reverb/ReverbProcessor.h"

namespace kxrender
{

namespace
{
    // Adds up the solver counts of both models, so the average covers them together: 3000
    // iterations in 1000 solves print as 3.000000. Without any solve it reports 0 rather than
    // dividing by zero.
    std::string vazSolverReport (DO808Processor& stage)
    {
        // This is a copy, so adding the second model's counts does not change those kept by the
        // first.
        auto stats = stage.getModel (0).getImpl().newtonStatistics();
        stats += stage.getModel (1).getImpl().newtonStatistics();
        return "Newton iterations per solve " + std::to_string (stats.solves > 0 ? (double) stats.iterations / (double) stats.solves : 0.0)
             + ", failures " + std::to_string (stats.failures) + ", step limit reached " + std::to_string (stats.unconverged);
    }

    // The graphic EQ and the reverb: the processor writes the spec and pushes
    // every parameter; the reverb's flags follow the block's channels.
    void prepareEQ (EQProcessor& eq, const juce::dsp::ProcessSpec& spec, bool)
    {
        // The unnamed flag for a widened input is not needed here or in prepareReverb: neither
        // stage asks for widening, so it is false.
        eq.spec = spec;
        eq.pushAllParameters();
    }

    void processEQ (EQProcessor& eq, juce::dsp::AudioBlock<float>& block)
    {
        eq.process (juce::dsp::ProcessContextReplacing<float> (block));
    }

    void prepareReverb (ReverbProcessor& reverb, const juce::dsp::ProcessSpec& spec, bool)
    {
        // Set before the preparation, and again on each one, so that a change between one and two
        // channels is picked up.
        reverb.singleChannel = spec.numChannels == 1;
        reverb.prepareWithSpec (spec);
    }

    void processReverb (ReverbProcessor& reverb, juce::dsp::AudioBlock<float>& block)
    {
        reverb.processStep (block);
    }

    // The delay runs a one-channel file as two copies of it (so that
    // ping-pong is heard), with the pan normalisation of the centre.
    void prepareDelay (DelayProcessor& delay, const juce::dsp::ProcessSpec& spec, bool widened)
    {
        // A one-channel file arrives here already widened: the spec has two channels,
        // inputIsDuplicatedMono is true and monoLayout false. An unwidened one-channel spec, as
        // DrivenStageUnderTest can pass, sets monoLayout and takes the mono path in processDelay.
        delay.inputIsDuplicatedMono = widened;
        delay.monoLayout = spec.numChannels == 1;
        delay.isStereo = ! delay.monoLayout;
        delay.pushAllParameters();
        delay.getModel().prepareToPlay (spec.sampleRate, (int) spec.maximumBlockSize);
        delay.getModel().setMixNormalisation (0.5f);
    }

    void processDelay (DelayProcessor& delay, juce::dsp::AudioBlock<float>& block)
    {
        // Parameter changes are taken over once per block, ahead of the audio.
        delay.updateChangedParameters();
        // The layout was fixed in prepareDelay, so that must have run first. The stereo path reads
        // channel 1, which a one-channel block does not have.
        if (delay.monoLayout)
            delay.getModel().processMono (block.getChannelPointer (0), (int) block.getNumSamples());
        else
            delay.getModel().process (block.getChannelPointer (0), block.getChannelPointer (1), (int) block.getNumSamples());
    }

    // Called after the render. A model error replaces the whole line; otherwise the figures are
    // those of model 0 alone. The drive is a sum because gains in dB add: 6 dB with a trim of -2
    // dB prints as 4 dB.
    std::string speakerReport (kx::speaker::SpeakerDynamicsProcessor& stage)
    {
        if (stage.getModelError().isNotEmpty())
            return "speaker models not loaded (bypassed): " + stage.getModelError().toStdString();
        const auto& model = stage.getModel (0);
        return std::to_string (model.usesTwelveUnitModel() ? 12 : 20) + "-unit networks at "
             + std::to_string ((int) model.getNetworkRate()) + " Hz, drive " + std::to_string (model.getInputGainDb() + model.getInputTrimDb())
             + " dB, mix " + std::to_string (model.getAmount());
    }
} // namespace

const std::vector<StageEntry>& stages()
{
    // Built on the first call and kept for the life of the program, so references to its entries
    // stay valid. An empty prefix list means every parameter to printParameters, so precab passes
    // a text that no ID starts with and its --list prints nothing. runTreeStage does not read
    // rateFactor: stages made with treeStage render at 4 times the file's rate by default, and
    // precab and zolt need --oversample 1 to run at the device rate.
    static const std::vector<StageEntry> table {
        { "amp", "the amp model alone with its 45 controls (amp --list)", runAmpModel, {}, makeAmpModel, 2 },
        treeStage<DO808Processor> ("vaz1", "VAZ-1 overdrive pedal (OVD1-Drive, -Tone, -Level)", { "OVD1-" }, vazSolverReport),
        treeStage<SaffrelProcessor> ("saffrel", "Saffrel Sky overdrive pedal (Saffrel-Sky-Drive, -Blue, -White, -Level)", { "Saffrel-Sky-" }),
        { "cabinet", "the two cabinets and their microphones, or user IRs (Speaker-*)", runCabinet, { "Speaker-" }, makeCabinet, 1 },
        treeStage<AmpProcessor> ("ampstage", "the amp stage: both models on the amp parameters (Channel-*, Amp-*)", { "Channel-", "Amp-" }),
        treeStage<PreCabFiltersProcessor> ("precab", "pre-cabinet voicing EQ (no parameters; --oversample 1 for the device rate)",
                                           { "(no parameters)" }),
        drivenStage<EQProcessor> ("eq", "10-band graphic EQ (EQ-*), at the device rate", { "EQ-" }, prepareEQ, processEQ,
                                  [] (EQProcessor& eq) { eq.pushAllParameters(); }),
        drivenStage<DelayProcessor> ("delay", "bucket-brigade delay (Delay-*; a mono file runs as a widened stereo pair), at the device rate",
                                     { "Delay-" }, prepareDelay, processDelay, [] (DelayProcessor& delay) { delay.getModel().reset(); }, true),
        drivenStage<ReverbProcessor> ("reverb", "reverb (Reverb-*), at the device rate", { "Reverb-" }, prepareReverb, processReverb,
                                      [] (ReverbProcessor& reverb) { reverb.clearTails(); }),
        treeStage<kx::speaker::SpeakerDynamicsProcessor> ("zolt", "speaker dynamics after the cabinet (ZOLT-Amount; runs at the device rate: --oversample 1)",
                                                          { "ZOLT-", "Speaker-Left-Enable", "Speaker-Right-Enable" }, speakerReport, 1),
    };
    return table;
}

} // namespace kxrender
