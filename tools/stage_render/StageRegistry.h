#pragma once

// The stages stage_render knows.  Each is one entry of the table in Stages.cpp:
// a name for the command line, a line of description and the function that
// renders a file through it.  A chain stage built on ParameterConnectedProcessor
// needs nothing but treeStage<TheStage> (the parameter-ID prefixes it reads).

#include "tools/stage_render/RenderSupport.h"

#include "dsp/stages/base/ParameterConnectedProcessor.h"
#include "tests/support/ParameterTreeProcessor.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kxrender
{

using Arguments = std::vector<std::string>;

/** A stage as the processor runs it, in memory: prepared for a spec, a block
    at a time in place, and started afresh.  The stage tests walk the table
    through it. */
class StageUnderTest
{
public:
    virtual ~StageUnderTest() = default;
    /** As the processor prepares the stage (rate, block size, channels). */
    virtual void prepare (const juce::dsp::ProcessSpec& spec) = 0;
    /** One block in place, as the processor runs it; no larger than prepared. */
    virtual void process (juce::dsp::AudioBlock<float> block) = 0;
    /** Starts the stage afresh as the processor does: its own reset, and
        for a stage whose reset clears nothing by design, what the processor
        does instead (a new preparation). */
    virtual void reset() = 0;
    /** What the stage's other threads do while the audio thread waits for
        its next block (the cabinet builds the IRs its switches asked for). */
    virtual void betweenBlocks() {}

    /** A switch of the stage outside the parameter tree (the amp model's
        channel); it takes effect with the next block, also while processing. */
    struct Switch
    {
        std::string name;
        int positions;
        std::function<void (int)> set;
    };
    virtual std::vector<Switch> ownSwitches() { return {}; }
};

using StageMaker = std::function<std::unique_ptr<StageUnderTest> (juce::AudioProcessorValueTreeState&)>;

struct StageEntry
{
    const char* name;
    const char* description;
    /** Runs the stage with the arguments after its name ("IN OUT [options]" or
        "--list"); returns the process exit code. */
    std::function<int (const Arguments&)> run;
    /** The parameter-ID prefixes of its controls; its switches are the bool and
        choice parameters among them. */
    std::vector<juce::String> parameterPrefixes;
    /** Builds it on a parameter tree of the product. */
    StageMaker make;
    /** The processor runs it at this multiple of the device rate (the lowest
        oversampling for the pedals and the amp). */
    int rateFactor = 1;
};

/** Every registered stage, in the order of the table. */
const std::vector<StageEntry>& stages();

/** A stage of the chain, built on the product's parameter tree.  describe,
    when given, adds a line to the report after the render (solver counts ...). */
using StageFactory = std::function<std::unique_ptr<ParameterConnectedProcessor> (juce::AudioProcessorValueTreeState&)>;
using StageReport = std::function<std::string (ParameterConnectedProcessor&)>;

/** For a stage the processor drives itself (the graphic EQ, the delay, the
    reverb): how it is prepared and how a block runs through it, as the
    processor does it.  Such stages run at the device rate unless
    --oversample says otherwise; widenMono runs a one-channel input as two
    copies of it (one input, two outputs). */
struct StageDrive
{
    /** The bool tells whether the input was widened from one channel. */
    std::function<void (ParameterConnectedProcessor&, const juce::dsp::ProcessSpec&, bool)> prepare;
    std::function<void (ParameterConnectedProcessor&, juce::dsp::AudioBlock<float>&)> process;
    bool widenMono = false;
};

int runTreeStage (const Arguments& args, const std::vector<juce::String>& parameterPrefixes,
                  const StageFactory& create, const StageReport& describe, const StageDrive& drive = {});

/** A stage built on ParameterConnectedProcessor, run through its own prepare,
    process and reset (a new preparation after its reset, which for these
    stages clears nothing by design). */
std::unique_ptr<StageUnderTest> makeTreeStage (std::unique_ptr<ParameterConnectedProcessor> stage);

/** A stage the processor drives; `restart` is how the processor clears it. */
std::unique_ptr<StageUnderTest> makeDrivenStage (std::unique_ptr<ParameterConnectedProcessor> stage, StageDrive drive,
                                                 std::function<void (ParameterConnectedProcessor&)> restart);

template <typename Stage>
StageEntry treeStage (const char* name, const char* description, std::vector<juce::String> parameterPrefixes,
                      std::function<std::string (Stage&)> describe = {}, int rateFactor = 2)
{
    auto run = [prefixes = parameterPrefixes, describe] (const Arguments& args)
    {
        return runTreeStage (
            args, prefixes,
            [] (juce::AudioProcessorValueTreeState& tree) { return std::make_unique<Stage> (tree); },
            describe ? StageReport ([describe] (ParameterConnectedProcessor& s) { return describe (static_cast<Stage&> (s)); })
                     : StageReport {});
    };
    auto make = [] (juce::AudioProcessorValueTreeState& tree) { return makeTreeStage (std::make_unique<Stage> (tree)); };
    return { name, description, run, std::move (parameterPrefixes), make, rateFactor };
}

/** A stage that the processor drives: prepare (stage, spec), process (stage, block) and restart (stage). */
template <typename Stage>
StageEntry drivenStage (const char* name, const char* description, std::vector<juce::String> parameterPrefixes,
                        std::function<void (Stage&, const juce::dsp::ProcessSpec&, bool)> prepare,
                        std::function<void (Stage&, juce::dsp::AudioBlock<float>&)> process,
                        std::function<void (Stage&)> restart, bool widenMono = false)
{
    StageDrive drive { [prepare] (ParameterConnectedProcessor& s, const juce::dsp::ProcessSpec& spec, bool widened) { prepare (static_cast<Stage&> (s), spec, widened); },
                       [process] (ParameterConnectedProcessor& s, juce::dsp::AudioBlock<float>& block) { process (static_cast<Stage&> (s), block); },
                       widenMono };
    auto run = [prefixes = parameterPrefixes, drive] (const Arguments& args)
    {
        return runTreeStage (
            args, prefixes, [] (juce::AudioProcessorValueTreeState& tree) { return std::make_unique<Stage> (tree); }, {}, drive);
    };
    auto make = [drive, restart] (juce::AudioProcessorValueTreeState& tree)
    {
        return makeDrivenStage (std::make_unique<Stage> (tree), drive,
                                [restart] (ParameterConnectedProcessor& s) { restart (static_cast<Stage&> (s)); });
    };
    return { name, description, run, std::move (parameterPrefixes), make, 1 };
}

/** The amp model on its own, with its 45 controls (the former amp_render). */
int runAmpModel (const Arguments& args);
/** The amp model on its own, one per channel; its switch is the preamp channel. */
std::unique_ptr<StageUnderTest> makeAmpModel (juce::AudioProcessorValueTreeState&);

/** The cabinet stage at the file's rate, with its user IRs and the mixed IR written out. */
int runCabinet (const Arguments& args);
/** The cabinet stage building its IRs on the calling thread, both user-IR
    slots holding a short IR (so that the external-IR choice plays). */
std::unique_ptr<StageUnderTest> makeCabinet (juce::AudioProcessorValueTreeState& tree);

/** Sets "ID=VALUE" in the parameter's own units (the nearest end of its range
    outside it); returns an error message, or nothing. */
std::string applySetting (kxtest::ParameterTreeProcessor& tree, const std::string& assignment);

/** The options every runner on the parameter tree shares: --set ID=VALUE,
    --block N, --normalise.  Returns 1 when args[i] was one of them (i then
    stands on its last word), 0 when it was not, -1 after printing an error. */
int parseSharedOption (const Arguments& args, size_t& i, kxtest::ParameterTreeProcessor& tree, int& block, bool& normalise);

/** Prints the parameters whose IDs start with one of the prefixes. */
void printTreeParameters (kxtest::ParameterTreeProcessor& tree, const std::vector<juce::String>& prefixes);

} // namespace kxrender
