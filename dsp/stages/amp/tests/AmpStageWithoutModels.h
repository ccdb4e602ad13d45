#pragma once

#include "dsp/stages/amp/AmpProcessor.h"

#include <array>

/** The amp stage with its models taken out: what comes out is the input
    times the stage's own corrections (and the voices' crossfade). */
class AmpStageWithoutModels : public AmpProcessor
{
public:
    using AmpProcessor::AmpProcessor;
    std::array<int, 2> modelCalls {}; // per side
    int lastCount = -1;

protected:
    void runModel (int side, double*, int numSamples) noexcept override
    {
        ++modelCalls[(size_t) side];
        lastCount = numSamples;
    }
};
