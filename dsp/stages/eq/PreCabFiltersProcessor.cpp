/*
 * Colours the block in place with four fixed filters in series. They are designed once in prepare
 * and process only runs them, so a change of rate needs a new prepare.
 */
#include "dsp/stages/eq/PreCabFiltersProcessor.h"

PreCabFiltersProcessor::PreCabFiltersProcessor (juce::AudioProcessorValueTreeState& state) : ParameterConnectedProcessor (state)
{
    connectParameters();
}

float PreCabFiltersProcessor::getDesignFrequency (int band) const noexcept
{
    // At 16000 Hz the 8800 Hz band is designed at 8000 Hz, while the other three keep their own
    // frequencies.
    return StageFilter::limitToHalfRate (sampleRate, bands[(size_t) band].frequencyHz);
}

void PreCabFiltersProcessor::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    for (int i = 0; i < numBands; ++i)
    {
        auto& filter = filters[(size_t) i];
        filter.reset();
        // The channel count is 2 whatever the spec says, so a third channel passes through
        // unchanged.
        filter.prepare ({ spec.sampleRate, spec.maximumBlockSize, 2 });
        // Below this rate the band is reset and prepared but gets no design.
        if (sampleRate < StageFilter::lowestDesignRate)
            continue;

        const auto& band = bands[(size_t) i];
        const auto factor = trimToGain (band.gainDb);
        using Designs = juce::dsp::IIR::ArrayCoefficients<float>;
        filter.setDesign (i == 0 ? Designs::makeLowShelf (sampleRate, getDesignFrequency (i), band.q, factor)
                                 : Designs::makePeakFilter (sampleRate, getDesignFrequency (i), band.q, factor));
    }
}

void PreCabFiltersProcessor::process (const juce::dsp::ProcessContextReplacing<float>& context)
{
    StageFilter* const cascade[numBands] = { &filters[0], &filters[1], &filters[2], &filters[3] };
    StageFilter::processCascade (cascade, context.getOutputBlock());
    StageFilter::clearNearZero (filters[0].processedPart (context.getOutputBlock()));
}
