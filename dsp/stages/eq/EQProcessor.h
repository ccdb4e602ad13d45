#pragma once

#include "dsp/stages/base/ParameterConnectedProcessor.h"
#include "dsp/stages/base/StageFilter.h"

#include <array>
#include <atomic>

/** The player's ten-band graphic equaliser: a peaking filter per octave band
    whose gain and width follow one slider of -12..+12 dB.  Small settings act
    gently (the gain follows the cube of the slider) and the band narrows
    towards the ends.  A moved slider glides to its new setting over 50 ms,
    the band redesigned every millisecond on the way (ControlGlide), so it
    never clicks.  Skipped entirely while "EQ-On" is off.

    The processor prepares the stage itself: it writes its rate, maximum block
    size and channel count into `spec` and calls pushAllParameters. */
class EQProcessor : public ParameterConnectedProcessor
{
public:
    static constexpr int numBands = 10;
    static constexpr std::array<float, numBands> bandFrequencies { 31.0f, 63.0f, 125.0f, 250.0f, 500.0f, 1000.0f, 2000.0f, 4000.0f, 8000.0f, 16000.0f };
    static const std::array<const char*, numBands> bandParameterIDs;

    struct BandSetting
    {
        float gainDb, q;
    };
    /** The slider law: gain g (|g|/12)^2 dB, Q 0.2 + 0.4 (|g|/12)^3. */
    static BandSetting bandLaw (float sliderDb) noexcept;

    explicit EQProcessor (juce::AudioProcessorValueTreeState& state);

    /** The processing spec the bands are prepared and designed with. */
    juce::dsp::ProcessSpec spec { 44100.0, 128, 2 };

    void prepare (const juce::dsp::ProcessSpec&) override {}
    /** Returns at once while "EQ-On" is off; otherwise forwards changed
        sliders and runs the ten bands on the block. */
    void process (const juce::dsp::ProcessContextReplacing<float>& context) override;
    void reset() override {}

    void connectParameters() override;
    /** Resets, prepares (with `spec`) and designs every band from its slider. */
    void pushAllParameters() override;
    /** Sends the bands whose slider moved gliding towards it. */
    void updateChangedParameters() override;

    BandSetting getAppliedSetting (int band) const noexcept { return applied[(size_t) band]; }
    const StageFilter::Coefficients& getBandCoefficients (int band) const noexcept { return filters[(size_t) band].getCoefficients(); }

private:
    /** Designs the band for its glide's current value, keeping the filter state (or clearing it). */
    void updateBand (int band, bool withReset);

    std::array<StageFilter, numBands> filters;
    std::array<BandSetting, numBands> applied;
    std::atomic<float>* eqOn = nullptr;
    std::array<ConnectedParameter, numBands> sliders;
    std::array<ControlGlide, numBands> glides;
};
