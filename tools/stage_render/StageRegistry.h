#pragma once

// The stages stage_render knows.  Each is one entry of the table in Stages.cpp:
// a name for the command line, a line of description and the function that
// renders a file through it.  A chain stage built on ParameterConnectedProcessor
// needs nothing but treeStage<TheStage> (the parameter-ID prefixes it reads).

#include "tools/stage_render/RenderSupport.h"

#include "dsp/stages/base/ParameterConnectedProcessor.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kxrender
{

using Arguments = std::vector<std::string>;

struct StageEntry
{
    const char* name;
    const char* description;
    /** Runs the stage with the arguments after its name ("IN OUT [options]" or
        "--list"); returns the process exit code. */
    std::function<int (const Arguments&)> run;
};

/** Every registered stage, in the order of the table. */
const std::vector<StageEntry>& stages();

/** A stage of the chain, built on the product's parameter tree.  describe,
    when given, adds a line to the report after the render (solver counts ...). */
using StageFactory = std::function<std::unique_ptr<ParameterConnectedProcessor> (juce::AudioProcessorValueTreeState&)>;
using StageReport = std::function<std::string (ParameterConnectedProcessor&)>;

int runTreeStage (const Arguments& args, const std::vector<juce::String>& parameterPrefixes,
                  const StageFactory& create, const StageReport& describe);

template <typename Stage>
std::function<int (const Arguments&)> treeStage (std::vector<juce::String> parameterPrefixes,
                                                 std::function<std::string (Stage&)> describe = {})
{
    return [prefixes = std::move (parameterPrefixes), describe] (const Arguments& args)
    {
        return runTreeStage (
            args, prefixes,
            [] (juce::AudioProcessorValueTreeState& tree) { return std::make_unique<Stage> (tree); },
            describe ? StageReport ([describe] (ParameterConnectedProcessor& s) { return describe (static_cast<Stage&> (s)); })
                     : StageReport {});
    };
}

/** The amp model on its own, with its 45 controls (the former amp_render). */
int runAmpModel (const Arguments& args);

} // namespace kxrender
