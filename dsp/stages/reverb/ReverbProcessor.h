#pragma once

#include "dsp/stages/base/ParameterConnectedProcessor.h"
#include "dsp/stages/base/StageFilter.h"

#include <array>

/** The reverb pedal: a pre-delay, a six-filter tone chain and juce's reverb
    on a copy of the block, mixed back with the dry signal by the pedal's mix
    law.  The processor drives it directly: prepareWithSpec at start-up, on
    every prepareToPlay and when it clears the effect tails, and processStep
    on each block while the pedal is on (its own crossfade around it).
    prepare, process and reset of the stage do nothing. */
class ReverbProcessor : public ParameterConnectedProcessor
{
public:
    explicit ReverbProcessor (juce::AudioProcessorValueTreeState& state);

    /** The processing spec the parts were last prepared with. */
    juce::dsp::ProcessSpec spec { 44100.0, 128, 2 };

    /** Written by the processor before every block: the chain runs on one
        channel that is widened to two outputs afterwards (the wet signal is
        then 3 dB quieter). */
    bool monoSource = false;
    /** Written by the processor before every block: exactly one input and one
        output channel (the wet signal is then 6 dB louder). */
    bool singleChannel = false;

    void prepare (const juce::dsp::ProcessSpec&) override {}
    void process (const juce::dsp::ProcessContextReplacing<float>&) override {}
    void reset() override {}

    void connectParameters() override;
    void pushAllParameters() override;
    void updateChangedParameters() override;

    /** Stores the spec, empties the pre-delay line and the reverb, gives them
        the rate and pushes every parameter (which also clears the tone chain). */
    void prepareWithSpec (const juce::dsp::ProcessSpec& newSpec);
    /** Empties the pre-delay line, the tone chain and the reverb and pushes
        every parameter, without preparing anything again: the audio thread
        clears the tails this way. */
    void clearTails() noexcept;

    /** The per-block step: forwards changed parameters, then wet copy of the
        block's first two channels, flag trims, pre-delay, tone chain, reverb,
        dry and wet gain ramps and the sum into channels 0 and 1 (those the
        block has).  A moved pre-delay or mix glides to its new value over
        50 ms (ControlGlide): the pre-delay through fractions of a sample, the
        mix with the gains following it every millisecond.  Does nothing
        before prepareWithSpec. */
    void processStep (juce::dsp::AudioBlock<float> block) noexcept;

    // What the laws produced, for tests and tools (the pre-delay and the
    // gains are where their glides go).
    const juce::Reverb::Parameters& getReverbSettings() const noexcept { return settings; }
    int getPreDelaySamples() const noexcept { return preDelaySamples; }
    float getDryGain() const noexcept { return dryGain; }
    float getWetGain() const noexcept { return wetGain; }
    const StageFilter::Coefficients& getToneFilterCoefficients (int filter) const noexcept { return toneChain[(size_t) filter].getCoefficients(); }

    static constexpr int maximumPreDelaySamples = 96000;
    static constexpr int numToneFilters = 6;

private:
    void applySize();
    void applyWidth();
    void applyPreDelay();
    void applyMix();
    void designToneFilter (int filter);
    void processChunk (juce::dsp::AudioBlock<float> block) noexcept;
    void runPreDelay (int wetChannels, int numSamples) noexcept;
    void applyMixGains (juce::dsp::AudioBlock<float> block, int wetChannels, int numSamples) noexcept;

    juce::dsp::Reverb reverb;
    juce::Reverb::Parameters settings;
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> preDelay { maximumPreDelaySamples };
    int preDelaySamples = 1;
    std::array<StageFilter, numToneFilters> toneChain; // high-pass, low shelf, peak, peak, high shelf, low-pass
    juce::AudioBuffer<float> wetBuffer;
    float dryGain = 0.0f, previousDryGain = 0.0f, wetGain = 0.0f, previousWetGain = 0.0f;
    ControlGlide preDelayGlide; // in samples
    ControlGlide mixGlide;      // in percent
    ConnectedParameter mix, size, lowCut, preDelayMs;
    bool appliedStereo = false;
};
