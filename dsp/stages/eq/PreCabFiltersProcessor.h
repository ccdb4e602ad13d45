#pragma once

#include "dsp/stages/base/ParameterConnectedProcessor.h"
#include "dsp/stages/base/StageFilter.h"

#include <array>

/** The fixed voicing of the amp's output before the cabinet: a broad low-shelf
    lift and three gentle peaking corrections.  No parameters. */
class PreCabFiltersProcessor : public ParameterConnectedProcessor
{
public:
    static constexpr int numBands = 4;

    struct Band
    {
        float frequencyHz, q, gainDb;
    };
    /** Band 1 is a low shelf, bands 2 to 4 are peaking filters. */
    static constexpr std::array<Band, numBands> bands { { { 75.0f, 0.3f, 1.5f },
                                                         { 230.0f, 1.0f, -0.8f },
                                                         { 950.0f, 0.7f, 0.4f },
                                                         { 8800.0f, 1.4f, -1.0f } } };

    explicit PreCabFiltersProcessor (juce::AudioProcessorValueTreeState& state);

    /** Clears the bands, prepares two channels each and designs them (from 1000 Hz up). */
    void prepare (const juce::dsp::ProcessSpec& spec) override;
    /** The four bands in order, on up to two channels of the block. */
    void process (const juce::dsp::ProcessContextReplacing<float>& context) override;
    void reset() override {}

    /** The frequency a band is designed at, for the prepared rate. */
    float getDesignFrequency (int band) const noexcept;
    const StageFilter::Coefficients& getBandCoefficients (int band) const noexcept { return filters[(size_t) band].getCoefficients(); }

private:
    double sampleRate = 44100.0;
    std::array<StageFilter, numBands> filters;
};
