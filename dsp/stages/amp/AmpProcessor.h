#pragma once

#include "dsp/amp/QRTMorvane100.h"
#include "dsp/stages/base/ParameterConnectedProcessor.h"
#include "dsp/stages/base/StageFilter.h"

#include <array>
#include <vector>

/** The amplifier head in the chain: two amp models (left, right) fed from the
    35 amp parameters of the tree, with what the model itself does not do
    around it: a fixed voicing of the model's hidden controls, a bright
    peaking filter for Channel 1, and per-channel level corrections (input
    pads, feedback-switch and tube trims, gain compensation ramps, output
    pads, and a polarity inversion on Channel 3).

    The stage does not read "Amp-Power": the processor switches the amp on and
    off.  It runs at the oversampled rate it is prepared with. */
class AmpProcessor : public ParameterConnectedProcessor
{
public:
    explicit AmpProcessor (juce::AudioProcessorValueTreeState& state);

    void prepare (const juce::dsp::ProcessSpec& spec) override;
    void process (const juce::dsp::ProcessContextReplacing<float>& context) override;
    /** Both models back at rest (their controls kept) and the bright filter cleared. */
    void reset() override;

    void connectParameters() override;
    void pushAllParameters() override;
    void updateChangedParameters() override;

    /** The selected channel, 0..2 (Channel 1 clean, 2 and 3 the drive channels). */
    int getSelectedChannel() const noexcept;

    /** The left (0) or right (1) model, for tests and tools. */
    kx::amp::QRTMorvane100& getModel (int side) noexcept { return side == 0 ? left : right; }
    const StageFilter::Coefficients& getBrightFilterCoefficients() const noexcept { return brightFilter.getCoefficients(); }

    struct VoicingEntry
    {
        int modelIndex;
        float value;
    };
    static constexpr int numVoicingEntries = 21;
    const std::array<VoicingEntry, numVoicingEntries>& getVoicing() const noexcept { return voicing; }

protected:
    /** Runs one side's model in place on n samples (n may be 0). */
    virtual void runModel (int side, double* samples, int numSamples) noexcept;

private:
    enum
    {
        bass,
        middle,
        treble
    };

    void sendToModels (int index, float value);
    void sendSelectedChannelEntries (int c, bool toRight);
    void applyChannelConstantsByChannel();
    void sendVoicingEntries (int first, int last);
    void designBrightFilter (float brightSwitch);
    void designBrightFilterFromSettings();
    void runSide (int side, float* samples, int numSamples) noexcept;
    void applyChannelCorrections (juce::dsp::AudioBlock<float> block) noexcept;


    kx::amp::QRTMorvane100 left { 44100.0f }, right { 44100.0f };
    std::vector<double> leftBuffer, rightBuffer;

    // Per channel (index 0..2 = Channel 1..3).
    std::array<ConnectedParameter, 3> feed, bright, presence, depth, gain, volume, tube;
    std::array<std::array<ConnectedParameter, 3>, 3> tone; // [channel][bass, middle, treble]
    ConnectedParameter channel1LoEq, channel2M45, channel3M45, master, channelSwitch;

    std::array<VoicingEntry, numVoicingEntries> voicing;
    std::array<float, 3> postGainDb { 0.0f, 0.0f, 0.0f };
    std::array<float, 3> previousPostGainDb { 0.0f, 0.0f, 0.0f };
    std::array<float, 2> previousCompensationDb { 0.0f, 0.0f }; // Channel 1, Channel 2

    float brightQ = 0.5f, brightHz = 5500.0f, brightGainDb = 6.0f;
    double sampleRate = 44100.0;
    StageFilter brightFilter;
};
